#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// A small read-only XML reader for layout files. SetText turns the whole text into a flat table of
// element records (document order, parent before children) and a cursor walks that table.
// It accepts elements with quoted attributes, empty elements, the five predefined entities,
// CDATA sections, and skips comments, processing instructions and declarations. No namespaces, no
// numeric character references, no validation beyond matching start and end tags.
//
// Text is UTF-8 and handled as bytes: every delimiter is ASCII and no byte of a multi-byte UTF-8
// sequence is below 0x80, so a scan never stops inside a character.
class CXmlReader
{
public:
    CXmlReader();

    // Replaces the document and parses its first top-level element; false when there is none or
    // the text is malformed (GetError() then says why and the document has no elements).
    bool SetText(const QByteArray& text);
    // Reads a text file, drops its empty lines, joins the others with CR LF and parses the result.
    // A file that cannot be opened also gives false, with FileOpenFailed() true.
    bool LoadFile(const QString& path);

    void ResetPosition();
    // Moves to the next sibling whose tag name is `name` (any tag when empty): the first child of
    // the parent position when the cursor stands on no element yet.
    bool FindElement(const QString& name = QString());
    // Makes the current element the parent; the cursor then walks its children from the start.
    bool IntoElement();

    QString GetTagName() const;
    // The quoted value written as name = "value" in the current start tag, entity-decoded.
    QString GetAttribute(const QString& name) const;
    // The attribute read as atoi does (blanks, sign, digits); 0 when absent or not numeric.
    int GetAttributeInt(const QString& name) const;
    // The character data of an element without child elements: a leading CDATA section raw,
    // otherwise the entity-decoded content.
    QString GetData() const;

    QString GetError() const { return m_error; }
    bool FileOpenFailed() const { return m_fileOpenFailed; }

    // The text LoadFile parses for a file's bytes: lines without their line ends, empty ones
    // dropped, joined with CR LF.
    static QByteArray JoinNonEmptyLines(const QByteArray& bytes);
    // Replaces &lt; &amp; &gt; &apos; &quot; and copies any other '&' unchanged.
    static QByteArray DecodeEntities(const QByteArray& text);

    // Offsets are 32-bit; longer texts are refused.
    static constexpr qsizetype MaxTextLength = 256 * 1024 * 1024;

private:
    struct Element
    {
        int32_t startTagBegin = 0;
        int32_t startTagEnd = 0;
        int32_t endTagBegin = 0; // scanning cursor for the children while they are parsed
        int32_t endTagEnd = 0;
        int32_t parent = 0;
        int32_t firstChild = 0;
        int32_t nextSibling = 0;
    };

    struct Token
    {
        int32_t begin = 0; // text of the token
        int32_t end = 0;
        int32_t next = 0; // position after the token (past a closing quote)
        bool quoted = false;
        bool valid = false;
        QByteArrayView view(const QByteArray& text) const
        {
            return QByteArrayView(text.constData() + begin, end - begin);
        }
        bool is(const QByteArray& text, char c) const
        {
            return valid && !quoted && end - begin == 1 && text[begin] == c;
        }
    };

    enum class Step { Failed, ParentEnds, Empty, Open };

    Token ReadToken(int32_t pos) const;
    static bool NameMatches(QByteArrayView token, QByteArrayView name);
    int32_t Find(QByteArrayView what, int32_t from) const;
    int32_t SpecialNodeEnd(int32_t lt, const Token& token) const;
    int32_t Reserve();
    Step StartChild(int32_t parent, int32_t& element);
    bool FinishEndTag(int32_t element);
    bool Parse();
    void Fail(const char* message, int32_t element);
    void ClearDocument();
    QByteArrayView TagNameOf(int32_t element) const;

    QByteArray m_text;
    QString m_error;
    bool m_fileOpenFailed = false;
    std::vector<Element> m_elements;
    int32_t m_free = 1;
    int32_t m_parent = 0;
    int32_t m_current = 0;
    int32_t m_child = 0;
    bool m_isElement = false;
};
