/*
 * Cuts the title out of a path: "/a/b.c.jpg" gives "b.c", ".jpg" an empty title.
 */
#include "engine/SlideInfo.h"

#include <QFile>

QString SlideTitleFromPath(const QByteArray& path)
{
    QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}
