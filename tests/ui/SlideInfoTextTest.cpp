// The slide panel's text from its template and the slide show's values.
#include "ui/SlideInfoText.h"
#include "engine/Schedule.h"

#include <gtest/gtest.h>

namespace {

// The bars keep empty values visible as "||", and field 01 stands twice so that replacing just its
// first occurrence would fail.
const QString kTemplate = QStringLiteral(
    "{SLIDEINFO_00}|{SLIDEINFO_01}|{SLIDEINFO_02}|{SLIDEINFO_03}|{SLIDEINFO_04}|{SLIDEINFO_05}|{SLIDEINFO_06}|"
    "{SLIDEINFO_07}|{SLIDEINFO_01}");

} // namespace

TEST(SlideInfoTextTest, NormalAndLoadingForms)
{
    const std::int64_t last = Schedule::MakeTime(QStringLiteral("03/04/2026 05:06:07"));
    // Times count seconds: 3600 more turns 05:06:07 into 06:06:07. A time of 0 means none and
    // gives an empty field.
    const std::int64_t next = last + 3600;
    // The slide index starts at 0 and is shown from 1, so 0 of 12 reads "1/12" and 11 of 12 reads
    // "12/12".
    const SlideInfo beach {SlideTitleFromPath("/home/a/Pictures/beach.day.jpg"), 0, 12, last, next};
    const SlideInfo untimed {QStringLiteral("dunes"), 11, 12, last, 0};
    // The title is upper-cased before it is escaped; the other order would turn "&lt;" into
    // "&LT;".
    const SlideInfo fresh {QStringLiteral("a<b>&c"), 0, 1, 0, 0};
    const struct
    {
        const char* what;
        SlideInfo info;
        QString status;
        QString expected;
    } cases[] = {
        {"normal; every occurrence replaced", beach, QString(),
            "Title:|BEACH.DAY|Slide#:|1/12|Changed:|03/04/2026 05:06:07|Next:|03/04/2026 06:06:07|BEACH.DAY"},
        {"loading", beach, QStringLiteral("LOADING"), "Title:|BEACH.DAY|Slide#:|1/12|Status:|Loading...|||BEACH.DAY"},
        {"the status compare is exact", beach, QStringLiteral("loading"),
            "Title:|BEACH.DAY|Slide#:|1/12|Changed:|03/04/2026 05:06:07|Next:|03/04/2026 06:06:07|BEACH.DAY"},
        {"an untimed schedule leaves Next empty", untimed, QString(),
            "Title:|DUNES|Slide#:|12/12|Changed:|03/04/2026 05:06:07|Next:||DUNES"},
        {"no change yet; markup in a file name is text", fresh, QString(),
            "Title:|A&lt;B&gt;&amp;C|Slide#:|1/1|Changed:||Next:||A&lt;B&gt;&amp;C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlideInfoText(kTemplate, c.info, c.status), c.expected) << c.what;
}

TEST(SlideInfoTextTest, TitlesAreFileNamesWithoutFolderAndExtension)
{
    // The cut is at the last dot of the file name, so "beach.day.jpg" keeps its first dot, while
    // ".hidden" is all extension and leaves an empty title.
    EXPECT_EQ(SlideTitleFromPath("/p/beach.day.jpg"), QStringLiteral("beach.day"));
    EXPECT_EQ(SlideTitleFromPath("/p.d/noext"), QStringLiteral("noext"))
        << "a dot in the folder is not the extension's";
    EXPECT_EQ(SlideTitleFromPath("/p/.hidden"), QString());
    EXPECT_EQ(SlideTitleFromPath(""), QString());
}
