/*
 * Hands web addresses, files and folders to the desktop's handler through xdg-open and tells the
 * user when that fails. Each request is a heap object: Start launches the process, and the first
 * outcome (exit, failure to start, unfit address or expired patience) goes through Report, which
 * shows a box on failure, emits finished and deletes the object once its process is gone. Requests
 * share a count of the unreported ones, and callbacks given to WhenAllReported wait until it
 * reaches zero. ShowInFolder asks a file manager over D-Bus first and falls back to opening the
 * folder.
 */
#include "ui/DesktopOpener.h"

#include "base/Log.h"
#include "core/MessageBox.h"
#include "core/Paths.h"
#include "core/ProgramRunner.h"
#include "core/Strings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QWidget>

#include <sys/stat.h>

namespace {

// The two exit statuses of xdg-open that get a message of their own in OnFinished; any other
// failure shows the request's no-handler text.
constexpr int ExitFileMissing = 2;
constexpr int ExitNoPermission = 5;

const QString kNoHandler = QStringLiteral(
    "Backdrift could not open %1.\n\nNo program on this computer is set up to open it. Install a web browser, "
    "or choose a default web browser in your desktop's settings, then try again.");
// The blank line matters: OpenPicture cuts the text there to drop the advice to reinstall.
const QString kFileMissing
    = QStringLiteral("Backdrift could not open %1: the file does not exist.\n\nReinstall Backdrift to restore it.");
const QString kNoPermission = QStringLiteral("Backdrift could not open %1: you have no permission to read the file.");
const QString kNotAnAddress = QStringLiteral("Backdrift could not open %1: it is not a complete web address.");
const QString kNoXdgOpen
    = QStringLiteral("Backdrift could not open %1: the program xdg-open, which hands it to your web browser, cannot be "
                     "started.\n\nInstall the package xdg-utils and a web browser, then try again.");

const QString kNoViewer = QStringLiteral(
    "Backdrift could not open %1.\n\nNo program on this computer is set up to show pictures. Install an image "
    "viewer, or choose one for pictures in your desktop's settings, then try again.");

// A file: URL of the path's own bytes (a name that is not UTF-8 stays as it is).
QUrl fileUrl(const QByteArray& path)
{
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

void ShowFailure(QWidget* owner, const QString& text)
{
    MessageBox::show({owner, text, LoadString(Str::ErrorCaption), MessageBox::Buttons::Ok, MessageBox::Icon::Error});
}

} // namespace

CDesktopOpener* CDesktopOpener::Open(const QUrl& url, QWidget* owner)
{
    LOG_TRACE();
    // Owned by the application: the request outlives the window that made it (an about box closed
    // while the browser starts), and ends with the program at the latest.
    auto* opener = new CDesktopOpener(url, owner);
    opener->Start();
    return opener;
}

// Returns null once the missing file has been reported; otherwise the request deletes itself after
// its outcome, so a caller must not keep the plain pointer.
CDesktopOpener* CDesktopOpener::OpenFile(const QString& path, QWidget* owner)
{
    LOG_TRACE();
    if (!IsExistingFile(path)) {
        LogMessage(LogLevel::Error, "ERROR: cannot open %s: no such file", qUtf8Printable(path));
        ShowFailure(owner, kFileMissing.arg(path));
        return nullptr;
    }
    return Open(QUrl::fromLocalFile(path), owner);
}

CDesktopOpener* CDesktopOpener::OpenPicture(const QByteArray& path, QWidget* owner)
{
    LOG_TRACE();
    struct stat st = {};
    // Checks the raw bytes, so a name that is not UTF-8 is still found. Links are followed, and a
    // folder is refused like a missing file.
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LogMessage(LogLevel::Error, "ERROR: cannot open %s: no such file", path.constData());
        // Only the part before the blank line is shown, because reinstalling does not bring back a
        // user's picture.
        ShowFailure(owner, kFileMissing.arg(QFile::decodeName(path)).section(QLatin1String("\n\n"), 0, 0));
        return nullptr;
    }
    auto* opener = new CDesktopOpener(fileUrl(path), owner, kNoViewer);
    opener->Start();
    return opener;
}

void CDesktopOpener::ShowInFolder(const QByteArray& path, QWidget* owner)
{
    LOG_TRACE();
    const QString uri = QString::fromLatin1(fileUrl(path).toEncoded());
    // The folder is the path up to its last slash: "/pics/a.png" gives "/pics". For "/a.png" the
    // slash is at 0, and the minimum of 1 keeps "/" instead of an empty path.
    const QUrl folder = fileUrl(path.left(qMax<qsizetype>(path.lastIndexOf('/'), 1)));
    // The reply can arrive after the owner is gone; the guarded pointer is null by then instead of
    // dangling.
    QPointer<QWidget> box(owner);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        LogMessage(LogLevel::Info, "DEBUG: no session bus: the folder is opened instead");
        Open(folder, owner);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList {uri} << QString();
    // The call does not block. No answer within ShowItemsPatienceMs counts as an error and leads
    // to the same fallback as a missing file manager.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, ShowItemsPatienceMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder, box] {
        watcher->deleteLater();
        if (!watcher->isError()) {
            LogMessage(LogLevel::Info, "DEBUG: the file manager shows %s", qUtf8Printable(folder.toString()));
            return;
        }
        LogMessage(LogLevel::Info, "DEBUG: no file manager answers (%s): the folder is opened instead",
            qUtf8Printable(watcher->error().name()));
        Open(folder, box);
    });
}

