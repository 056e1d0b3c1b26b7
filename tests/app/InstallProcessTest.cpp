// The program as a package installs it: `cmake --install` of this build into a staging folder
// (DESTDIR) under a prefix with a space in it, checked with the desktop's own validators, and the
// INSTALLED program run end to end in the private X server: started from its menu entry, its
// windows read and pressed through the accessibility bus, the root wallpaper read back.
#include "base/AppInfo.h"
#include "base/Version.h"
#include "store/SlidesDB.h"
#include "tests/app/AccessibilitySession.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"
#include "tests/desktop/X11TestSupport.h"
#include "tests/picture/PictureTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

#include <sys/file.h>

using namespace std::chrono_literals;

namespace {

// Starts with a slash so that prefix() can append it straight to the staging folder. The space
// makes menu entries, unit files and addresses that carry the path quote or encode it.
const QString kPrefix = QStringLiteral("/opt/Back drift");
const QString kId = QString::fromLatin1(AppInfo::DesktopId);
// The index is the digit in the picture's file name, photo0.jpg to photo2.jpg. The closest two,
// green and blue, differ by 10 + 110 + 170 = 290 over the channels, so the tolerance of 12 in
// expectRootShows() cannot take one for another.
const QRgb kColours[] = {qRgb(200, 30, 30), qRgb(30, 170, 40), qRgb(40, 60, 210)};

// The tools' output is read with their errors.
constexpr QProcess::ProcessChannelMode kMerged = QProcess::MergedChannels;

// The keys of a desktop entry's [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    // Other groups, such as desktop actions, may repeat keys like Exec, so lines count only while
    // the main group is open.
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(ReadFileBytes(path)).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Every file, folder and link below `root`, with its content's hash (a link: its target).
QMap<QString, QByteArray> snapshot(const QString& root)
{
    // Keys are paths relative to `root` with a leading slash: with root /tmp/s, /tmp/s/opt/a is
    // stored as /opt/a. Being a sorted map, two snapshots compare equal whatever order the folders
    // were read in.
    QMap<QString, QByteArray> tree;
    // Hidden takes in dot files and System takes in broken links, so leftovers of either kind show
    // up in a comparison. Links to folders are listed but not entered.
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QByteArray what = "dir";
        // Links are tested first because isFile() follows them, and a link to a file would
        // otherwise be recorded as that file's content.
        if (info.isSymLink())
            what = "link " + info.symLinkTarget().toUtf8();
        else if (info.isFile())
            what = QCryptographicHash::hash(ReadFileBytes(info.filePath()), QCryptographicHash::Sha1).toHex();
        tree.insert(info.filePath().mid(root.size()), what);
    }
    return tree;
}

class InstallProcessTest : public ::testing::Test
{
protected:
    // One installation for each suite; removed in TearDownTestSuite, since the test program leaves
    // without running static destructors.
    static void SetUpTestSuite()
    {
        EnsureCoreApplication();
        s_stage = std::make_unique<QTemporaryDir>();
        QStringList env = QProcess::systemEnvironment();
        env << QStringLiteral("DESTDIR=") + s_stage->path();
        s_install = RunTool(QStringLiteral(BACKDRIFT_CMAKE),
            {QStringLiteral("--install"), QStringLiteral(BACKDRIFT_BUILD_DIR), QStringLiteral("--prefix"), kPrefix},
            env, 60000, kMerged);
    }
    static void TearDownTestSuite() { s_stage.reset(); }

    void SetUp() override { ASSERT_TRUE(s_install.ok) << s_install.output.constData(); }

    // The installed tree as the running program sees it.
    static QString prefix() { return s_stage->path() + kPrefix; }
    static QString installed(const QString& relative) { return prefix() + QLatin1Char('/') + relative; }
    static QString program() { return installed(QStringLiteral("bin/backdrift")); }
    static QString desktopFile() { return installed(QStringLiteral("share/applications/") + kId + ".desktop"); }
    static QString metainfoFile() { return installed(QStringLiteral("share/metainfo/") + kId + ".metainfo.xml"); }

