#include "IndexSlides.h"

#include "IndexCriteria.h"
#include "IndexProgress.h"
#include "IndexProgressView.h"
#include "Log.h"
#include "SlidesDB.h"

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
        progress.Run(QStringLiteral("Indexing Slides"), true, [this, &criteria](CIndexProgress& shared) {
            criteria.progress = &shared;
            SetStopFlag(&shared.StopFlag());
            if (criteria.onWorkerStart)
                criteria.onWorkerStart(criteria);
            Search();
            if (criteria.onWorkerEnd)
                criteria.onWorkerEnd(criteria);
        });
        SetStopFlag(nullptr);
        criteria.progress = nullptr;
        criteria.dialog = nullptr;
    } else {
        LogMessage("ERROR: CIndexSlides::Index: no progress view for %s", criteria.folder.constData());
    }

    if (criteria.onIndexEnd)
        criteria.onIndexEnd(criteria);
    LogMessage("Returning from %s", "CIndexSlides::Index");
}

void CIndexSlides::OnFileFound(const QByteArray& folder, const QByteArray& name)
{
    IndexCriteria& criteria = *m_criteria;
    criteria.currentFile.clear();
    criteria.currentFile.reserve(folder.size() + name.size() + 1);
    criteria.currentFile += folder;
    if (!folder.endsWith('/'))
        criteria.currentFile += '/';
    criteria.currentFile += name;
    if (criteria.onSlideFound)
        criteria.onSlideFound(criteria);
}

void CIndexSlides::OnFolderFound(const QByteArray& path)
{
    IndexCriteria& criteria = *m_criteria;
    criteria.currentFolder = path;
    if (criteria.onFolderFound)
        criteria.onFolderFound(criteria);
}
