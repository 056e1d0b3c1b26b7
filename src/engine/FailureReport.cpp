/*
 * Words the slide show's failures and passes them to the host, writing most of them to the log as
 * well. Each kind of trouble has a key: a report names it, and the matching success method clears
 * it, so both sides must use the same one. The only state kept is the text of the last slide list
 * failure, which SlideListUnreadable() builds and NoSlideList() repeats.
 */
#include "engine/FailureReport.h"

#include "base/Log.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/WriteProblem.h"
#include "engine/SlideShowHost.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kUserFolderKey = QStringLiteral("userfolder");
const QString kSlideDatabaseKey = QStringLiteral("slidesdb");
const QString kPicturesKey = QStringLiteral("pictures");

// Why the picture at `path` cannot be shown, for the log.
const char* unreadableReason(const QByteArray& path)
{
    struct stat st = {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return "the file is missing";
    if (!S_ISREG(st.st_mode))
        return "not a file";
    if (::access(path.constData(), R_OK) != 0)
        return "the file cannot be read";
    return "not a picture that can be decoded (damaged, cut short or of an unknown format)";
}

} // namespace

CFailureReport::CFailureReport(ISlideShowHost& host)
    : m_host(host)
{
}

void CFailureReport::SlideListUnreadable(const QString& path, const char* code)
{
    LogMessage(LogLevel::Error, "ERROR: the slide database cannot be read: %s (%s)", qUtf8Printable(path), code);
    // A list that cannot be opened because its folder cannot be written (SQLite keeps its
    // journal beside it) is no list that cannot be read: say what is wrong.
    const QString folder = GetUserFolder(false);
    const QString problem = FolderWriteProblem(folder);
    // Both values go in with one arg() call, which does not look for placeholders in the inserted
    // text: a path that contains "%2" stays as it is.
    m_slideListProblem = problem.isEmpty()
        ? QStringLiteral("The slide list cannot be read: %1 (%2).").arg(path, QString::fromLatin1(code))
        : QStringLiteral("The user folder cannot be written: %1 (%2). The slide list cannot be opened until it can be.")
              .arg(folder, problem);
    m_host.ReportFailure(kSlideDatabaseKey, m_slideListProblem);
}

// Depends on SlideListUnreadable() having run earlier; until then the stored text is empty.
void CFailureReport::NoSlideList()
{
    LogMessage(LogLevel::Error, "ERROR: no slide list: the slide database could not be read: %s",
        qUtf8Printable(GetSlideDatabasePath()));
    // Its box is open already, or was.
    m_host.ReportFailure(kSlideDatabaseKey, m_slideListProblem);
}

void CFailureReport::SlideListRead()
{
    m_host.ClearFailure(kSlideDatabaseKey);
}

void CFailureReport::UserFolderUnwritable(const QString& path, const QString& problem, const QString& consequence)
{
    LogMessage(LogLevel::Error, "ERROR: cannot write %s", qUtf8Printable(path));
    const QString folder = GetUserFolder(false);
    // The reason is put in brackets only if there is one: folder /a and problem "disk full" give
    // "/a (disk full).", an empty problem gives "/a.".
    m_host.ReportFailure(kUserFolderKey,
        QStringLiteral("The user folder cannot be written: %1%2. %3")
            .arg(folder, problem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problem), consequence));
}

void CFailureReport::SettingsUnwritable(const CIniFile& ini, const QString& consequence)
{
    const QFileInfo settings(ini.GetFilePath());
    // The second argument follows the file's present size: a file of 2000 bytes gives 6096, and
    // one that does not exist counts as 0 and gives 4096.
    UserFolderUnwritable(ini.GetFilePath(), FolderWriteProblem(settings.path(), settings.size() + 4096), consequence);
}

void CFailureReport::ChangesNotSaved(const QString& settingsPath, const QString& problem)
{
    UserFolderUnwritable(settingsPath, problem, QStringLiteral("Slide changes are not saved."));
}

void CFailureReport::UserFolderWritten()
{
    m_host.ClearFailure(kUserFolderKey);
}

void CFailureReport::PictureSkipped(int position, const QByteArray& path)
{
    LogMessage(LogLevel::Warning, "WARN: slide %d skipped: %s: %s", position, path.constData(), unreadableReason(path));
    // Uses the same key as NoPictureShown(), though as a notice and not as a failure;
    // PictureShown() clears that one key for both.
    m_host.Notify(kPicturesKey,
        QStringLiteral("Some pictures of the slide list could not be shown and were skipped "
                       "(missing, unreadable or damaged files); the log names them."));
}

void CFailureReport::NoPictureShown(int count)
{
    m_host.ReportFailure(kPicturesKey,
        QStringLiteral("None of the %1 pictures of the slide list can be shown (missing, unreadable or damaged "
                       "files); the wallpaper stays as it is. The log names each one.")
            .arg(count));
}

void CFailureReport::PictureShown()
{
    m_host.ClearFailure(kPicturesKey);
}

void CFailureReport::NoWallpaperRoute(const QString& problem)
{
    // This key is used nowhere else in the class, so no method here clears it.
    m_host.ReportFailure(QStringLiteral("wallpaper-route"), problem);
}
