// Opening with the desktop's handler where it cannot even start: each failure reaches the user as
// a box saying what could not be opened and what to do. (Opening through the real xdg-open and a
// stand-in browser is in tests/app/AboutHelpProcessTest.cpp.)
#include "ui/DesktopOpener.h"
#include "core/MessageBox.h"
#include "core/ProgramRunner.h"
#include "tests/ui/SkinTestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

TEST(DesktopOpenerTest, WhatCannotStartIsReported)
{
    TestApp();
    QStringList boxes;
    MessageBox::setPresenter([&boxes](const MessageBox::Request& request) {
        boxes << request.caption + QStringLiteral(": ") + request.text;
        return int(MessageBox::IdOk);
    });
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir noPrograms;
    const struct
    {
        const char* what;
        QUrl url;
        QByteArray path;
        QString says;
    } cases[] = {
        {"a relative link", QUrl(QStringLiteral("backdrift.html")), path,
            QStringLiteral("could not open backdrift.html: it is not a complete web address")},
        {"no xdg-open", QUrl(QStringLiteral("https://backdrift.io/")), noPrograms.path().toUtf8(),
            QStringLiteral("could not open https://backdrift.io/: the program xdg-open, which hands it to your web "
                           "browser, cannot be started.\n\nInstall the package xdg-utils and a web browser")},
    };
    for (const auto& c : cases) {
        boxes.clear();
        qputenv("PATH", c.path);
        CDesktopOpener* opener = CDesktopOpener::Open(c.url, nullptr);
        QSignalSpy finished(opener, &CDesktopOpener::finished);
        EXPECT_TRUE(finished.wait(5000)) << c.what;
        ASSERT_EQ(finished.count(), 1) << c.what;
        EXPECT_FALSE(finished.front().front().toBool()) << c.what;
        ASSERT_EQ(boxes.size(), 1) << c.what;
        EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("Backdrift Error: "))) << boxes.front().toStdString();
        EXPECT_TRUE(boxes.front().contains(c.says)) << boxes.front().toStdString();
    }
    qputenv("PATH", path);
    MessageBox::setPresenter({});
}

// Without a session bus the program keeps itself off any bus with an address nothing can reach;
// the browser it starts must get the session as it was, or it could not start a bus of its own.
TEST(DesktopOpenerTest, TheHandlerGetsTheSessionWithoutTheProgramsNoBusAddress)
{
    TestApp();
    QTemporaryDir folder;
    const QString seen = folder.filePath(QStringLiteral("environment"));
    QFile script(folder.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nenv > '" + QFile::encodeName(seen) + "'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("PATH", QFile::encodeName(folder.path()) + ":/usr/bin:/bin");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    PreventSessionBusAutolaunch();
    ASSERT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));

    CDesktopOpener* opener = CDesktopOpener::Open(QUrl(QStringLiteral("https://backdrift.io/")), nullptr);
    QSignalSpy finished(opener, &CDesktopOpener::finished);
    EXPECT_TRUE(finished.wait(5000));
    qputenv("PATH", path);
    qputenv("XDG_RUNTIME_DIR", runtime);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.front().front().toBool());
    QFile environment(seen);
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    const QByteArray text = environment.readAll();
    EXPECT_TRUE(text.contains("PATH=")) << "the rest of the environment is passed on";
    EXPECT_FALSE(text.contains("DBUS_SESSION_BUS_ADDRESS")) << text.constData();
}

} // namespace
