#pragma once

#include <QAbstractTableModel>

#include <functional>

class CSlidesDB;

// The slide list as the slides dialog's list shows it: rows are the slide database's in-memory
// copy in id order, cells are made when the view asks for them (nothing is held per row).
// Columns: "Slide" (position + 1), "Title" (the file name; its tooltip the whole path, shortened
// in the middle past 80 characters) and "Style" (the displayed style name).
class CSlideListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { SlideColumn, TitleColumn, StyleColumn, ColumnCount };
    static constexpr int TooltipLimit = 80;

    // `source` gives the slide database whose copy is shown, or null while it cannot be read; it is
    // asked at each request because the slide show may replace its database.
    explicit CSlideListModel(std::function<CSlidesDB*()> source, QObject* parent = nullptr);
    ~CSlideListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The copy changed: the row count follows it (rows are added or dropped at the end only, so
    // the view keeps its place and the selection of the rows that remain), and the view asks again
    // for the cells it shows.
    void Refresh();

    // The stored value of `column` ("folderpath", "filename", "style") at `position`.
    QByteArray Field(int position, const char* column) const;

private:
    int copyRows() const;

    std::function<CSlidesDB*()> m_source;
    int m_rows = 0;
};
