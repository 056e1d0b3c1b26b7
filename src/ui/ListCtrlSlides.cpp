#include "ui/ListCtrlSlides.h"

#include "base/Log.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

CListCtrlSlides::CListCtrlSlides(QWidget* parent)
    : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTextElideMode(Qt::ElideMiddle);
    // Nothing scrolls sideways: text too long for its column is shortened in the middle instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    // One fixed height for all rows: no row is ever measured.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // The last column takes what the others leave, with or without a scroll bar.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

CListCtrlSlides::~CListCtrlSlides() = default;

void CListCtrlSlides::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        LogMessage(LogLevel::Info, "CListCtrlSlides: context menu from the keyboard, none shown");
        return;
    }
    emit contextMenuAt(event->globalPos());
}

void CListCtrlSlides::mousePressEvent(QMouseEvent* event)
{
    m_pressedRow = indexAt(event->position().toPoint()).row();
    QTableView::mousePressEvent(event);
}

void CListCtrlSlides::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A second click on another row (a ctrl+click soon after a click) is a click of its own.
    if (event->button() != Qt::LeftButton || !index.isValid() || index.row() != m_pressedRow) {
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(), event->globalPosition(),
            event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
        mousePressEvent(&press);
        return;
    }
    // Not the view's own handler, which emits activated() only without the single-click setting.
    event->accept();
    emit rowActivated(index.row());
}

void CListCtrlSlides::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (currentIndex().isValid())
            emit rowActivated(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
