#pragma once

#include "store/IndexProgressView.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress dialog of an indexing pass: text line 1160, bar 1155, labels 1213, 1214 and 1215
// and Cancel (2). It only shows what CIndexProgress tells it; the button, Escape and the close box
// all ask CIndexProgress to cancel, and the dialog closes when the pass has ended.
class CIndexProgressDialog : public QDialog, public IIndexProgressView
{
    Q_OBJECT

public:
    explicit CIndexProgressDialog(QWidget* owner = nullptr);
    ~CIndexProgressDialog() override;

    void SetTitle(const QString& title) override;
    void SetTextLine(const QString& text) override;
    void SetBar(int position) override;
    void SetLabels(const QString& left, const QString& right, const QString& counter) override;
    void SetCancelEnabled(bool enabled) override;
    void SetCancelHandler(std::function<void()> handler) override;
    void RunModal() override;
    void Close() override;

    QString TextLine() const { return m_text; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RequestCancel();
    void ShowTextLine();

    QLabel* m_textLine = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_left = nullptr;
    QLabel* m_right = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_text;
    std::function<void()> m_cancelHandler;
    bool m_cancelEnabled = true;
    bool m_closing = false;
};
