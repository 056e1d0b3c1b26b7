#pragma once

#include "config/Wizard.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A page of the configuration wizard: a tool window titled "Backdrift Configuration", created
// hidden, with the header band at the top, the page's own controls in Body() and the button row
// (Back 1005, Next 1025) at the bottom. Pages lay out their controls with Qt layouts in Body(); a
// page may add its own buttons at the left of ButtonRow().
class CWizardPage : public QWidget
{
    Q_OBJECT
public:
    // `owner`: the main window (the page stays a window of its own, above its owner).
    CWizardPage(QWidget* owner, int titleId, int subtitleId);
    ~CWizardPage() override;

    CWizard& Wizard() { return m_wizard; }
    QWidget* Body() const { return m_body; }
    QHBoxLayout* ButtonRow() const { return m_buttonRow; }
    QPushButton* BackButton() const { return m_back; }
    QPushButton* NextButton() const { return m_next; }
    QLabel* TitleLabel() const { return m_title; }
    QLabel* SubtitleLabel() const { return m_subtitle; }

    // Next and Back as the page's buttons run them (a page stores or validates first).
    virtual void OnNext();
    virtual void OnBack();

    static constexpr int BackId = 1005;
    static constexpr int NextId = 1025;

signals:
    // The last page was passed (posted to the main window).
    void wizardFinish();
    // Escape or the close box on any page.
    void wizardCancel();

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    // A page that takes the previous page's place may need more height at that width than its
    // minimum says (wrapped texts ask for their lines only for a width): it grows to fit.
    void showEvent(class QShowEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;

private:
    friend class CWizard;

    CWizard m_wizard;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_body = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
};
