#pragma once

#include <QString>
#include <QStringList>

// The plain rules behind the layout and schedule pages: their keyword lists, how a stored value
// picks a list entry, and how the typed numbers are read.
namespace WizardRules {

// Keywords in list order; a list entry's index is its keyword's position.
QStringList LayoutKeywords();     // AUTOFIT FULLBLEED CENTER ALIGN TILE RANDOMPOSITION STRETCH
QStringList HorizontalKeywords(); // LEFT CENTER RIGHT
QStringList VerticalKeywords();   // TOP CENTER BOTTOM

// Keywords selected when the stored one is not in its list.
inline constexpr const char* DefaultLayout = "AUTOFIT";
inline constexpr const char* DefaultHorizontal = "CENTER";
inline constexpr const char* DefaultVertical = "CENTER";
inline constexpr const char* AlignLayout = "ALIGN";

// The name a list shows for a keyword ("Auto Fit" for AUTOFIT); the keyword itself when unknown.
QString KeywordDisplayName(const QString& keyword);

// The index of `keyword` in `keywords` (exact, case-sensitive), else that of `fallback`.
int KeywordIndex(const QStringList& keywords, const QString& keyword, const QString& fallback);

// The first schedule type that begins with `stored` without regard to case, else 0 ("Seconds").
int ScheduleTypeIndex(const QStringList& types, const QString& stored);

// The threshold edit: a signed decimal; text that is not a number gives 0.
int ParseThreshold(const QString& text);

// The interval edit: an unsigned decimal stored as typed, beyond the spin's range too; empty text
// or text that is not a number gives 0.
int ParseInterval(const QString& text);

// The width of a page's controls, in average characters of its font.
inline constexpr int PageBodyChars = 56;

// The spin's range.
inline constexpr int IntervalMin = 1;
inline constexpr int IntervalMax = 999;

// One spin step from the edit's text: the typed number moved by `steps` and kept in the range.
int StepInterval(const QString& text, int steps);

} // namespace WizardRules
