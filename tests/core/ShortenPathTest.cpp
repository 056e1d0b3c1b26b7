// Long paths get an ellipsis in the middle and keep their end from a separator on.
#include "core/ShortenPath.h"

#include <gtest/gtest.h>

namespace {

QString repeat(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

TEST(ShortenPathTest, KeepsHeadAndTailAroundTheEllipsis)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    const struct
    {
        const char* what;
        QString text;
        int limit;
        QChar separator;
        QString expected;
    } cases[] = {
        {"short text", QStringLiteral("/a/b.jpg"), 80, u'/', QStringLiteral("/a/b.jpg")},
        {"exactly the limit", repeat('x', 80), 80, u'/', repeat('x', 80)},
        // The tail is the last 51; its first '/' is its 12th character: the head takes 26 + 11 - 2,
        // 78 characters in all.
        {"separator in the tail", repeat('a', 60) + u'/' + repeat('b', 39), 80, u'/',
            repeat('a', 35) + QStringLiteral("...") + u'/' + repeat('b', 39)},
        {"another separator", repeat('a', 55) + u'/' + repeat('a', 4) + u'\\' + repeat('b', 39), 80, u'\\',
            repeat('a', 35) + QStringLiteral("...") + u'\\' + repeat('b', 39)},
        {"no separator", repeat('x', 49) + repeat('y', 51), 80, u'/', QStringLiteral("...") + repeat('y', 51)},
        {"separator first in the tail", repeat('a', 49) + u'/' + repeat('b', 50), 80, u'/',
            QStringLiteral("...") + u'/' + repeat('b', 50)},
        {"tail cut inside a pair", repeat('x', 48) + pair + repeat('y', 50), 80, u'/',
            QStringLiteral("...") + repeat('y', 50)},
        {"head cut inside a pair", repeat('a', 34) + pair + repeat('a', 24) + u'/' + repeat('b', 39), 80, u'/',
            repeat('a', 34) + QStringLiteral("...") + u'/' + repeat('b', 39)},
        {"a limit too small for a tail", QStringLiteral("abcdef"), 1, u'/', QStringLiteral("...")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShortenPath(c.text, c.limit, c.separator), c.expected);
    }
}

} // namespace
