/*
 * Parses an XML text into a table of positions and lets a caller walk it with a cursor. LoadFile
 * drops empty lines and hands the rest to SetText, whose Parse records where each element's tags
 * lie and how the elements are linked. Index 0 is the document itself and also means "none".
 * FindElement and IntoElement move the cursor; the current element's tag name, attributes and data
 * are then read afresh from the kept text. A failed parse leaves an empty document, in which
 * searches find nothing.
 */
#include "ui/XmlReader.h"

#include "base/Log.h"
#include "core/IniFile.h"

#include <QFile>

#include <algorithm>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// These characters end an unquoted token, and the ones that are not blanks form tokens by
// themselves. Quotes and square brackets are not among them.
bool isDelimiter(char c)
{
    switch (c) {
    case ' ':
    case '<':
    case '>':
    case '=':
    case '\\':
    case '/':
    case '?':
    case '!':
    case '\t':
    case '\n':
    case '\r':
        return true;
    default:
        return false;
    }
}

int32_t indexOf(const QByteArray& text, char c, int32_t from)
{
    return static_cast<int32_t>(text.indexOf(c, from));
}

} // namespace

CXmlReader::CXmlReader()
{
    SetText(QByteArray());
}

bool CXmlReader::SetText(const QByteArray& text)
{
    LOG_TRACE();
    m_free = 1;
    ResetPosition();
    m_error.clear();
    m_fileOpenFailed = false;
    // Positions are held in int32_t, so the length is checked before any is computed.
    if (text.size() > MaxTextLength) {
        m_text.clear();
        m_elements.assign(8, Element {});
        m_error = QStringLiteral("Text too long");
        return false;
    }
    m_text = text;
    // A first guess of one element per 64 bytes plus 8, so 6400 bytes get 108 slots; Reserve adds
    // more when needed.
    m_elements.assign(static_cast<size_t>(m_text.size() / 64 + 8), Element {});
    if (!m_text.isEmpty() && Parse()) {
        ResetPosition();
        return true;
    }
    ClearDocument();
    return false;
}

bool CXmlReader::LoadFile(const QString& path)
{
    LOG_TRACE();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // SetText resets the error and the open flag, so both must be set after it.
        SetText(QByteArray());
        m_fileOpenFailed = true;
        m_error = QStringLiteral("Cannot open file");
        return false;
    }
    if (file.size() > MaxTextLength) {
        SetText(QByteArray());
        m_error = QStringLiteral("File too large");
        return false;
    }
    return SetText(JoinNonEmptyLines(file.readAll()));
}

// Drops empty lines and joins the rest with CR LF, whatever ended them before: "a", an empty line
// and "b" become two lines with no line end after "b". A line holding only spaces is kept.
QByteArray CXmlReader::JoinNonEmptyLines(const QByteArray& bytes)
{
    QByteArray joined;
    joined.reserve(bytes.size() + bytes.size() / 16);
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        qsizetype lineEnd = end;
        if (lineEnd > start && bytes[lineEnd - 1] == '\r')
            --lineEnd;
        if (lineEnd > start) {
            if (!joined.isEmpty())
                joined += "\r\n";
            joined.append(bytes.constData() + start, lineEnd - start);
        }
        start = end + 1;
    }
    return joined;
}

void CXmlReader::ResetPosition()
{
    m_parent = 0;
    m_current = 0;
    m_child = 0;
    m_isElement = false;
}

void CXmlReader::ClearDocument()
{
    if (m_elements.empty())
        m_elements.resize(1);
    m_elements[0] = Element {};
    m_free = 1;
    ResetPosition();
}

// Reads one token from pos on, after skipping blanks; at the end of the text the result is not
// valid. For a quoted token, begin and end leave the quotes out while next lies past the closing
// one; without a closing quote it runs to the end of the text. In x="1" the tokens are x, = and a
// quoted 1.
CXmlReader::Token CXmlReader::ReadToken(int32_t pos) const
{
    Token t;
    const int32_t len = static_cast<int32_t>(m_text.size());
    while (pos < len && isBlank(m_text[pos]))
        ++pos;
    if (pos >= len)
        return t;
    t.valid = true;
    const char c = m_text[pos];
    if (c == '"' || c == '\'') {
        t.quoted = true;
        t.begin = pos + 1;
        const int32_t close = indexOf(m_text, c, t.begin);
        t.end = close < 0 ? len : close;
        t.next = close < 0 ? len : close + 1;
        return t;
    }
    t.begin = pos;
    t.end = pos + 1;
    if (!isDelimiter(c)) {
        while (t.end < len && !isDelimiter(m_text[t.end]))
            ++t.end;
    }
    t.next = t.end;
    return t;
}

