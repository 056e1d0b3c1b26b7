/*
 * Shows the state of a running pass in a modal dialog with its own event loop. One flag decides
 * how the dialog may end: until Close sets it, Escape and the close box become cancel requests,
 * like the button, and the dialog stays open. A request reaches the handler only if one is set and
 * cancelling is enabled. The full text line is kept beside the label, which shows it cut to its
 * width.
 */
#include "ui/IndexProgressDialog.h"

#include "base/Log.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Control numbers double as object names, so code and tests find the controls by number.
template <typename Widget> Widget* numbered(Widget* widget, int id)
{
    widget->setObjectName(QString::number(id));
    widget->setProperty("controlId", id);
    return widget;
}
} // namespace

CIndexProgressDialog::CIndexProgressDialog(QWidget* owner)
    : QDialog(owner)
{
    LOG_TRACE();
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // 266 x 98 dialog units.
    setFixedSize(400, 160);

    m_textLine = numbered(new QLabel(QStringLiteral("..."), this), 1160);
    m_textLine->setTextFormat(Qt::PlainText);
    m_bar = numbered(new QProgressBar(this), 1155);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_left = numbered(new QLabel(QStringLiteral("0"), this), 1213);
    m_right = numbered(new QLabel(QStringLiteral("1000"), this), 1214);
    m_right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_counter = numbered(new QLabel(QStringLiteral("Indexed: 0"), this), 1215);
    m_cancel = numbered(new QPushButton(QStringLiteral("Cancel"), this), 2);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // Cancel.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &CIndexProgressDialog::RequestCancel);

    auto* scale = new QHBoxLayout;
    scale->addWidget(m_left);
    scale->addStretch();
    scale->addWidget(m_right);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_counter);
    bottom->addStretch();
    bottom->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_textLine);
    layout->addWidget(m_bar);
    layout->addLayout(scale);
    layout->addStretch();
    layout->addLayout(bottom);
}

CIndexProgressDialog::~CIndexProgressDialog() = default;

void CIndexProgressDialog::SetTitle(const QString& title)
{
    setWindowTitle(title);
}

void CIndexProgressDialog::SetTextLine(const QString& text)
{
    m_text = text;
    ShowTextLine();
}

void CIndexProgressDialog::ShowTextLine()
{
    // A long folder path is shortened in the middle rather than widening the dialog.
    const int width = std::max(50, m_textLine->width());
    // Cut from the full text, not from what the label shows, so a wider label regains the
    // characters lost earlier.
    m_textLine->setText(m_textLine->fontMetrics().elidedText(m_text, Qt::ElideMiddle, width));
    m_textLine->setToolTip(m_text);
}

void CIndexProgressDialog::SetBar(int position)
{
    // QProgressBar ignores a value outside its range: 101 leaves the bar where it was.
    m_bar->setValue(position);
}

void CIndexProgressDialog::SetLabels(const QString& left, const QString& right, const QString& counter)
{
    m_left->setText(left);
    m_right->setText(right);
    m_counter->setText(counter);
}

void CIndexProgressDialog::SetCancelEnabled(bool enabled)
{
    // Disabling the button does not stop Escape or the close box; RequestCancel checks this flag
    // for them.
    m_cancelEnabled = enabled;
    m_cancel->setEnabled(enabled);
}

void CIndexProgressDialog::SetCancelHandler(std::function<void()> handler)
{
    m_cancelHandler = std::move(handler);
}

void CIndexProgressDialog::RunModal()
{
    LOG_TRACE();
    // Cleared at the start of each run, so a dialog closed once can run again; Close therefore has
    // to come while exec() is running.
    m_closing = false;
    exec();
}

void CIndexProgressDialog::Close()
{
    LOG_TRACE();
    // Set before done(), so that a close or reject arriving from here on goes to QDialog instead
    // of asking for another cancel.
    m_closing = true;
    done(QDialog::Accepted);
}

void CIndexProgressDialog::RequestCancel()
{
    if (m_cancelEnabled && m_cancelHandler)
        m_cancelHandler();
}

void CIndexProgressDialog::reject()
{
    // Escape cancels the pass; the dialog itself closes when the pass has ended.
    if (m_closing) {
        QDialog::reject();
        return;
    }
    RequestCancel();
}

void CIndexProgressDialog::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    RequestCancel();
}

void CIndexProgressDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ShowTextLine();
}
