/*
 * Turns a command line into steps of the slide show and carries each one out on the show, the
 * window callbacks or the system. ProcessCommandLine() parses the text and hands every option to
 * WhenIdle() in token order, followed by the caller's `finished`; runAction() later does the work
 * of one option. The two static checks only parse the text, so they can be asked before anything
 * runs.
 */
#include "engine/CommandLineRunner.h"

#include "base/Log.h"
#include "core/Autostart.h"
#include "core/CommandLine.h"
#include "core/FileOperation.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"
#include "core/Paths.h"
#include "core/Strings.h"
#include "engine/SlideShow.h"
#include "engine/TaskSchedule.h"

CCommandLineRunner::CCommandLineRunner(CSlideShow& show, const CIniFile& ini, CommandLineWindow window)
    : m_show(show)
    , m_ini(ini)
    , m_window(std::move(window))
{
}

bool CCommandLineRunner::HasQuit(const QByteArray& text)
{
    for (const CommandLineAction& action : ParseCommandLine(text)) {
        if (action.kind == CommandLineAction::Quit)
            return true;
    }
    return false;
}

// The "Logon" test repeats the one in OnLogon(); the two have to stay the same, or this answer no
// longer matches what the run does.
bool CCommandLineRunner::ChangesSlide(const QByteArray& text, const QString& scheduleType)
{
    for (const CommandLineAction& action : ParseCommandLine(text)) {
        if (action.kind == CommandLineAction::Next || action.kind == CommandLineAction::GoTo
            || (action.kind == CommandLineAction::Logon && scheduleType == QLatin1String("Logon")))
            return true;
    }
    return false;
}

void CCommandLineRunner::ProcessCommandLine(const QByteArray& text, std::function<void()> finished)
{
    LOG_TRACE();
    // Only an empty text shows the window; a text that parses to no option at all queues nothing
    // but `finished`.
    if (text.isEmpty()) {
        m_show.WhenIdle([this] { m_window.setVisible(true); });
    } else {
        // The action is captured by value because the parsed list is gone by the time a step runs
        // later. The step also holds `this`, so the runner has to outlive what it queued.
        for (const CommandLineAction& action : ParseCommandLine(text))
            m_show.WhenIdle([this, action] { runAction(action); });
    }
    if (finished)
        m_show.WhenIdle(std::move(finished));
}

// `setVisible` and `shutdown` are called without a check and must be set by whoever builds the
// window struct; calling an empty std::function throws. `previous` and `pictureAction` may be left
// empty, and their options then do nothing.
void CCommandLineRunner::runAction(const CommandLineAction& action)
{
    switch (action.kind) {
    case CommandLineAction::Show:
        m_window.setVisible(true);
        break;
    case CommandLineAction::Hide:
        m_window.setVisible(false);
        break;
    case CommandLineAction::Next:
        m_show.GoToSlideNext();
        break;
    case CommandLineAction::GoTo:
        m_show.GoToSlide(action.position);
        break;
    case CommandLineAction::Quit:
        m_window.shutdown();
        break;
    case CommandLineAction::Reload:
        m_show.InitSlide();
        break;
    case CommandLineAction::Help:
        OnHelpCommandLine();
        break;
    case CommandLineAction::Logon:
        OnLogon();
        break;
    case CommandLineAction::Uninstall:
        OnUninstall();
        break;
    case CommandLineAction::Previous:
        if (m_window.previous)
            m_window.previous();
        break;
    case CommandLineAction::Pause:
        m_show.SlidePause(true);
        break;
    case CommandLineAction::Resume:
        m_show.SlidePause(false);
        break;
    case CommandLineAction::Favorite:
    case CommandLineAction::Trash:
    case CommandLineAction::Open:
        if (m_window.pictureAction)
            m_window.pictureAction(action);
        break;
    }
}

void CCommandLineRunner::OnHelpCommandLine()
{
    LOG_TRACE();
    MessageBox::show({m_window.owner, BuildCommandLineHelp(GetProgramTitle()),
        QString::fromLatin1(CommandLineHelpCaption), MessageBox::Buttons::Ok, MessageBox::Icon::Information});
}

void CCommandLineRunner::OnLogon()
{
    LOG_TRACE();
    const QString scheduleType = m_ini.Get(Settings::ScheduleType);
    // A new session: the scheduled job needs its display and bus.
    ScheduleJobAtLogon(scheduleType);
    // The change comes first: the end of the program waits for it.
    if (scheduleType == QLatin1String("Logon"))
        m_show.GoToSlideNext();
    // With StartWithWindows off, the logon run is a single visit: under the "Logon" schedule it
    // asks for one slide change, then removes the autostart entry and shuts down. Under another
    // schedule it shuts down without a change.
    if (!m_ini.Get(Settings::StartWithWindows)) {
        RemoveAutostartEntry();
        m_window.shutdown();
    }
}

void CCommandLineRunner::OnUninstall()
{
    LOG_TRACE();
    LogMessage(LogLevel::Info, "Backdrift called with -uninstall");
    // The database is closed before the question, since its file lies in the folder that may be
    // removed. There is no way back from here: the program shuts down after a "No" as well.
    m_show.CloseDatabase();
    const int answer = MessageBox::show({m_window.owner, LoadString(Str::UninstallPrompt),
        LoadString(Str::UninstallCaption), MessageBox::Buttons::YesNo, MessageBox::Icon::None});
    if (answer == MessageBox::IdYes) {
        RemoveAutostartEntry();
        // The scheduled job would go on starting the program every minute after its data is gone.
        RemoveScheduleJob();
        const QString userFolder = GetUserFolder(false);
        const unsigned error = RemoveUserFolder(userFolder);
        if (error != 0) {
            QString text = LoadString(Str::ErrorRemoving);
            // The number goes in before the folder, so a "%u" inside the folder's name cannot be
            // taken for the placeholder. Each placeholder is two characters long: with error 13,
            // "%u" becomes "13".
            text.replace(text.indexOf(QLatin1String("%u")), 2, QString::number(error));
            text.replace(text.indexOf(QLatin1String("%s")), 2, userFolder);
            MessageBox::show({m_window.owner, text, LoadString(Str::ErrorCaption), MessageBox::Buttons::Ok,
                MessageBox::Icon::Error});
        }
        LogMessage(LogLevel::Info, "Uinstall: User folder: %s", qUtf8Printable(userFolder));
        LogMessage(LogLevel::Info, "Uninstall: RemoveFolder() returned %s", error == 0 ? "TRUE" : "FALSE");
    }
    m_window.shutdown();
}
