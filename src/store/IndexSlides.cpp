#include "store/IndexSlides.h"

#include "base/Log.h"
#include "store/FoundQueue.h"
#include "store/IndexCriteria.h"
#include "store/IndexProgress.h"
#include "store/IndexProgressView.h"
#include "store/SlidesDB.h"

#include <system_error>
#include <thread>

IndexCriteria::IndexCriteria() = default;
IndexCriteria::~IndexCriteria() = default;

CIndexSlides::CIndexSlides(ViewFactory makeView)
    : m_makeView(std::move(makeView))
{
}

void CIndexSlides::SetOptions(IndexCriteria& criteria)
{
    LOG_TRACE();
    m_criteria = &criteria;
    criteria.indexer = this;
    ClearSource();
    AddSource(criteria.folder);
    SetSearchSubFolder(criteria.searchSubFolders);
    ClearFilter();
    // Blanks around a pattern ("*.jpg; *.png") are not part of it.
    for (const QByteArray& token : criteria.filter.split(';')) {
        const QByteArray pattern = token.trimmed();
        if (!pattern.isEmpty())
            AddFilter(pattern);
    }
}

void CIndexSlides::Index()
{
    LOG_TRACE();
    if (m_criteria == nullptr)
        return;
    IndexCriteria& criteria = *m_criteria;
    if (criteria.onIndexBegin)
        criteria.onIndexBegin(criteria);

    std::unique_ptr<IIndexProgressView> view = m_makeView ? m_makeView() : nullptr;
    if (view) {
        criteria.dialog = view.get();
        CIndexProgress progress(*view);
        progress.Run(QStringLiteral("Indexing Slides"), true, [this](CIndexProgress& shared) { Work(shared); });
        SetStopFlag(nullptr);
        criteria.progress = nullptr;
        criteria.dialog = nullptr;
    } else {
        LogMessage(LogLevel::Error, "ERROR: CIndexSlides::Index: no progress view for %s", criteria.folder.constData());
    }

    if (criteria.onIndexEnd)
        criteria.onIndexEnd(criteria);
    LogMessage(LogLevel::Info, "Returning from %s", "CIndexSlides::Index");
}

// The worker thread. The callbacks all run here, in walk order; the walk itself runs on a second
// thread when one can be started, so that reading the folders overlaps writing the rows.
void CIndexSlides::Work(CIndexProgress& progress)
{
    IndexCriteria& criteria = *m_criteria;
    criteria.progress = &progress;
    SetStopFlag(&progress.StopFlag());
    if (criteria.onWorkerStart)
        criteria.onWorkerStart(criteria);

    CFoundQueue queue;
    std::thread walker;
    try {
        m_queue = &queue;
        walker = std::thread([this, &queue] {
            Search();
            queue.Finish();
        });
    } catch (const std::system_error& e) {
        m_queue = nullptr;
        LogMessage(LogLevel::Warning, "WARN: CIndexSlides::Index: walking on the worker thread itself: %s", e.what());
        Search();
    }
    if (walker.joinable()) {
        CFoundQueue::Chunk chunk;
        // This thread's own strings: a file's folder is made once for the files after it.
        QByteArray folder;
        QByteArray path;
        while (queue.Take(chunk)) {
            for (size_t i = 0; i < chunk.Size(); ++i) {
                // Found before the stop but not yet written: dropped like the entries after it.
                if (progress.IsStopRequested())
                    break;
                if (chunk.IsFolder(i)) {
                    path = chunk.Name(i).toByteArray();
                    FolderFound(path);
                    continue;
                }
                if (chunk.Folder(i) != folder)
                    folder = chunk.Folder(i).toByteArray();
                FileFound(folder, chunk.Name(i).toByteArray());
            }
        }
        walker.join();
        m_queue = nullptr;
    }

    if (criteria.onWorkerEnd)
        criteria.onWorkerEnd(criteria);
}

void CIndexSlides::OnFileFound(const QByteArray& folder, QByteArrayView name)
{
    // The walk names the root "/"; a slide row names no trailing '/' (the row's path is its folder,
    // '/' and its name).
    QByteArrayView rowFolder = folder;
    if (rowFolder.endsWith('/'))
        rowFolder.chop(1);
    if (m_queue != nullptr)
        m_queue->AddFile(rowFolder, name);
    else
        FileFound(rowFolder.toByteArray(), name.toByteArray());
}

void CIndexSlides::OnFolderFound(const QByteArray& path)
{
    if (m_queue != nullptr)
        m_queue->AddFolder(path);
    else
        FolderFound(path);
}

void CIndexSlides::FileFound(const QByteArray& folder, const QByteArray& name)
{
    IndexCriteria& criteria = *m_criteria;
    criteria.currentFileFolder = folder;
    criteria.currentFileName = name;
    if (criteria.onSlideFound)
        criteria.onSlideFound(criteria);
}

void CIndexSlides::FolderFound(const QByteArray& path)
{
    IndexCriteria& criteria = *m_criteria;
    criteria.currentFolder = path;
    if (criteria.onFolderFound)
        criteria.onFolderFound(criteria);
}
