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
    if (db != nullptr && !db->IsCopyCurrent())
        db->ReloadTable();
    emit slideListChanged({edit, db != nullptr ? db->Table().GetRowCount() : 0, firstAdded});
}

bool CSlideListEdits::ReadAgainIfChanged()
{
    CSlidesDB* db = Database();
    if (db == nullptr || db->IsCopyCurrent())
        return false;
    announce(SlideListChange::Edit::ReadAgain);
    return true;
}

void CSlideListEdits::RemoveRows(const std::vector<int>& positions)
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return;
    if (!positions.empty())
        db->RemoveRows(positions);
    announce(SlideListChange::Edit::RemoveRows);
}

void CSlideListEdits::RemoveAll()
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return;
    db->RemoveAll();
    announce(SlideListChange::Edit::RemoveAll);
}

std::vector<int> CSlideListEdits::MoveRows(const std::vector<int>& positions, int direction)
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return {};
    std::vector<int> moved = db->MoveRows(positions, direction);
    announce(SlideListChange::Edit::MoveRows);
    return moved;
}

void CSlideListEdits::SetStyles(const std::vector<int>& positions, const QByteArray& style)
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return;
    db->SetStyles(positions, style);
    announce(SlideListChange::Edit::SetStyles);
}

SlideImportResult CSlideListEdits::AppendPaths(const QList<QByteArray>& paths)
{
    CSlidesDB* db = Database();
    if (db == nullptr)
        return {};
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
    const int before = replace ? 0 : db->Count();
    const int found = IndexFolderRows(*db, folders, filter, replace, makeView);
    announce(SlideListChange::Edit::Index, before);
    return found;
}
