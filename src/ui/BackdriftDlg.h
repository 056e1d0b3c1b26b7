#pragma once

#include "IniFile.h"
#include "SkinDialog.h"
#include "SkinDialogReader.h"
#include "SlideShowHost.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>

#include <memory>

class CAboutDlg;
class CSlideShow;
class CQtSlideTimer;

// The main window: the hub that every command number ends in. It starts hidden and can only be
// shown through SetVisible(true); closing it only hides it, and OnShutdown ends the program.
class CBackdriftDlg : public CSkinDialog, public ISlideShowHost
{
    Q_OBJECT
public:
    explicit CBackdriftDlg(QWidget* parent = nullptr);
    ~CBackdriftDlg() override;

    // The start-up sequence, ending with the process's own command line.
    void OnInitDialog(const QByteArray& commandLine);

    // The command dispatcher: buttons, menus and dialogs send their numbers here.
    void OnCommand(int id);

    void ProcessCommandLine(const QByteArray& text);
    // A forwarded command line: buffered (cut to the forwarding limit), then executed.
    void OnCopyData(const QByteArray& text);
    void OnAppStarting();

    void SetVisible(bool visible);
    bool GetVisibleFlag() const { return m_bVisible; }

    void OnShutdown();
    bool IsShutdownRequested() const { return m_bShutdown; }

    // The about box, modal; a second request while it is open brings it to the front.
    void OnAbout();
    // Opens the help page (the data folder's backdrift.html) in the user's browser.
    void OnBnClickedButtonHelp();

    // The slide show (its state and rules live in CSlideShow).
    void InitSlide();
    void GoToSlide(int position);
    void GoToSlideNext();
    void GoToSlidePrevious();
    void GoToSlideFirst();
    void GoToSlideLast();
    int GetSlideCurrent() const;
    bool SlidePause(bool paused);
    bool IsPaused() const;
    void SetSlideDirection(const QString& direction);
    QString GetSlideDirection() const;
    void SlideTimerStop();
    CSlideShow& SlideShow() { return *m_show; }

    // The private slide message: wParam 5 goes to the slide at position lParam; the sender's call
    // returns before it runs.
    void PostSlideCommand(int wParam, int lParam);
    int OnBackdriftCmd(int wParam, int lParam);

    // ISlideShowHost
    void UpdateSlideInfo(const QString& status) override;
    void ShowPausedTrayIcon(bool paused) override;
    void OnWizardLaunch(int pages) override;
    void ReportFailure(const QString& key, const QString& text) override;

    // 0, or 1 once a failure was reported: the process's exit code.
    int ExitCode() const { return m_exitCode; }
    // The process's own command line holds "-quit": nobody is there to read a box.
    bool IsQuitRun() const { return m_bQuitRun; }

    // The file name of the slide's picture without folder and extension.
    QString GetSlideTitle(int position) const;

    QString GetPathSlideClone() const;
    QString GetPathLocationDatabase() const;
    void InitAppSkin();
    QString GetSkinFolder() const { return m_skinFolder; }
    QString GetLayoutFolder() const { return m_layoutFolder; }

    const CIniFile& Ini() const { return m_ini; }
    const CSkinDialogReader& Skin() const { return m_skin; }

signals:
    void shutdownRequested();

protected:
    void setVisible(bool visible) override;
    void keyPressEvent(class QKeyEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    // A frameless window has no system menu: its "About Backdrift..." item is here.
    void contextMenuEvent(class QContextMenuEvent* event) override;

private:
    void OnOK();
    void OnCancel();
    void OnHelpCommandLine();
    void OnLogon();
    void OnUninstall();
    void RestoreWindowPosition();

    CIniFile m_ini;
    bool m_bVisible = false;
    bool m_bShownThisRun = false;
    bool m_bShutdown = false;
    bool m_bQuitRun = false;
    int m_exitCode = 0;
    QStringList m_reportedFailures;
    QByteArray m_commandLineBuffer;
    QString m_skinFolder;
    QString m_layoutFolder;
    CSkinDialogReader m_skin;
    QPointer<CAboutDlg> m_about;
    CSystemClock m_clock;
    std::unique_ptr<CQtSlideTimer> m_timer;
    std::unique_ptr<CSlideShow> m_show;
};
