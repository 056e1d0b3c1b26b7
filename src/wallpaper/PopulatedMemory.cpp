/*
 * Allocates large buffers as mappings whose pages are filled in by the mmap call itself, and small
 * ones from the heap. One test, on the size and a process-wide flag, picks the source for blocks
 * and images alike. As the flag can change at any moment, an allocation carries what its release
 * needs: a block remembers its source, an image its mapping's length.
 */
#include "PopulatedMemory.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

// Below this the heap is cheaper than a mapping of its own.
constexpr std::size_t kMappedFrom = std::size_t(256) << 10;
constexpr std::size_t kPage = 4096;

std::atomic<bool> g_heapHoldsFreedMemory {false};

bool mapped(std::size_t size)
{
    // Relaxed order is enough: the flag only steers a choice and guards no other data.
    return size >= kMappedFrom && !g_heapHoldsFreedMemory.load(std::memory_order_relaxed);
}

void* mapPopulated(std::size_t size)
{
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// The mapping's length sits in its first page, in front of the pixels.
void unmapImage(void* info)
{
    auto* base = static_cast<char*>(info);
    std::size_t length = 0;
    std::memcpy(&length, base, sizeof length);
    ::munmap(base, length);
}

} // namespace

std::unique_ptr<CPopulatedBlock> CPopulatedBlock::Allocate(std::size_t size)
{
    if (mapped(size)) {
        if (void* p = mapPopulated(size))
            return std::unique_ptr<CPopulatedBlock>(new CPopulatedBlock(static_cast<char*>(p), size, true));
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failure, so a block of size 0 still takes
    // one byte.
    auto* p = static_cast<char*>(std::malloc(size > 0 ? size : 1));
    return p ? std::unique_ptr<CPopulatedBlock>(new CPopulatedBlock(p, size, false)) : nullptr;
}

CPopulatedBlock::CPopulatedBlock(char* data, std::size_t size, bool mapped)
    : m_data(data)
    , m_size(size)
    , m_mapped(mapped)
{
}

CPopulatedBlock::~CPopulatedBlock()
{
    if (m_mapped)
        ::munmap(m_data, m_size);
    else
        std::free(m_data);
}

QImage AllocatePopulatedImage(QSize size, QImage::Format format)
{
    if (size.isEmpty())
        return {};
    const QImage probe(1, 1, format);
    const int depth = probe.depth();
    // Scan lines are padded to 32 bits: 1001 pixels of 24 bits are 3003 bytes and take 3004.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) / 32) * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytesPerLine > INT_MAX || !mapped(std::size_t(bytes)))
        return QImage(size, format);
    // A whole page goes in front although it holds just the length, so that the pixels start on a
    // page boundary.
    const std::size_t length = kPage + std::size_t(bytes);
    auto* base = static_cast<char*>(mapPopulated(length));
    if (base == nullptr)
        return QImage(size, format);
    std::memcpy(base, &length, sizeof length);
    return QImage(
        reinterpret_cast<uchar*>(base + kPage), size.width(), size.height(), bytesPerLine, format, unmapImage, base);
}

void SetHeapHoldsFreedMemory(bool holds)
{
    g_heapHoldsFreedMemory.store(holds, std::memory_order_relaxed);
}
