#pragma once

#include "core/IniFile.h"
#include "engine/CommandLineRunner.h"
#include "engine/SlideShowHost.h"
#include "ui/IConfigWindows.h"
#include "ui/SkinDialog.h"
#include "ui/SkinDialogReader.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class CAboutDlg;
class CSlideShow;
class CQtSlideTimer;
class CMainTrayIcon;

// The main window: the hub that every command number ends in. It starts hidden and can only be
// shown through SetVisible(true); closing it only hides it, and OnShutdown ends the program. The
// slide show itself lives in CSlideShow (SlideShow()); the window shows its state and sends it the
// commands.
class CBackdriftDlg : public CSkinDialog, public ISlideShowHost
{
    Q_OBJECT
public:
    explicit CBackdriftDlg(QWidget* parent = nullptr);
    ~CBackdriftDlg() override;

    // The start-up sequence, ending with the process's own command line.
    void OnInitDialog(const QByteArray& commandLine);

    // The command dispatcher: buttons, menus and dialogs send their numbers here. A number without
    // a handler is logged.
    void OnCommand(int id);

    // `finished` runs once the command line has run (see CCommandLineRunner).
    void ProcessCommandLine(const QByteArray& text, std::function<void()> finished = {});
    // A forwarded command line: buffered (cut to the forwarding limit), then executed.
    void OnCopyData(const QByteArray& text);
    void OnAppStarting(std::function<void()> finished = {});

    void SetVisible(bool visible);
    bool GetVisibleFlag() const { return m_bVisible; }

    void OnShutdown();
    bool IsShutdownRequested() const { return m_bShutdown; }

    // The about box, modal; a second request while it is open brings it to the front.
    void OnAbout();
    // Opens the help page (the data folder's backdrift.html) in the user's browser.
    void OnBnClickedButtonHelp();
    CSlideShow& SlideShow() { return *m_show; }
    // Goes to the slide at `position` after the caller's own event handling has returned (the
    // slides dialog's activated row).
    void PostGoToSlide(int position);

    // The slides dialog (commands 32720 and 32775), through the configuration windows.
    void OnConfigSlides();

    // The wizard and the slides dialog; the caller keeps it alive for the window's life.
    void SetConfigWindows(IConfigWindows* windows) { m_config = windows; }

    // Places `child` beside the main window (see AlignChildRect); nothing happens without a child.
    void AlignChildWindow(QWidget* child, bool noVerticalPlacement);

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

    CIniFile m_ini;
    bool m_bVisible = false;
    bool m_bShownThisRun = false;
    bool m_bShutdown = false;
    bool m_bQuitRun = false;
    int m_exitCode = 0;
    QStringList m_reportedFailures; // said, and not working again since
    QStringList m_notified;
    int m_failureCount = 0;
    QString m_lastFailure;
    QByteArray m_commandLineBuffer;
    QString m_skinFolder;
    QString m_layoutFolder;
    CSkinDialogReader m_skin;
    QPointer<CAboutDlg> m_about;
    CSystemClock m_clock;
    std::unique_ptr<CQtSlideTimer> m_timer;
    std::unique_ptr<CSlideShow> m_show;
    CCommandLineRunner m_commandLine;
    IConfigWindows* m_config = nullptr;
    std::unique_ptr<CMainTrayIcon> m_tray;
};
