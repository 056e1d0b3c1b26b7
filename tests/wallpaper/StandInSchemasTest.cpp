/*
 * Writes wallpaper settings through CGSettingsRoute and reads them back with the gsettings
 * program, a separate process, so a value seen only inside the test process would not pass. The
 * order of the set-up matters: the schemas are compiled, their folder is exported, the private bus
 * starts, and only then is a route used.
 */
#include <gtest/gtest.h>

#include "GSettingsRoute.h"
#include "SessionBus.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Cinnamon's and MATE's schemas are not installed here; these carry the same keys, compiled into a
// folder of their own, and the values go through the real dconf backend.
namespace {

// The schemas differ in their picture key but share the options enum. The default, 'zoom', is none
// of the values the test expects, so a write that never arrived cannot pass for a good one.
const char* kSchemas = R"(<schemalist>
  <enum id="bd.options"><value nick="none" value="0"/><value nick="wallpaper" value="1"/>
    <value nick="centered" value="2"/><value nick="scaled" value="3"/><value nick="stretched" value="4"/>
    <value nick="zoom" value="5"/><value nick="spanned" value="6"/></enum>
  <schema id="org.cinnamon.desktop.background" path="/org/cinnamon/desktop/background/">
    <key name="picture-uri" type="s"><default>''</default></key>
    <key name="picture-options" enum="bd.options"><default>'zoom'</default></key>
  </schema>
  <schema id="org.mate.background" path="/org/mate/desktop/background/">
    <key name="picture-filename" type="s"><default>''</default></key>
    <key name="picture-options" enum="bd.options"><default>'zoom'</default></key>
  </schema>
</schemalist>
)";

// gsettings prints strings in GVariant text form, with single quotes, so the expected values carry
// them too. If the program fails to run, the result is empty and matches no expectation.
QString gsettings(const QString& schema, const QString& key)
{
    QProcess p;
    p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(StandInSchemas, CinnamonTakesAUriAndMateAPlainPath)
{
    QTemporaryDir schemas;
    WriteFileBytes(schemas.path() + QStringLiteral("/bd.gschema.xml"), kSchemas);
    ASSERT_EQ(QProcess::execute(QStringLiteral("glib-compile-schemas"), {schemas.path()}), 0);
    qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(schemas.path())); // before GIO's first look
    static PrivateSessionBus* bus = new PrivateSessionBus;              // ends with the process
    ASSERT_TRUE(bus->IsRunning());

    const QByteArray path = "/home/u/.local/share/backdrift/slide.bmp";
    // Indexed by the position code passed to SetWallpaper: 0 gives 'centered', 1 'wallpaper' and 2
    // 'stretched'.
    const char* options[] = {"'centered'", "'wallpaper'", "'stretched'"};
    for (int code = 0; code <= 2; ++code) {
        SCOPED_TRACE(code);
        unsigned error = 0;
        ASSERT_TRUE(CGSettingsRoute(CGSettingsRoute::Family::Cinnamon).SetWallpaper(path, code, nullptr, error));
        EXPECT_EQ(gsettings(QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-uri")),
            QStringLiteral("'file:///home/u/.local/share/backdrift/slide.bmp'"));
        EXPECT_EQ(gsettings(QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-options")),
            QLatin1String(options[code]));
        ASSERT_TRUE(CGSettingsRoute(CGSettingsRoute::Family::Mate).SetWallpaper(path, code, nullptr, error));
        EXPECT_EQ(gsettings(QStringLiteral("org.mate.background"), QStringLiteral("picture-filename")),
            QStringLiteral("'/home/u/.local/share/backdrift/slide.bmp'"));
        EXPECT_EQ(gsettings(QStringLiteral("org.mate.background"), QStringLiteral("picture-options")),
            QLatin1String(options[code]));
    }
    // A path that is not UTF-8 cannot be a GSettings string: refused, not mangled.
    unsigned error = 0;
    // 0xE9 announces a three-byte UTF-8 sequence, but the letter t that follows is no continuation
    // byte, so the path is invalid. The key must then still hold the value from the loop's last
    // round.
    EXPECT_FALSE(CGSettingsRoute(CGSettingsRoute::Family::Mate).SetWallpaper("/tmp/\xE9t\xE9.jpg", 0, nullptr, error));
    EXPECT_EQ(gsettings(QStringLiteral("org.mate.background"), QStringLiteral("picture-filename")),
        QStringLiteral("'/home/u/.local/share/backdrift/slide.bmp'"));
}
