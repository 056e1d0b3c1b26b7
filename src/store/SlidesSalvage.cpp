// A slide list that SQLite cannot read is kept aside and replaced, and what can still be read of it
// is copied into the new list; rows whose values cannot be a slide never cost the rest.
#include "store/SlidesDB.h"

#include "base/Log.h"
#include "store/SqliteException.h"
#include "store/SqliteStatement.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxId = std::numeric_limits<qint64>::max();

// One row of the damaged table; a value that could not be read is none.
struct SalvagedRow
{
    qint64 id = 0;
    std::optional<QByteArray> folder;
    std::optional<QByteArray> name;
    std::optional<QByteArray> style;
};

// Reads the slide rows of a damaged file in id order, going on past what cannot be read: a row
// whose values fail is read again value by value, and a region whose pages fail is stepped over by
// looking for the smallest larger id from which rows read again.
class SalvageReader
{
public:
    explicit SalvageReader(const QString& path);
    // The next row, or none once nothing more can be read.
    std::optional<SalvagedRow> Next();
    int SkippedRegions() const { return m_skipped; }

private:
    enum class Probe { Row, End, Failed };
    struct IdProbe
    {
        Probe probe = Probe::Failed;
        qint64 id = 0;
    };

    Probe Seek(qint64 from);
    Probe Advance();
    // The first id from `from` on; reads only the table's tree, not the values.
    IdProbe FirstIdFrom(qint64 from);
    // Past the unreadable region at m_from; false when nothing after it can be read.
    bool SkipDamage();
    SalvagedRow Current() const;
    SalvagedRow ReadByValue(qint64 id);
    std::optional<QByteArray> ReadValue(const QByteArray& sql, qint64 id);

    CSqliteConnection m_connection;
    std::unique_ptr<CSqliteStatement> m_rows;
    qint64 m_from = 0; // the smallest id not read yet
    bool m_positioned = false;
    bool m_done = false;
    int m_skipped = 0;
};

SalvageReader::SalvageReader(const QString& path)
{
    try {
        m_connection.Open(path, CSqliteConnection::Access::ReadOnly);
        // Lets the schema be read from a file shorter than its header says (cut off by a crash or
        // a full disk); the connection is read-only, so nothing can be written through it.
        m_connection.ExecDML("PRAGMA writable_schema=ON;");
        m_rows = std::make_unique<CSqliteStatement>(
            m_connection.Handle(), "select id, folderpath, filename, style from slides where id>=? order by id;");
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Error, "ERROR: CSlidesDB: no slide can be read from %s: %s",
            QFile::encodeName(path).constData(), e.Message());
        m_done = true;
    }
}

SalvageReader::Probe SalvageReader::Seek(qint64 from)
{
    try {
        m_rows->Reset();
        m_rows->Bind({from});
        return m_rows->Step() ? Probe::Row : Probe::End;
    } catch (const CSqliteException&) {
        return Probe::Failed;
    }
}

SalvageReader::Probe SalvageReader::Advance()
{
    try {
        return m_rows->Step() ? Probe::Row : Probe::End;
    } catch (const CSqliteException&) {
        return Probe::Failed;
    }
}

SalvageReader::IdProbe SalvageReader::FirstIdFrom(qint64 from)
{
    try {
        CSqliteStatement& first = m_connection.Prepare("select id from slides where id>=? order by id limit 1;");
        first.Bind({from});
        IdProbe result {Probe::End, 0};
        if (first.Step())
            result = {Probe::Row, first.ColumnInt64(0)};
        first.Reset();
        return result;
    } catch (const CSqliteException&) {
        return {};
    }
}

bool SalvageReader::SkipDamage()
{
    // Double the step until a start reads, then halve the gap down to the first start that does.
    qint64 bad = m_from;
    qint64 good = 0;
    for (qint64 step = 1;; step *= 2) {
        if (bad > kMaxId - step)
            return false;
        const qint64 next = bad + step;
        const IdProbe probe = FirstIdFrom(next);
        if (probe.probe == Probe::End)
            return false;
        if (probe.probe == Probe::Row) {
            good = next;
            break;
        }
        bad = next;
        if (step > kMaxId / 4)
            return false;
    }
    while (good - bad > 1) {
        const qint64 middle = bad + (good - bad) / 2;
        (FirstIdFrom(middle).probe == Probe::Failed ? bad : good) = middle;
    }
    LogMessage(LogLevel::Warning, "WARN: CSlidesDB: salvage: the rows from id %lld to %lld cannot be read; reading on",
        static_cast<long long>(m_from), static_cast<long long>(good - 1));
    ++m_skipped;
    m_from = good;
    return true;
}

