/*
 * Sets up a read-only table that selects whole rows, and turns mouse requests for a context menu
 * into a signal. The constructor fixes all view settings; the model and the handling of the menu
 * are left to the owner.
 */
#include "ListCtrlSlides.h"

#include "Log.h"

#include <QContextMenuEvent>
#include <QHeaderView>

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
    // Accepted in both cases, so that a keyboard request does not travel on to the parent widget.
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        LogMessage("CListCtrlSlides: context menu from the keyboard, none shown");
        return;
    }
    emit contextMenuAt(event->globalPos());
}
