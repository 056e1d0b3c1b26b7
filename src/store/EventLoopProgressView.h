#pragma once

#include "store/IndexProgressView.h"

#include <QEventLoop>

// A progress view without a window: the modal loop is a plain event loop and the figures are kept,
// not drawn. Indexing runs behind it where there is no display (benchmarks, test helpers).
class CEventLoopProgressView : public IIndexProgressView
{
public:
    void SetTitle(const QString& title) override { m_title = title; }
    void SetTextLine(const QString& text) override { m_textLine = text; }
    void SetBar(int position) override { m_bar = position; }
    void SetLabels(const QString& left, const QString& right, const QString& counter) override
    {
        m_left = left;
        m_right = right;
        m_counter = counter;
    }
    void SetCancelEnabled(bool enabled) override { m_cancelEnabled = enabled; }
    void SetCancelHandler(std::function<void()> handler) override { m_cancel = std::move(handler); }
    void RunModal() override
    {
        m_closeRequested = false;
        m_loop.exec();
    }
    void Close() override
    {
        m_closeRequested = true;
        m_loop.quit();
    }

    // What the user's Cancel does.
    void RequestCancel()
    {
        if (m_cancel && m_cancelEnabled)
            m_cancel();
    }

    QString m_title;
    QString m_textLine;
    int m_bar = 0;
    QString m_left;
    QString m_right;
    QString m_counter;
    bool m_cancelEnabled = false;
    bool m_closeRequested = false;

private:
    std::function<void()> m_cancel;
    QEventLoop m_loop;
};