// Compares a token with a wanted name that may go on after it: token "item" matches "item" and
// "item[2]" but not "items", because only a space, '=', '/' or '[' may follow.
bool CXmlReader::NameMatches(QByteArrayView token, QByteArrayView name)
{
    if (token.size() > name.size() || name.first(token.size()) != token)
        return false;
    if (token.size() == name.size())
        return true;
    const char next = name[token.size()];
    return next == ' ' || next == '=' || next == '/' || next == '[';
}

int32_t CXmlReader::Find(QByteArrayView what, int32_t from) const
{
    return static_cast<int32_t>(m_text.indexOf(what, from));
}

// The position after a processing instruction, CDATA section, comment or declaration that starts
// at `lt`, or -1 when it is not terminated. The terminator search starts at the node's own '<'.
int32_t CXmlReader::SpecialNodeEnd(int32_t lt, const Token& token) const
{
    const int32_t len = static_cast<int32_t>(m_text.size());
    if (lt + 2 >= len)
        return -1;
    if (m_text[token.begin] == '?') {
        const int32_t end = Find("?>", lt);
        return end < 0 ? -1 : end + 2;
    }
    const int32_t kind = token.begin + 1;
    if (kind >= len)
        return -1;
    if (m_text[kind] == '[') {
        const int32_t end = Find("]]>", lt);
        return end < 0 ? -1 : end + 3;
    }
    if (m_text[kind] == '-') {
        const int32_t end = Find("-->", lt);
        return end < 0 ? -1 : end + 3;
    }
    // A DOCTYPE may hold further declarations in square brackets. Their '>' is met at depth 1 and
    // passed over; the one after the closing bracket, at depth 0, ends the node.
    int depth = 0;
    int32_t pos = lt;
    for (;;) {
        const Token t = ReadToken(pos);
        if (!t.valid)
            return -1;
        if (t.is(m_text, '['))
            ++depth;
        else if (t.is(m_text, ']'))
            --depth;
        else if (t.is(m_text, '>') && depth == 0)
            return t.next;
        pos = t.next;
    }
}

int32_t CXmlReader::Reserve()
{
    const size_t size = m_elements.size();
    // Growing by half takes 8 slots to 12; size + 1 covers a table too small for half to add
    // anything. Resizing may move the elements, so callers must hold indexes, not references,
    // across this call.
    if (static_cast<size_t>(m_free) >= size)
        m_elements.resize(std::max(size + size / 2, size + 1));
    m_elements[static_cast<size_t>(m_free)] = Element {};
    return m_free++;
}

QByteArrayView CXmlReader::TagNameOf(int32_t element) const
{
    // The name is not stored but read again behind the '<'. The view points into m_text and is
    // good only while that stays unchanged.
    const Token t = ReadToken(m_elements[static_cast<size_t>(element)].startTagBegin + 1);
    return t.valid ? t.view(m_text) : QByteArrayView();
}

void CXmlReader::Fail(const char* message, int32_t element)
{
    QString text = QString::fromLatin1(message);
    if (element > 0)
        text.replace(QLatin1String("%s"), QString::fromUtf8(TagNameOf(element)));
    m_error = text;
}

// Opens the next child below `parent`: skips text and special nodes up to the next tag, then
// reads its start tag. Open elements still need their children and their end tag.
CXmlReader::Step CXmlReader::StartChild(int32_t parent, int32_t& element)
{
    element = Reserve();
    const auto p = static_cast<size_t>(parent);
    const auto r = static_cast<size_t>(element);
    m_elements[r].parent = parent;
    for (;;) {
        // While an element is open, its endTagBegin serves as the reading position: the search for
        // its next child starts there, and it moves on past skipped nodes and finished children.
        const int32_t lt = indexOf(m_text, '<', m_elements[p].endTagBegin);
        if (lt < 0) {
            // Inside an element the missing tag is that element's end tag.
            if (parent > 0)
                Fail("Missing '<' for %s", parent);
            else
                Fail("Missing '<'", 0);
            return Step::Failed;
        }
        m_elements[p].endTagBegin = lt;
        const Token t = ReadToken(lt + 1);
        if (!t.valid) {
            Fail("Unexpected end of tag", 0);
            return Step::Failed;
        }
        if (t.quoted) {
            Fail("Unexpected: '\"'", 0);
            return Step::Failed;
        }
        if (t.is(m_text, '?') || t.is(m_text, '!')) {
            const int32_t end = SpecialNodeEnd(lt, t);
            if (end < 0) {
                Fail("Node invalid", 0);
                return Step::Failed;
            }
            m_elements[p].endTagBegin = end;
            continue;
        }
        if (t.is(m_text, '/')) {
            // This tag closes the parent, so the slot reserved for a child, the last one taken,
            // goes back. The parent's endTagBegin still points at this '<' for FinishEndTag.
            --m_free;
            return Step::ParentEnds;
        }
        const int32_t gt = indexOf(m_text, '>', t.end);
        if (gt < 0) {
            Fail("Missing '>'", 0);
            return Step::Failed;
        }
        Element& e = m_elements[r];
        e.startTagBegin = lt;
        e.startTagEnd = gt;
        if (m_text[gt - 1] == '/') {
            // The end is set at the '/', before startTagEnd, which is how GetData knows that there
            // is no data.
            e.endTagBegin = gt - 1;
            e.endTagEnd = gt;
            return Step::Empty;
        }
        e.endTagBegin = gt + 1;
        return Step::Open;
    }
}

