/*
 * Puts the about box's HTML together from string resources and the given name and version. The
 * overload without arguments supplies the compiled-in values.
 */
#include "core/AboutText.h"

#include "base/Version.h"
#include "core/Strings.h"

namespace {

// printf's "%s" for one text argument; QString::arg would also read "%1" inside the values.
QString FillFirst(QString format, const QString& value)
{
    const qsizetype at = format.indexOf(QLatin1String("%s"));
    // A format without "%s" is returned unchanged.
    if (at >= 0)
        format.replace(at, 2, value);
    return format;
}

} // namespace

QString GetAboutText(const QString& name, const QString& version)
{
    const QString shownName = name.isEmpty() ? LoadString(Str::AppTitle) : name;
    const QString build = FillFirst(LoadString(Str::BuildLine), version);
    const QString address = LoadString(Str::WebAddress);
    // One call with all values replaces the markers in a single pass, so a "%2" inside the name
    // stays text.
    return QStringLiteral("<b>%1</b><br><br>%2<br><br>%3<br><br><a href=\"%4\"><u>%4</u></a>")
        .arg(shownName, build, LoadString(Str::ProductNotice), address);
}

QString GetAboutText()
{
    return GetAboutText(LoadString(Str::AppTitle), QString::fromLatin1(Version::Text));
}
