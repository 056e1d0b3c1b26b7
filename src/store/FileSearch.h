#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <atomic>
#include <vector>

// A recursive file search: every source folder is walked depth first, pre-order, each folder's
// entries (files and subfolders alike) in a file manager's order (NaturalOrder); matching files
// and subfolders are reported to the overrides.
//
// The walk works on the file system's bytes (names that are not UTF-8 are found like any other)
// and always ends: a directory reached twice (a symbolic-link loop, a second link) is searched
// once, unreadable folders, dangling links and entries that are not regular files (FIFOs, sockets,
// devices) are skipped and logged, and only a bounded number of directories stay open however
// deep the tree goes.
class CFileSearch
{
public:
    CFileSearch();
    virtual ~CFileSearch();
    CFileSearch(const CFileSearch&) = delete;
    CFileSearch& operator=(const CFileSearch&) = delete;

    void AddSource(const QByteArray& folder);
    void ClearSource();
    void AddFilter(const QByteArray& pattern);
    void ClearFilter();
    void SetSearchSubFolder(bool search) { m_bSearchSubFolder = search; }
    bool GetSearchSubFolder() const { return m_bSearchSubFolder; }
    const QList<QByteArray>& Sources() const { return m_sources; }
    const QList<QByteArray>& Filters() const { return m_filters; }

    // Set by another thread to end the walk; tested before each entry.
    void SetStopFlag(const std::atomic_bool* stop) { m_stop = stop; }

    // Every source in list order.
    void Search();
    void Search(const QByteArray& folder);

    // The name matches one of the filters (in filter order).
    bool MatchesFilters(const char* name, size_t length) const;
    // Whole-name match, ASCII letters without regard to case, '*' any run, '?' one byte;
    // "*.*" matches every name.
    static bool MatchSpec(const char* name, size_t nameLength, const QByteArray& pattern);

    // Directories kept open at most while walking (deeper ones are reopened on the way back).
    static constexpr int MaxOpenLevels = 16;

protected:
    // A matching regular file (or a link to one) in `folder` (no trailing '/'); the name's bytes
    // are valid during the call only.
    virtual void OnFileFound(const QByteArray& folder, QByteArrayView name) = 0;
    // A subfolder (full path) that is about to be searched.
    virtual void OnFolderFound(const QByteArray& path) = 0;

    bool m_bSearchSubFolder = false;

private:
    bool StopRequested() const { return m_stop != nullptr && m_stop->load(std::memory_order_relaxed); }

    // A filter made ready for matching: "*.*" and "*" match every name; "*" and a plain ending
    // ("*.jpg", the usual kind) only compare the name's end; anything else goes through MatchSpec.
    struct Filter
    {
        enum class Kind { Any, Ending, Spec } kind;
        QByteArray text; // the lower-case ending, or the whole pattern
    };
    static Filter MakeFilter(const QByteArray& pattern);

    QList<QByteArray> m_sources;
    QList<QByteArray> m_filters;
    std::vector<Filter> m_ready; // m_filters, in their order
    const std::atomic_bool* m_stop = nullptr;
};
