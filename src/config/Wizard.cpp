/*
 * Moves the user between wizard pages by hiding one window and showing another, so a page left
 * behind keeps its contents. Both neighbours start as null, and SetPages has to run before
 * navigation, or Next would treat the page as the last one. The header and caption code writes
 * into the page's own labels and buttons, which must exist by then.
 */
#include "config/Wizard.h"

#include "base/Log.h"
#include "config/WizardPage.h"
#include "core/Strings.h"

#include <QLabel>
#include <QPushButton>

CWizard::CWizard(CWizardPage& page)
    : m_page(page)
{
}

bool CWizard::InitHeader(int titleId, int subtitleId)
{
    LOG_TRACE();
    m_page.m_title->setText(LoadString(titleId));
    m_page.m_subtitle->setText(LoadString(subtitleId));
    return true;
}

void CWizard::SetPages(CWizardPage* prev, CWizardPage* self, CWizardPage* next)
{
    LOG_TRACE();
    m_prev = prev;
    m_next = next;
    if (self != nullptr && prev == nullptr && next == nullptr) {
        m_page.m_back->setText(LoadString(Str::CancelCaption));
        // A caption set after this call no longer reaches the button, so SetLonePageCaption has to
        // come first.
        if (m_lonePageCaption.isEmpty())
            m_lonePageCaption = LoadString(Str::OkCaption);
        m_page.m_next->setText(m_lonePageCaption);
    }
}

void CWizard::OnWizFinish()
{
    LOG_TRACE();
    if (m_next == nullptr) {
        LogMessage(LogLevel::Info, "CWizard::OnWizFinish()");
        emit m_page.wizardFinish();
    }
    // Taken while the page is still shown, so the next page gets the rectangle the user left.
    const QRect place = m_page.geometry();
    m_page.hide();
    if (m_next != nullptr) {
        // The next page takes this page's place on screen.
        m_next->setGeometry(place);
        m_next->show();
        m_next->raise();
        m_next->activateWindow();
    }
}

void CWizard::OnWizBack()
{
    LOG_TRACE();
    m_page.hide();
    if (m_prev != nullptr) {
        // Shown again where it was left.
        m_prev->show();
        m_prev->raise();
        m_prev->activateWindow();
    }
}

void CWizard::OnCancel()
{
    LOG_TRACE();
    LogMessage(LogLevel::Info, "CWizard::OnCancel()");
    emit m_page.wizardCancel();
}
