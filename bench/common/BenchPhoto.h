#pragma once

#include <QString>

// A photograph-like picture for benchmarks: smooth light, edges and grain, so that the file is as
// large as a real photo of that size and quality. `orientation` (1-8) adds an EXIF orientation.
void writePhotoJpeg(const QString& path, int width, int height, int quality, int orientation = 0);
// A finely detailed photograph: texture and strong grain down to the single pixel, the kind of
// picture (foliage, gravel, a high-ISO shot) that compresses badly and costs the most to decode.
void writeDetailedPhotoJpeg(const QString& path, int width, int height, int quality, int orientation = 0);
