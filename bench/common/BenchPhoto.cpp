/*
 * Computes synthetic pictures row by row in callbacks given to WriteStreamedJpeg, so no whole
 * picture is held here. Each pixel mixes a gradient and a pattern with noise from a generator with
 * a fixed seed, which makes runs comparable. The generator advances once per pixel, so the same
 * picture needs the rows requested in the same order.
 */
#include "bench/common/BenchPhoto.h"

#include "tools/jpegwriter/StreamedJpeg.h"

#include <algorithm>
#include <cmath>
#include <random>

void writePhotoJpeg(const QString& path, int width, int height, int quality, int orientation)
{
    std::mt19937 random(42);
    WriteStreamedJpeg(path, width, height, quality, orientation, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            // Ranges from -8 to 8 and is shared by the three channels, so it changes brightness
            // rather than colour.
            const int grain = int(random() % 17) - 8;
            const double wave = 40 * std::sin(fx * 37 + std::sin(fy * 11) * 3) * std::cos(fy * 23);
            // Hard-edged cells of 173x211 pixels, lit on every third diagonal: cells (0, 0), (1,
            // 2) and (2, 1) are.
            const int edge = ((x / 173 + y / 211) % 3 == 0) ? 35 : 0;
            row[3 * x] = static_cast<unsigned char>(std::clamp(int(90 + 120 * fx + wave) + grain + edge, 0, 255));
            row[3 * x + 1] = static_cast<unsigned char>(std::clamp(int(60 + 140 * fy - wave / 2) + grain, 0, 255));
            row[3 * x + 2]
                = static_cast<unsigned char>(std::clamp(int(200 - 120 * fx * fy + wave) + grain - edge, 0, 255));
        }
    });
}

void writeDetailedPhotoJpeg(const QString& path, int width, int height, int quality, int orientation)
{
    std::mt19937 random(7);
    WriteStreamedJpeg(path, width, height, quality, orientation, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            // A texture with a period of a few pixels under independent grain in each channel.
            const int texture = int(30 * std::sin(x * 1.7 + std::sin(y * 0.9) * 2) * std::cos(y * 1.3 + x * 0.21));
            const unsigned noise = unsigned(random());
            // One draw supplies three separate 6-bit values, each shifted to -32 to 31.
            const int n0 = int(noise & 63) - 32, n1 = int((noise >> 6) & 63) - 32, n2 = int((noise >> 12) & 63) - 32;
            row[3 * x] = static_cast<unsigned char>(std::clamp(int(70 + 130 * fx) + texture + n0, 0, 255));
            row[3 * x + 1] = static_cast<unsigned char>(std::clamp(int(90 + 100 * fy) + texture + n1, 0, 255));
            row[3 * x + 2] = static_cast<unsigned char>(std::clamp(int(180 - 110 * fx * fy) - texture + n2, 0, 255));
        }
    });
}
