#pragma once

#include <QByteArray>

#include <functional>

class CIniFile;
class CSlideShow;
class QWidget;

// What the command line does to the main window.
struct CommandLineWindow
{
    std::function<void(bool)> setVisible; // SetVisible
    std::function<void()> shutdown;       // OnShutdown
    QWidget* owner = nullptr;             // owner of the boxes it shows
};

// Executes a command line: its options in token order against the slide show and the window
// ("-next -quit" changes the slide, then ends the program). An empty text shows the window.
class CCommandLineRunner
{
public:
    CCommandLineRunner(CSlideShow& show, const CIniFile& ini, CommandLineWindow window);

    void ProcessCommandLine(const QByteArray& text);

    // The text holds "-quit": such a run ends by itself, and nobody may be there to read a box.
    static bool HasQuit(const QByteArray& text);

private:
    void OnHelpCommandLine();
    void OnLogon();
    void OnUninstall();

    CSlideShow& m_show;
    const CIniFile& m_ini;
    CommandLineWindow m_window;
};
