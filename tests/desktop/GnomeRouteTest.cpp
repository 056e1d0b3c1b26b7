#include <gtest/gtest.h>

#include "desktop/GSettingsRoute.h"
#include "picture/BmpReader.h"
#include "picture/BmpWriter.h"
#include "tests/common/TestEnvironment.h"
#include "tests/desktop/SessionBus.h"
#include "tests/picture/PictureTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Failure messages show text, not QChar bytes.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << text.toStdString();
}

// The GNOME family through the real dconf service on a private session bus, with XDG_CONFIG_HOME
// in the test's own folder. GNOME's schema is the installed one; Cinnamon's and MATE's are not
// installed here, so schemas with the same keys are compiled into a folder of their own.
namespace {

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

struct Desktop
{
    const char* name;
    CGSettingsRoute::Family family;
    const char* schema;
    QStringList pictureKeys; // all of them carry the same value
    bool uri;                // a file: URI, else a plain path
};

const Desktop kDesktops[] = {
    {"Gnome", CGSettingsRoute::Family::Gnome, "org.gnome.desktop.background", {"picture-uri", "picture-uri-dark"},
        true},
    {"Cinnamon", CGSettingsRoute::Family::Cinnamon, "org.cinnamon.desktop.background", {"picture-uri"}, true},
    {"Mate", CGSettingsRoute::Family::Mate, "org.mate.background", {"picture-filename"}, false},
};

void PrintTo(const Desktop& desktop, std::ostream* os)
{
    *os << desktop.name;
}

QString gsettings(const char* schema, const QString& key)
{
    QProcess p;
    p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QLatin1String(schema), key});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The file a stored value names: quotes off, a URI decoded.
QString fileOf(const QString& value, bool uri)
{
    const QString text = value.mid(1, value.size() - 2);
    return uri ? QUrl(text).toLocalFile() : text;
}

QImage slideOf(QRgb colour)
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(colour);
    for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, x % image.height(), qRgb(x * 4, 255 - x * 4, 7));
    return image;
}

class GnomeRouteTest : public ::testing::TestWithParam<Desktop>
{
protected:
    static void SetUpTestSuite()
    {
        // Both before GIO's first look at schemas and at the bus; both last as long as the process.
        static QTemporaryDir* schemas = new QTemporaryDir;
        WriteFileBytes(schemas->path() + QStringLiteral("/bd.gschema.xml"), kSchemas);
        ASSERT_EQ(QProcess::execute(QStringLiteral("glib-compile-schemas"), {schemas->path()}), 0);
        qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(schemas->path()));
        static PrivateSessionBus* bus = new PrivateSessionBus;
        ASSERT_TRUE(bus->IsRunning());
    }
    void SetUp() override
    {
        m_folder = QFile::encodeName(m_dir.path());
        m_slide = m_dir.path() + QStringLiteral("/slide.bmp");
    }
    QTemporaryDir m_dir;
    QByteArray m_folder;
    QString m_slide;
};

} // namespace

// slide.bmp is rewritten at every change; the desktop must still see its key change each time.
TEST_P(GnomeRouteTest, EveryChangeHandsANewNameHoldingTheSlide)
{
    const Desktop& desktop = GetParam();
    CGSettingsRoute route(desktop.family, m_folder);
    const char* options[] = {"'centered'", "'wallpaper'", "'stretched'"};
    const QRgb colours[] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200)};
    QString previous = gsettings(desktop.schema, desktop.pictureKeys[0]);
    for (int code = 0; code <= 2; ++code) {
        SCOPED_TRACE(code);
        const QImage slide = slideOf(colours[code]);
        ASSERT_TRUE(SaveBitmapFile(slide, m_slide));
        ASSERT_EQ(route.SetWallpaper(QFile::encodeName(m_slide), code, &slide).error, 0u);
        const QString value = gsettings(desktop.schema, desktop.pictureKeys[0]);
        EXPECT_NE(value, previous);
        for (const QString& key : desktop.pictureKeys)
            EXPECT_EQ(gsettings(desktop.schema, key), value) << key.toStdString();
        EXPECT_EQ(gsettings(desktop.schema, QStringLiteral("picture-options")), QLatin1String(options[code]));
        const QString file = fileOf(value, desktop.uri);
        EXPECT_EQ(QFileInfo(file).absolutePath(), m_dir.path());
        EXPECT_EQ(MaxChannelDifference(ReadSlideBitmap(file), slide), 0) << file.toStdString();
        previous = value;
    }
    // The value went to dconf's database, not to memory.
    EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/dconf/user")));
}

