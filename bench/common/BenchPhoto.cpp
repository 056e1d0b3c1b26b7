#include "BenchPhoto.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <jpeglib.h>

void writePhotoJpeg(const QString& path, int width, int height, int quality, int orientation)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation) {
        const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1,
            0, 0, 0, uchar(orientation), 0, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<unsigned char> row(size_t(width) * 3);
    std::mt19937 random(42);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            const int grain = int(random() % 17) - 8;
            const double wave = 40 * std::sin(fx * 37 + std::sin(fy * 11) * 3) * std::cos(fy * 23);
            const int edge = ((x / 173 + y / 211) % 3 == 0) ? 35 : 0;
            row[size_t(3 * x)] = uchar(std::clamp(int(90 + 120 * fx + wave) + grain + edge, 0, 255));
            row[size_t(3 * x + 1)] = uchar(std::clamp(int(60 + 140 * fy - wave / 2) + grain, 0, 255));
            row[size_t(3 * x + 2)] = uchar(std::clamp(int(200 - 120 * fx * fy + wave) + grain - edge, 0, 255));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}
