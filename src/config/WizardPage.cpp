/*
 * Builds the frame shared by the wizard's pages and turns its buttons, Escape and the close box
 * into navigation calls. The buttons go through the virtual OnNext and OnBack, so a derived page
 * can act before the wizard moves on. Escape and the close box go straight to the wizard's cancel
 * and pass neither of them.
 */
#include "config/WizardPage.h"

#include "base/Log.h"
#include "config/WizardBanner.h"
#include "core/Commands.h"
#include "ui/AppIcons.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The header band: the banner drawn across its whole width, the bold title on it.
class HeaderBand : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The banner is made in device pixels and drawn into the logical rectangle, which keeps it
        // sharp on scaled screens. At a ratio of 1.5, a band of 400 by 60 gets an image of 600 by
        // 90.
        painter.drawImage(rect(), DrawWizardBanner(size() * devicePixelRatioF()));
    }
};

} // namespace

CWizardPage::CWizardPage(QWidget* owner, int titleId, int subtitleId)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_wizard(*this)
{
    LOG_TRACE();
    setWindowTitle(QStringLiteral("Backdrift Configuration"));
    setAccessibleName(windowTitle());

    auto* header = new HeaderBand(this);
    m_header = header;
    m_title = new QLabel(header);
    QFont bold = font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setWordWrap(true);
    // The banner is light whatever the desktop's colours are, so a dark theme's white text would
    // be unreadable on it.
    m_title->setStyleSheet(QStringLiteral("color: black;"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 10, 20, 10);
    headerLayout->addWidget(m_title);

    m_subtitle = new QLabel(this);
    m_subtitle->setWordWrap(true);
    m_body = new QWidget(this);
    m_back = new QPushButton(tr("&Back"), this);
    m_back->setObjectName(QString::number(BackId));
    m_next = new QPushButton(tr("&Next"), this);
    m_next->setObjectName(QString::number(NextId));
    m_next->setDefault(true);
    m_next->setAutoDefault(true);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addStretch(1);
    m_buttonRow->addWidget(m_back);
    m_buttonRow->addWidget(m_next);

    auto* layout = new QVBoxLayout(this);
    // Without outer margins the header band reaches the window's edges; the inner layout brings
    // back the margins for the rest.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 10, 20, 12);
    content->addWidget(m_subtitle);
    content->addSpacing(8);
    content->addWidget(m_body, 1);
    content->addSpacing(8);
    content->addLayout(m_buttonRow);
    layout->addLayout(content, 1);

    // Fills the two labels through the page's pointers, so it has to follow their creation.
    m_wizard.InitHeader(titleId, subtitleId);
    connect(m_back, &QPushButton::clicked, this, [this] { OnBack(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
}

CWizardPage::~CWizardPage() = default;

void CWizardPage::OnNext()
{
    m_wizard.OnWizFinish();
}

void CWizardPage::OnBack()
{
    m_wizard.OnWizBack();
}

void CWizardPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (layout() == nullptr)
        return;
    // The height depends on the width because the labels wrap: if the texts need 430 at the
    // current width and the page is 400 high, it grows to 430. A page that is already higher keeps
    // its height.
    const int needed = layout()->totalMinimumHeightForWidth(width());
    if (height() < needed)
        resize(width(), needed);
}

void CWizardPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_wizard.OnCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CWizardPage::closeEvent(QCloseEvent* event)
{
    // The close box discards the whole wizard; the main window destroys the pages.
    event->ignore();
    // The ignored event keeps the window open, so the page is still there when wizardCancel is
    // handled.
    m_wizard.OnCancel();
}
