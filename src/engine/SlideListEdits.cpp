/*
 * Passes each edit of the slide list to the database and then sends one signal for the views. The
 * edits share a pattern: ask the source for the database, return early if there is none, call the
 * store, then announce. announce() tries to bring an outdated in-memory copy up to date before it
 * takes the row count, so listeners can read the table at once. The store's result goes back to
 * the caller and does not decide whether the signal is sent.
 */
#include "engine/SlideListEdits.h"

namespace {

// Rows an import commits at a time.
constexpr int kImportBatch = 50;

} // namespace

CSlideListEdits::CSlideListEdits(std::function<CSlidesDB*()> source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
}

CSlideListEdits::~CSlideListEdits() = default;

void CSlideListEdits::announce(SlideListChange::Edit edit, int firstAdded)
{
    CSlidesDB* db = Database();
    // The edits keep the copy in step; only a change made elsewhere makes it read the table again,
    // before any view counts its rows.
    // A read that fails is logged by the store and leaves the copy as it was, which the views show.
    if (db != nullptr && !db->IsCopyCurrent())
        static_cast<void>(db->ReloadTable());
    emit slideListChanged({edit, db != nullptr ? db->Table().GetRowCount() : 0, firstAdded});
}

bool CSlideListEdits::ReadAgainIfChanged()
{
    CSlidesDB* db = Database();
    if (db == nullptr || db->IsCopyCurrent())
        return false;
    // The reading itself happens in announce(), which finds the copy still out of date.
    announce(SlideListChange::Edit::ReadAgain);
    return true;
}

SqlResult CSlideListEdits::RemoveRows(const std::vector<int>& positions)
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return SqlResult::NoDatabase();
    // With no positions the store is not asked and a default result goes back, yet the signal is
    // still sent.
    const SqlResult result = positions.empty() ? SqlResult {} : db->RemoveRows(positions);
    announce(SlideListChange::Edit::RemoveRows);
    return result;
}

SqlResult CSlideListEdits::RemoveAll()
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return SqlResult::NoDatabase();
    const SqlResult result = db->RemoveAll();
    announce(SlideListChange::Edit::RemoveAll);
    return result;
}

MovedRows CSlideListEdits::MoveRows(const std::vector<int>& positions, int direction)
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return {{}, SqlResult::NoDatabase()};
    MovedRows moved = db->MoveRows(positions, direction);
    // The signal goes out before the caller has `moved`, so a directly connected view sees the new
    // order before the caller knows the new positions.
    announce(SlideListChange::Edit::MoveRows);
    return moved;
}

SqlResult CSlideListEdits::SetStyles(const std::vector<int>& positions, const QByteArray& style)
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return SqlResult::NoDatabase();
    const SqlResult result = db->SetStyles(positions, style);
    announce(SlideListChange::Edit::SetStyles);
    return result;
}

SlideImportResult CSlideListEdits::AppendPaths(const QList<QByteArray>& paths)
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return {};
    // Has to be taken before the append, which makes the table grow: with 40 slides there, the
    // first added one stands at position 40.
    const int before = db->Table().GetRowCount();
    SlideImportResult result = db->AppendPaths(paths);
    announce(SlideListChange::Edit::AppendPaths, before);
    return result;
}

SlideImportResult CSlideListEdits::ImportFile(const QString& path, bool keep)
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return {};
    // Also taken before the import. Without `keep` the file's slides are announced from position
    // 0, with it from the old row count.
    const int before = keep ? db->Table().GetRowCount() : 0;
    SlideImportResult result = db->ImportFile(path, keep, kImportBatch);
    announce(SlideListChange::Edit::ImportFile, before);
    return result;
}

int CSlideListEdits::IndexFolders(const QList<IndexFolderRow>& folders, const QByteArray& filter, bool replace,
    const CIndexSlides::ViewFactory& makeView)
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return 0;
    // `replace` works the other way round from `keep` above: true announces the rows from 0, false
    // from the count before the run.
    const int before = replace ? 0 : db->Count();
    const int found = IndexFolderRows(*db, folders, filter, replace, makeView);
    announce(SlideListChange::Edit::Index, before);
    return found;
}
