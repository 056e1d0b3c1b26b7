#include "core/ShortenPath.h"

#include <algorithm>

namespace {
// A cut before `at` that would leave half of a surrogate pair on either side moves back by one.
qsizetype keepPairWhole(const QString& text, qsizetype at)
{
    if (at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate())
        return at - 1;
    return at;
}
} // namespace

QString ShortenPath(const QString& text, int limit, QChar separator)
{
    const qsizetype length = text.size();
    if (length <= limit)
        return text;
    const qsizetype tail = std::clamp<qsizetype>((2 * limit) / 3 - 2, 0, length);
    // Moving the tail's start back would make it one longer; forward keeps within the limit.
    qsizetype tailStart = length - tail;
    if (keepPairWhole(text, tailStart) != tailStart)
        ++tailStart;
    QString right = text.sliced(tailStart);
    QString left;
    const qsizetype c = right.indexOf(separator);
    if (c > 0) {
        right = right.sliced(c);
        const qsizetype head = std::clamp<qsizetype>(limit / 3 + c - 2, 0, length);
        left = text.first(keepPairWhole(text, head));
    }
    return left + QStringLiteral("...") + right;
}
