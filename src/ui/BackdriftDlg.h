#pragma once

#include "engine/SlideGoTo.h"
#include "engine/SlideShowHost.h"
#include "ui/ChildPlacement.h"
#include "ui/CommandTarget.h"
#include "ui/IConfigWindows.h"
#include "ui/SkinDialog.h"
#include "ui/SkinDialogReader.h"
#include "ui/SkinFolders.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>

#include <memory>

class CAboutDlg;
class CIniFile;
class CMainTrayIcon;
class CPictureActions;
class CSlideListEdits;
class CSlideShow;

// The main window: the hub that every command number ends in. It starts hidden and can only be
// shown through SetVisible(true); closing it only hides it, and OnShutdown ends the program. The
// program (src/app) builds the settings, the slide show and the slide list's edits and hands them
// over; the window shows the show's state, follows every announced edit of the list and sends the
// show the commands.
class CBackdriftDlg : public CSkinDialog,
                      public ISlideShowHost,
                      public ICommandTarget,
                      public IChildPlacement,
                      public ISkinFolders,
                      public ISlideGoTo
{
    Q_OBJECT
public:
    // `ini` is read once the program has opened it, before OnInitDialog.
    CBackdriftDlg(const CIniFile& ini, CSlideShow& show, CSlideListEdits& slides, QWidget* parent = nullptr);
    ~CBackdriftDlg() override;

    // The window's and the show's start-up sequence; the process's own command line runs after it.
    void OnInitDialog(const QByteArray& commandLine);

    // The actions on the picture on the screen (command line "-favorite", "-trash", "-open").
    CPictureActions& PictureActions() { return *m_picture; }
    // "-favorite", "-trash" (asking unless "-yes" came with it) and "-open" from the command line.
    void OnPictureAction(const struct CommandLineAction& action);

    // The command dispatcher: buttons, menus and dialogs send their numbers here. A number without
    // a handler is logged.
    void OnCommand(int id) override;

    void SetVisible(bool visible);
    bool GetVisibleFlag() const { return m_bVisible; }

    void OnShutdown();
    bool IsShutdownRequested() const { return m_bShutdown; }
    // shutdownRequested has been emitted (it waits for the pictures handed to a viewer).
    bool HasSignalledShutdown() const { return m_shutdownSignalled; }

    // The about box, modal; a second request while it is open brings it to the front.
    void OnAbout();
    // Opens the help page (the data folder's backdrift.html) in the user's browser.
    void OnBnClickedButtonHelp();
    // The slides dialog's activated row.
    void PostGoToSlide(int position) override;

    // The slides dialog (commands 32720 and 32775), through the configuration windows.
    void OnConfigSlides();

    // The wizard and the slides dialog; the caller keeps it alive for the window's life.
    void SetConfigWindows(IConfigWindows* windows) { m_config = windows; }

    // See AlignChildRect.
    void AlignChildWindow(QWidget* child, bool noVerticalPlacement) override;

    // ISlideShowHost
    void UpdateSlideInfo(const QString& status, const SlideInfo& info) override;
    void ShowPausedTrayIcon(bool paused) override;
    void OnWizardLaunch(int pages) override;
    void ReportFailure(const QString& key, const QString& text) override;
    void ClearFailure(const QString& key) override;
    void Notify(const QString& key, const QString& text) override;
    void Inform(const QString& text) override;
    int RebuildSlideList(CSlidesDB& database, const QList<IndexFolderRow>& folders) override;

    // 0, or 1 once a failure was reported: the process's exit code.
    int ExitCode() const { return m_exitCode; }
    // Failures reported so far, and the text of the last: a forwarded command line that saw one
    // failed.
    int FailureCount() const { return m_failureCount; }
    const QString& LastFailure() const { return m_lastFailure; }
    // The process's own command line holds "-quit": nobody is there to read a box.
    bool IsQuitRun() const { return m_bQuitRun; }

    void InitAppSkin();
    QString GetSkinFolder() const override { return m_skinFolder; }
    QString GetLayoutFolder() const override { return m_layoutFolder; }

    const CSkinDialogReader& Skin() const { return m_skin; }

signals:
    void shutdownRequested();

protected:
    void setVisible(bool visible) override;
    void keyPressEvent(class QKeyEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    void mousePressEvent(class QMouseEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void moveEvent(class QMoveEvent* event) override;
    // A frameless window has no system menu: its "About Backdrift..." item is here.
    void contextMenuEvent(class QContextMenuEvent* event) override;

private:
    void shutdown();
    void OnOK();
    void OnCancel();
    void OnBnClickedButtonSettings();
    void RestoreWindowPosition();
    void InitTrayIcons();
    // After an edit of the slide list: the panel shows the current slide and the new count.
    void ShowCurrentSlideInfo();

    const CIniFile& m_ini;
    CSlideShow& m_show;
    bool m_bVisible = false;
    bool m_bShownThisRun = false;
    bool m_bShutdown = false;
    bool m_shutdownSignalled = false;
    bool m_bQuitRun = false;
    int m_exitCode = 0;
    QStringList m_reportedFailures; // said, and not working again since
    QStringList m_notified;
    int m_failureCount = 0;
    QString m_lastFailure;
    QString m_skinFolder;
    QString m_layoutFolder;
    CSkinDialogReader m_skin;
    QPointer<CAboutDlg> m_about;
    IConfigWindows* m_config = nullptr;
    std::unique_ptr<CMainTrayIcon> m_tray;
    std::unique_ptr<CPictureActions> m_picture;
};
