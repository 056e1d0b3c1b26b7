/*
 * Scales part of a 32-bit image to another size, averaging the covered area when shrinking and
 * interpolating linearly when enlarging. Each axis gets a Taps table from makeTaps; Resample
 * combines source rows into one buffered row with blendRows, then combines that row's pixels
 * sideways with blendColumns. SourceSpan and SourceRect use the same makeTaps, so the rectangle
 * they report is the one Resample demands of its image. Positions refer to the full source and the
 * full drawn size, even when only a part is held or painted.
 */
#include "AreaResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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
    // Union of the source pixels used by the output pixels, end exclusive; both stay 0 when there
    // are no output pixels.
    int spanFirst = 0;
    int spanEnd = 0;

    bool identity() const
    {
        return stride == 1 && std::all_of(count.begin(), count.end(), [](int c) { return c == 1; });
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
    // The rounding error goes to the largest weight, where it matters least. Shrinking 5 pixels to
    // 2 gives the first output pixel 0.4, 0.4 and 0.2, rounded to 6554, 6554 and 3277; these sum
    // to 16385, so the first becomes 6553.
    q[largest] += One - sum;
    int begin = 0, end = n;
    // Trimming stops at one tap, so each count is at least 1 and Resample can rely on rows[0].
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
    // An interval can touch one pixel more than its length rounded up: shrinking 8 to 5, output
    // pixel 1 covers [1.6, 3.2) and touches pixels 1, 2 and 3.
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
            // The same expression gives the next pixel's a, so neighbouring intervals meet without
            // gap or overlap. The product is 64-bit because position times size can exceed int.
            const double b = double(qint64(out + 1) * source) / drawn;
            // An output position outside the drawn size is clamped to the nearest edge pixel; its
            // overlap is 0, and quantize then gives that single tap the whole of One.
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
            // Enlarging 2 pixels to 4, output pixel 1 has c = 1.5 * 0.5 - 0.5 = 0.25, so pixel 0
            // weighs 0.75 and pixel 1 weighs 0.25. At the last source pixel f is 0 and only one
            // tap is passed on.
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
void blendRows(const uchar* const* rows, const int32_t* weights, int n, int bytes, uint32_t* acc, uchar* out)
{
    {
        const uchar* s = rows[0];
        const uint32_t w = uint32_t(weights[0]);
        for (int b = 0; b < bytes; ++b)
            acc[b] = w * s[b];
    }
    for (int k = 1; k < n; ++k) {
        const uchar* s = rows[k];
        const uint32_t w = uint32_t(weights[k]);
        for (int b = 0; b < bytes; ++b)
            acc[b] += w * s[b];
    }
    // Adding half of One rounds to nearest. Rows that all hold 200 accumulate 200 * 16384 =
    // 3276800, which shifts back to exactly 200.
    for (int b = 0; b < bytes; ++b)
        out[b] = uchar((acc[b] + (One >> 1)) >> WeightBits);
}

// Works on one row that begins at source column spanFirst, hence the subtraction from each first.
// The four bytes of a pixel are weighted alike, without regard to which one is alpha.
void blendColumns(const uchar* row, const Taps& h, int spanFirst, quint32* out)
{
    const int n = int(h.first.size());
    for (int x = 0; x < n; ++x) {
        const uchar* p = row + (h.first[size_t(x)] - spanFirst) * 4;
        const int32_t* w = h.weights.data() + qsizetype(x) * h.stride;
        uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
        for (int k = 0, count = h.count[size_t(x)]; k < count; ++k, p += 4) {
            const uint32_t wk = uint32_t(w[k]);
            c0 += wk * p[0];
            c1 += wk * p[1];
            c2 += wk * p[2];
            c3 += wk * p[3];
        }
        constexpr uint32_t half = One >> 1;
        out[x] = ((c0 + half) >> WeightBits) | ((c1 + half) >> WeightBits) << 8 | ((c2 + half) >> WeightBits) << 16
            | ((c3 + half) >> WeightBits) << 24;
    }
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
    // The exclusive end is left plus width, since QRect::right() is one less than that.
    const Span h = SourceSpan(source.width(), drawn.width(), part.left(), part.left() + part.width());
    const Span v = SourceSpan(source.height(), drawn.height(), part.top(), part.top() + part.height());
    return QRect(h.first, v.first, h.length, v.length);
}

// The image may be a cut-out of the source whose top left pixel lies at origin; `at` is where
// part's top left lands in dest. An empty part succeeds without painting, and the checks that
// return false come before the first write to dest. Only depth is checked, so both images must
// share one channel layout.
bool Resample(const QImage& image, const QPoint& origin, const QSize& source, const QSize& drawn, const QRect& part,
    QImage& dest, const QPoint& at)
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
    std::vector<uint32_t> acc(static_cast<size_t>(bytes));
    std::vector<uchar> blended(static_cast<size_t>(bytes));
    const bool sameWidth = h.identity() && needed.width() == part.width();
    std::vector<const uchar*> rows(size_t(v.stride));
    for (int y = 0; y < part.height(); ++y) {
        const int n = v.count[size_t(y)];
        const int32_t* w = v.weights.data() + qsizetype(y) * v.stride;
        for (int k = 0; k < n; ++k)
            rows[size_t(k)] = image.constScanLine(v.first[size_t(y)] + k - origin.y()) + columnOffset;
        auto* out = reinterpret_cast<quint32*>(dest.scanLine(at.y() + y)) + at.x();
        const uchar* row = rows[0];
        // A single tap carries the whole weight, so the source row is used in place without a
        // copy.
        if (n > 1 || w[0] != One) {
            blendRows(rows.data(), w, n, bytes, acc.data(), blended.data());
            row = blended.data();
        }
        if (sameWidth)
            std::memcpy(out, row, size_t(bytes));
        else
            blendColumns(row, h, needed.left(), out);
    }
    return true;
}

} // namespace AreaResampler
