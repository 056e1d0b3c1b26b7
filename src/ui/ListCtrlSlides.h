#pragma once

#include <QPoint>
#include <QTableView>

// The slides dialog's list (the skin's control 1150): a report view that stores no texts and
// asks its model for every visible cell only, so a list of a million slides costs no more than a
// screenful. Rows are selected whole, several at a time; every row has the same height, which
// keeps scrolling and jumping to the end of a long list instant.
class CListCtrlSlides : public QTableView
{
    Q_OBJECT
public:
    explicit CListCtrlSlides(QWidget* parent = nullptr);
    ~CListCtrlSlides() override;

signals:
    // A context menu asked for with the mouse, at `globalPos` inside the list. Requests from the
    // keyboard are not passed on: the menu belongs to a place in the list.
    void contextMenuAt(QPoint globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
