#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <memory>

// Large buffers of a slide change (the file's bytes, the decoded picture, the canvas) are written
// from end to end once, and the program gives them back to the system between changes. Mapped with
// their pages in place, they cost one call instead of one page fault per 4 KiB, which on some
// machines (virtual ones above all) costs more than the decode itself. Small sizes take the heap.

// A writable block of `size` bytes; null when the system refuses it.
class CPopulatedBlock
{
public:
    static std::unique_ptr<CPopulatedBlock> Allocate(std::size_t size);
    ~CPopulatedBlock();
    CPopulatedBlock(const CPopulatedBlock&) = delete;
    CPopulatedBlock& operator=(const CPopulatedBlock&) = delete;

    char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    CPopulatedBlock(char* data, std::size_t size, bool mapped);
    char* m_data;
    std::size_t m_size;
    bool m_mapped;
};

// A QImage of `size` in `format` on such a block (uninitialised pixels); null on failure.
QImage AllocatePopulatedImage(QSize size, QImage::Format format);

// While the heap still holds the free memory of a change a few seconds ago, reusing it costs no
// fault at all, and the heap is used instead; once that memory has gone back to the system (and in
// a fresh process) blocks are mapped with their pages in place. Any thread may ask.
void SetHeapHoldsFreedMemory(bool holds);
