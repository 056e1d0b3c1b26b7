/*
 * Checks CXmlReader on whole texts, on single values and as a cursor over a document. Two tables
 * feed parameterized tests: one holds the parse result and error text of a document, the other the
 * data or attribute read from its root, and CaseName turns their descriptions into test names. The
 * remaining tests follow the order of calls the reader needs: SetText or LoadFile first, then
 * FindElement to stand on an element, then the getters, or IntoElement to go down a level.
 * ResetPosition goes back to before the root.
 */
#include <gtest/gtest.h>

#include "tests/common/TestEnvironment.h"
#include "ui/XmlReader.h"

#include <QTemporaryDir>

#include <cctype>
#include <climits>
#include <string>

namespace {

// Test names from the case descriptions ("no end tag" -> "no_end_tag").
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& param)
{
    // Each byte that isn't a letter or digit becomes "_", and the index is added because different
    // descriptions can end up alike while test names must be unique: "no end tag" gives
    // "no_end_tag_13". The cast matters because isalnum is undefined for negative char values.
    std::string name;
    for (const char* p = param.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name + "_" + std::to_string(param.index);
}

// Parse result and error text for whole documents.
struct ParseCase
{
    const char* name;
    const char* text;
    bool ok;
    // Can be empty although parsing fails: the empty text and a lone end tag give false without a
    // message. That is why result and error are compared separately.
    const char* error;
    const char* rootTag; // the first element FindElement reaches, when ok
};

// Two rows mark where reading stops. In the declaration with a subset, the "]>" inside quotes must
// not end it; after "<r/>" the parser is done, so the broken text behind the root does no harm.
const ParseCase kParseCases[] = {
    {"empty text", "", false, "", nullptr},
    {"text without a tag", "just words", false, "Missing '<'", nullptr},
    {"end tag only", "</a>", false, "", nullptr},
    {"empty element", "<a/>", true, "", "a"},
    {"blanks inside tags", "< a\t></a >", true, "", "a"},
    {"prolog, comment and declaration skipped", "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE r><root/>", true, "",
        "root"},
    {"<!--> is a whole comment", "<!--><r/>", true, "", "r"},
    {"declaration with an internal subset", "<!DOCTYPE r [ <!ENTITY e \"]>\"> ]><r/>", true, "", "r"},
    {"comment inside content", "<a><!-- <b> --></a>", true, "", "a"},
    {"text before the root", "junk <r/>", true, "", "r"},
    {"nothing after the root is read", "<r/>< \"<<", true, "", "r"},
    {"end tag mismatch", "<a></b>", false, "End tag mismatch. 'a' expected)", nullptr},
    {"mismatch names the inner element", "<a><b></a>", false, "End tag mismatch. 'b' expected)", nullptr},
    {"no end tag", "<a>", false, "Missing '<' for a", nullptr},
    {"no end tag, inner element", "<a>x<b>y", false, "Missing '<' for b", nullptr},
    {"end tag without >", "<a></a", false, "'>' expected for a", nullptr},
    {"end tag without a name", "<a></", false, "End tag mismatch. 'a' expected)", nullptr},
    {"start tag without >", "<a", false, "Missing '>'", nullptr},
    {"lone <", "<", false, "Unexpected end of tag", nullptr},
    {"< then blanks", "<a>< ", false, "Unexpected end of tag", nullptr},
    {"quoted tag name", "<\"a\"/>", false, "Unexpected: '\"'", nullptr},
    {"unterminated comment", "<!-- x", false, "Node invalid", nullptr},
    {"unterminated processing instruction", "<?xml", false, "Node invalid", nullptr},
    {"unterminated CDATA", "<a><![CDATA[ x</a>", false, "Node invalid", nullptr},
    {"unterminated declaration", "<!DOCTYPE a [ <!ENTITY x 'y'> <a/>", false, "Node invalid", nullptr},
    {"< and one character at the end", "<?", false, "Node invalid", nullptr},
    {"failure inside a valid prefix", "<a><b/></c>", false, "End tag mismatch. 'a' expected)", nullptr},
    {"UTF-8 tag name", "<größe></größe>", true, "", "größe"},
};

class XmlParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(XmlParse, ResultAndError)
{
    const ParseCase& c = GetParam();
    CXmlReader xml;
    EXPECT_EQ(xml.SetText(QByteArray(c.text)), c.ok);
    EXPECT_EQ(xml.GetError(), QString::fromUtf8(c.error));
    // Stays false after a syntax error too; it tells of files that can't be opened, and no file is
    // involved here.
    EXPECT_FALSE(xml.FileOpenFailed());
    if (c.ok) {
        ASSERT_TRUE(xml.FindElement());
        EXPECT_EQ(xml.GetTagName(), QString::fromUtf8(c.rootTag));
        EXPECT_FALSE(xml.FindElement()) << "only the first top-level element is parsed";
    } else {
        // A failed parse leaves no partial document: even "<a><b/></c>", whose start is valid,
        // offers no element.
        EXPECT_FALSE(xml.FindElement());
        EXPECT_TRUE(xml.GetTagName().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlParse, testing::ValuesIn(kParseCases), CaseName<ParseCase>);

// GetData and GetAttribute on the root element.
struct ValueCase
{
    const char* name;
    const char* text;
    const char* attribute; // queried when not null
    const char* expected;  // attribute value, or the data when no attribute is named
};

// The last two rows belong together. The tag ends at the first ">", even inside quotes, so the
// data is y">z, yet the attribute is read up to its closing quote and gives "x>y". Decoding goes
// over the text once: "&amp;lt;" becomes "&lt;" and not "<".
const ValueCase kValueCases[] = {
    {"empty element has no data", "<a/>", nullptr, ""},
    {"empty pair has no data", "<a></a>", nullptr, ""},
    {"a child element hides the data", "<a>x<b/>y</a>", nullptr, ""},
    {"entities decoded, blanks kept", "<a> 1 &lt; 2 </a>", nullptr, " 1 < 2 "},
    {"entity without ; copied", "<a>1 &lt 2</a>", nullptr, "1 &lt 2"},
    {"all five entities, unknown kept", "<a>&lt;&amp;&gt;&apos;&quot;&nbsp;&</a>", nullptr, "<&>'\"&nbsp;&"},
    {"decoding is a single pass", "<a>&amp;lt;</a>", nullptr, "&lt;"},
    {"entity names are case-sensitive", "<a>&LT;</a>", nullptr, "&LT;"},
    {"CDATA is raw", "<a><![CDATA[<x>&amp;]]></a>", nullptr, "<x>&amp;"},
    {"CDATA after blanks, text after it ignored", "<a>\r\n <![CDATA[x]]>tail</a>", nullptr, "x"},
    {"empty CDATA", "<a><![CDATA[]]></a>", nullptr, ""},
    {"comment is part of the data", "<a>x<!--c-->y</a>", nullptr, "x<!--c-->y"},
    {"UTF-8 data", "<a>日本語 &amp; ü</a>", nullptr, "日本語 & ü"},
    {"single quotes", "<a k='v'/>", "k", "v"},
    {"blanks around =", "<a k = \"v\"/>", "k", "v"},
    {"unquoted value is never returned", "<a k=v/>", "k", ""},
    {"value entity-decoded", "<a k=\"&lt;b&gt;\"/>", "k", "<b>"},
    {"first match counts", "<a k=\"1\" k=\"2\"/>", "k", "1"},
    {"a value equal to the name is not a name", "<a x=\"k\" k=\"2\"/>", "k", "2"},
    {"longer name does not match", "<a kk=\"1\" k=\"2\"/>", "k", "2"},
    {"name without = and value", "<a k \"v\" j=\"w\"/>", "j", "w"},
    {"name then other token", "<a k x=\"v\"/>", "k", ""},
    {"search ends at /", "<a j=\"w\" / k=\"v\"/>", "k", ""},
    {"absent attribute", "<a k=\"v\"/>", "j", ""},
    {"the tag name is not an attribute", "<k k2=\"v\"/>", "k", ""},
    {"UTF-8 value", "<a k=\"Grüße\"/>", "k", "Grüße"},
    {"> in a value: value intact", "<a k=\"x>y\">z</a>", "k", "x>y"},
    {"> in a value: the rest is content", "<a k=\"x>y\">z</a>", nullptr, "y\">z"},
};

class XmlValue : public testing::TestWithParam<ValueCase>
{
};

TEST_P(XmlValue, OnRoot)
{
    const ValueCase& c = GetParam();
    CXmlReader xml;
    ASSERT_TRUE(xml.SetText(QByteArray(c.text))) << qPrintable(xml.GetError());
    ASSERT_TRUE(xml.FindElement());
    // Without an attribute name the row is about the element's data.
    const QString value = c.attribute ? xml.GetAttribute(QString::fromUtf8(c.attribute)) : xml.GetData();
    EXPECT_EQ(value, QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlValue, testing::ValuesIn(kValueCases), CaseName<ValueCase>);

// Leading blanks and a sign are accepted and reading stops at the first other character, so "-7px"
// gives -7 and "x1" gives 0. A number too large is held at INT_MAX. An absent or unquoted
// attribute gives 0 as well, so a caller can't tell it from a real "0".
TEST(XmlReader, AttributeIntReadsLikeAtoi)
{
    CXmlReader xml;
    ASSERT_TRUE(xml.SetText("<a p=\" 42\" m=\"-7px\" s=\"+3\" x=\"x1\" big=\"99999999999\" u=40/>"));
    ASSERT_TRUE(xml.FindElement());
    EXPECT_EQ(xml.GetAttributeInt("p"), 42);
    EXPECT_EQ(xml.GetAttributeInt("m"), -7);
    EXPECT_EQ(xml.GetAttributeInt("s"), 3);
    EXPECT_EQ(xml.GetAttributeInt("x"), 0);
    EXPECT_EQ(xml.GetAttributeInt("big"), INT_MAX);
    EXPECT_EQ(xml.GetAttributeInt("u"), 0) << "unquoted";
    EXPECT_EQ(xml.GetAttributeInt("absent"), 0);
}

TEST(XmlReader, WalksChildrenInOrderAndFindsByName)
{
    CXmlReader xml;
    ASSERT_TRUE(xml.SetText("<window mleft=\"3\"><background src=\"bg\"/><button id=\"5\"/>text"
                            "<static id=\"7\">hi<br/></static><button id=\"6\"></button></window>"));
    // Nothing to step into before the cursor stands on an element.
    EXPECT_FALSE(xml.IntoElement());
    ASSERT_TRUE(xml.FindElement());
    EXPECT_EQ(xml.GetTagName(), "window");
    EXPECT_EQ(xml.GetAttributeInt("mleft"), 3);
    ASSERT_TRUE(xml.IntoElement());
    EXPECT_TRUE(xml.GetTagName().isEmpty()) << "no current element right after IntoElement";
    QStringList seen;
    // FindElement moves along one level only: the <br/> inside <static> is not listed, and the
    // loose text between the elements is passed over.
    while (xml.FindElement())
        seen << xml.GetTagName() + ":" + xml.GetAttribute("id");
    EXPECT_EQ(seen, QStringList({"background:", "button:5", "static:7", "button:6"}));

    // By name: skips the other tags; a failed search leaves the cursor where it was.
    xml.ResetPosition();
    ASSERT_TRUE(xml.FindElement("window"));
    ASSERT_TRUE(xml.IntoElement());
    ASSERT_TRUE(xml.FindElement("button"));
    EXPECT_EQ(xml.GetAttributeInt("id"), 5);
    // The search starts behind the current element, so repeating the same name reaches the next
    // match, id 6 after id 5.
    ASSERT_TRUE(xml.FindElement("button"));
    EXPECT_EQ(xml.GetAttributeInt("id"), 6);
    EXPECT_FALSE(xml.FindElement("button"));
    EXPECT_FALSE(xml.FindElement("nothing"));
    EXPECT_EQ(xml.GetAttributeInt("id"), 6);

    // Into an empty element: there are no children to find.
    xml.ResetPosition();
    ASSERT_TRUE(xml.FindElement());
    ASSERT_TRUE(xml.IntoElement());
    ASSERT_TRUE(xml.FindElement("background"));
    // Stepping into an empty element succeeds. It is the search after it that finds nothing, and
    // with no current element a further IntoElement fails.
    ASSERT_TRUE(xml.IntoElement());
    EXPECT_FALSE(xml.FindElement());
    EXPECT_FALSE(xml.IntoElement());
}

TEST(XmlReader, NewReaderAndResetAfterFailure)
{
    CXmlReader xml;
    // A reader that was never given a text answers with "nothing" instead of failing.
    EXPECT_FALSE(xml.FindElement());
    EXPECT_TRUE(xml.GetData().isEmpty());
    ASSERT_FALSE(xml.SetText("<a></b>"));
    EXPECT_FALSE(xml.GetError().isEmpty());
    // A new text replaces the failed one completely, including its error message.
    ASSERT_TRUE(xml.SetText("<a>x</a>"));
    EXPECT_TRUE(xml.GetError().isEmpty());
    ASSERT_TRUE(xml.FindElement());
    EXPECT_EQ(xml.GetData(), "x");
}

TEST(XmlReader, TableGrowsPastItsFirstSize)
{
    // 2000 children in a text whose first table holds about a tenth of them.
    QByteArray text = "<r>";
    for (int i = 0; i < 2000; ++i)
        text += "<b i=\"" + QByteArray::number(i) + "\"/>";
    text += "</r>";
    CXmlReader xml;
    ASSERT_TRUE(xml.SetText(text));
    ASSERT_TRUE(xml.FindElement());
    ASSERT_TRUE(xml.IntoElement());
    int n = 0;
    while (xml.FindElement()) {
        // Comparing each number with the running count shows entries lost, doubled or out of order
        // when the table grows, and not just a wrong total.
        ASSERT_EQ(xml.GetAttributeInt("i"), n);
        ++n;
    }
    EXPECT_EQ(n, 2000);
}

TEST(XmlReader, DeepNestingDoesNotExhaustTheStack)
{
    constexpr int depth = 200000;
    // About 1.4 million characters: 200000 start tags of 3, one "x" and 200000 end tags of 4. A
    // parser that called itself for each level would need as many stack frames.
    QByteArray text = QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth);
    CXmlReader xml;
    ASSERT_TRUE(xml.SetText(text));
    for (int i = 0; i < depth; ++i) {
        ASSERT_TRUE(xml.FindElement());
        ASSERT_TRUE(xml.IntoElement());
    }
    // The cursor is now inside the innermost element, which holds just the "x".
    EXPECT_FALSE(xml.FindElement());
    // Unclosed, the same depth fails cleanly.
    EXPECT_FALSE(xml.SetText(QByteArray("<a>").repeated(depth)));
    EXPECT_EQ(xml.GetError(), "Missing '<' for a");
}

TEST(XmlReader, LoadFileDropsEmptyLinesAndJoinsWithCrLf)
{
    QTemporaryDir dir;
    const QString withBlanks = dir.filePath("blanks.xml");
    const QString without = dir.filePath("plain.xml");
    // Dropping the empty lines leaves four: the start tag, "x", two blanks and "y</a>". Joined
    // with CR LF they give the data below, the same as from the second file, which had no empty
    // lines and plain LF ends.
    WriteFileBytes(withBlanks, "\n\n<a k=\"1\">\r\n\r\nx\n  \n\ny</a>\n\n");
    WriteFileBytes(without, "<a k=\"1\">\nx\n  \ny</a>");
    CXmlReader xml;
    ASSERT_TRUE(xml.LoadFile(withBlanks));
    ASSERT_TRUE(xml.FindElement());
    // Kept as a copy, because the next LoadFile replaces the document.
    const QString data = xml.GetData();
    EXPECT_EQ(data, "\r\nx\r\n  \r\ny") << "a line of blanks stays";
    ASSERT_TRUE(xml.LoadFile(without));
    ASSERT_TRUE(xml.FindElement());
    EXPECT_EQ(xml.GetData(), data);
    EXPECT_EQ(xml.GetAttribute("k"), "1");

    EXPECT_EQ(CXmlReader::JoinNonEmptyLines("a\rb\r\n\r\nc"), "a\rb\r\nc") << "a lone CR is not a line end";
}

TEST(XmlReader, LoadFileThatCannotBeOpened)
{
    QTemporaryDir dir;
    CXmlReader xml;
    // Loaded first so that the failed LoadFile has a document to drop.
    ASSERT_TRUE(xml.SetText("<a/>"));
    EXPECT_FALSE(xml.LoadFile(dir.filePath("missing.xml")));
    EXPECT_TRUE(xml.FileOpenFailed());
    EXPECT_FALSE(xml.FindElement()) << "the previous document is gone";
    // A directory exists but can't be read as a file, so it must fail like the missing one.
    EXPECT_FALSE(xml.LoadFile(dir.path()));
    EXPECT_FALSE(xml.FindElement());
}

} // namespace
