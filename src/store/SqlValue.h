#pragma once

#include <QByteArray>
#include <QList>

// One value bound to a statement parameter: SQL NULL, an integer, or text given as bytes (passed to
// SQLite unchanged, so file names that are not UTF-8 survive).
class SqlValue
{
public:
    enum class Type { Null, Integer, Text };

    SqlValue() = default;
    SqlValue(qint64 value)
        : m_type(Type::Integer)
        , m_integer(value)
    {
    }
    SqlValue(int value)
        : SqlValue(static_cast<qint64>(value))
    {
    }
    SqlValue(const QByteArray& text)
        : m_type(Type::Text)
        , m_text(text)
    {
    }
    SqlValue(const char* text)
        : SqlValue(QByteArray(text))
    {
    }

    Type GetType() const { return m_type; }
    qint64 Integer() const { return m_integer; }
    const QByteArray& Text() const { return m_text; }

    // The value as it would read in SQL text (text quoted, quotes doubled), for the log only.
    QByteArray ToSqlLiteral() const;

private:
    Type m_type = Type::Null;
    qint64 m_integer = 0;
    QByteArray m_text;
};

using SqlParams = QList<SqlValue>;

// The statement text with each '?' outside quotes replaced by its value, for the log only: what
// runs is always the statement with bound parameters.
QByteArray SqlForLog(const QByteArray& sql, const SqlParams& params);