SalvagedRow SalvageReader::Current() const
{
    const auto text = [this](int column) {
        int length = 0;
        const char* bytes = m_rows->ColumnText(column, length);
        return QByteArray(bytes, length);
    };
    return {m_rows->ColumnInt64(0), text(1), text(2), text(3)};
}

std::optional<QByteArray> SalvageReader::ReadValue(const QByteArray& sql, qint64 id)
{
    try {
        CSqliteStatement& statement = m_connection.Prepare(sql);
        statement.Bind({id});
        std::optional<QByteArray> value;
        if (statement.Step()) {
            int length = 0;
            const char* bytes = statement.ColumnText(0, length);
            value = QByteArray(bytes, length);
        }
        statement.Reset();
        return value;
    } catch (const CSqliteException&) {
        return std::nullopt;
    }
}

SalvagedRow SalvageReader::ReadByValue(qint64 id)
{
    return {id, ReadValue("select folderpath from slides where id=?;", id),
        ReadValue("select filename from slides where id=?;", id),
        ReadValue("select style from slides where id=?;", id)};
}

std::optional<SalvagedRow> SalvageReader::Next()
{
    while (!m_done) {
        const Probe probe = m_positioned ? Advance() : Seek(m_from);
        m_positioned = probe == Probe::Row;
        std::optional<SalvagedRow> row;
        if (probe == Probe::Row) {
            row = Current();
        } else if (probe == Probe::End) {
            m_done = true;
        } else if (const IdProbe first = FirstIdFrom(m_from); first.probe == Probe::Row) {
            // The tree leads to the row, its values fail: take what can be read of each.
            row = ReadByValue(first.id);
        } else {
            m_done = first.probe == Probe::End || !SkipDamage();
        }
        if (row) {
            m_done = row->id == kMaxId;
            m_from = row->id + (m_done ? 0 : 1);
            return row;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> CSlidesDB::MoveAside(const char* detail)
{
    // The damaged file and its write-ahead log are kept as they were found.
    m_connection.CloseKeepingLog();
    const QByteArray path = QFile::encodeName(m_path);
    const QByteArray base
        = path + ".corrupt-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    QByteArray target = base;
    // RENAME_NOREPLACE: an earlier damaged file of the same second is never overwritten.
    int rc = 0;
    for (int n = 1; n < 100; ++n) {
        rc = ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (rc == 0 || errno != EEXIST)
            break;
        target = base + '-' + QByteArray::number(n);
    }
    if (rc != 0) {
        LogMessage(LogLevel::Error,
            "ERROR: CSlidesDB::Open: %s is not a readable database (%s) and could not be moved aside: %s",
            path.constData(), detail, std::strerror(errno));
        return std::nullopt;
    }
    // The write-ahead log belongs to the damaged file (an empty one holds nothing); the
    // shared-memory index is rebuilt anyway.
    struct stat wal
    {
    };
    if (::stat((path + "-wal").constData(), &wal) == 0 && wal.st_size == 0)
        ::unlink((path + "-wal").constData());
    else
        ::renameat2(AT_FDCWD, (path + "-wal").constData(), AT_FDCWD, (target + "-wal").constData(), RENAME_NOREPLACE);
    ::unlink((path + "-shm").constData());
    LogMessage(LogLevel::Error, "ERROR: CSlidesDB::Open: %s is not a readable database (%s); moved aside as %s",
        path.constData(), detail, target.constData());
    return target;
}

SqlResult CSlidesDB::ReplaceDamaged(int code, const char* detail)
{
    const std::optional<QByteArray> kept = MoveAside(detail);
    if (!kept)
        return {code};
    if (const SqlResult opened = OpenConnection(); !opened)
        return opened;
    m_damage = Salvage(*kept, code);
    return {};
}

SlideListDamage CSlidesDB::Salvage(const QByteArray& keptPath, int code)
{
    SlideListDamage damage {QFile::decodeName(keptPath), CSqliteException::CodeName(code)};
    if (!TableExists("slides") && !Execute(CreateStatement))
        return damage;
    struct stat st
    {
    };
    const bool hadLog = ::stat((keptPath + "-wal").constData(), &st) == 0;
    int salvaged = 0;
    int dropped = 0;
    int skipped = 0;
    bool written = false;
    {
        SalvageReader reader(damage.keptPath);
        Transaction transaction(*this);
        try {
            while (transaction.IsOpen()) {
                const std::optional<SalvagedRow> row = reader.Next();
                if (!row)
                    break;
                const QByteArray style = row->style.value_or("");
                const SlideRowCheck::Fault fault = row->folder && row->name
                    ? SlideRowCheck::CheckRow(*row->folder, *row->name, style)
                    : SlideRowCheck::Fault::EmptyPath;
                if (fault != SlideRowCheck::Fault::None) {
                    LogMessage(LogLevel::Warning, "WARN: CSlidesDB: salvage: row id %lld dropped: %s",
                        static_cast<long long>(row->id),
                        row->folder && row->name
                            ? SlideRowCheck::Reason(fault, row->folder->size() + 1 + row->name->size(), style)
                                  .constData()
                            : "its path cannot be read");
                    ++dropped;
                    continue;
                }
                if (!row->style)
                    LogMessage(LogLevel::Warning,
                        "WARN: CSlidesDB: salvage: row id %lld: its style cannot be read; the default style "
                        "is used",
                        static_cast<long long>(row->id));
                InsertRow(*row->folder, *row->name, style);
                ++salvaged;
            }
            written = static_cast<bool>(transaction.Commit());
        } catch (const CSqliteException& e) {
            LogMessage(LogLevel::Info, "%s", e.Message());
        }
        skipped = reader.SkippedRegions();
    }
    // A read-only look leaves an index (and, without a log before, an empty log) behind.
    ::unlink((keptPath + "-shm").constData());
    if (!hadLog && ::stat((keptPath + "-wal").constData(), &st) == 0 && st.st_size == 0)
        ::unlink((keptPath + "-wal").constData());
    if (!written) {
        LogMessage(LogLevel::Error, "ERROR: CSlidesDB: nothing could be salvaged from %s", keptPath.constData());
        return damage;
    }
    damage.salvaged = salvaged;
    damage.dropped = dropped;
    LogMessage(LogLevel::Error,
        "ERROR: CSlidesDB::Open: %d slides salvaged from %s; rows dropped: %d, unreadable regions skipped: %d",
        salvaged, keptPath.constData(), dropped, skipped);
    return damage;
}

void CSlidesDB::SettleHeldEmpty()
{
    const std::vector<CSqliteTable::HeldEmptyValue> held = m_table.HeldEmpty();
    const int idColumn = m_table.ColumnIndex("id");
    const int folderColumn = m_table.ColumnIndex("folderpath");
    const int nameColumn = m_table.ColumnIndex("filename");
    for (size_t i = 0; i < held.size();) {
        const int row = held[i].row;
        QByteArray values;
        bool pathLost = false;
        for (; i < held.size() && held[i].row == row; ++i) {
            pathLost = pathLost || held[i].column == folderColumn || held[i].column == nameColumn;
            values += (values.isEmpty() ? "" : ", ") + m_table.ColumnNames().value(held[i].column) + " of "
                + QByteArray::number(held[i].bytes) + " bytes";
        }
        // Half a path would name a different file: "/" and the name, or the folder and nothing.
        if (pathLost) {
            m_table.SetValue(row, folderColumn, "");
            m_table.SetValue(row, nameColumn, "");
        }
        LogMessage(LogLevel::Warning,
            "WARN: CSlidesDB: slide list row id %s (slide %d): %s held empty, too long for a path or a style; %s",
            m_table.Value(row, idColumn).constData(), row + 1, values.constData(),
            pathLost ? "the slide is skipped" : "the default style is used");
    }
}
