#pragma once

// What the configuration windows are made of in their tests, without a main window: the settings
// and the slide show on the test's own files, the slide list's edits, and small stand-ins for the
// main window's side that record what the windows ask of it.
#include "config/ConfigWindows.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "engine/SlideGoTo.h"
#include "engine/SlideListEdits.h"
#include "engine/SlideShow.h"
#include "ui/ChildPlacement.h"
#include "ui/CommandTarget.h"
#include "ui/SkinFolders.h"

#include <QList>
#include <QWidget>

#include <memory>

// The main window as the configuration windows reach it: placements, command numbers and "go to
// slide" are recorded; the skin is the one the settings name.
struct RecordingMainWindow : IChildPlacement, ICommandTarget, ISkinFolders, ISlideGoTo
{
    explicit RecordingMainWindow(const CIniFile& settings)
        : ini(settings)
    {
    }
    void AlignChildWindow(QWidget* child, bool /*noVerticalPlacement*/) override { placed.append(child); }
    void OnCommand(int id) override { commands.append(id); }
    QString GetSkinFolder() const override { return ::GetSkinFolder(ini); }
    QString GetLayoutFolder() const override { return ::GetLayoutFolder(ini); }
    void PostGoToSlide(int position) override { goTos.append(position); }

    const CIniFile& ini;
    QList<QWidget*> placed;
    QList<int> commands;
    QList<int> goTos;
};

// The slide show's host: the wizard it asks for opens, as the main window opens it.
struct WizardOpeningHost : ISlideShowHost
{
    void UpdateSlideInfo(const QString& /*status*/, const SlideInfo& /*info*/) override { }
    void ShowPausedTrayIcon(bool /*paused*/) override { }
    void OnWizardLaunch(int pages) override
    {
        if (windows != nullptr)
            windows->OnWizardLaunch(pages);
    }
    CConfigWindows* windows = nullptr;
};

// A change timer that never ticks: the tests change slides themselves.
struct StillTimer : ISlideTimer
{
    bool Start(unsigned /*periodMs*/) override { return true; }
    void Stop() override { }
};

// Made in the order the program makes them, taken down in the reverse. The settings file and
// the slide list are the test environment's (its private user folder).
class CConfigTestSetup
{
public:
    CConfigTestSetup()
    {
        ini.Init(GetSettingsFilePath(), QString::fromLatin1(Settings::Section));
        windows
            = std::make_unique<CConfigWindows>(ConfigWindowsLinks {owner, ini, show, slides, main, main, main, main});
        host.windows = windows.get();
        QObject::connect(&slides, &CSlideListEdits::slideListChanged,
            [this](const SlideListChange& change) { announced.append(change); });
    }
    ~CConfigTestSetup()
    {
        host.windows = nullptr;
        windows.reset();
        show.FinishChange();
    }
    CConfigTestSetup(const CConfigTestSetup&) = delete;
    CConfigTestSetup& operator=(const CConfigTestSetup&) = delete;

    // The show reads the slide list (and opens the wizard when it is empty), as at a start.
    void Start() { show.InitSlide(); }

    CIniFile ini;
    QWidget owner; // the pages' window, in place of the main window
    WizardOpeningHost host;
    StillTimer timer;
    CSystemClock clock;
    CSlideShow show {host, ini, timer, clock};
    CSlideListEdits slides {[this] { return show.SlidesDB(); }};
    RecordingMainWindow main {ini};
    std::unique_ptr<CConfigWindows> windows;
    QList<SlideListChange> announced;
};
