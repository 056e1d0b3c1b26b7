/*
 * Renders a statement and its values as SQL text for reading, taking values in placeholder order.
 */
#include "store/SqlValue.h"

QByteArray SqlValue::ToSqlLiteral() const
{
    switch (m_type) {
    case Type::Null:
        return QByteArrayLiteral("NULL");
    case Type::Integer:
        return QByteArray::number(m_integer);
    case Type::Text:
        break;
    }
    QByteArray quoted = m_text;
    quoted.replace('\'', "''");
    return '\'' + quoted + '\'';
}

QByteArray SqlForLog(const QByteArray& sql, const SqlParams& params)
{
    if (params.isEmpty())
        return sql;
    QByteArray out;
    out.reserve(sql.size() + 64);
    qsizetype next = 0;
    bool inQuote = false;
    for (const char c : sql) {
        // A doubled quote flips the state twice, so in 'it''s ?' the ? still counts as quoted and
        // is copied.
        if (c == '\'')
            inQuote = !inQuote;
        if (c == '?' && !inQuote && next < params.size())
            out += params[next++].ToSqlLiteral();
        else
            out += c;
    }
    return out;
}
