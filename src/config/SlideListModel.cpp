/*
 * Presents the rows of a slide database as a table without keeping any cell text. Only the row
 * count is remembered: the constructor takes it once and Refresh brings it up to date, while each
 * cell is fetched through the source when the view asks. Whoever changes the database therefore
 * has to see that Refresh runs, or the view keeps the former number of rows.
 */
#include "config/SlideListModel.h"

#include "config/SlideStyles.h"
#include "core/ShortenPath.h"
#include "store/SlidesDB.h"

#include <QFile>

CSlideListModel::CSlideListModel(std::function<CSlidesDB*()> source, QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(std::move(source))
{
    m_rows = copyRows();
}

CSlideListModel::~CSlideListModel() = default;

int CSlideListModel::copyRows() const
{
    const CSlidesDB* db = m_source ? m_source() : nullptr;
    return db == nullptr ? 0 : db->Table().GetRowCount();
}

int CSlideListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : m_rows;
}

int CSlideListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QByteArray CSlideListModel::Field(int position, const char* column) const
{
    const CSlidesDB* db = m_source ? m_source() : nullptr;
    if (db == nullptr)
        return {};
    const CSqliteTable& table = db->Table();
    return table.Value(position, table.ColumnIndex(QByteArray(column)));
}

QVariant CSlideListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const int row = index.row();
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case SlideColumn:
            return QString::number(static_cast<unsigned>(row) + 1u);
        case TitleColumn:
            return QFile::decodeName(Field(row, "filename"));
        case StyleColumn:
            return SlideStyleName(Field(row, "style"));
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == TitleColumn) {
        const QString path = QFile::decodeName(Field(row, "folderpath") + '/' + Field(row, "filename"));
        return ShortenPath(path, TooltipLimit);
    }
    return {};
}

QVariant CSlideListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case SlideColumn:
        return QStringLiteral("Slide");
    case TitleColumn:
        return QStringLiteral("Title");
    case StyleColumn:
        return QStringLiteral("Style");
    default:
        return {};
    }
}

void CSlideListModel::Refresh()
{
    const int rows = copyRows();
    // The count has to change between the begin and end calls, because views adjust to it there.
    // Going from 10 rows to 7 removes rows 7 to 9, and going back inserts the same range.
    if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    } else if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    // Rows can hold other slides even when the count is the same, as after a move. An empty table
    // has no valid index to announce.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}
