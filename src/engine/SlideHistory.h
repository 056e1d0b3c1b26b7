#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CSlidesDB;

// The slides shown, oldest first, the last Capacity of them, kept across restarts in a file of the
// user folder. An entry names its slide by the picture's path (bytes), so that edits that move rows
// do not confuse it; the position where it was last found is only a hint. "Previous" steps back
// through the entries and a "next" after it steps forward again; any other change drops the entries
// after the one on the screen and adds its slide at the end.
class CSlideHistory
{
public:
    static constexpr int Capacity = 100;

    struct Entry
    {
        QByteArray path;
        int position = -1; // where the slide stood when last seen
        bool operator==(const Entry&) const = default;
    };
    // The slide list as the history reads it.
    struct List
    {
        std::function<QByteArray(int position)> pathAt;
        int count = 0;
    };
    // A step through the history: the entry it leads to (-1: a slide before the oldest entry,
    // which then goes first) and that slide's position in the list now.
    struct Step
    {
        int index = -1;
        int position = 0;
    };

    // `filePath` empty: kept in memory only.
    explicit CSlideHistory(QString filePath);
    // "<user folder>/slide-history".
    static QString DefaultFilePath();
    // The in-memory slide list of `database` (none: an empty list).
    static List ListOf(const CSlidesDB* database);

    // The show starts: the file is read, the slides that left `list` drop out, and the slide at
    // `current` becomes the entry on the screen unless it is that already.
    void Start(const List& list, int current);

    // Where "previous" and "next" lead: the entry before or after the one on the screen, as found
    // in `list`; entries whose picture left the list are dropped on the way. None at either end.
    std::optional<Step> Back(const List& list);
    std::optional<Step> Forward(const List& list);
    std::optional<Step> Back(const CSlidesDB* database) { return Back(ListOf(database)); }
    std::optional<Step> Forward(const CSlidesDB* database) { return Forward(ListOf(database)); }
    // The change about to run carries out `step` (none: it is no step through the history).
    void Aim(std::optional<Step> step) { m_aimed = step; }
    // A change showed the picture `path` at `position`: the step aimed at, when it reached that
    // slide; otherwise a new slide after the one on the screen, the entries after that dropped.
    void Shown(const QByteArray& path, int position);
    // The list was edited: entries whose picture left it drop out, the others learn where they are.
    void Prune(const List& list);
    void Prune(const CSlidesDB* database) { Prune(ListOf(database)); }

    const std::vector<Entry>& Entries() const { return m_entries; }
    // The entry on the screen; -1 when none.
    int Cursor() const { return m_cursor; }

private:
    std::optional<int> find(Entry& entry, const List& list) const;
    void erase(int index);
    void append(const QByteArray& path, int position);
    void load();
    // Replaces the file as a whole (not synced: a history lost in a crash is read as empty).
    void save() const;

    QString m_filePath;
    std::vector<Entry> m_entries;
    int m_cursor = -1;
    std::optional<Step> m_aimed;
};
