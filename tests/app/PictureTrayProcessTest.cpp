// The picture on the screen, used from the real tray icon in tint2's X11 system tray as a person
// would: the menu opened with the right button and its items chosen by name through the
// accessibility bus (tests/app/atspi_menu.py), the middle button and the wheel through xdotool, the
// question answered through the bus (atspi_box.py); what happened read back from the root pixmap,
// the tray's pixels, the favorites folder, the trash, the slide list and stand-ins for the file
// manager and the image viewer.
#include "tests/app/PictureActionsFixture.h"
#include "tests/app/TrayTestSupport.h"
#include "tests/desktop/SessionBus.h"
#include "ui/MainTrayIcon.h"

#include <QPainter>
#include <QScreen>
#include <QUrl>

#include <functional>

using namespace std::chrono_literals;

namespace {

class PictureTrayProcessTest : public PictureActionsFixture
{
protected:
    QRect icon() const
    {
        std::vector<QRect> icons;
        EXPECT_TRUE(WaitForEvents([&] { return (icons = EmbeddedIcons()).size() == 1; })) << "no icon in the tray";
        return icons.empty() ? QRect() : icons.front();
    }

    // Opens the tray menu with the right button and chooses `path` ("Current Picture/Open Picture");
    // an empty path only reads it. The entries of each menu passed.
    QList<QStringList> trayMenu(const QString& path) const
    {
        // The panel redraws its tray when the root's picture changes, and a click that comes
        // meanwhile opens nothing: the person clicks again.
        ToolRun script;
        for (int attempt = 0; attempt < 4 && !script.ok; ++attempt) {
            const QPoint at = icon().center();
            script = RunAtspi(QStringLiteral("atspi_menu.py"),
                {QStringLiteral("--button"), QStringLiteral("3"), QStringLiteral("--timeout"), QStringLiteral("4"),
                    QString::number(at.x()), QString::number(at.y()), path},
                environment());
        }
        EXPECT_TRUE(script.ok) << path.toStdString() << ": " << script.output.constData() << script.errors.constData();
        QList<QStringList> menus;
        for (const QJsonValue& level :
            QJsonDocument::fromJson(script.output).object()[QStringLiteral("menus")].toArray()) {
            QStringList entries;
            for (const QJsonValue& entry : level.toArray())
                entries << entry.toObject()[QStringLiteral("name")].toString();
            menus << entries;
        }
        return menus;
    }

    // Answers the question titled `caption` with `button`; what it said.
    QString answer(const QString& caption, const QString& button) const
    {
        const ToolRun script = RunAtspi(QStringLiteral("atspi_box.py"), {caption, button}, environment());
        EXPECT_TRUE(script.ok) << script.output.constData() << script.errors.constData();
        QStringList texts;
        for (const QJsonValue& text :
            QJsonDocument::fromJson(script.output).object()[QStringLiteral("texts")].toArray())
            texts << text.toString();
        return texts.join(QLatin1Char('\n'));
    }

    // Clicks `button` on the icon until `done` holds (a click that comes while the panel redraws
    // its tray is lost, and the person clicks again); whether it came to hold.
    bool clickUntil(const QString& button, const std::function<bool()>& done) const
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const QPoint at = icon().center();
            const ToolRun tool = RunTool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                    button},
                {}, 5000);
            EXPECT_TRUE(tool.ok) << tool.errors.constData();
            if (WaitForEvents(done, 3s))
                return true;
        }
        return false;
    }

    // Whether the tray shows the paused icon (false: the running one); drawn over the panel's colour.
    bool showsPaused() const
    {
        const QRect where = icon();
        const QImage seen = QGuiApplication::primaryScreen()
                                ->grabWindow(0, where.x(), where.y(), where.width(), where.height())
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        const auto distance = [&](int number) {
            QImage drawn(where.size(), QImage::Format_ARGB32);
            drawn.fill(seen.pixel(0, 0));
            QPainter painter(&drawn);
            CMainTrayIcon::IconOf(number).paint(&painter, drawn.rect());
            return Difference(seen, drawn);
        };
        return distance(CMainTrayIcon::IconPaused) < distance(CMainTrayIcon::IconRunning);
    }

    // Waits until a change has made `expected` (any new slide when -1) the slide shown, read from
    // the root pixmap; the slide then shown.
    int changedTo(int before, int expected = -1) const
    {
        int now = -1;
        EXPECT_TRUE(WaitForEvents(
            [&] {
                now = lastSlide();
                return now != before && (expected < 0 || now == expected) && shown() == now;
            },
            20s))
            << "from " << before << " expected " << expected << ", last slide " << now << ", shown " << shown();
        return now;
    }
};

