#include "NaturalOrder.h"

namespace NaturalOrder {

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

} // namespace

QString Key(QByteArrayView name)
{
    bool ascii = true;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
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

int Compare(const QString& a, const QString& b)
{
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < na && j < nb) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Runs of digits by value: leading zeros skipped, then the longer run is the larger.
            while (i < na && a[i] == QLatin1Char('0'))
                ++i;
            while (j < nb && b[j] == QLatin1Char('0'))
                ++j;
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < na && isDigit(a[ei]))
                ++ei;
            while (ej < nb && isDigit(b[ej]))
                ++ej;
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            for (; i < ei; ++i, ++j) {
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            }
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na)
        return 1;
    return j < nb ? -1 : 0;
}

bool Less(QByteArrayView a, QByteArrayView b)
{
    const int byKey = Compare(Key(a), Key(b));
    return byKey != 0 ? byKey < 0 : a < b;
}

} // namespace NaturalOrder
