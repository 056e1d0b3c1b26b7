/*
 * Fills a panel template by replacing eight numbered placeholders in turn; one that the template
 * lacks changes nothing.
 */
#include "ui/SlideInfoText.h"

#include "engine/Schedule.h"

namespace {

QString changeTime(std::int64_t time)
{
    return time != 0 ? Schedule::FormatChangeTime(time) : QString();
}

} // namespace

QString SlideInfoText(const QString& panelTemplate, const SlideInfo& info, const QString& status)
{
    const bool loading = status == QLatin1String("LOADING");
    // Even entries are labels, odd ones their values. The title is upper-cased before it is
    // escaped, since the other order would change the entities themselves. Position counts from 0:
    // position 2 of 10 shows "3/10".
    const QString values[8] = {
        QStringLiteral("Title:"),
        info.title.toUpper().toHtmlEscaped(),
        QStringLiteral("Slide#:"),
        QStringLiteral("%1/%2").arg(info.position + 1).arg(info.count),
        loading ? QStringLiteral("Status:") : QStringLiteral("Changed:"),
        loading ? QStringLiteral("Loading...") : changeTime(info.lastChange),
        loading ? QString() : QStringLiteral("Next:"),
        loading ? QString() : changeTime(info.nextChange),
    };
    QString text = panelTemplate;
    for (int i = 0; i < 8; ++i)
        text.replace(QStringLiteral("{SLIDEINFO_%1}").arg(i, 2, 10, QLatin1Char('0')), values[i]);
    return text;
}
