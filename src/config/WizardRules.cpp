/*
 * Turns stored settings and typed text into list indexes and numbers for the wizard's pages. Input
 * that cannot be used falls back to a fixed value instead of reporting an error, so callers have
 * no failure to handle.
 */
#include "config/WizardRules.h"

#include "core/Strings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace WizardRules {

QStringList LayoutKeywords()
{
    return QStringLiteral("AUTOFIT;FULLBLEED;CENTER;ALIGN;TILE;RANDOMPOSITION;STRETCH").split(QLatin1Char(';'));
}

QStringList HorizontalKeywords()
{
    return QStringLiteral("LEFT;CENTER;RIGHT").split(QLatin1Char(';'));
}

QStringList VerticalKeywords()
{
    return QStringLiteral("TOP;CENTER;BOTTOM").split(QLatin1Char(';'));
}

QString KeywordDisplayName(const QString& keyword)
{
    // Looked up in this order, so CENTER shows the alignment's "Center".
    static constexpr std::array<std::pair<const char*, int>, 11> names {{
        {"LEFT", Str::NameLeft},
        {"CENTER", Str::NameCenter},
        {"RIGHT", Str::NameRight},
        {"TOP", Str::NameTop},
        {"BOTTOM", Str::NameBottom},
        {"AUTOFIT", Str::NameAutoFit},
        {"FULLBLEED", Str::NameFullBleed},
        {"ALIGN", Str::NameAlign},
        {"TILE", Str::NameTile},
        {"RANDOMPOSITION", Str::NameRandom},
        {"STRETCH", Str::NameStretch},
    }};
    // The comparison is exact, so "center" is not found and comes back unchanged as its own
    // display name.
    const auto it = std::find_if(
        names.begin(), names.end(), [&keyword](const auto& entry) { return keyword == QLatin1String(entry.first); });
    return it == names.end() ? keyword : LoadString(it->second);
}

int KeywordIndex(const QStringList& keywords, const QString& keyword, const QString& fallback)
{
    const int index = keywords.indexOf(keyword);
    // With the vertical keywords and CENTER as fallback, "MIDDLE" gives 1. If the fallback is
    // missing too, its -1 is raised to 0.
    return index >= 0 ? index : std::max(0, static_cast<int>(keywords.indexOf(fallback)));
}

int ScheduleTypeIndex(const QStringList& types, const QString& stored)
{
    for (int i = 0; i < types.size(); ++i) {
        // An empty stored value is a prefix of everything and picks the first type. With Seconds
        // and Minutes in the list, "min" gives 1.
        if (types[i].startsWith(stored, Qt::CaseInsensitive))
            return i;
    }
    return 0;
}

int ParseThreshold(const QString& text)
{
    bool ok = false;
    // Base 10 is fixed, so "010" reads as 10. A number too large for an int also counts as
    // unreadable and gives 0.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

int ParseInterval(const QString& text)
{
    const QString digits = text.trimmed();
    // Unsigned: a sign is not a number here.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return 0;
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    return ok ? value : 0;
}

int StepInterval(const QString& text, int steps)
{
    // Added in 64 bits, since a typed 2147483647 plus 1 would overflow an int. Empty text counts
    // as 0, so a step down gives -1 and ends at 1; "1500" plus 1 ends at 999.
    const qint64 moved = static_cast<qint64>(ParseInterval(text)) + steps;
    return static_cast<int>(std::clamp<qint64>(moved, IntervalMin, IntervalMax));
}

} // namespace WizardRules
