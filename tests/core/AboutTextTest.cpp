// The about box's text: name, build line, notice and the web address as a link showing itself.
#include "core/AboutText.h"
#include "base/Version.h"
#include "core/Strings.h"

#include <gtest/gtest.h>

namespace {

QString expected(const QString& name, const QString& buildLine)
{
    const QString notice = LoadString(Str::ProductNotice);
    return QStringLiteral("<b>") + name + QStringLiteral("</b><br><br>") + buildLine + QStringLiteral("<br><br>")
        + notice + QStringLiteral("<br><br><a href=\"https://backdrift.io/\"><u>https://backdrift.io/</u></a>");
}

TEST(AboutTextTest, NameBuildLineNoticeAndLink)
{
    ASSERT_FALSE(LoadString(Str::ProductNotice).isEmpty());
    const struct
    {
        QString name, version, shownName, buildLine;
    } cases[] = {
        {QStringLiteral("Backdrift"), QStringLiteral("2.0.0.0"), QStringLiteral("Backdrift"),
            QStringLiteral("Build: 2.0.0.0")},
        {QStringLiteral("X"), QStringLiteral("1.5"), QStringLiteral("X"), QStringLiteral("Build: 1.5")},
        // No name: the program's title; no version: the build line alone.
        {QString(), QString(), QStringLiteral("Backdrift"), QStringLiteral("Build: ")},
        // A value that looks like a placeholder stays as it is.
        {QStringLiteral("%2 %s"), QStringLiteral("%1"), QStringLiteral("%2 %s"), QStringLiteral("Build: %1")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAboutText(c.name, c.version), expected(c.shownName, c.buildLine)) << c.name.toStdString();
}

TEST(AboutTextTest, TheCompiledInVersion)
{
    const QString version = QString::fromLatin1(Version::Text);
    ASSERT_EQ(version.count(QLatin1Char('.')), 3) << "four numbers";
    EXPECT_EQ(GetAboutText(), expected(QStringLiteral("Backdrift"), QStringLiteral("Build: ") + version));
}

} // namespace
