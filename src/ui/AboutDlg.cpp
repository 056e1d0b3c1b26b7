#include "ui/AboutDlg.h"

#include "base/Log.h"
#include "core/Commands.h"
#include "core/Strings.h"
#include "ui/HtmlPanel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextDocument>

CAboutDlg::CAboutDlg(const QString& skinFolder, const QString& layoutFolder, QWidget* owner)
    // A hidden owner would take the box out of sight with it: then the box stands alone.
    : CSkinDialog(owner != nullptr && owner->isVisible() ? owner->window() : nullptr)
    , m_skinFolder(skinFolder)
    , m_layoutFolder(layoutFolder)
    , m_owner(owner)
{
    LOG_TRACE();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    // The window's own size where the skin cannot be read.
    resize(360, 240);
    const QString title = QStringLiteral("About %1").arg(LoadString(Str::AppTitle));
    setWindowTitle(title);
    setAccessibleName(title);
}

CAboutDlg::~CAboutDlg()
{
    LOG_TRACE();
}

bool CAboutDlg::OnInitDialog()
{
    LOG_TRACE();
    Init();
    if (m_aboutText.isEmpty())
        EndDialog(Cmd::Cancel);
    m_skin.Skin(*this, m_skinFolder, m_layoutFolder + QStringLiteral("/window.about.xml"));
    connect(this, &CSkinDialog::command, this, &CAboutDlg::OnCommand, Qt::UniqueConnection);
    if (auto* panel = qobject_cast<CHtmlPanel*>(m_skin.GetControl(Ctrl::AboutPanel))) {
        panel->setText(m_aboutText);
        panel->setAccessibleName(windowTitle());
        // A screen reader reads the text after the name.
        QTextDocument plain;
        plain.setHtml(m_aboutText);
        panel->setAccessibleDescription(plain.toPlainText());
        // Tab reaches the link and Enter opens it, as a click does.
        panel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    }
    return true;
}

int CAboutDlg::DoModal()
{
    LOG_TRACE();
    m_result = 0;
    OnInitDialog();
    if (IsEnded())
        return m_result;
    PlaceInFront();
    show();
    raise();
    activateWindow();
    m_loop.exec();
    hide();
    return m_result;
}

void CAboutDlg::EndDialog(int result)
{
    LOG_TRACE();
    m_result = result;
    m_loop.exit(result);
}

void CAboutDlg::PlaceInFront()
{
    // Centred on the owner while it is shown, else on the primary screen.
    QRect area;
    if (m_owner != nullptr && m_owner->isVisible())
        area = m_owner->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

void CAboutDlg::OnCommand(int id)
{
    LOG_TRACE();
    if (id == Cmd::OK || id == Cmd::Cancel)
        EndDialog(id);
}

void CAboutDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter reaches the box only when no link has the focus: the panel takes it to open the link.
    if (event->key() == Qt::Key_Escape)
        EndDialog(Cmd::Cancel);
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        EndDialog(Cmd::OK);
    else
        CSkinDialog::keyPressEvent(event);
}

void CAboutDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    EndDialog(Cmd::Cancel);
}
