// The inserts of an indexing pass, a batch of rows to a statement.
//
// One statement per row costs more than the row itself: each run sets up the statement and, the
// table being AUTOINCREMENT, reads and rewrites its sqlite_sequence row. A statement of SlideBatch
// rows ("values (?,?,?),(?,?,?),...") does both once per batch and stores the rows in the order of
// its values, so the ids come out in the order the rows were queued.
#include "store/SlidesDB.h"

#include "base/Log.h"
#include "store/SqliteException.h"
#include "store/SqliteStatement.h"

namespace {

constexpr const char* kInsertOne = "insert into slides (folderpath,filename, style) values (?,?,?);";

const QByteArray& batchInsertSql()
{
    static const QByteArray sql = [] {
        QByteArray text = "insert into slides (folderpath,filename, style) values (?,?,?)";
        for (qsizetype i = 1; i < CSlidesDB::SlideBatch; ++i)
            text += ",(?,?,?)";
        return text + ';';
    }();
    return sql;
}

} // namespace

bool CSlidesDB::QueueSlide(const QByteArray& folder, const QByteArray& name)
{
    if (!AcceptRow(folder, name, ""))
        return false;
    if (m_queued.capacity() == 0)
        m_queued.reserve(static_cast<size_t>(SlideBatch));
    m_queued.push_back({folder, name});
    return true;
}

int CSlidesDB::FlushSlides()
{
    const size_t count = m_queued.size();
    const auto batch = static_cast<size_t>(SlideBatch);
    int failed = 0;
    size_t done = 0;
    for (; done + batch <= count; done += batch) {
        try {
            CSqliteStatement& statement = m_connection.Prepare(batchInsertSql());
            int parameter = 0;
            for (size_t i = done; i < done + batch; ++i) {
                statement.BindText(++parameter, m_queued[i].folder);
                statement.BindText(++parameter, m_queued[i].name);
                statement.BindText(++parameter, "");
            }
            while (statement.Step()) { }
            statement.Reset();
            if (m_verbose) {
                // The statement of each row, as a single insert logs it.
                for (size_t i = done; i < done + batch; ++i) {
                    LogMessage(LogLevel::Info, "%s",
                        SqlForLog(kInsertOne, {m_queued[i].folder, m_queued[i].name, QByteArray("")}).constData());
                }
            }
            continue;
        } catch (const CSqliteException&) {
            // The failed statement stored none of its rows; each is tried alone, so that what can
            // be written is, and each row that cannot is logged as a single insert would be.
        }
        for (size_t i = done; i < done + batch; ++i) {
            if (!TryInsertRow(m_queued[i].folder, m_queued[i].name, ""))
                ++failed;
        }
    }
    for (; done < count; ++done) {
        if (!TryInsertRow(m_queued[done].folder, m_queued[done].name, ""))
            ++failed;
    }
    m_queued.clear();
    return failed;
}
