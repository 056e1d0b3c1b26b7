#pragma once

// What the process tests of the actions on the picture on the screen share: the real program in
// private XDG folders on a private session bus with the accessibility bus, four pictures of
// distinct colours in a random show, a stand-in image viewer registered for JPEG pictures (its
// script records each file it is handed) and the files read back: the root pixmap's colour, the
// settings, the slide list, the favorites folder and the trash.
#include "store/SlidesDB.h"
#include "tests/app/AccessibilitySession.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"
#include "tests/desktop/X11TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

class PictureActionsFixture : public ::testing::Test
{
protected:
    static constexpr QRgb kColours[] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(40, 60, 230), qRgb(230, 220, 40)};

    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_app_picture";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        s_session = std::make_unique<AccessibilitySession>();
        // The stand-in services the tests start find the same bus as the program.
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_session->Address().toLocal8Bit());
    }
    static void TearDownTestSuite() { s_session.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_session->IsReady()) << "no session bus with the accessibility bus";
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false"),
            QStringLiteral("ScheduleType=Manual"), QStringLiteral("SlideDirection=random"),
            QStringLiteral("FavoritesFolder=") + favorites()});
        QDir().mkpath(pictures());
        for (int i = 0; i < 4; ++i) {
            QImage photo(640, 480, QImage::Format_RGB32);
            photo.fill(kColours[i]);
            ASSERT_TRUE(photo.save(picture(i), "JPEG", 95));
        }
        ASSERT_EQ(IndexPictureFolder(m_env, pictures(), "*.jpg"), 4);
        // The stand-in viewer, and no handler of the system's: only what the test registers.
        const QString script = m_env.root() + QStringLiteral("/viewer.sh");
        WriteFileBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + viewed().toUtf8() + "'\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(m_env.dataHome() + QStringLiteral("/applications"));
        QDir().mkpath(m_env.root() + QStringLiteral("/share/applications"));
        QFile::link(QStringLiteral("/usr/share/mime"), m_env.root() + QStringLiteral("/share/mime"));
        WriteFileBytes(m_env.dataHome() + QStringLiteral("/applications/standin-viewer.desktop"),
            "[Desktop Entry]\nType=Application\nName=Stand-in viewer\nExec=" + script.toUtf8()
                + " %f\nMimeType=image/jpeg;\n");
        WriteFileBytes(m_env.configHome() + QStringLiteral("/mimeapps.list"),
            "[Default Applications]\nimage/jpeg=standin-viewer.desktop\n");
    }

    void TearDown() override
    {
        if (HasFailure())
            PrintLog(m_env);
        for (auto& process : m_running)
            StopProcess(*process);
    }

    QString pictures() const { return m_env.root() + QStringLiteral("/pictures"); }
    QString picture(int i) const { return pictures() + QStringLiteral("/photo%1.jpg").arg(i); }
    QString favorites() const { return m_env.root() + QStringLiteral("/favorites"); }
    QString viewed() const { return m_env.root() + QStringLiteral("/viewed.txt"); }
    QString trash() const { return m_env.dataHome() + QStringLiteral("/Trash"); }

    QStringList environment() const
    {
        // No desktop of its own: xdg-open takes its generic route through the private XDG folders.
        const QStringList env = WithoutVariables(RootWallpaperEnvironment(m_env),
            {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                "MATE_DESKTOP_SESSION_ID", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "DBUS_SESSION_BUS_ADDRESS"});
        return s_session->ProgramEnvironment(env)
            + QStringList {QStringLiteral("XDG_DATA_DIRS=") + m_env.root() + QStringLiteral("/share"),
                QStringLiteral("XDG_CONFIG_DIRS=") + m_env.root() + QStringLiteral("/share")};
    }

    // The first instance: returns once it takes later starts' command lines and shows its slide.
    QProcess* startFirst()
    {
        m_running.push_back(StartProgram(environment(), {QStringLiteral("-hide")}));
        QProcess* process = m_running.back().get();
        EXPECT_TRUE(process->waitForStarted());
        const QString socket = QString::fromStdString(InstanceFiles(m_env).socket);
        EXPECT_TRUE(WaitForEvents([&] { return QFile::exists(socket) || process->state() == QProcess::NotRunning; }));
        EXPECT_TRUE(WaitForEvents([&] { return shown() == lastSlide(); })) << "the slide is not shown at the start";
        return process;
    }

    ProgramRun run(const QStringList& args, const QStringList& env = {})
    {
        return RunProgram(env.isEmpty() ? environment() : env, args, 30000);
    }

    int lastSlide() const
    {
        const QByteArray ini = ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini"));
        const qsizetype at = ini.indexOf("LastSlide=");
        return at < 0 ? 0 : ini.mid(at + 10, ini.indexOf('\n', at) - at - 10).trimmed().toInt();
    }

    // The picture the root pixmap shows in the middle of the screen; -1 for none of the four.
    static int shown()
    {
        const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
        const QImage middle = X11Check::Grab(X11Check::RootPixmap(), QRect(centre, QSize(4, 4)));
        if (middle.isNull())
            return -1;
        const QRgb seen = middle.pixel(1, 1);
        for (int i = 0; i < 4; ++i) {
            if (std::abs(qRed(seen) - qRed(kColours[i])) + std::abs(qGreen(seen) - qGreen(kColours[i]))
                    + std::abs(qBlue(seen) - qBlue(kColours[i]))
                < 40)
                return i;
        }
        return -1;
    }

    // The picture paths of the slide list, in its order.
    QList<QByteArray> slides() const
    {
        CSlidesDB db;
        QList<QByteArray> paths;
        if (!db.Load(m_env.userFolder() + QStringLiteral("/slidesdb")))
            return paths;
        const CSqliteTable& table = db.Table();
        for (int i = 0; i < table.GetRowCount(); ++i)
            paths << table.Value(i, table.ColumnIndex("folderpath")) + '/'
                    + table.Value(i, table.ColumnIndex("filename"));
        return paths;
    }

    // The files the stand-in viewer was handed.
    QStringList viewedFiles() const
    {
        return QString::fromUtf8(ReadFileBytes(viewed())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Checks that `original` (whose bytes were `bytes`) lies in the home trash with a valid record.
    void expectTrashed(const QString& original, const QByteArray& bytes) const
    {
        const QString name = QFileInfo(original).fileName();
        EXPECT_FALSE(QFile::exists(original));
        EXPECT_EQ(ReadFileBytes(trash() + QStringLiteral("/files/") + name), bytes);
        const QByteArray info = ReadFileBytes(trash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        const QList<QByteArray> lines = info.split('\n');
        ASSERT_GE(lines.size(), 3) << info.constData();
        EXPECT_EQ(lines[0], "[Trash Info]");
        EXPECT_EQ(lines[1], "Path=" + QFile::encodeName(original).toPercentEncoding("/"));
        EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), Qt::ISODate).isValid()
            && lines[2].startsWith("DeletionDate="))
            << lines[2].constData();
        EXPECT_FALSE(slides().contains(QFile::encodeName(original))) << "the slide left the list";
    }

    static inline std::unique_ptr<AccessibilitySession> s_session;
    TestEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_running;
};
