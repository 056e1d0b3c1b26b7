#pragma once

#include "store/FileSearch.h"

#include <functional>
#include <memory>

struct IndexCriteria;
class CFoundQueue;
class CIndexProgress;
class IIndexProgressView;

// The file search of an indexing pass: its findings go to the bound context's callbacks.
class CIndexSlides : public CFileSearch
{
public:
    using ViewFactory = std::function<std::unique_ptr<IIndexProgressView>()>;

    explicit CIndexSlides(ViewFactory makeView);

    // Binds the context: its folder becomes the only source, its filter tokens the filters.
    void SetOptions(IndexCriteria& criteria);
    // Runs the bound context to the end behind its own progress view.
    void Index();

protected:
    void OnFileFound(const QByteArray& folder, QByteArrayView name) override;
    void OnFolderFound(const QByteArray& path) override;

private:
    void Work(CIndexProgress& progress);
    void FileFound(const QByteArray& folder, const QByteArray& name);
    void FolderFound(const QByteArray& path);

    ViewFactory m_makeView;
    IndexCriteria* m_criteria = nullptr;
    CFoundQueue* m_queue = nullptr; // set while the walk runs on a thread of its own
};
