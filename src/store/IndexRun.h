#pragma once

#include "store/IndexSlides.h"

#include <QByteArray>
#include <QList>

class CCSVFile;
class CSlidesDB;
struct IndexCriteria;

// One row of the folder list: the path and the two flags as written ("true" or anything else).
struct IndexFolderRow
{
    QByteArray folder;
    QByteArray enabled;
    QByteArray subfolders;
};

// The rows of a folder list file (path|enabled|subfolders).
QList<IndexFolderRow> FolderRowsFromList(CCSVFile& list);

// The standard callbacks of a pass: the worker opens its own connection to `owner`'s file,
// inserts one row per file inside one transaction and commits at the end (after a cancel too);
// the user-interface thread then reads the in-memory copy again.
namespace IndexCallbacks {
void OnIndexBegin(IndexCriteria& criteria);
void OnWorkerStart(IndexCriteria& criteria);
void OnSlideFound(IndexCriteria& criteria);
void OnFolderFound(IndexCriteria& criteria);
void OnWorkerEnd(IndexCriteria& criteria);
void OnIndexEnd(IndexCriteria& criteria);
void ProgressUpdate(IndexCriteria& criteria);
// Fills the callbacks above into a context.
void Install(IndexCriteria& criteria);
} // namespace IndexCallbacks

// The indexing run of a finished configuration: with `replace` the slide table is recreated
// first; then every row whose enabled column is exactly "true", in order, is indexed in a pass of
// its own (its own progress view, its own transaction), searching subfolders when that column is
// exactly "true". Returns the number of files written.
int IndexFolderRows(CSlidesDB& database, const QList<IndexFolderRow>& rows, const QByteArray& filter, bool replace,
    const CIndexSlides::ViewFactory& makeView);
