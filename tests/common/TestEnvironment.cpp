/*
 * Redirects the process's XDG folders to a temporary directory and gives tests file access below
 * it. The constructor creates the folders before it sets the variables, and the destructor puts
 * the saved values back. Settings are written and the log is read by path, so both work while the
 * program is not running.
 */
#include "tests/common/TestEnvironment.h"

#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace {
const char* const kVariables[3] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
}

TestEnvironment::TestEnvironment()
    : m_dir(std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/bdt-XXXXXX")))
{
    // Saved before being overwritten. Environments can nest, the inner one saving the outer one's
    // paths, so they must be destroyed in reverse order.
    for (int i = 0; i < 3; ++i)
        m_saved[i] = qgetenv(kVariables[i]);
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    QDir().mkpath(runtimeDir());
    // The XDG specification demands that only the owner has access to the runtime folder.
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    LogForTests::Reset();
}

TestEnvironment::~TestEnvironment()
{
    LogForTests::Reset();
    for (int i = 0; i < 3; ++i)
        qputenv(kVariables[i], m_saved[i]);
}

QString TestEnvironment::userFolder() const
{
    return dataHome() + QStringLiteral("/backdrift");
}

QStringList TestEnvironment::processEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set from this object rather than inherited, so the child gets these folders even if another
    // environment has changed the variables since.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    return env.toStringList();
}

void TestEnvironment::writeSettings(const QStringList& lines, const QString& programTitle) const
{
    const QString folder = dataHome() + QLatin1Char('/') + programTitle;
    QDir().mkpath(folder);
    QByteArray text = "[General]\n";
    for (const QString& line : lines)
        text += line.toUtf8() + '\n';
    // Replaces the whole file; settings written earlier do not survive.
    WriteFileBytes(folder + QLatin1Char('/') + programTitle + QStringLiteral(".ini"), text);
}

QByteArray TestEnvironment::readLog(const QString& programTitle) const
{
    return ReadFileBytes(
        dataHome() + QLatin1Char('/') + programTitle + QLatin1Char('/') + programTitle + QStringLiteral(".log"));
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}
