#pragma once

#include <QImage>
#include <QSize>

// Pixel memory for whole pictures and canvases.
//
// A run that ends after its command line (a timer's "-next -quit") starts with no memory to
// reuse: every picture it decodes is written to pages it never had, a page fault per 4 KiB, which
// on a virtual machine can cost as much as decoding it. There a large picture gets a mapping of
// its own in transparent huge pages where the system offers them
// (/sys/kernel/mm/transparent_hugepage/enabled is "always" or "madvise"), given back with the
// image. A resident program reuses the pages of its earlier changes instead, which is cheaper
// still, so it keeps ordinary images. Small pictures and other pixel formats always do.
namespace PictureMemory {

// Whole pages of this size back a large picture.
constexpr qsizetype HugePageBytes = qsizetype(2) << 20;
// From this size on a picture gets a mapping of its own.
constexpr qsizetype LargeBytes = 2 * HugePageBytes;

// Whether large pictures get mappings of their own (off until a short run turns it on).
void UseOwnMappings(bool on);

// An uninitialised image of `size` in `format`, or null when the memory cannot be had.
QImage NewImage(const QSize& size, QImage::Format format);

// Whether the system hands out transparent huge pages on request.
bool HugePagesOffered();

} // namespace PictureMemory