// With a slide of its own on each monitor, the desktop gets one picture spanning the monitors.
TEST_P(GnomeRouteTest, EachMonitorsSlideSpansTheMonitors)
{
    const Desktop& desktop = GetParam();
    CGSettingsRoute route(desktop.family, m_folder);
    EXPECT_EQ(route.Monitors(), IWallpaperRoute::MonitorPictures::Spanned);
    const QImage left = slideOf(qRgb(200, 30, 30));
    QImage right(32, 30, QImage::Format_RGB32);
    right.fill(qRgb(30, 30, 200));
    const QString rightPath = m_dir.path() + QStringLiteral("/slide-2.bmp");
    ASSERT_TRUE(SaveBitmapFile(left, m_slide));
    ASSERT_TRUE(SaveBitmapFile(right, rightPath));
    // The second monitor's pixels come from its file when the caller has no canvas.
    const std::vector<MonitorWallpaper> monitors {{QFile::encodeName(m_slide), &left, Rect {0, 0, 64, 40}},
        {QFile::encodeName(rightPath), nullptr, Rect {64, 0, 96, 30}}};
    ASSERT_EQ(route.SetMonitorWallpapers(monitors, 0).error, 0u);
    EXPECT_EQ(gsettings(desktop.schema, QStringLiteral("picture-options")), QStringLiteral("'spanned'"));
    const QImage spanned = ReadSlideBitmap(fileOf(gsettings(desktop.schema, desktop.pictureKeys[0]), desktop.uri));
    ASSERT_EQ(spanned.size(), QSize(96, 40));
    EXPECT_EQ(MaxChannelDifference(spanned.copy(0, 0, 64, 40), left), 0);
    EXPECT_EQ(MaxChannelDifference(spanned.copy(64, 0, 32, 30), right), 0);
    EXPECT_EQ(spanned.pixel(80, 35) & 0xFFFFFF, 0u) << "below the shorter monitor";

    // One monitor: its slide as before, in its own style.
    ASSERT_EQ(route.SetMonitorWallpapers({monitors.front()}, 0).error, 0u);
    EXPECT_EQ(gsettings(desktop.schema, QStringLiteral("picture-options")), QStringLiteral("'centered'"));
}

// A change that cannot be handed over fails and leaves the desktop's value as it was.
TEST_P(GnomeRouteTest, FailedChangeKeepsTheValue)
{
    const Desktop& desktop = GetParam();
    ASSERT_TRUE(SaveBitmapFile(slideOf(qRgb(1, 2, 3)), m_slide));
    ASSERT_TRUE(CGSettingsRoute(desktop.family, m_folder).SetWallpaper(QFile::encodeName(m_slide), 0, nullptr));
    const QString before = gsettings(desktop.schema, desktop.pictureKeys[0]);

    // MATE stores the bare path, and a GSettings string must be UTF-8: refused, not mangled.
    // QDir cannot remove a name that is not UTF-8, so the folder is cleared here.
    struct Latin1Folder
    {
        QByteArray path;
        ~Latin1Folder()
        {
            ::unlink(path + "/slide-a.bmp");
            ::unlink(path + "/slide-b.bmp");
            ::rmdir(path.constData());
        }
    } latin1 {m_folder + "/\xE9t\xE9"};
    const QByteArray& latin1Folder = latin1.path;
    ASSERT_EQ(::mkdir(latin1Folder.constData(), 0700), 0);
    struct Case
    {
        const char* what;
        QByteArray picture;
        QByteArray folder;
        unsigned error;
    } cases[] = {
        {"missing picture", m_folder + "/gone.bmp", m_folder, EIO},
        {"folder not UTF-8", QFile::encodeName(m_slide), latin1Folder, desktop.uri ? 0u : EILSEQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGSettingsRoute route(desktop.family, c.folder);
        EXPECT_EQ(route.SetWallpaper(c.picture, 0, nullptr).error, c.error);
        if (c.error) {
            EXPECT_EQ(gsettings(desktop.schema, desktop.pictureKeys[0]), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, GnomeRouteTest, ::testing::ValuesIn(kDesktops),
    [](const ::testing::TestParamInfo<Desktop>& param) { return std::string(param.param.name); });
