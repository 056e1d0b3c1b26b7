// What the slide show tells of a slide: its picture, style and title, and the panel's view of it.
#include "engine/SlideShow.h"

#include "store/SlidesDB.h"

#include <QFile>

void CSlideShow::GetSlideInfo(int index, QByteArray& sourcePath, QString& style) const
{
    sourcePath.clear();
    style.clear();
    if (!m_database)
        return;
    const CSqliteTable& table = m_database->Table();
    if (index < 0 || index > table.GetRowCount() - 1)
        return;
    const int folder = table.ColumnIndex("folderpath");
    const int name = table.ColumnIndex("filename");
    const int styleColumn = table.ColumnIndex("style");
    sourcePath = table.Value(index, folder) + '/' + table.Value(index, name);
    style = QString::fromUtf8(table.Value(index, styleColumn));
}

QString SlideTitleFromPath(const QByteArray& path)
{
    QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString CSlideShow::GetSlideTitle(int position) const
{
    QByteArray path;
    QString style;
    GetSlideInfo(position, path, style);
    return SlideTitleFromPath(path);
}

int CSlideShow::GetSlideCount() const
{
    return m_database ? m_database->Count() : 0;
}

SlideInfo CSlideShow::GetSlideInfoValue(int position)
{
    // In this order: the last change is read before the next change time is worked out from it.
    return {GetSlideTitle(position), position, GetSlideCount(), m_lastChange, GetNextChangeTime()};
}
