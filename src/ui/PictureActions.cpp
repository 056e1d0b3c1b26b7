/*
 * Carries out what a person can ask for one slide's picture. Each action turns the list position
 * into a path with pathOf and stops in fail when there is none. After that it works on the file,
 * the list or both. Failures are reported to the host under one shared key, and an action that
 * goes through clears that key again. MoveToTrash and RemoveFromList meet in removeSlide, which
 * must take the row off before showNextAfterRemoval can work out the next position.
 */
#include "ui/PictureActions.h"

#include "base/Log.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"
#include "core/Strings.h"
#include "core/Trash.h"
#include "core/UniqueCopy.h"
#include "engine/SlideListEdits.h"
#include "engine/SlideShow.h"
#include "engine/SlideShowHost.h"
#include "ui/DesktopOpener.h"

#include <QFile>
#include <QStandardPaths>
#include <QWidget>

#include <cstring>

namespace {

// fail reports under this key and the actions clear it, so both sides must keep using the same
// one.
const QString kFailureKey = QStringLiteral("picture");

// For messages only: file operations keep the raw bytes, since a name that does not decode cleanly
// could not be turned back into the same path.
QString shown(const QByteArray& path)
{
    return QFile::decodeName(path);
}

QString fileNameOf(const QByteArray& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path.
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

QString folderOf(const QByteArray& path)
{
    // Keeps at least one character, so "/a.jpg" gives "/" and not an empty text; "/home/a.jpg"
    // gives "/home".
    return QFile::decodeName(path.left(qMax<qsizetype>(path.lastIndexOf('/'), 1)));
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error)).toLower();
}

} // namespace

CPictureActions::CPictureActions(
    CSlideShow& show, CSlideListEdits& edits, const CIniFile& ini, ISlideShowHost& host, QWidget* owner)
    : m_show(show)
    , m_edits(edits)
    , m_ini(ini)
    , m_host(host)
    , m_owner(owner)
{
}

int CPictureActions::CurrentPosition() const
{
    const int count = m_show.GetSlideCount();
    if (count <= 0)
        return -1;
    const int current = m_show.GetSlideCurrent();
    // A current number outside the list falls back to the first slide: with 5 slides, both -1 and
    // 7 give 0.
    return current >= 0 && current < count ? current : 0;
}

QString CPictureActions::FavoritesFolder(const CIniFile& ini)
{
    const QString chosen = ini.Get(Settings::FavoritesFolder);
    if (!chosen.isEmpty())
        return chosen;
    // Qt returns an empty text when it cannot determine a location; the home folder then stands
    // in, so the result does not start at the root.
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return pictures + QStringLiteral("/Backdrift Favorites");
}

QByteArray CPictureActions::pathOf(int position) const
{
    QByteArray path;
    QString style;
    // A negative position, as CurrentPosition gives for an empty list, leaves the path empty,
    // which the actions treat as no picture.
    if (position >= 0)
        m_show.GetSlideInfo(position, path, style);
    return path;
}

bool CPictureActions::fail(const QString& text)
{
    LogMessage(LogLevel::Error, "ERROR: %s", qUtf8Printable(text));
    m_host.ReportFailure(kFailureKey, text);
    // The constant result lets an action report and leave in one statement, `return fail(...)`.
    return false;
}

bool CPictureActions::Open(int position)
{
    LOG_TRACE();
    const QByteArray path = pathOf(position);
    if (path.isEmpty())
        return fail(LoadString(Str::NoPictureShown));
    m_host.ClearFailure(kFailureKey);
    // The opener tells the person itself when no viewer takes the picture.
    return CDesktopOpener::OpenPicture(path, m_owner) != nullptr;
}

bool CPictureActions::ShowInFolder(int position)
{
    LOG_TRACE();
    const QByteArray path = pathOf(position);
    if (path.isEmpty())
        return fail(LoadString(Str::NoPictureShown));
    m_host.ClearFailure(kFailureKey);
    CDesktopOpener::ShowInFolder(path, m_owner);
    return true;
}

bool CPictureActions::CopyToFavorites(int position)
{
    LOG_TRACE();
    const QByteArray path = pathOf(position);
    if (path.isEmpty())
        return fail(LoadString(Str::NoPictureShown));
    const QString folder = FavoritesFolder(m_ini);
    const CopyOutcome outcome = CopyIntoFolder(path, folder);
    if (!outcome.ok())
        return fail(LoadString(Str::FavoriteNotCopied).arg(fileNameOf(path), folder, reasonOf(outcome.error)));
    m_host.ClearFailure(kFailureKey);
    return true;
}

bool CPictureActions::MoveToTrash(int position, bool confirmed)
{
    LOG_TRACE();
    const QByteArray path = pathOf(position);
    if (path.isEmpty())
        return fail(LoadString(Str::NoPictureShown));
    if (!confirmed) {
        const int answer
            = MessageBox::show({m_owner, LoadString(Str::TrashPrompt).arg(fileNameOf(path), folderOf(path)),
                LoadString(Str::TrashCaption), MessageBox::Buttons::YesNo, MessageBox::Icon::Question});
        // Anything but Yes keeps the file. Declining returns true, yet it does not clear a failure
        // reported earlier.
        if (answer != MessageBox::IdYes) {
            LogMessage(LogLevel::Info, "Not moved to the trash: %s", path.constData());
            return true;
        }
    }
    // The `::` is required, because inside the class the plain name finds the member. The file
    // goes before the row: if the trash refuses it, the slide stays in the list.
    const TrashOutcome outcome = ::MoveToTrash(path);
    if (!outcome.ok()) {
        // Only the last branch reads outcome.error; the other two statuses bring their own
        // wording.
        const QString reason = outcome.status == TrashOutcome::Status::Missing ? reasonOf(ENOENT)
            : outcome.status == TrashOutcome::Status::NoTrash
            ? QStringLiteral("no trash folder can take it on its disk")
            : reasonOf(outcome.error);
        return fail(LoadString(Str::PictureNotTrashed).arg(shown(path), reason));
    }
    return removeSlide(position);
}

bool CPictureActions::RemoveFromList(int position)
{
    LOG_TRACE();
    if (pathOf(position).isEmpty())
        return fail(LoadString(Str::NoPictureShown));
    return removeSlide(position);
}

bool CPictureActions::removeSlide(int position)
{
    if (const SqlResult removed = m_edits.RemoveRows({position}); !removed)
        return fail(LoadString(Str::SlideNotRemoved).arg(QString::fromLatin1(removed.CodeName())));
    m_host.ClearFailure(kFailureKey);
    showNextAfterRemoval(position);
    return true;
}

void CPictureActions::showNextAfterRemoval(int position)
{
    if (m_show.GetSlideCount() == 0)
        return;
    // The rows after the removed one moved up: forward, the next slide now stands at `position`.
    const QString direction = m_show.GetSlideDirection();
    // Example: slide 3 was removed. Forward, the old slide 4 now has number 3. In reverse, slide 2
    // comes next and has kept its number. At random the show picks for itself.
    if (direction == QLatin1String("reverse"))
        m_show.GoToSlide(position - 1);
    else if (direction == QLatin1String("random"))
        m_show.GoToSlideNext();
    else
        m_show.GoToSlide(position);
}
