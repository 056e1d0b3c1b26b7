// A slide list file that SQLite cannot read is kept aside, never overwritten, and what can still be
// read of it fills the new list: real files damaged the ways disks and crashes damage them.
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

using Rows = QList<QByteArrayList>;

const QByteArray kLongStyle(20000, 'Q');

struct ListShape
{
    int rows = 400;
    int logged = 0;       // the newest rows, left in the write-ahead log
    int longStyleAt = -1; // the row whose style spills onto overflow pages
};

void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
}

// A slide list as an older program could have left it, written straight through SQLite: its 7th
// row has a style the row checks refuse. The rows in id order.
Rows WriteList(const QString& path, const ListShape& shape)
{
    Rows rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    Exec(db, CSlidesDB::CreateStatement);
    Exec(db, "PRAGMA journal_mode=WAL;");
    const auto insert = [&](int from, int to) {
        Exec(db, "begin;");
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(
            db, "insert into slides (folderpath, filename, style) values (?,?,?);", -1, &statement, nullptr);
        for (int i = from; i < to; ++i) {
            const QByteArray style = i == shape.longStyleAt ? kLongStyle
                : i == 6                                    ? QByteArray("tile")
                : i % 5 == 0                                ? QByteArray("TILE")
                                                            : QByteArray("");
            rows.append({"/home/someone/Pictures/a rather long album name/holiday-" + QByteArray::number(i / 50),
                QByteArray("picture-") + QByteArray::number(i).rightJustified(4, '0') + ".jpg", style});
            for (int c = 0; c < 3; ++c)
                sqlite3_bind_text(statement, c + 1, rows.last()[c].constData(), static_cast<int>(rows.last()[c].size()),
                    SQLITE_STATIC);
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        Exec(db, "commit;");
    };
    insert(0, shape.rows);
    Exec(db, "PRAGMA wal_checkpoint(TRUNCATE);");
    if (shape.logged > 0) {
        Exec(db, "PRAGMA wal_autocheckpoint=0;");
        insert(shape.rows, shape.rows + shape.logged);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    sqlite3_close(db);
    return rows;
}

qsizetype PageSize(const QByteArray& file)
{
    const int size = (static_cast<uchar>(file[16]) << 8) | static_cast<uchar>(file[17]);
    return size == 1 ? 65536 : size;
}

// The names of the slides held by the table leaf pages (type 13) from page index `from` on.
QByteArrayList NamesOnLeaves(const QByteArray& file, qsizetype from, qsizetype to, const Rows& rows)
{
    const qsizetype page = PageSize(file);
    QByteArrayList names;
    for (qsizetype p = from; p < to && (p + 1) * page <= file.size(); ++p) {
        const QByteArray bytes = file.mid(p * page, page);
        if (p == 0 || bytes[0] != 13)
            continue;
        for (const QByteArrayList& row : rows) {
            if (bytes.contains(row[1]))
                names.append(row[1]);
        }
    }
    return names;
}

// The index of the table leaf page holding `name`.
qsizetype LeafWith(const QByteArray& file, const QByteArray& name)
{
    const qsizetype page = PageSize(file);
    for (qsizetype p = 1; (p + 1) * page <= file.size(); ++p) {
        if (file[p * page] == 13 && file.mid(p * page, page).contains(name))
            return p;
    }
    return -1;
}

// Breaks a slide list file (and its log) and names the slides lost with what it broke.
using Damage = std::function<QByteArrayList(const QString& path, const Rows& rows)>;

Damage Replace(const QByteArray& bytes)
{
    return [bytes](const QString& path, const Rows&) {
        WriteFileBytes(path, bytes);
        return QByteArrayList {};
    };
}

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator random(7);
    for (char& byte : bytes)
        byte = static_cast<char>(random.generate());
    return bytes;
}

// What a crash or a full disk leaves: the second half of the pages gone.
QByteArrayList CutInHalf(const QString& path, const Rows& rows)
{
    const QByteArray file = ReadFileBytes(path);
    const qsizetype pages = file.size() / PageSize(file);
    WriteFileBytes(path, file.left(pages / 2 * PageSize(file)));
    return NamesOnLeaves(file, pages / 2, pages, rows);
}

// Garbage over the table page that holds the slide `name`.
Damage GarbageOnPageOf(const QByteArray& name)
{
    return [name](const QString& path, const Rows& rows) {
        QByteArray file = ReadFileBytes(path);
        const qsizetype page = LeafWith(file, name);
        const QByteArrayList lost = NamesOnLeaves(file, page, page + 1, rows);
        QByteArray garbage(PageSize(file), '\0');
        for (qsizetype i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<char>(i * 7 + 3);
        file.replace(page * PageSize(file), garbage.size(), garbage);
        WriteFileBytes(path, file);
        return lost;
    };
}

// Overflow pages hold a 4-byte link to the next one, then the value's bytes: each page full of the
// long style's bytes gets a link that leads nowhere.
QByteArrayList BreakTheLongStylesChain(const QString& path, const Rows&)
{
    QByteArray file = ReadFileBytes(path);
    const qsizetype size = PageSize(file);
    for (qsizetype p = 1; (p + 1) * size <= file.size(); ++p) {
        if (file.mid(p * size + 4, size - 4) == QByteArray(size - 4, 'Q'))
            file.replace(p * size, 4, QByteArray(4, '\xFF'));
    }
    WriteFileBytes(path, file);
    return {};
}

QString AsideEntries(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("slidesdb.*")}, QDir::Files).join(QLatin1Char(' '));
}

