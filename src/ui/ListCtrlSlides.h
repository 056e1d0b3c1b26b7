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
    // A row chosen to become the wallpaper: double-clicked, or Enter on the current row. Never a
    // single click, whatever the desktop's style says about activating items on one (a click only
    // selects: a row is clicked to move or restyle it).
    void rowActivated(int row);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_pressedRow = -1; // the row the last press was on
};
