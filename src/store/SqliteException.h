#pragma once

#include <QByteArray>

#include <exception>

// The error of the SQLite layer: a code and the text "<code name>[<code>]: <message>". SQLite's
// result codes keep their symbolic names; the layer's own errors use code 1000 ("CPPSQLITE_ERROR").
class CSqliteException : public std::exception
{
public:
    static constexpr int OwnErrorCode = 1000;

    CSqliteException(int code, const char* message);

    int Code() const { return m_code; }
    const char* Message() const { return m_text.constData(); } // the whole "%s[%d]: %s" text
    const char* what() const noexcept override { return m_text.constData(); }

    static const char* CodeName(int code);

private:
    int m_code = 0;
    QByteArray m_text;
};
