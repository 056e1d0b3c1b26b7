#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <vector>

class QWidget;

// Opens a web address or a file with the desktop's handler (xdg-open) and tells the user when that
// fails. QDesktopServices::openUrl reports success as soon as xdg-open starts, so it cannot see a
// missing handler; this watches xdg-open's exit status instead:
//   0: opened; 1 to 4 (bad arguments, missing file, no handler, the handler failed) or not
//   startable: a message box names what could not be opened and what to do; still running after
//   OpenPatienceMs: the handler (a browser) is running, which counts as opened.
// Each request lives on its own until its outcome is known, beyond the window that asked for it.
class CDesktopOpener : public QObject
{
    Q_OBJECT
public:
    // Starts opening `url`; `owner` (may be null or go away meanwhile) owns a failure box.
    static CDesktopOpener* Open(const QUrl& url, QWidget* owner);
    // A local file: when it is not an existing file, the box says so at once and nothing starts
    // (null is returned).
    static CDesktopOpener* OpenFile(const QString& path, QWidget* owner);
    // A picture in the desktop's image viewer (`path`: the file system's bytes); a failure box
    // speaks of an image viewer, not a browser. Null when the file is missing (said at once).
    static CDesktopOpener* OpenPicture(const QByteArray& path, QWidget* owner);
    // The file manager with the file selected (org.freedesktop.FileManager1.ShowItems on the session
    // bus); where no file manager answers there, the file's folder through the opener.
    static void ShowInFolder(const QByteArray& path, QWidget* owner);

    // Runs `then` once every opener started has reported (at once when none runs): the program's
    // end waits for them, so that a run ending after "-open" still hands its picture over.
    static void WhenAllReported(std::function<void()> then);

    static constexpr int OpenPatienceMs = 4000;
    // How long a file manager may take to answer ShowItems (it may be started for it).
    static constexpr int ShowItemsPatienceMs = 10000;

signals:
    // Once, when the outcome is known (after any failure box has been answered).
    void finished(bool opened);

private:
    CDesktopOpener(const QUrl& url, QWidget* owner, QString noHandler = {});
    void Start();
    void OnFinished(int exitCode, QProcess::ExitStatus status);
    void OnStartFailed();
    void Report(bool opened, const QString& problem);
    QString Argument() const; // what xdg-open is given
    QString Shown() const;    // what the user reads: a file as its path

    QUrl m_url;
    QPointer<QWidget> m_owner;
    QProcess m_process;
    QTimer m_patience;
    QString m_noHandler; // the box's text when no program takes it (%1: what)
    bool m_reported = false;
    static inline int s_unreported = 0;
    static inline std::vector<std::function<void()>> s_waiting;
};