    static inline std::unique_ptr<QTemporaryDir> s_stage;
    static inline ToolRun s_install;
};

TEST_F(InstallProcessTest, TheTreeHoldsTheProgramItsDataTheMenuEntryIconsAndMetadata)
{
    const QStringList expected {QStringLiteral("bin/backdrift"), QStringLiteral("lib/backdrift/backdrift-gui.so"),
        QStringLiteral("share/backdrift/backdrift.html"),
        QStringLiteral("share/backdrift/layout/default/window.main.xml"),
        QStringLiteral("share/backdrift/layout/daylight/window.main.xml"),
        QStringLiteral("share/backdrift/skin/default"), QStringLiteral("share/backdrift/skin/daylight"),
        QStringLiteral("share/applications/") + kId + ".desktop",
        QStringLiteral("share/metainfo/") + kId + ".metainfo.xml"};
    for (const QString& relative : expected)
        EXPECT_TRUE(QFileInfo::exists(installed(relative))) << relative.toStdString();
    EXPECT_TRUE(QFileInfo(program()).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("bin/backdrift-gui.so"))))
        << "the module belongs in lib/backdrift";

    // Every picture the help page shows is installed beside it.
    const QString help = QString::fromUtf8(ReadFileBytes(installed(QStringLiteral("share/backdrift/backdrift.html"))));
    QRegularExpressionMatchIterator pictures
        = QRegularExpression(QStringLiteral("src=\"(help/[^\"]+)\"")).globalMatch(help);
    ASSERT_TRUE(pictures.hasNext()) << "the help page shows no pictures";
    while (pictures.hasNext()) {
        const QString picture = pictures.next().captured(1);
        EXPECT_FALSE(QImage(installed(QStringLiteral("share/backdrift/") + picture)).isNull()) << picture.toStdString();
    }

    // The desktop's own validators accept what is installed.
    for (const auto& [tool, args] : {std::pair {QStringLiteral("desktop-file-validate"), QStringList {desktopFile()}},
             std::pair {QStringLiteral("appstreamcli"),
                 QStringList {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfoFile()}}}) {
        const ToolRun run = RunTool(tool, args, {}, 60000, kMerged);
        EXPECT_TRUE(run.ok) << tool.toStdString() << ": " << run.output.constData();
        EXPECT_FALSE(run.output.contains("W:") || run.output.contains("E:")) << run.output.constData();
    }

    // The menu entry's icon is in the theme in every size (that it runs the program, the run below shows).
    const QString iconName = desktopEntry(desktopFile()).value(QStringLiteral("Icon"));
    ASSERT_FALSE(iconName.isEmpty());
    for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
        const QString icon
            = installed(QStringLiteral("share/icons/hicolor/%1/apps/%2.png").arg(QLatin1String(size), iconName));
        EXPECT_EQ(QImage(icon).size().width(), QString::fromLatin1(size).section(QLatin1Char('x'), 0, 0).toInt())
            << icon.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/") + iconName + ".svg")));

    // The metadata names this desktop entry, this release, and screenshots that the source holds.
    QFile xml(metainfoFile());
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    QStringList launchables, releases, images;
    QString id;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("id"))
            id = reader.readElementText();
        else if (reader.name() == QLatin1String("launchable"))
            launchables << reader.readElementText();
        else if (reader.name() == QLatin1String("release"))
            releases << reader.attributes().value(QLatin1String("version")).toString();
        else if (reader.name() == QLatin1String("image"))
            images << reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(id, kId);
    EXPECT_EQ(launchables, QStringList {kId + ".desktop"});
    ASSERT_FALSE(releases.isEmpty());
    EXPECT_EQ(releases.front(), QStringLiteral("%1.%2.%3").arg(Version::Major).arg(Version::Minor).arg(Version::Patch))
        << "the newest release comes first and is this version";
    ASSERT_FALSE(images.isEmpty());
    for (const QString& image : images) {
        const QString committed
            = QStringLiteral(BACKDRIFT_SOURCE_DIR "/resources/desktop/screenshots/") + QUrl(image).fileName();
        EXPECT_TRUE(image.startsWith(QStringLiteral("https://backdrift.io/"))) << image.toStdString();
        EXPECT_FALSE(QImage(committed).isNull()) << committed.toStdString();
    }
}