CDesktopOpener::CDesktopOpener(const QUrl& url, QWidget* owner, QString noHandler)
    : QObject(QCoreApplication::instance())
    , m_url(url)
    , m_owner(owner)
    , m_noHandler(noHandler.isEmpty() ? kNoHandler : std::move(noHandler))
{
}

QString CDesktopOpener::Argument() const
{
    return m_url.toString(QUrl::FullyEncoded);
}

QString CDesktopOpener::Shown() const
{
    return m_url.isLocalFile() ? m_url.toLocalFile() : m_url.toString();
}

// Runs the callback at once, inside this call, when no request is outstanding; otherwise the last
// Report runs it.
void CDesktopOpener::WhenAllReported(std::function<void()> then)
{
    if (s_unreported == 0)
        then();
    else
        s_waiting.push_back(std::move(then));
}

void CDesktopOpener::Start()
{
    // Counted before the address is checked, since the refusal below also ends in Report, which
    // takes the count down again.
    ++s_unreported;
    // A relative link would name something in whatever folder the program runs in.
    if (!m_url.isValid() || m_url.isRelative()) {
        LogMessage(LogLevel::Error, "ERROR: not opened, not a complete address: %s", qUtf8Printable(m_url.toString()));
        // Queued, so that the caller has the pointer and can connect to finished before the
        // failure is reported.
        QMetaObject::invokeMethod(
            this, [this] { Report(false, kNotAnAddress.arg(m_url.toString())); }, Qt::QueuedConnection);
        return;
    }
    // An argument list: the address is one argument whatever it holds.
    m_process.setProgram(QStringLiteral("xdg-open"));
    m_process.setArguments({Argument()});
    // The browser gets the session as it is, not the address that keeps this process off a bus.
    QStringList environment;
    for (const QByteArray& entry : ChildEnvironment())
        environment.append(QString::fromLocal8Bit(entry));
    m_process.setEnvironment(environment);
    // Nothing of the handler may wait for an answer on a terminal nobody sees.
    m_process.setStandardInputFile(QProcess::nullDevice());
    // Its complaints go to the log; the handler's own output is of no interest.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::finished, this, &CDesktopOpener::OnFinished);
    // A process that never started emits no finished signal, so this is the only way to hear of
    // it. Other errors are ignored here; a crash also arrives in OnFinished.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            OnStartFailed();
    });
    m_patience.setSingleShot(true);
    // xdg-open may run as long as the program it launched, so still running after OpenPatienceMs
    // counts as opened.
    connect(&m_patience, &QTimer::timeout, this, [this] {
        LogMessage(
            LogLevel::Info, "DEBUG: xdg-open still runs for %s: the handler is running", qUtf8Printable(Argument()));
        Report(true, QString());
    });
    LogMessage(LogLevel::Info, "DEBUG: xdg-open %s", qUtf8Printable(Argument()));
    // The timer runs before the process starts, so a failure reported from within start() can
    // still stop it.
    m_patience.start(OpenPatienceMs);
    m_process.start();
}

void CDesktopOpener::OnStartFailed()
{
    LogMessage(LogLevel::Error, "ERROR: xdg-open cannot be started: %s", qUtf8Printable(m_process.errorString()));
    Report(false, kNoXdgOpen.arg(Shown()));
}

void CDesktopOpener::OnFinished(int exitCode, QProcess::ExitStatus status)
{
    if (status == QProcess::NormalExit && exitCode == 0) {
        Report(true, QString());
        return;
    }
    LogMessage(LogLevel::Error, "ERROR: xdg-open %s: %s %d: %s", qUtf8Printable(Argument()),
        status == QProcess::NormalExit ? "exit status" : "killed by signal", exitCode,
        m_process.readAllStandardError().trimmed().constData());
    if (status == QProcess::NormalExit && exitCode == ExitFileMissing)
        Report(false, kFileMissing.arg(Shown()));
    else if (status == QProcess::NormalExit && exitCode == ExitNoPermission)
        Report(false, kNoPermission.arg(Shown()));
    else
        Report(false, m_noHandler.arg(Shown()));
}

void CDesktopOpener::Report(bool opened, const QString& problem)
{
    // Each request reports once: after the patience has run out, a late exit of the handler is only
    // logged.
    if (m_reported) {
        if (m_process.state() == QProcess::NotRunning)
            deleteLater();
        return;
    }
    // Set before the box and the signal, so that an event handled while either is running cannot
    // report a second time.
    m_reported = true;
    m_patience.stop();
    if (!opened)
        ShowFailure(m_owner, problem);
    emit finished(opened);
    // Destroying a QProcess kills its running program, so after expired patience the object stays
    // until the late exit brings it back here.
    if (m_process.state() == QProcess::NotRunning)
        deleteLater();
    // Lowered only after the box call and the signal, so waiting callbacks run behind both.
    if (--s_unreported == 0) {
        // The list is emptied before the callbacks run, so one that calls WhenAllReported again
        // does not change the list being walked.
        for (const auto& then : std::exchange(s_waiting, {}))
            then();
    }
}
