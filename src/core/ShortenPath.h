#pragma once

#include <QChar>
#include <QString>

// A long path with an ellipsis in its middle, keeping its end: at most `limit` characters come back
// unchanged; a longer text keeps its last (2 * limit) / 3 - 2 characters, from the first separator
// among them, after a head of limit / 3 + (that separator's place) - 2 characters, so a limit of 80
// gives 78 characters. Without a usable separator it is "..." and the last characters alone.
QString ShortenPath(const QString& text, int limit, QChar separator = QLatin1Char('/'));
