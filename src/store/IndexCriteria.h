#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

class CIndexSlides;
class CIndexProgress;
class CSlidesDB;
class IIndexProgressView;

// One folder to index and the state of its pass.
struct IndexCriteria
{
    using Callback = std::function<void(IndexCriteria&)>;

    QByteArray folder; // root folder to search
    QByteArray filter; // "ImageFilter": patterns separated by ';'
    bool searchSubFolders = false;
    int indexed = 0;       // files taken for writing so far, written by the pass's end (worker thread)
    quint64 startTick = 0; // when the worker began writing

    CIndexSlides* indexer = nullptr;
    CIndexProgress* progress = nullptr; // set when the worker starts
    IIndexProgressView* dialog = nullptr;
    CSlidesDB* owner = nullptr; // the user-interface thread's slide database

    Callback onIndexBegin;  // user-interface thread, before the progress view opens
    Callback onWorkerStart; // worker thread, before the search
    Callback onSlideFound;  // worker thread, each matching file
    Callback onFolderFound; // worker thread, each subfolder entered
    Callback onWorkerEnd;   // worker thread, after the search (also after a cancel)
    Callback onIndexEnd;    // user-interface thread, after the progress view has closed

    // The last matching file: its folder as a slide row names it (no trailing '/', so a file of
    // the root has an empty folder) and its name.
    QByteArray currentFileFolder;
    QByteArray currentFileName;
    QByteArray currentFolder; // full path of the last subfolder entered (empty until the first)

    // The worker's own connection to the slide database, opened on the worker thread.
    std::unique_ptr<CSlidesDB> workerDatabase;

    IndexCriteria();
    ~IndexCriteria();
    IndexCriteria(const IndexCriteria&) = delete;
    IndexCriteria& operator=(const IndexCriteria&) = delete;
};
