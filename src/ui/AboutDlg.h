#pragma once

#include "ui/SkinDialog.h"
#include "ui/SkinDialogReader.h"

#include <QEventLoop>
#include <QString>

// The about box: a skinned window (layout "window.about.xml") whose panel 1185 shows the about
// text. Modal for the whole program while it runs; Escape, Enter (away from the link), the
// window's close request and the skin's buttons 1 and 2 close it. An empty about text closes it before it shows.
class CAboutDlg : public CSkinDialog
{
    Q_OBJECT
public:
    // `owner`: the main window; the box stands in front of it while it is shown.
    CAboutDlg(const QString& skinFolder, const QString& layoutFolder, QWidget* owner = nullptr);
    ~CAboutDlg() override;

    void SetAboutText(const QString& text) { m_aboutText = text; }
    QString GetAboutText() const { return m_aboutText; }

    // Initialises, shows and runs the box until it is closed; the button that closed it (1 or 2).
    int DoModal();
    // Skins the box and fills the panel; an empty about text ends the box at once.
    bool OnInitDialog();
    // Ends the modal run with `result`.
    void EndDialog(int result);
    bool IsEnded() const { return m_result != 0; }

    const CSkinDialogReader& Skin() const { return m_skin; }

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;

private:
    void OnCommand(int id);
    void PlaceInFront();

    QString m_skinFolder;
    QString m_layoutFolder;
    QString m_aboutText;
    QWidget* m_owner = nullptr;
    CSkinDialogReader m_skin;
    QEventLoop m_loop;
    int m_result = 0;
};
