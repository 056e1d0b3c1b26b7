#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The order a file manager lists a folder in: letters without regard to case or accents, runs of
// digits by their value (IMG_2 before IMG_10, IMG_007 beside IMG_7), everything else by its code
// point. It is the same in every locale, the C locale included, so a folder shows in the same order
// whoever indexes it. Names are the file system's bytes; two names that compare alike are ordered
// by those bytes, so the order is total.
namespace NaturalOrder {

// A name made ready for comparing: decoded (UTF-8), accents dropped, case folded.
QString Key(QByteArrayView name);

// <0, 0 or >0 as key `a` comes before, with or after key `b`.
int Compare(const QString& a, const QString& b);

// Names of ASCII bytes only (most photo names) compare without keys, as their keys would.
bool IsAscii(QByteArrayView name);
int CompareAscii(QByteArrayView a, QByteArrayView b);

// Whole names: by their keys, then by their bytes.
bool Less(QByteArrayView a, QByteArrayView b);

} // namespace NaturalOrder
