#pragma once

#include "ui/IConfigWindows.h"

#include <QObject>

#include <memory>

class CConfWizFinito;
class CConfWizIntro;
class CConfWizSchedule;
class CConfWizStyle2;
class CFolderManagerDlg;
class CIniFile;
class CSlideListEdits;
class CSlideShow;
class CSlidesDlg;
class CWizardPage;
class IChildPlacement;
class ICommandTarget;
class ISkinFolders;
class ISlideGoTo;

// What the configuration windows work with: the window their pages belong to (the main window),
// the settings, the slide show a finished wizard pauses and starts again, the slide list and its
// edits, the placement beside the main window, and for the slides dialog the skin, the main
// window's commands and "go to slide".
struct ConfigWindowsLinks
{
    QWidget& owner;
    const CIniFile& ini;
    CSlideShow& show;
    CSlideListEdits& slides;
    IChildPlacement& placement;
    const ISkinFolders& skin;
    ICommandTarget& commands;
    ISlideGoTo& goTo;
};

// The slides dialog as a finished wizard reaches it: its count, and its window disabled while the
// indexing runs (the list and the selection of the new rows follow the run's announcement). The
// slides dialog installs itself here when it exists.
class ISlidesDialogHook
{
public:
    virtual ~ISlidesDialogHook() = default;
    // Its window exists (shown or hidden).
    virtual bool Exists() const = 0;
    virtual int ItemCount() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

// The configuration wizard of the main window: the five pages (one pointer per page of the set),
// their launch, and what a finished wizard writes and indexes.
class CConfigWindows : public QObject, public IConfigWindows
{
    Q_OBJECT
public:
    explicit CConfigWindows(ConfigWindowsLinks links);
    ~CConfigWindows() override;

    // Creates the pages of the set (WizardPages bits), hidden; an existing wizard is destroyed
    // first. Returns the first page among introduction, image source, layout and schedule.
    CWizardPage* CreateWizard(int pages);
    void DestroyWizard() override;
    // Creates, links, fills from the settings and shows the first page beside the main window.
    void OnWizardLaunch(int pages) override;
    // The last page was passed: settings, location file, indexing, then the show starts again.
    void OnWizardFinish();
    // Escape or the close box on any page: nothing is saved.
    void OnWizardCancel();

    // None until the slides dialog exists (tests stand in for it).
    void SetSlidesDialog(ISlidesDialogHook* slides) { m_slides = slides; }
    // Shown, it stays as it is; hidden, it is placed beside the main window and shown; the first
    // time it is created and filled first.
    void OnConfigSlides() override;
    QWidget* SlidesWindow() const override;
    bool WhenWizardCloses(std::function<void()> then) override;
    CSlidesDlg* SlidesDialog() const { return m_slidesDlg.get(); }

    CConfWizIntro* Intro() const { return m_intro.get(); }
    CFolderManagerDlg* Folders() const { return m_folders.get(); }
    CConfWizStyle2* Layout() const { return m_layout.get(); }
    CConfWizSchedule* Schedule() const { return m_schedule.get(); }
    CConfWizFinito* Finish() const { return m_finish.get(); }

private:
    void Connect(CWizardPage& page);
    void FillPages();
    void WriteLayout();
    void WriteSchedule();
    // The overwrite question, the location file and the indexing of the enabled folders.
    void IndexFolders();
    // Runs what waits for the wizard to close.
    void WizardClosed();
    int AskOverwrite(int count);

    ConfigWindowsLinks m_links;
    std::unique_ptr<CConfWizIntro> m_intro;
    std::unique_ptr<CFolderManagerDlg> m_folders;
    std::unique_ptr<CConfWizStyle2> m_layout;
    std::unique_ptr<CConfWizSchedule> m_schedule;
    std::unique_ptr<CConfWizFinito> m_finish;
    ISlidesDialogHook* m_slides = nullptr;
    std::unique_ptr<CSlidesDlg> m_slidesDlg;
    std::function<void()> m_whenWizardCloses;
};
