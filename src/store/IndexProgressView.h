#pragma once

#include <QString>

#include <functional>

// What an indexing pass shows while it runs: the progress dialog implements this with widgets;
// everything else about a pass (worker thread, stop flag, cancel sequence) lives in
// CIndexProgress, which calls these on the user-interface thread only.
class IIndexProgressView
{
public:
    virtual ~IIndexProgressView() = default;

    virtual void SetTitle(const QString& title) = 0;
    virtual void SetTextLine(const QString& text) = 0; // control 1160
    virtual void SetBar(int position) = 0;             // control 1155, 0 ... 100
    // Controls 1213 (left), 1214 (right) and 1215 (counter).
    virtual void SetLabels(const QString& left, const QString& right, const QString& counter) = 0;
    // The Cancel button (2) and the window's close command.
    virtual void SetCancelEnabled(bool enabled) = 0;
    // Called when the user asks to cancel (button, Escape, close box).
    virtual void SetCancelHandler(std::function<void()> handler) = 0;
    // Shows the view and returns when Close() has been called.
    virtual void RunModal() = 0;
    virtual void Close() = 0;
};

// The figures shown for `indexed` files: the bar fills once per thousand files and the labels give
// the thousand it is in.
struct IndexProgressValues
{
    int bar = 0;
    QString left;
    QString right;
    QString counter;
};

inline IndexProgressValues ProgressValuesFor(int indexed)
{
    const int thousand = indexed / 1000 * 1000;
    return {indexed % 1000 / 10, QString::number(thousand), QString::number(thousand + 1000),
        QStringLiteral("Indexed: %1").arg(indexed)};
}
