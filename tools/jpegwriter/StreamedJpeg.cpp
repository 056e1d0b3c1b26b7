/*
 * Encodes a JPEG with libjpeg one row at a time: the caller's callback fills a single row buffer,
 * which is compressed before the next row is asked for, so memory use does not grow with the
 * height. The optional EXIF block goes in between the file header and the first row.
 */
#include "tools/jpegwriter/StreamedJpeg.h"

#include <QFile>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

QByteArray ExifOrientationBlock(int orientation)
{
    // Header "II", 42, first directory at 8; one entry: Orientation (0x0112), SHORT, 1 value; no
    // next directory.
    const char block[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
        char(orientation), 0, 0, 0, 0, 0, 0, 0};
    // The length is passed because the block contains zero bytes; read as a C string it would end
    // after "Exif".
    return QByteArray(block, sizeof block);
}

bool WriteStreamedJpeg(const QString& path, int width, int height, int quality, int orientation,
    const std::function<void(int y, unsigned char* rgb)>& fillRow)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality follows because
    // this call resets it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts markers only after jpeg_start_compress and before the first scanline.
    if (orientation) {
        const QByteArray exif = ExifOrientationBlock(orientation);
        jpeg_write_marker(
            &cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()), unsigned(exif.size()));
    }
    // The buffer is reused, so fillRow must write all width * 3 bytes or the previous row shows
    // through.
    std::vector<unsigned char> row(size_t(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        fillRow(int(cinfo.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes buffered data, so a write that fails this late still returns false.
    return std::fclose(file) == 0;
}
