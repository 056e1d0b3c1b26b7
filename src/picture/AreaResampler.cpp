#include "picture/AreaResampler.h"

#include "picture/DecodeProgress.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace AreaResampler {

namespace {

constexpr int WeightBits = 14;
constexpr int32_t One = 1 << WeightBits;

// The source pixels and fixed-point weights (summing to One) of each output pixel of one axis.
struct Taps
{
    int stride = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int32_t> weights; // `stride` per output pixel
    int spanFirst = 0;
    int spanEnd = 0;

    // Each output pixel is one source pixel, one after the other (drawn at the source's size).
    bool identity() const
    {
        for (size_t i = 0; i < first.size(); ++i)
            if (count[i] != 1 || first[i] != first[0] + int(i))
                return false;
        return true;
    }
};

// Rounds the weights to fixed point so that they sum to exactly One (a flat area stays flat, an
// opaque pixel opaque), and drops taps that round to nothing at either end.
void quantize(const double* w, int32_t* q, int n, int firstIndex, Taps& t, int slot)
{
    int32_t sum = 0, largest = 0;
    for (int k = 0; k < n; ++k) {
        q[k] = int32_t(std::lround(w[k] * One));
        sum += q[k];
        if (q[k] > q[largest])
            largest = k;
    }
    q[largest] += One - sum;
    int begin = 0, end = n;
    while (begin < end - 1 && q[begin] == 0)
        ++begin;
    while (end - 1 > begin && q[end - 1] == 0)
        --end;
    t.first[size_t(slot)] = firstIndex + begin;
    t.count[size_t(slot)] = end - begin;
    std::copy(q + begin, q + end, t.weights.begin() + qsizetype(slot) * t.stride);
}

Taps makeTaps(int source, int drawn, int from, int to)
{
    Taps t;
    const int n = std::max(0, to - from);
    const bool shrink = source >= drawn;
    const double scale = double(source) / drawn;
    t.stride = shrink ? int(std::ceil(scale)) + 1 : 2;
    t.first.assign(size_t(n), 0);
    t.count.assign(size_t(n), 0);
    t.weights.assign(size_t(n) * size_t(t.stride), 0);
    std::vector<double> w(size_t(t.stride));
    std::vector<int32_t> q(size_t(t.stride));
    for (int i = 0; i < n; ++i) {
        const int out = from + i;
        if (shrink) {
            // The output pixel covers [a, b) of the source.
            const double a = double(qint64(out) * source) / drawn;
            const double b = double(qint64(out + 1) * source) / drawn;
            const int j0 = std::clamp(int(std::floor(a)), 0, source - 1);
            const int j1 = std::clamp(int(std::ceil(b)), j0 + 1, std::min(source, j0 + t.stride));
            for (int j = j0; j < j1; ++j)
                w[j - j0] = std::max(0.0, std::min(b, j + 1.0) - std::max(a, double(j))) / scale;
            quantize(w.data(), q.data(), j1 - j0, j0, t, i);
        } else {
            // Linear between the two nearest pixel centres; the edge pixels extend to the border.
            const double c = std::clamp((out + 0.5) * scale - 0.5, 0.0, double(source - 1));
            const int j0 = std::min(int(c), source - 1);
            const double f = c - j0;
            w[0] = 1 - f;
            w[1] = f;
            quantize(w.data(), q.data(), j0 + 1 < source ? 2 : 1, j0, t, i);
        }
    }
    if (n > 0) {
        t.spanFirst = *std::min_element(t.first.begin(), t.first.end());
        t.spanEnd = 0;
        for (int i = 0; i < n; ++i)
            t.spanEnd = std::max(t.spanEnd, t.first[size_t(i)] + t.count[size_t(i)]);
    }
    return t;
}

// One output row's worth of source rows, combined: `rows` each point at the same span.
void blendRowsFrom(int from, const uchar* const* rows, const int32_t* weights, int n, int bytes, uchar* out)
{
    for (int b = from; b < bytes; ++b) {
        uint32_t sum = One >> 1;
        for (int k = 0; k < n; ++k)
            sum += uint32_t(weights[k]) * rows[k][b];
        out[b] = uchar(sum >> WeightBits);
    }
}

#ifdef __SSE2__
// Sixteen bytes at a time, two rows' bytes interleaved so that one multiply-add takes both.
void blendRows(const uchar* const* rows, const int32_t* weights, int n, int bytes, uchar* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(One >> 1);
    auto load = [](const uchar* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    int b = 0;
    for (; b + 16 <= bytes; b += 16) {
        __m128i a0 = half, a1 = half, a2 = half, a3 = half;
        for (int k = 0; k < n; k += 2) {
            const __m128i r0 = load(rows[k] + b);
            const __m128i r1 = k + 1 < n ? load(rows[k + 1] + b) : zero;
            const __m128i w = _mm_set1_epi32((k + 1 < n ? weights[k + 1] << 16 : 0) | weights[k]);
            const __m128i lo = _mm_unpacklo_epi8(r0, r1), hi = _mm_unpackhi_epi8(r0, r1);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
        }
        const __m128i low = _mm_packs_epi32(_mm_srli_epi32(a0, WeightBits), _mm_srli_epi32(a1, WeightBits));
        const __m128i high = _mm_packs_epi32(_mm_srli_epi32(a2, WeightBits), _mm_srli_epi32(a3, WeightBits));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b), _mm_packus_epi16(low, high));
    }
    blendRowsFrom(b, rows, weights, n, bytes, out);
}
#else
void blendRows(const uchar* const* rows, const int32_t* weights, int n, int bytes, uchar* out)
{
    blendRowsFrom(0, rows, weights, n, bytes, out);
}
#endif