// The installed program in a user's session: its own folders, a slide list of three pictures, the
// accessibility bus, a stand-in browser, and the installed bin folder on PATH as a package gives.
class InstalledProgramTest : public InstallProcessTest
{
protected:
    // This hides the base's static function of the same name, so the base must be called by hand.
    // The teardown undoes the two steps in reverse, ending the bus before the staging folder goes.
    static void SetUpTestSuite()
    {
        InstallProcessTest::SetUpTestSuite();
        s_bus = std::make_unique<AccessibilitySession>();
    }
    static void TearDownTestSuite()
    {
        s_bus.reset();
        InstallProcessTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        InstallProcessTest::SetUp();
        ASSERT_TRUE(s_bus->IsReady()) << "no accessibility bus";
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("ScheduleType=Manual")});
        const QString pictures = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(pictures);
        // Each picture is one flat colour, so a single pixel is enough to tell which one is on
        // screen. JPEG may shift the colour slightly, hence the tolerance in expectRootShows().
        for (int i = 0; i < 3; ++i) {
            QImage photo(800, 600, QImage::Format_RGB32);
            photo.fill(kColours[i]);
            ASSERT_TRUE(photo.save(pictures + QStringLiteral("/photo%1.jpg").arg(i), "JPEG", 95));
        }
        ASSERT_EQ(IndexPictureFolder(m_env, pictures, "*.jpg"), 3);
        CSlidesDB database;
        ASSERT_TRUE(database.Load(m_env.userFolder() + QStringLiteral("/slidesdb")));
        // The order in the slide list is read back, not assumed. For "photo2.jpg" the character at
        // index 5 is "2", so that position gets kColours[2].
        for (int position = 0; position < 3; ++position) {
            const QByteArray name = database.Table().Value(position, database.Table().ColumnIndex("filename"));
            m_colourAt.append(kColours[name.mid(5, 1).toInt()]);
        }
        registerBrowser();
        // Taken before the program first runs, so the comparison at the end of the test covers
        // whatever any of its runs did to the installation.
        m_tree = snapshot(s_stage->path());
        // Guards that comparison: two empty snapshots would be equal and prove nothing.
        ASSERT_TRUE(m_tree.contains(kPrefix + QStringLiteral("/bin/backdrift")));
    }

    void TearDown() override
    {
        if (HasFailure())
            PrintLog(m_env);
        // The instance the menu entry started is not the test's child: ask it to end.
        if (!instanceGone())
            run({QStringLiteral("-quit")});
        for (auto& process : m_running)
            StopProcess(*process);
    }

    // The stand-in browser, the default for HTML files, records each address it is given.
    void registerBrowser() const
    {
        const QString script = m_env.root() + QStringLiteral("/browser.sh");
        // The newline is written after the address, so a record that ends in one is complete; the
        // test waits for exactly that. Appending keeps an unexpected second opening visible as a
        // second line.
        WriteFileBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + recordFile().toUtf8() + "'\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(m_env.dataHome() + QStringLiteral("/applications"));
        QDir().mkpath(m_env.root() + QStringLiteral("/share"));
        // XDG_DATA_DIRS will point to this share folder alone, so the system's MIME database is
        // linked in; without it the help page's type could not be looked up there.
        QFile::link(QStringLiteral("/usr/share/mime"), m_env.root() + QStringLiteral("/share/mime"));
        WriteFileBytes(m_env.dataHome() + QStringLiteral("/applications/standin-browser.desktop"),
            "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + script.toUtf8()
                + " %u\nMimeType=text/html;\n");
        WriteFileBytes(m_env.configHome() + QStringLiteral("/mimeapps.list"),
            "[Default Applications]\ntext/html=standin-browser.desktop\n");
    }
    QString recordFile() const { return m_env.root() + QStringLiteral("/opened.txt"); }

    QStringList environment() const
    {
        // No desktop of its own (xdg-open takes its generic route), no system handler, no browser
        // named by BROWSER; the installed bin folder first on PATH.
        const QStringList replaced {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "BROWSER", "KDE_FULL_SESSION",
            "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
            "DBUS_SESSION_BUS_ADDRESS", "PATH"};
        return s_bus->ProgramEnvironment(WithoutVariables(RootWallpaperEnvironment(m_env), replaced))
            + QStringList {QStringLiteral("XDG_DATA_DIRS=") + m_env.root() + QStringLiteral("/share"),
                QStringLiteral("XDG_CONFIG_DIRS=") + m_env.root() + QStringLiteral("/share"),
                QStringLiteral("BROWSER=backdrift-test-no-browser"),
                QStringLiteral("PATH=") + prefix() + QStringLiteral("/bin:") + QString::fromLocal8Bit(qgetenv("PATH"))};
    }

    QProcess* start(const QStringList& args)
    {
        m_running.push_back(StartProgram(environment(), args, program()));
        EXPECT_TRUE(m_running.back()->waitForStarted());
        EndWithTest(*m_running.back());
        return m_running.back().get();
    }
    // Runs the installed program to its end: its exit code, -1 when it did not end in time.
    int run(const QStringList& args)
    {
        QProcess* process = start(args);
        if (!process->waitForFinished(20000))
            return -1;
        return ExitCode(*process);
    }

    // No instance holds the single-instance lock.
    bool instanceGone() const
    {
        // A missing file means that nobody holds the lock. A file that is there proves nothing by
        // itself, because the kernel drops the lock when its holder ends but leaves the file.
        QFile lock(m_env.runtimeDir() + QLatin1Char('/') + QLatin1String(AppInfo::AppId) + QStringLiteral(".lock"));
        if (!lock.open(QIODevice::ReadOnly))
            return true;
        // LOCK_NB makes the attempt return at once when another process holds the lock. A lock won
        // here is given back straight away, so that the next start of the program can take it.
        const bool free = ::flock(lock.handle(), LOCK_EX | LOCK_NB) == 0;
        if (free)
            ::flock(lock.handle(), LOCK_UN);
        return free;
    }

    ToolRun atspi(const QStringList& args) const
    {
        return RunAtspi(QStringLiteral("atspi_wizard.py"), args, environment(), 30000, kMerged);
    }
    // The names of the showing nodes of window `title` with the role.
    QStringList showing(const QString& title, const QString& role) const
    {
        QStringList names;
        const QByteArray out = atspi({QStringLiteral("--window"), title, QStringLiteral("dump")}).output;
        for (const QJsonValue& value : QJsonDocument::fromJson(out).object()[QStringLiteral("nodes")].toArray()) {
            const QJsonObject node = value.toObject();
            if (node[QStringLiteral("showing")].toBool() && node[QStringLiteral("role")].toString() == role)
                names << node[QStringLiteral("name")].toString();
        }
        return names;
    }
    bool xdotool(const QStringList& args) const
    {
        return RunTool(QStringLiteral("xdotool"), args, environment(), 60000, kMerged).ok;
    }
    // A click on the node, as a person would.
    bool click(const QString& name, const QString& title) const
    {
        const ToolRun where = atspi({QStringLiteral("--window"), title, QStringLiteral("where"), name});
        const QJsonObject at = QJsonDocument::fromJson(where.output).object();
        return where.ok
            && xdotool({QStringLiteral("mousemove"), QString::number(at[QStringLiteral("x")].toInt()),
                QString::number(at[QStringLiteral("y")].toInt()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // The main window's Configure menu: Schedule, "Task Scheduler", OK, and the job's editor
    // accepted as it is.
    void createScheduledJob() const
    {
        // The window settles at its place first (it is placed after it shows).
        QByteArray last;
        ASSERT_TRUE(WaitForEvents(
            [&] {
                const QByteArray now = atspi({QStringLiteral("--window"), QStringLiteral("Backdrift"),
                                                 QStringLiteral("where"), QStringLiteral("Configure")})
                                           .output;
                const bool settled = !now.isEmpty() && now == last;
                last = now;
                return settled;
            },
            15s));
        ASSERT_TRUE(click(QStringLiteral("Configure"), QStringLiteral("Backdrift")));
        ASSERT_TRUE(atspi({QStringLiteral("menu"), QStringLiteral("Schedule")}).ok);
        const QString pages = QStringLiteral("Backdrift Configuration");
        ASSERT_TRUE(WaitForEvents([&] { return !showing(pages, QStringLiteral("combo box")).isEmpty(); }, 15s));
        ASSERT_TRUE(click(QStringLiteral("role:combo box"), pages));
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
            QStringLiteral("Task Scheduler")}));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitForEvents(
            [&] { return showing(pages, QStringLiteral("combo box")).contains(QStringLiteral("Task Scheduler")); }));
        ASSERT_TRUE(click(QStringLiteral("OK"), pages));
        const QString editor = QStringLiteral("Backdrift scheduled job");
        ASSERT_TRUE(WaitForEvents([&] { return !showing(editor, QStringLiteral("push button")).isEmpty(); }, 15s));
        ASSERT_TRUE(atspi({QStringLiteral("--window"), editor, QStringLiteral("press"), QStringLiteral("OK")}).ok);
        ASSERT_TRUE(atspi({QStringLiteral("gone")}).ok);
    }

    int lastSlide() const
    {
        const QByteArray ini = ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini"));
        const int at = ini.indexOf("LastSlide=");
        // The key with its "=" is 10 characters long. With the key at 40 and the line end at 51,
        // 51 - 40 - 10 = 1 character is read. The result is -1 when there is no such key, and 0
        // when its value is not a number.
        return at < 0 ? -1 : ini.mid(at + 10, ini.indexOf('\n', at) - at - 10).trimmed().toInt();
    }

    // The root window's background is the slide the program composed, which shows the picture at
    // `position`.
    void expectRootShows(int position) const
    {
        const QImage clone(m_env.userFolder() + QStringLiteral("/slide.bmp"));
        ASSERT_FALSE(clone.isNull());
        // Zero means that no background pixmap is set on the root window, and there would be
        // nothing to grab.
        ASSERT_NE(X11Check::RootPixmap(), 0u);
        const QImage root = X11Check::Grab(X11Check::RootPixmap(), clone.rect());
        // First the whole root must equal the composed slide exactly. That alone would also hold
        // for the wrong picture, so the centre pixel is then compared with the colour expected at
        // `position`.
        EXPECT_EQ(MaxChannelDifference(root, clone.convertToFormat(QImage::Format_RGB32)), 0);
        const QRgb centre = root.pixel(root.width() / 2, root.height() / 2);
        const QRgb expected = m_colourAt[position];
        // The three channel differences are added up: (203, 28, 31) against (200, 30, 30) gives 3
        // + 2 + 1 = 6 and passes.
        EXPECT_LE(std::abs(qRed(centre) - qRed(expected)) + std::abs(qGreen(centre) - qGreen(expected))
                + std::abs(qBlue(centre) - qBlue(expected)),
            12)
            << "position " << position;
    }

    static inline std::unique_ptr<AccessibilitySession> s_bus;
    TestEnvironment m_env;
    // The picture's colour for each position in the slide list, filled by SetUp().
    QList<QRgb> m_colourAt;
    QMap<QString, QByteArray> m_tree;
    std::vector<std::unique_ptr<QProcess>> m_running;
};

