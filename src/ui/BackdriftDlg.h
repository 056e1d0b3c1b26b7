#pragma once

#include "IniFile.h"
#include "SkinDialog.h"
#include "SkinDialogReader.h"

#include <QByteArray>

// The main window: the hub that every command number ends in. It starts hidden and can only be
// shown through SetVisible(true); closing it only hides it, and OnShutdown ends the program.
class CBackdriftDlg : public CSkinDialog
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

    void InitSlide();
    void GoToSlide(int position);
    void GoToSlideNext();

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

private:
    void OnOK();
    void OnCancel();
    void OnHelpCommandLine();
    void OnLogon();
    void OnUninstall();
    void RestoreWindowPosition();

    CIniFile m_ini;
    bool m_bVisible = false;
    bool m_bShutdown = false;
    QByteArray m_commandLineBuffer;
    QString m_skinFolder;
    QString m_layoutFolder;
    CSkinDialogReader m_skin;
};