#ifdef __SSE2__
// Two taps at a time: the two pixels' bytes interleaved, each channel one multiply-add.
void blendColumns(const uchar* row, const Taps& h, int spanFirst, quint32* out)
{
    const int n = int(h.first.size());
    const auto* pixels = reinterpret_cast<const quint32*>(row) - spanFirst;
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(One >> 1);
    for (int x = 0; x < n; ++x) {
        const quint32* p = pixels + h.first[size_t(x)];
        const int32_t* w = h.weights.data() + qsizetype(x) * h.stride;
        const int count = h.count[size_t(x)];
        __m128i acc = half;
        int k = 0;
        for (; k + 1 < count; k += 2) {
            __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k));
            pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(pair, _mm_srli_si128(pair, 4)), zero);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(pair, _mm_set1_epi32(w[k + 1] << 16 | w[k])));
        }
        if (k < count) {
            const __m128i one = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[k])), zero), zero);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(one, _mm_set1_epi32(w[k])));
        }
        acc = _mm_srli_epi32(acc, WeightBits);
        acc = _mm_packs_epi32(acc, acc);
        out[x] = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(acc, acc)));
    }
}
#else
// Two channels at a time: blue and red, green and alpha, each in a 32-bit half of a 64-bit word.
void blendColumns(const uchar* row, const Taps& h, int spanFirst, quint32* out)
{
    const int n = int(h.first.size());
    const auto* pixels = reinterpret_cast<const quint32*>(row) - spanFirst;
    constexpr uint64_t half = (uint64_t(One >> 1) << 32) | uint64_t(One >> 1);
    constexpr uint64_t mask = 0x000000FF000000FFull;
    for (int x = 0; x < n; ++x) {
        const quint32* p = pixels + h.first[size_t(x)];
        const int32_t* w = h.weights.data() + qsizetype(x) * h.stride;
        uint64_t br = half, ga = half;
        for (int k = 0, count = h.count[size_t(x)]; k < count; ++k) {
            const uint64_t v = p[k];
            const uint64_t wk = uint64_t(w[k]);
            br += ((v | v << 16) & mask) * wk;
            ga += ((v >> 8 | v << 8) & mask) * wk;
        }
        br = (br >> WeightBits) & mask;
        ga = (ga >> WeightBits) & mask;
        out[x] = quint32(br | br >> 16) | quint32(ga | ga >> 16) << 8;
    }
}
#endif