bool CXmlReader::FinishEndTag(int32_t element)
{
    Element& e = m_elements[static_cast<size_t>(element)];
    const int32_t lt = indexOf(m_text, '<', e.endTagBegin);
    if (lt < 0) {
        Fail("Missing '<' for %s", element);
        return false;
    }
    const Token slash = ReadToken(lt + 1);
    if (!slash.is(m_text, '/')) {
        Fail("'/' expected for %s", element);
        return false;
    }
    const Token name = ReadToken(slash.next);
    if (!name.valid || name.quoted || !NameMatches(name.view(m_text), TagNameOf(element))) {
        Fail("End tag mismatch. '%s' expected)", element);
        return false;
    }
    for (int32_t pos = name.next;;) {
        const Token t = ReadToken(pos);
        if (!t.valid) {
            Fail("'>' expected for %s", element);
            return false;
        }
        if (t.is(m_text, '>')) {
            // From here on endTagBegin has its final meaning, the end of the element's content.
            e.endTagBegin = lt;
            e.endTagEnd = t.begin;
            return true;
        }
        pos = t.next;
    }
}

// Parses the first top-level element. The nesting is walked with an explicit stack rather than by
// recursion, so a deeply nested document cannot exhaust the call stack.
bool CXmlReader::Parse()
{
    m_elements[0] = Element {};
    int32_t root = 0;
    // One top-level element is parsed; text after its end tag is not looked at.
    const Step first = StartChild(0, root);
    if (first == Step::Failed || first == Step::ParentEnds)
        return false;
    struct Frame
    {
        int32_t element;
        int32_t lastChild;
    };
    std::vector<Frame> open;
    if (first == Step::Open)
        open.push_back({root, 0});
    // Appends a finished child to its parent, using lastChild to avoid walking the siblings, and
    // moves the parent's reading position behind it. The child's endTagEnd must be final, so an
    // open child is linked only after it is popped.
    auto link = [this](Frame& frame, int32_t child) {
        if (frame.lastChild == 0)
            m_elements[static_cast<size_t>(frame.element)].firstChild = child;
        else
            m_elements[static_cast<size_t>(frame.lastChild)].nextSibling = child;
        frame.lastChild = child;
        m_elements[static_cast<size_t>(frame.element)].endTagBegin
            = m_elements[static_cast<size_t>(child)].endTagEnd + 1;
    };
    while (!open.empty()) {
        const int32_t parent = open.back().element;
        int32_t child = 0;
        switch (StartChild(parent, child)) {
        case Step::Failed:
            return false;
        case Step::Open:
            open.push_back({child, 0});
            break;
        case Step::Empty:
            link(open.back(), child);
            break;
        case Step::ParentEnds:
            if (!FinishEndTag(parent))
                return false;
            open.pop_back();
            if (!open.empty())
                link(open.back(), parent);
            break;
        }
    }
    m_elements[0].firstChild = root;
    return true;
}

// Searches from the element after the current one, or from the first child of m_parent when there
// is none, so repeated calls with one name step through the matching siblings. It does not wrap
// round, and a failed search leaves the position as it was. An empty name accepts the next element
// whatever its tag.
bool CXmlReader::FindElement(const QString& name)
{
    LOG_TRACE();
    if (m_free <= 1)
        return false;
    int32_t candidate = m_current != 0 ? m_elements[static_cast<size_t>(m_current)].nextSibling
                                       : m_elements[static_cast<size_t>(m_parent)].firstChild;
    if (!name.isEmpty()) {
        const QByteArray wanted = name.toUtf8();
        while (candidate != 0 && !NameMatches(TagNameOf(candidate), wanted))
            candidate = m_elements[static_cast<size_t>(candidate)].nextSibling;
    }
    if (candidate == 0)
        return false;
    m_current = candidate;
    m_parent = m_elements[static_cast<size_t>(candidate)].parent;
    m_child = 0;
    m_isElement = true;
    return true;
}

