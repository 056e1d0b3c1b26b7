#include "store/NaturalOrder.h"

#include <algorithm>

namespace NaturalOrder {

QString Key(QByteArrayView name)
{
    if (IsAscii(name)) {
        // Most photo names: lower case is all there is to do.
        QString key(name.size(), Qt::Uninitialized);
        QChar* out = key.data();
        for (const char c : name)
            *out++ = QLatin1Char(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        return key;
    }
    const QString decomposed = QString::fromUtf8(name).normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!c.isMark())
            key += c;
    }
    return key.toCaseFolded();
}

namespace {

// The comparison itself, over code units that `at` gives already folded.
template <typename A, typename B> int compareUnits(A a, qsizetype na, B b, qsizetype nb)
{
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < na && j < nb) {
        if (digit(a(i)) && digit(b(j))) {
            // Runs of digits by value: leading zeros skipped, then the longer run is the larger.
            while (i < na && a(i) == u'0')
                ++i;
            while (j < nb && b(j) == u'0')
                ++j;
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < na && digit(a(ei)))
                ++ei;
            while (ej < nb && digit(b(ej)))
                ++ej;
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            for (; i < ei; ++i, ++j) {
                if (a(i) != b(j))
                    return a(i) < b(j) ? -1 : 1;
            }
            continue;
        }
        if (a(i) != b(j))
            return a(i) < b(j) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na)
        return 1;
    return j < nb ? -1 : 0;
}

} // namespace

int Compare(const QString& a, const QString& b)
{
    return compareUnits([&a](qsizetype i) { return char16_t(a[i].unicode()); }, a.size(),
        [&b](qsizetype i) { return char16_t(b[i].unicode()); }, b.size());
}

bool IsAscii(QByteArrayView name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

int CompareAscii(QByteArrayView a, QByteArrayView b)
{
    // Names of one folder often share a long start ("IMG_100"): bytes alike in both compare alike,
    // so they are passed over at once, back to the start of a run of digits they end in (a run is
    // compared whole, by its value).
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype start = 0;
    while (start < common && a[start] == b[start])
        ++start;
    while (start > 0 && a[start - 1] >= '0' && a[start - 1] <= '9')
        --start;
    a = a.sliced(start);
    b = b.sliced(start);
    auto folded = [](QByteArrayView s) {
        return [s](qsizetype i) {
            const char c = s[i];
            return char16_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        };
    };
    return compareUnits(folded(a), a.size(), folded(b), b.size());
}

bool Less(QByteArrayView a, QByteArrayView b)
{
    const int byKey = IsAscii(a) && IsAscii(b) ? CompareAscii(a, b) : Compare(Key(a), Key(b));
    return byKey != 0 ? byKey < 0 : a < b;
}

} // namespace NaturalOrder
