#pragma once

#include "app/HostRelay.h"
#include "core/IniFile.h"
#include "engine/QtSlideTimer.h"
#include "engine/SlideListEdits.h"
#include "engine/SlideShow.h"

#include <QByteArray>

#include <functional>
#include <memory>

class CBackdriftDlg;
class CCommandLineRunner;
class CConfigWindows;

// The first instance's program: the settings, the clock, the change timer, the slide show, the
// slide list's edits, the main window, the command-line runner and the configuration windows, made
// in that order and wired together. They go in the reverse order: the configuration windows first,
// then the show's last change is recorded while the main window can still be told of it.
class CProgram
{
public:
    CProgram();
    ~CProgram();
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    // Opens the settings, starts the main window and the show, then runs the process's own command
    // line.
    void Start(const QByteArray& commandLine);

    // `finished` runs once the command line has run (see CCommandLineRunner).
    void ProcessCommandLine(const QByteArray& text, std::function<void()> finished = {});
    // A forwarded command line: buffered (cut to the forwarding limit), then executed.
    void OnCopyData(const QByteArray& text);
    void OnAppStarting(std::function<void()> finished = {});

    const CIniFile& Ini() const { return m_ini; }
    CSlideShow& SlideShow() { return m_show; }
    CSlideListEdits& SlideList() { return m_slideList; }
    CBackdriftDlg& MainWindow() { return *m_main; }
    CConfigWindows& ConfigWindows() { return *m_config; }

private:
    CIniFile m_ini;
    CSystemClock m_clock;
    CHostRelay m_host;
    CQtSlideTimer m_timer;
    CSlideShow m_show;
    CSlideListEdits m_slideList;
    std::unique_ptr<CBackdriftDlg> m_main;
    std::unique_ptr<CCommandLineRunner> m_commandLine;
    std::unique_ptr<CConfigWindows> m_config;
    QByteArray m_commandLineBuffer;
};
