#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Private XDG folders for a test: data (the user folder lives below it), config (autostart,
// systemd units) and runtime (the single-instance lock and socket). While one exists, this
// process's XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR point at them; the tests' main keeps
// one for the whole run.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir->path(); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString configHome() const { return root() + QStringLiteral("/config"); }
    QString runtimeDir() const { return root() + QStringLiteral("/run"); }
    QString userFolder() const; // dataHome()/<program title of the tested program>

    // Environment for a child process of the real program: these folders plus the current one.
    QStringList processEnvironment() const;

    // Writes "key=value" lines into the settings file of `programTitle` (section General).
    void writeSettings(const QStringList& lines, const QString& programTitle = QStringLiteral("backdrift")) const;

    // The log file of the real program, read whole.
    QByteArray readLog(const QString& programTitle = QStringLiteral("backdrift")) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_saved[3];
};

// Reads a whole file; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);
void WriteFileBytes(const QString& path, const QByteArray& bytes);
