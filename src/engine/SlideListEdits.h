#pragma once

#include "store/IndexRun.h"
#include "store/SlidesDB.h"

#include <QObject>

#include <functional>
#include <vector>

// What an edit did to the slide list, as every view of the list hears of it.
struct SlideListChange
{
    enum class Edit { RemoveRows, RemoveAll, MoveRows, SetStyles, AppendPaths, ImportFile, Index, ReadAgain };
    Edit edit = Edit::ReadAgain;
    int count = 0;       // slides in the list afterwards
    int firstAdded = -1; // the first position the edit added rows from (append, import, index); -1: none
};

// The edits of the slide list (the slides dialog's, and the wizard's indexing run), made on the
// slide show's database, each announced once it is stored: the main window's slide panel and the
// slides dialog's list both follow the announcement, so they always show the same count. Positions
// are rows of the in-memory copy as it was before the edit (see CSlidesDB). Without a readable
// database an edit does nothing and nothing is announced.
class CSlideListEdits : public QObject
{
    Q_OBJECT
public:
    // `source` gives the database, or null while it cannot be read; it is asked at each edit because
    // the slide show may replace its database.
    explicit CSlideListEdits(std::function<CSlidesDB*()> source, QObject* parent = nullptr);
    ~CSlideListEdits() override;

    CSlidesDB* Database() const { return m_source ? m_source() : nullptr; }

    // Reads the copy again when the table was changed elsewhere (an indexing run, another program)
    // and announces it; false when the copy was current (nothing announced).
    bool ReadAgainIfChanged();

    // Each edit's result is the store's (a failure is logged there, and the copy keeps what the
    // table holds); without a readable database, SqlResult::NoDatabase().
    [[nodiscard]] SqlResult RemoveRows(const std::vector<int>& positions);
    [[nodiscard]] SqlResult RemoveAll();
    // One place up (-1) or down (+1); the positions of the moved slides afterwards.
    [[nodiscard]] MovedRows MoveRows(const std::vector<int>& positions, int direction);
    [[nodiscard]] SqlResult SetStyles(const std::vector<int>& positions, const QByteArray& style);
    // Picture paths appended in the given order.
    SlideImportResult AppendPaths(const QList<QByteArray>& paths);
    // A slide list file; with `keep` its slides come after the ones there.
    SlideImportResult ImportFile(const QString& path, bool keep);
    // The wizard's indexing run of the folder list (see IndexFolderRows); the number of files found.
    int IndexFolders(const QList<IndexFolderRow>& folders, const QByteArray& filter, bool replace,
        const CIndexSlides::ViewFactory& makeView);

signals:
    void slideListChanged(const SlideListChange& change);

private:
    void announce(SlideListChange::Edit edit, int firstAdded = -1);

    std::function<CSlidesDB*()> m_source;
};