TEST(SlideListDamageTest, WhatCanBeReadOfADamagedListIsSalvagedInOrder)
{
    struct Case
    {
        const char* what;
        ListShape shape;
        Damage damage;
        const char* reason; // "": the list is sound and loads as it is
    };
    const Case cases[] = {
        {"random bytes", {0}, Replace(RandomBytes(64 * 1024)), "SQLITE_NOTADB"},
        {"some other file", {0}, Replace("these are my holiday notes, not a database\n"), "SQLITE_NOTADB"},
        {"cut in half", {}, CutInHalf, "SQLITE_CORRUPT"},
        {"a page of garbage in the middle", {}, GarbageOnPageOf("picture-0200.jpg"), "SQLITE_CORRUPT"},
        {"a page of garbage, the newest rows in the log", {400, 40}, GarbageOnPageOf("picture-0100.jpg"),
            "SQLITE_CORRUPT"},
        {"the overflow chain of one row's style broken", {400, 0, 150}, BreakTheLongStylesChain, "SQLITE_CORRUPT"},
        {"a sound list, the newest rows in the log", {400, 40},
            [](const QString&, const Rows&) { return QByteArrayList {}; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree dir;
        const QString path = dir.Path() + QStringLiteral("/slidesdb");
        const Rows written = WriteList(path, c.shape);
        const QByteArrayList lost = c.damage(path, written);
        const QByteArray damaged = ReadFileBytes(path);
        const QByteArray damagedLog = ReadFileBytes(path + QStringLiteral("-wal"));
        ASSERT_EQ(!damagedLog.isEmpty(), c.shape.logged > 0);

        LogCapture log;
        CSlidesDB db;
        ASSERT_TRUE(db.Load(path));
        if (*c.reason == '\0') {
            EXPECT_FALSE(db.Damage());
            EXPECT_EQ(AsideEntries(dir.Path()), QString()) << "nothing moved aside";
            EXPECT_EQ(RawRows(path, "select folderpath, filename, style from slides order by id;"), written);
            EXPECT_EQ(db.Table().GetRowCount(), written.size());
            continue;
        }

        // Salvaged: the readable rows, in their order; the row with a refused style is dropped, and
        // a style that cannot be read is the default one.
        Rows expected;
        int dropped = 0;
        for (QByteArrayList row : written) {
            if (lost.contains(row[1]))
                continue;
            if (row[2] == "tile") {
                ++dropped;
                continue;
            }
            if (row[2] == kLongStyle)
                row[2] = "";
            expected.append(row);
        }
        ASSERT_TRUE(db.Damage());
        const SlideListDamage& damage = *db.Damage();
        EXPECT_EQ(damage.reason, c.reason);
        EXPECT_EQ(damage.salvaged, expected.size());
        EXPECT_EQ(damage.dropped, dropped);
        EXPECT_EQ(RawRows(path, "select folderpath, filename, style from slides order by id;"), expected);
        EXPECT_EQ(db.Table().GetRowCount(), expected.size());
        EXPECT_EQ(db.Count(), expected.size());
        EXPECT_EQ(IntegrityCheck(path), "ok");
        if (c.shape.rows > 0) {
            EXPECT_GT(expected.size(), c.shape.rows / 4);
        }
        if (c.shape.logged > 0) {
            EXPECT_EQ(expected.last()[1], written.last()[1]) << "the rows only the log held are salvaged";
        }

        // The damaged file and its log are kept exactly as they were found, beside the new list.
        EXPECT_TRUE(QFileInfo(damage.keptPath)
                        .fileName()
                        .contains(QRegularExpression(QStringLiteral("^slidesdb\\.corrupt-\\d{8}-\\d{6}$"))))
            << damage.keptPath.toStdString();
        EXPECT_EQ(ReadFileBytes(damage.keptPath), damaged);
        EXPECT_EQ(ReadFileBytes(damage.keptPath + QStringLiteral("-wal")), damagedLog);
        EXPECT_FALSE(QFile::exists(damage.keptPath + QStringLiteral("-shm")));
        EXPECT_TRUE(log.Contains("is not a readable database")) << log.Text().constData();
        EXPECT_TRUE(log.Contains(QByteArray::number(expected.size()) + " slides salvaged from "))
            << log.Text().constData();
        if (dropped > 0) {
            EXPECT_TRUE(log.Contains("WARN: CSlidesDB: salvage: row id 7 dropped: an unknown style \"tile\""));
        }

        // The new list is an ordinary one.
        EXPECT_TRUE(db.InsertSlide("/p", "new.jpg"));
        EXPECT_EQ(db.Count(), expected.size() + 1);
        CSlidesDB again;
        ASSERT_TRUE(again.Load(path));
        EXPECT_FALSE(again.Damage());
        EXPECT_EQ(again.Table().GetRowCount(), expected.size() + 1);
    }
}

} // namespace
