#pragma once

#include <QByteArray>

#include <functional>

class CIniFile;
class CSlideShow;
class QObject;

// What the command line does to the main window.
struct CommandLineWindow
{
    std::function<void(bool)> setVisible; // SetVisible
    std::function<void()> shutdown;       // OnShutdown
    QObject* owner = nullptr;             // owner of the boxes it shows
    // "-favorite", "-trash" and "-open": the action on the picture on the screen.
    std::function<void(const struct CommandLineAction&)> pictureAction;
    // "-previous": back through the slides shown.
    std::function<void()> previous;
};

// Executes a command line: its options in token order against the slide show and the window
// ("-next -quit" changes the slide, then ends the program). An empty text shows the window. Each
// option is a step of the slide show: it runs once the change before it has finished.
class CCommandLineRunner
{
public:
    CCommandLineRunner(CSlideShow& show, const CIniFile& ini, CommandLineWindow window);

    // `finished` runs after the last option has run (and the change it started has finished).
    void ProcessCommandLine(const QByteArray& text, std::function<void()> finished = {});

    // The text holds "-quit": such a run ends by itself, and nobody may be there to read a box.
    static bool HasQuit(const QByteArray& text);
    // The text changes the slide ("-next", "-goto", or "-logon" with the "Logon" schedule).
    static bool ChangesSlide(const QByteArray& text, const QString& scheduleType);

private:
    void runAction(const struct CommandLineAction& action);
    void OnHelpCommandLine();
    void OnLogon();
    void OnUninstall();

    CSlideShow& m_show;
    const CIniFile& m_ini;
    CommandLineWindow m_window;
};
