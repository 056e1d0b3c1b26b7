/*
 * Keeps a list of entries with a cursor on the one being shown, and saves it when a slide is shown
 * or pruning finds stale hints. A step takes three calls: Back or Forward finds the target, Aim
 * stores it, and Shown moves the cursor there only if the change really ended on that slide.
 * Without a matching aim, Shown cuts off the entries after the cursor and appends. Start has to
 * come first where a saved history is to be used, since it replaces the entries with those of the
 * file.
 */
#include "engine/SlideHistory.h"

#include "base/Log.h"
#include "base/ReplacementFile.h"
#include "core/Paths.h"
#include "engine/SlideInputs.h"
#include "store/SlidesDB.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kHeader[] = "Backdrift slide history 1";
constexpr char kCurrent[] = "current ";

} // namespace

CSlideHistory::CSlideHistory(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString CSlideHistory::DefaultFilePath()
{
    return GetUserFolder(false) + QStringLiteral("/slide-history");
}

CSlideHistory::List CSlideHistory::ListOf(const CSlidesDB* database)
{
    const auto pathAt = [database](int position) {
        QByteArray path;
        QString style;
        CSlideInputs::SlideAt(database, position, path, style);
        return path;
    };
    return {pathAt, database != nullptr ? database->Table().GetRowCount() : 0};
}

void CSlideHistory::Start(const List& list, int current)
{
    load();
    Prune(list);
    const QByteArray path = current >= 0 && current < list.count ? list.pathAt(current) : QByteArray();
    // A slide already under the cursor is not added again, so a restart on the same slide keeps
    // the entries that "next" leads to.
    if (!path.isEmpty() && (m_cursor < 0 || m_entries[size_t(m_cursor)].path != path)) {
        m_aimed.reset();
        Shown(path, current);
    }
}

// Tries the hint first, then searches from the top and stores the position found as the new hint.
// If a path is in the list twice, the search takes the first row, but a hint that points at the
// later one still holds.
std::optional<int> CSlideHistory::find(Entry& entry, const List& list) const
{
    if (entry.position >= 0 && entry.position < list.count && list.pathAt(entry.position) == entry.path)
        return entry.position;
    for (int position = 0; position < list.count; ++position) {
        if (list.pathAt(position) == entry.path)
            return entry.position = position;
    }
    return std::nullopt;
}

void CSlideHistory::erase(int index)
{
    m_entries.erase(m_entries.begin() + index);
    // The entry on the screen gone: the one before it stands in, so "next" leads to the one after.
    // -1: the oldest went, and "next" leads to the entry that is first now.
    if (index <= m_cursor)
        --m_cursor;
}

std::optional<CSlideHistory::Step> CSlideHistory::Back(const List& list)
{
    // Erasing an entry before the cursor lowers the cursor too, which moves the loop on: with the
    // cursor at 3 and the slide of entry 2 gone, the cursor becomes 2 and entry 1 is tried. What
    // is dropped here reaches the file at the next save.
    while (m_cursor > 0) {
        const int index = m_cursor - 1;
        if (const std::optional<int> position = find(m_entries[size_t(index)], list))
            return Step {index, *position};
        erase(index);
    }
    return std::nullopt;
}

std::optional<CSlideHistory::Step> CSlideHistory::Forward(const List& list)
{
    // Here the cursor stays and the following entry moves into the erased index, so the same index
    // is tried again until the entries run out.
    while (m_cursor + 1 < int(m_entries.size())) {
        const int index = m_cursor + 1;
        if (const std::optional<int> position = find(m_entries[size_t(index)], list))
            return Step {index, *position};
        erase(index);
    }
    return std::nullopt;
}

void CSlideHistory::Shown(const QByteArray& path, int position)
{
    // The aim is taken out whatever follows, so it serves one change and cannot steer a later one.
    const std::optional<Step> aimed = std::exchange(m_aimed, std::nullopt);
    // A step that ended elsewhere (its picture was passed over) is a change like any other.
    const bool reached = aimed && aimed->position == position;
    if (reached && aimed->index < 0) {
        // Back past the oldest entry: the slide goes before it; a full history loses its newest.
        m_entries.insert(m_entries.begin(), Entry {path, position});
        if (m_entries.size() > size_t(Capacity))
            m_entries.pop_back();
        m_cursor = 0;
    } else if (reached && aimed->index < int(m_entries.size()) && m_entries[size_t(aimed->index)].path == path) {
        // The path was compared as well as the position, because the entries may have shifted
        // since the step was found; a mismatch is appended as a new slide instead.
        m_cursor = aimed->index;
        m_entries[size_t(m_cursor)].position = position;
    } else {
        append(path, position);
    }
    save();
}

void CSlideHistory::append(const QByteArray& path, int position)
{
    // A cursor of -1 keeps nothing. With A, B, C and the cursor on B, showing D leaves A, B, D and
    // the cursor at 2.
    m_entries.resize(size_t(m_cursor + 1));
    if (!m_entries.empty() && m_entries.back().path == path)
        m_entries.back().position = position; // the slide on the screen shown again
    else
        m_entries.push_back({path, position});
    // With 101 entries `over` is 1 and the oldest goes; the cursor is set afterwards, from the
    // final size.
    const size_t over = m_entries.size() > size_t(Capacity) ? m_entries.size() - size_t(Capacity) : 0;
    m_entries.erase(m_entries.begin(), m_entries.begin() + qsizetype(over));
    m_cursor = int(m_entries.size()) - 1;
}

void CSlideHistory::Prune(const List& list)
{
    // The hints hold for most entries; the others are looked for in one pass over the list.
    QHash<QByteArray, int> moved;
    // Keyed by path, so a slide shown several times is looked for once and its entries all get the
    // same position.
    for (const Entry& entry : m_entries) {
        if (entry.position < 0 || entry.position >= list.count || list.pathAt(entry.position) != entry.path)
            moved.insert(entry.path, -1);
    }
    if (moved.isEmpty())
        return;
    for (int position = 0, left = int(moved.size()); position < list.count && left > 0; ++position) {
        const auto found = moved.find(list.pathAt(position));
        // Only the first row with a path counts. A second one must not lower `left` again, or the
        // pass could end before the other paths are found.
        if (found != moved.end() && *found < 0) {
            *found = position;
            --left;
        }
    }
    // Goes from the end so that an erase does not shift the entries still to be visited; erase()
    // keeps the cursor in step.
    for (int index = int(m_entries.size()) - 1; index >= 0; --index) {
        Entry& entry = m_entries[size_t(index)];
        const auto found = moved.constFind(entry.path);
        if (found == moved.cend())
            continue;
        if (*found < 0)
            erase(index);
        else
            entry.position = *found;
    }
    save();
}

void CSlideHistory::load()
{
    m_entries.clear();
    m_cursor = -1;
    m_aimed.reset();
    QFile file(m_filePath);
    if (m_filePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.value(0) != kHeader)
        return; // not a history this program wrote: none
    int cursor = -1;
    for (const QByteArray& line : lines.mid(1)) {
        bool ok = false;
        if (line.startsWith(kCurrent)) {
            cursor = line.mid(qsizetype(sizeof kCurrent - 1)).toInt(&ok);
            continue;
        }
        const qsizetype space = line.indexOf(' ');
        const int position = line.left(space).toInt(&ok);
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(space + 1));
        // A line without a space, such as the empty piece after the last line break, fails the
        // test on `space` and is left out.
        if (ok && space > 0 && !path.isEmpty())
            m_entries.push_back({path, position});
    }
    if (m_entries.size() > size_t(Capacity))
        m_entries.erase(m_entries.begin(), m_entries.end() - Capacity);
    // A cursor outside the entries is brought to the nearest one: with 3 entries, 7 becomes 2, and
    // a missing "current" line gives 0.
    m_cursor = m_entries.empty() ? -1 : std::clamp(cursor, 0, int(m_entries.size()) - 1);
}

void CSlideHistory::save() const
{
    if (m_filePath.isEmpty())
        return;
    // One entry a line: its position hint, then the path with '%', line breaks and spaces escaped.
    QByteArray text = QByteArray(kHeader) + '\n' + kCurrent + QByteArray::number(m_cursor) + '\n';
    for (const Entry& entry : m_entries)
        text += QByteArray::number(entry.position) + ' ' + entry.path.toPercentEncoding("/") + '\n';
    // A failed write is only logged. The history in memory goes on, and the next save writes the
    // whole of it again.
    CReplacementFile file(QFile::encodeName(m_filePath).toStdString(), 0600);
    if (!file.Write(text.constData(), size_t(text.size())) || !file.Commit(false))
        LogMessage(LogLevel::Warning, "WARN: the slide history cannot be written: %s: %s", qUtf8Printable(m_filePath),
            std::strerror(file.Error()));
}
