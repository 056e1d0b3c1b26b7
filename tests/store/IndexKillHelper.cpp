// Runs a real indexing run in its own process, so a test can kill it at any moment:
//   store_index_helper <database> <filter> <folder>...
// Each folder is indexed (with subfolders) in a pass of its own; "committed" is written to
// standard output when a pass has committed and its view has closed, "done" at the end.
#include "store/EventLoopProgressView.h"
#include "store/IndexRun.h"
#include "store/SlidesDB.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

namespace {
class ReportingView : public CEventLoopProgressView
{
public:
    void Close() override
    {
        CEventLoopProgressView::Close();
        const ssize_t n = ::write(STDOUT_FILENO, "committed\n", 10);
        (void)n;
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    QCoreApplication app(argc, argv);
    CSlidesDB db;
    if (!db.Load(QFile::decodeName(argv[1])))
        return 3;
    QList<IndexFolderRow> rows;
    for (int i = 3; i < argc; ++i)
        rows.append({QByteArray(argv[i]), "true", "true"});
    IndexFolderRows(db, rows, argv[2], false, [] { return std::make_unique<ReportingView>(); });
    const ssize_t n = ::write(STDOUT_FILENO, "done\n", 5);
    (void)n;
    return 0;
}
