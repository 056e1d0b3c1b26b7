/*
 * Turns the rows of a folder list into indexing passes and supplies the callbacks that write what
 * a pass finds. IndexFolderRows gives each enabled row its own context and runs them one after
 * another through a single CIndexSlides. Within a pass, OnWorkerStart opens a connection and a
 * transaction, OnSlideFound queues files in batches, and OnWorkerEnd flushes, commits and closes.
 * The callbacks share the context's workerDatabase: while it is null, no file is written or
 * counted.
 */
#include "store/IndexRun.h"

#include "base/Log.h"
#include "store/CSVFile.h"
#include "store/IndexCriteria.h"
#include "store/IndexProgress.h"
#include "store/SlidesDB.h"

#include <new>
#include <vector>

QList<IndexFolderRow> FolderRowsFromList(CCSVFile& list)
{
    LOG_TRACE();
    QList<IndexFolderRow> rows;
    for (int row = 0; row < list.GetRowCount(); ++row)
        rows.append({list.GetRow(row, 0), list.GetRow(row, 1), list.GetRow(row, 2)});
    return rows;
}

namespace IndexCallbacks {

void OnIndexBegin(IndexCriteria& criteria)
{
    LOG_TRACE();
    criteria.indexed = 0;
    criteria.currentFileFolder.clear();
    criteria.currentFileName.clear();
    criteria.currentFolder.clear();
}

void OnWorkerStart(IndexCriteria& criteria)
{
    LOG_TRACE();
    criteria.workerDatabase = std::make_unique<CSlidesDB>();
    // An empty path would give SQLite's private temporary database, not the slide list.
    if (criteria.owner == nullptr || !criteria.owner->IsOpen() || criteria.owner->Path().isEmpty()
        || !criteria.workerDatabase->Open(criteria.owner->Path())) {
        LogMessage(
            LogLevel::Error, "ERROR: indexing %s: the slide database could not be opened", criteria.folder.constData());
        // The null pointer tells OnSlideFound and OnWorkerEnd to do nothing; the search still
        // runs, and the count stays 0.
        criteria.workerDatabase.reset();
        return;
    }
    criteria.workerDatabase->SetVerbose(criteria.owner->IsVerbose());
    // Outside a transaction SQLite would commit each insert statement on its own, which is far
    // slower.
    criteria.workerDatabase->Execute("begin transaction;");
    criteria.startTick = CSlidesDB::TickCount();
}

void OnSlideFound(IndexCriteria& criteria)
{
    if (!criteria.workerDatabase)
        return;
    // A file whose path cannot be a slide (longer than the system allows) is refused and logged.
    // The rows go in in batches; a row of a batch that cannot be written is taken off the count.
    CSlidesDB& database = *criteria.workerDatabase;
    // A file is counted when it is queued, and FlushSlides returns how many rows to take off
    // again: with 10 counted and 2 returned, indexed becomes 8. The count reported can therefore
    // go down.
    if (database.QueueSlide(criteria.currentFileFolder, criteria.currentFileName))
        ++criteria.indexed;
    if (database.QueuedSlides() >= CSlidesDB::SlideBatch)
        criteria.indexed -= database.FlushSlides();
    ProgressUpdate(criteria);
}

void OnFolderFound(IndexCriteria& criteria)
{
    ProgressUpdate(criteria);
}

void ProgressUpdate(IndexCriteria& criteria)
{
    // The root folder is shown until the first subfolder is entered.
    if (criteria.progress != nullptr)
        criteria.progress->Report(
            criteria.currentFolder.isEmpty() ? criteria.folder : criteria.currentFolder, criteria.indexed);
}

void OnWorkerEnd(IndexCriteria& criteria)
{
    LOG_TRACE();
    if (!criteria.workerDatabase)
        return;
    // A cancelled pass keeps what it has written so far.
    criteria.indexed -= criteria.workerDatabase->FlushSlides();
    // The flush has to come before this, or the last partly filled batch would miss the
    // transaction.
    criteria.workerDatabase->Execute("commit transaction;");
    CSlidesDB::LogWrite(criteria.indexed, criteria.startTick);
    // Closed on the thread that opened it, and before OnIndexEnd reloads the owner's table.
    criteria.workerDatabase.reset();
}

void OnIndexEnd(IndexCriteria& criteria)
{
    LOG_TRACE();
    // A read that fails is logged; the copy stays as it was until the next one.
    if (criteria.owner != nullptr)
        static_cast<void>(criteria.owner->ReloadTable());
}

// ProgressUpdate is not installed: OnSlideFound and OnFolderFound call it directly.
void Install(IndexCriteria& criteria)
{
    criteria.onIndexBegin = OnIndexBegin;
    criteria.onWorkerStart = OnWorkerStart;
    criteria.onSlideFound = OnSlideFound;
    criteria.onFolderFound = OnFolderFound;
    criteria.onWorkerEnd = OnWorkerEnd;
    criteria.onIndexEnd = OnIndexEnd;
}

} // namespace IndexCallbacks

int IndexFolderRows(CSlidesDB& database, const QList<IndexFolderRow>& rows, const QByteArray& filter, bool replace,
    const CIndexSlides::ViewFactory& makeView)
{
    LOG_TRACE();
    // Without replace, new rows are added to the existing table. A failed recreation is logged and
    // the run goes on.
    if (replace) {
        if (const SqlResult emptied = database.RecreateTable(); !emptied)
            LogMessage(LogLevel::Error, "ERROR: the slide list could not be emptied (%s)", emptied.CodeName());
    }
    CIndexSlides indexer(makeView);
    // The indexer keeps a raw pointer to the bound context; unique_ptr keeps that address fixed
    // while the vector grows.
    std::vector<std::unique_ptr<IndexCriteria>> contexts;
    int indexed = 0;
    for (const IndexFolderRow& row : rows) {
        if (row.enabled != "true")
            continue;
        try {
            contexts.push_back(std::make_unique<IndexCriteria>());
        } catch (const std::bad_alloc&) {
            LogMessage(LogLevel::Error, "ERROR: failed to allocated memory for index criterial");
            // Ends the loop, but the passes already done still count in the result.
            break;
        }
        IndexCriteria& criteria = *contexts.back();
        criteria.folder = row.folder;
        criteria.filter = filter;
        criteria.searchSubFolders = row.subfolders == "true";
        criteria.owner = &database;
        IndexCallbacks::Install(criteria);
        // Reads the folder, the filter and the subfolder flag at once, so they must be set before
        // this call.
        indexer.SetOptions(criteria);
        indexer.Index();
        // Index returns after the worker has been joined, so the count is final here.
        indexed += criteria.indexed;
    }
    return indexed;
}