// Runs `band` over [0, rows) split into bands on the processor's cores, the calling thread taking
// the first. Small jobs, or a machine with one core, run in one piece.
template <typename Band> void runInBands(int rows, qint64 pixels, const Band& band)
{
    constexpr qint64 PixelsPerThread = qint64(1) << 18;
    constexpr int MaxThreads = 4;
    const int cores = int(std::thread::hardware_concurrency());
    const int threads = int(
        std::clamp<qint64>(std::min<qint64>(pixels / PixelsPerThread, rows / 16), 1, std::clamp(cores, 1, MaxThreads)));
    std::vector<std::thread> helpers;
    int begin = rows;
    for (int i = threads - 1; i > 0; --i) {
        const int from = int(qint64(rows) * i / threads);
        try {
            helpers.emplace_back(band, from, begin);
        } catch (const std::system_error&) {
            break; // no thread to be had: this thread does the rest
        }
        begin = from;
    }
    band(0, begin);
    for (std::thread& t : helpers)
        t.join();
}

} // namespace

Span SourceSpan(int source, int drawn, int from, int to)
{
    if (source <= 0 || drawn <= 0 || to <= from)
        return {};
    const Taps t = makeTaps(source, drawn, from, to);
    return {t.spanFirst, t.spanEnd - t.spanFirst};
}

QRect SourceRect(const QSize& source, const QSize& drawn, const QRect& part)
{
    const Span h = SourceSpan(source.width(), drawn.width(), part.left(), part.left() + part.width());
    const Span v = SourceSpan(source.height(), drawn.height(), part.top(), part.top() + part.height());
    return QRect(h.first, v.first, h.length, v.length);
}

bool Resample(const QImage& image, const QPoint& origin, const QSize& source, const QSize& drawn, const QRect& part,
    QImage& dest, const QPoint& at, const CDecodeProgress* following)
{
    if (part.isEmpty())
        return true;
    if (image.depth() != 32 || dest.depth() != 32 || source.isEmpty() || drawn.isEmpty()
        || !dest.rect().contains(QRect(at, part.size())))
        return false;
    const Taps h = makeTaps(source.width(), drawn.width(), part.left(), part.left() + part.width());
    const Taps v = makeTaps(source.height(), drawn.height(), part.top(), part.top() + part.height());
    const QRect needed(h.spanFirst, v.spanFirst, h.spanEnd - h.spanFirst, v.spanEnd - v.spanFirst);
    if (!QRect(origin, image.size()).contains(needed))
        return false;

    const int bytes = needed.width() * 4;
    const qsizetype columnOffset = qsizetype(needed.left() - origin.x()) * 4;
    const bool sameWidth = h.identity() && needed.width() == part.width();
    // bits() detaches a shared image and counts the access: once here, never in the bands.
    uchar* const destBits = dest.bits();
    const qsizetype destStride = dest.bytesPerLine();
    // Output rows [from, to): each row depends only on the taps, so bands run side by side.
    std::atomic<bool> complete {true};
    const auto band = [&](int from, int to) {
        std::vector<uchar> blended(static_cast<size_t>(bytes));
        std::vector<const uchar*> rows(size_t(v.stride));
        for (int y = from; y < to; ++y) {
            const int n = v.count[size_t(y)];
            if (following && !following->WaitRows(v.first[size_t(y)] + n - origin.y())) {
                complete = false;
                return;
            }
            const int32_t* w = v.weights.data() + qsizetype(y) * v.stride;
            for (int k = 0; k < n; ++k)
                rows[size_t(k)] = image.constScanLine(v.first[size_t(y)] + k - origin.y()) + columnOffset;
            auto* out = reinterpret_cast<quint32*>(destBits + (at.y() + y) * destStride) + at.x();
            const uchar* row = rows[0];
            if (n > 1 || w[0] != One) {
                blendRows(rows.data(), w, n, bytes, blended.data());
                row = blended.data();
            }
            if (sameWidth)
                std::memcpy(out, row, size_t(bytes));
            else
                blendColumns(row, h, needed.left(), out);
        }
    };
    if (following)
        band(0, part.height()); // beside the decode, which has the other core
    else
        runInBands(
            part.height(), qint64(part.width()) * part.height() + qint64(needed.width()) * needed.height(), band);
    return complete;
}

} // namespace AreaResampler