// Next draws new slides; Previous goes back through the ones shown before (a random show has no
// order to go back in); Pause and Resume swap the icon and the item's text; the middle button
// pauses and resumes, the wheel goes next (down) and back (up).
TEST_F(PictureTrayProcessTest, NextPreviousPauseAndResumeFromTheMenuTheMiddleButtonAndTheWheel)
{
    startFirst();
    std::vector<int> seen {lastSlide()};
    for (int i = 0; i < 3; ++i) {
        trayMenu(QStringLiteral("Next"));
        seen.push_back(changedTo(seen.back()));
    }
    for (int back = 2; back >= 0; --back) {
        const int before = lastSlide();
        trayMenu(QStringLiteral("Previous"));
        changedTo(before, seen[size_t(back)]);
    }

    EXPECT_FALSE(showsPaused());
    trayMenu(QStringLiteral("Pause"));
    EXPECT_TRUE(WaitForEvents([&] { return showsPaused(); })) << "the paused icon is not shown";
    const QList<QStringList> paused = trayMenu(QString());
    ASSERT_FALSE(paused.isEmpty());
    EXPECT_EQ(paused.front().mid(0, 4),
        (QStringList {QStringLiteral("Next"), QStringLiteral("Previous"), QStringLiteral("Resume"),
            QStringLiteral("Current Picture")}));
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}, {}, 5000);
    trayMenu(QStringLiteral("Resume"));
    EXPECT_TRUE(WaitForEvents([&] { return !showsPaused(); })) << "the running icon is not back";
    EXPECT_EQ(trayMenu(QString()).value(0).value(2), QStringLiteral("Pause"));
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}, {}, 5000);

    EXPECT_TRUE(clickUntil(QStringLiteral("2"), [&] { return showsPaused(); })) << "the middle button did not pause";
    EXPECT_TRUE(clickUntil(QStringLiteral("2"), [&] { return !showsPaused(); })) << "the middle button did not resume";

    // The wheel: down is Next, up goes back to the slide shown before.
    const int before = lastSlide();
    int next = before;
    EXPECT_TRUE(clickUntil(QStringLiteral("5"), [&] { return (next = lastSlide()) != before && shown() == next; }))
        << "the wheel turned down showed no new slide";
    EXPECT_TRUE(clickUntil(QStringLiteral("4"), [&] { return lastSlide() == before && shown() == before; }))
        << "the wheel turned up did not go back to " << before;
}

// Copy to Favorites, Show in Folder, Open Picture and Move to Trash (No, then Yes) on the picture
// on the screen.
TEST_F(PictureTrayProcessTest, TheCurrentPictureIsCopiedShownOpenedAndTrashed)
{
    const QString record = m_env.root() + QStringLiteral("/file-manager.txt");
    StandInService fileManager(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"), record);
    ASSERT_TRUE(fileManager.IsRunning());
    startFirst();
    const int current = lastSlide();
    const QString path = picture(current);
    const QByteArray bytes = ReadFileBytes(path);
    const QString name = QFileInfo(path).completeBaseName();
    EXPECT_EQ(trayMenu(QStringLiteral("Current Picture/Copy to Favorites")).value(1),
        (QStringList {QStringLiteral("Open Picture"), QStringLiteral("Show in Folder"),
            QStringLiteral("Copy to Favorites"), QStringLiteral("Move to Trash"), QStringLiteral("Remove from List")}));
    const QString copy = favorites() + QLatin1Char('/') + name + QStringLiteral(".jpg");
    ASSERT_TRUE(WaitForEvents([&] { return ReadFileBytes(copy) == bytes; })) << "no copy in the favorites";
    trayMenu(QStringLiteral("Current Picture/Copy to Favorites"));
    const QString second = favorites() + QLatin1Char('/') + name + QStringLiteral(" (2).jpg");
    EXPECT_TRUE(WaitForEvents([&] { return ReadFileBytes(second) == bytes; })) << "the second copy replaced the first";

    trayMenu(QStringLiteral("Current Picture/Show in Folder"));
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    EXPECT_TRUE(WaitForEvents([&] { return ReadFileBytes(record).contains("FileManager1.ShowItems\n" + uri + '\n'); }))
        << ReadFileBytes(record).constData();

    trayMenu(QStringLiteral("Current Picture/Open Picture"));
    EXPECT_TRUE(WaitForEvents([&] { return viewedFiles().contains(path); }))
        << viewedFiles().join(QLatin1Char(' ')).toStdString();

    // No: nothing changes.
    trayMenu(QStringLiteral("Current Picture/Move to Trash"));
    const QString question = answer(QStringLiteral("Move to Trash"), QStringLiteral("No"));
    EXPECT_TRUE(question.contains(QFileInfo(path).fileName())) << question.toStdString();
    ASSERT_TRUE(WaitForEvents([&] { return LogCount(m_env, "Not moved to the trash") == 1; }));
    EXPECT_EQ(ReadFileBytes(path), bytes);
    EXPECT_EQ(slides().size(), 4);
    EXPECT_FALSE(
        QFileInfo::exists(trash() + QStringLiteral("/files")) && !QDir(trash() + QStringLiteral("/files")).isEmpty());

    // Yes: the picture is in the trash, its slide off the list, and another slide shown.
    trayMenu(QStringLiteral("Current Picture/Move to Trash"));
    answer(QStringLiteral("Move to Trash"), QStringLiteral("Yes"));
    ASSERT_TRUE(WaitForEvents([&] { return slides().size() == 3; })) << "the slide is still on the list";
    expectTrashed(path, bytes);
    EXPECT_TRUE(WaitForEvents([&] { return shown() >= 0 && shown() != current; }, 20s))
        << "the next slide is not shown: " << shown();
}

} // namespace