TEST_F(InstalledProgramTest, RunsFromItsMenuEntryWithItsInstalledDataAndUninstallsOnlyWhatItWrote)
{
    // The menu entry, launched as the desktop launches it, opens the main window, built from the
    // installed skin and layout.
    const ToolRun launch
        = RunTool(QStringLiteral("gio"), {QStringLiteral("launch"), desktopFile()}, environment(), 60000, kMerged);
    ASSERT_TRUE(launch.ok) << launch.output.constData();
    ASSERT_TRUE(WaitForEvents(
        [&] {
            return showing(QStringLiteral("Backdrift"), QStringLiteral("push button")).contains(QStringLiteral("Help"));
        },
        20s))
        << "the main window does not show";
    EXPECT_TRUE(m_env.readLog().contains("bAlreadyRunning: FALSE"));
    EXPECT_FALSE(m_env.readLog().contains("Cannot ")) << "a skin or layout file is missing";

    // A later start of the installed program changes the root wallpaper.
    EXPECT_EQ(run({QStringLiteral("-next")}), 0);
    EXPECT_EQ(lastSlide(), 1);
    expectRootShows(1);

    // Help opens the installed help page.
    ASSERT_TRUE(click(QStringLiteral("Help"), QStringLiteral("Backdrift")));
    ASSERT_TRUE(WaitForEvents([&] { return ReadFileBytes(recordFile()).endsWith('\n'); }));
    const QStringList opened
        = QString::fromUtf8(ReadFileBytes(recordFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(QUrl::fromUserInput(opened.front()).toLocalFile()).canonicalFilePath(),
        QFileInfo(installed(QStringLiteral("share/backdrift/backdrift.html"))).canonicalFilePath())
        << opened.front().toStdString();

    // The start at logon and the scheduled job run the installed program.
    const QString path = QFileInfo(program()).canonicalFilePath();
    const QString autostart = m_env.configHome() + QStringLiteral("/autostart/backdrift.desktop");
    EXPECT_EQ(desktopEntry(autostart).value(QStringLiteral("Exec")),
        QLatin1Char('"') + path + QStringLiteral("\" -logon -hide"));
    EXPECT_EQ(desktopEntry(autostart).value(QStringLiteral("Icon")), kId) << "the session settings show our icon";
    ASSERT_NO_FATAL_FAILURE(createScheduledJob());
    const QString units = m_env.configHome() + QStringLiteral("/systemd/user/");
    const QByteArray service = ReadFileBytes(units + QStringLiteral("backdrift.service"));
    EXPECT_TRUE(service.contains(("\nExecStart=\"" + path + "\" -next -quit\n").toUtf8())) << service.constData();
    EXPECT_TRUE(service.contains(("\nWorkingDirectory=" + QFileInfo(path).path() + "\n").toUtf8()))
        << service.constData();
    const ToolRun verify = RunTool(QStringLiteral("systemd-analyze"),
        {QStringLiteral("verify"), QStringLiteral("--user"), units + QStringLiteral("backdrift.service"),
            units + QStringLiteral("backdrift.timer")},
        environment(), 60000, kMerged);
    EXPECT_TRUE(verify.ok) << verify.output.constData();

    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
    ASSERT_TRUE(WaitForEvents([&] { return instanceGone(); }));

    // "-uninstall", answered Yes in the real box, removes what the program wrote and nothing of
    // the installation.
    QProcess* uninstall = start({QStringLiteral("-uninstall")});
    const ToolRun box = RunAtspi(QStringLiteral("atspi_box.py"),
        {QStringLiteral("Backdrift Uninstall Option"), QStringLiteral("Yes"), QStringLiteral("8")}, environment(),
        60000, kMerged);
    ASSERT_TRUE(box.ok) << box.output.constData();
    ASSERT_TRUE(uninstall->waitForFinished(10000));
    EXPECT_EQ(uninstall->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(m_env.userFolder()));
    EXPECT_FALSE(QFile::exists(autostart));
    EXPECT_FALSE(QFile::exists(units + QStringLiteral("backdrift.service")));
    EXPECT_FALSE(QFile::exists(units + QStringLiteral("backdrift.timer")));
    EXPECT_EQ(snapshot(s_stage->path()), m_tree) << "the installation changed";
}

} // namespace
