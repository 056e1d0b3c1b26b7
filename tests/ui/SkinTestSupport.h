#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QTemporaryDir>

class QApplication;

// The process's QApplication, made on first use (the shared test main has none).
QApplication& TestApp();
// As the first member of a fixture, makes the application before any widget member.
struct AppForWidgets
{
    AppForWidgets() { TestApp(); }
};

// A colour of its own for every column x < 256 of a test strip, never magenta or black.
QColor ColumnColor(int x);
// w x h pixels, column x in ColumnColor(x).
QImage ColumnStrip(int w, int h);
QImage SolidImage(int w, int h, const QColor& color);
// Saves as BMP, creating the folders.
void SaveBmp(const QImage& image, const QString& path);
// The columns [first, first + count) of `image`, each checked on every row, equal ColumnColor(offset + i).
testing::AssertionResult ShowsColumns(const QImage& image, int first, int count, int offset);

// Regions covering the same pixels, however they are split into rectangles.
testing::AssertionResult SameArea(const QRegion& a, const QRegion& b);

// skin/<name>/<tag>/<bitmap>.bmp and layout/<name>/<file> below a temporary folder.
class SkinTree
{
public:
    QString root() const { return m_dir.path(); }
    QString skinFolder(const QString& name) const { return root() + "/skin/" + name; }
    QString layoutFolder(const QString& name) const { return root() + "/layout/" + name; }
    void bitmap(const QString& skin, const QString& tag, const QString& name, const QImage& image) const;
    void layout(const QString& name, const QString& file, const QByteArray& text) const;

private:
    QTemporaryDir m_dir;
};
