#pragma once

#include "engine/SlideShowHost.h"

// The slide show's host: the show is made before the main window that shows its state (the window
// is handed the show), so the show reports to this relay, which hands every call on to the window
// while there is one.
class CHostRelay : public ISlideShowHost
{
public:
    void SetWindow(ISlideShowHost* window) { m_window = window; }

    void UpdateSlideInfo(const QString& status, const SlideInfo& info) override
    {
        if (m_window != nullptr)
            m_window->UpdateSlideInfo(status, info);
    }
    void ShowPausedTrayIcon(bool paused) override
    {
        if (m_window != nullptr)
            m_window->ShowPausedTrayIcon(paused);
    }
    void OnWizardLaunch(int pages) override
    {
        if (m_window != nullptr)
            m_window->OnWizardLaunch(pages);
    }
    void ReportFailure(const QString& key, const QString& text) override
    {
        if (m_window != nullptr)
            m_window->ReportFailure(key, text);
    }
    void ClearFailure(const QString& key) override
    {
        if (m_window != nullptr)
            m_window->ClearFailure(key);
    }
    void Notify(const QString& key, const QString& text) override
    {
        if (m_window != nullptr)
            m_window->Notify(key, text);
    }
    void Inform(const QString& text) override
    {
        if (m_window != nullptr)
            m_window->Inform(text);
    }
    int RebuildSlideList(CSlidesDB& database, const QList<IndexFolderRow>& folders) override
    {
        return m_window != nullptr ? m_window->RebuildSlideList(database, folders) : 0;
    }

private:
    ISlideShowHost* m_window = nullptr;
};
