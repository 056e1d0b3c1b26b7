#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QtGlobal>

// What the boxes of a HEIF file (HEIC, AVIF) say before any decoder sees them: which codec the
// brands name, whether every box lies within the file, whether the primary picture carries its own
// rotation or mirroring, and the sizes the HEVC streams claim in their sequence parameter sets,
// which a decoder allocates before it could compare them with the container's sizes.
struct HeifBoxes
{
    QByteArray format;               // "heif" (HEVC and anything else libheif reads) or "avif"; empty when not HEIF
    bool complete = false;           // every top-level box lies within the file, and a "meta" box is there
    bool primaryTransformed = false; // an "irot" or "imir" property belongs to the primary item
    QList<QSize> hevcPictures;       // the picture size of each "hvcC" property's sequence parameter set
    bool hevcMalformed = false;      // an "hvcC" property whose parameter set could not be read
};

// The format of a file from its first bytes (an "ftyp" box naming a HEIF brand); empty otherwise.
QByteArray HeifFormatOf(const uchar* head, qint64 count);

HeifBoxes ReadHeifBoxes(const uchar* data, qint64 size);
