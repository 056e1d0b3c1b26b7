#pragma once

#include <QString>

class CWizardPage;

// The navigation of one wizard page, a member of every page: its neighbours, the header, and what
// Next, Back and Cancel do. Finishing and cancelling reach the main window as the page's signals
// (wizardFinish, wizardCancel), which it receives queued, so the page's handler has returned
// before the pages are destroyed.
class CWizard
{
public:
    explicit CWizard(CWizardPage& page);

    // The header band: the banner, the bold title and the subtitle (string numbers).
    bool InitHeader(int titleId, int subtitleId);
    // Records the neighbours. A page without neighbours is a lone page: Back reads "Cancel" and
    // Next the lone-page caption ("&OK" unless the page set its own).
    void SetPages(CWizardPage* prev, CWizardPage* self, CWizardPage* next);
    void SetLonePageCaption(const QString& caption) { m_lonePageCaption = caption; }

    // Next: the next page takes this page's place on screen; without one the wizard is finished.
    void OnWizFinish();
    // Back: this page hides and the previous one shows where it was left.
    void OnWizBack();
    // Escape or the close box: the whole wizard is discarded.
    void OnCancel();

    CWizardPage* GetPrev() const { return m_prev; }
    CWizardPage* GetNext() const { return m_next; }
    bool IsLonePage() const { return m_prev == nullptr && m_next == nullptr; }

private:
    CWizardPage& m_page;
    CWizardPage* m_prev = nullptr;
    CWizardPage* m_next = nullptr;
    QString m_lonePageCaption;
};