bool CXmlReader::IntoElement()
{
    LOG_TRACE();
    if (m_current == 0 || !m_isElement)
        return false;
    // After FindElement m_child is 0, so m_current becomes 0 too: the next FindElement starts with
    // the first child, and until then tag name, attributes and data read as empty.
    m_parent = m_current;
    m_current = m_child;
    m_child = 0;
    m_isElement = m_current != 0;
    return true;
}

QString CXmlReader::GetTagName() const
{
    LOG_TRACE();
    if (m_current == 0 || !m_isElement)
        return QString();
    return QString::fromUtf8(TagNameOf(m_current));
}

QString CXmlReader::GetAttribute(const QString& name) const
{
    LOG_TRACE();
    if (m_current == 0 || !m_isElement)
        return QString();
    const QByteArray wanted = name.toUtf8();
    Token t = ReadToken(m_elements[static_cast<size_t>(m_current)].startTagBegin + 1);
    int match = -1;
    for (int index = 1;; ++index) {
        // The tag name is already read, so index counts the tokens after it. With x="1" the name x
        // is 1, '=' is 2 and the value is 3, that is match + 2.
        t = ReadToken(t.next);
        if (!t.valid || t.is(m_text, '/') || t.is(m_text, '>') || t.is(m_text, '?'))
            return QString();
        if (match >= 0 && index == match + 2) {
            // An unquoted value reads as empty, just as a missing attribute does.
            if (!t.quoted)
                return QString();
            return QString::fromUtf8(DecodeEntities(t.view(m_text).toByteArray()));
        }
        // Quoted tokens are left out so that a value equal to the wanted name is not taken for the
        // name.
        if (match < 0 && !t.quoted && !t.is(m_text, '=') && NameMatches(t.view(m_text), wanted))
            match = index;
    }
}

int CXmlReader::GetAttributeInt(const QString& name) const
{
    LOG_TRACE();
    return static_cast<int>(ParseLeadingInteger(GetAttribute(name)));
}

QString CXmlReader::GetData() const
{
    LOG_TRACE();
    if (m_current == 0 || !m_isElement)
        return QString();
    const Element& e = m_elements[static_cast<size_t>(m_current)];
    const int32_t begin = e.startTagEnd + 1;
    const int32_t end = e.endTagBegin;
    // An element with child elements gives no data, even if it has text between them.
    if (e.firstChild != 0 || end < begin)
        return QString();
    int32_t p = begin;
    // Blanks are skipped just to look for a CDATA section; plain text is returned with them, as it
    // starts at begin.
    while (p < end && isBlank(m_text[p]))
        ++p;
    static constexpr QByteArrayView cdataOpen("<![CDATA[");
    // 12 is the 9 characters that open a section plus the 3 that close it. Its content is returned
    // as it stands, without decoding entities.
    if (end - p >= 12 && QByteArrayView(m_text.constData() + p, cdataOpen.size()) == cdataOpen) {
        const int32_t inner = p + static_cast<int32_t>(cdataOpen.size());
        const int32_t close = Find("]]>", inner);
        if (close >= 0 && close + 3 <= end)
            return QString::fromUtf8(m_text.constData() + inner, close - inner);
    }
    return QString::fromUtf8(DecodeEntities(m_text.mid(begin, end - begin)));
}

// Decodes five named entities in one pass, so a decoded '&' is not read again: "&amp;lt;" gives
// "&lt;". Others, such as "&#65;", stay as they are.
QByteArray CXmlReader::DecodeEntities(const QByteArray& text)
{
    static constexpr struct
    {
        QByteArrayView name;
        char c;
    } entities[] = {{"lt;", '<'}, {"amp;", '&'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}};
    QByteArray out;
    out.reserve(text.size());
    const QByteArrayView all(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '&') {
            out += c;
            continue;
        }
        bool decoded = false;
        for (const auto& entity : entities) {
            if (all.sliced(i + 1).startsWith(entity.name)) {
                out += entity.c;
                // Leaves i on the ';', and the loop's own step goes past it: for "&lt;" at 0, i
                // becomes 3, then 4.
                i += entity.name.size();
                decoded = true;
                break;
            }
        }
        if (!decoded)
            out += c;
    }
    return out;
}
