// libFuzzer target for the layout-file XML reader: parses arbitrary bytes (directly and through the
// line joining that LoadFile applies) and walks whatever was parsed with every query.
#include "ui/XmlReader.h"

#include <cstddef>
#include <cstdint>

namespace {

void Query(CXmlReader& xml, const QString& name)
{
    (void)xml.GetTagName();
    (void)xml.GetData();
    (void)xml.GetAttribute(name);
    (void)xml.GetAttribute(QStringLiteral("id"));
    (void)xml.GetAttributeInt(QStringLiteral("width"));
}

void Walk(CXmlReader& xml, const QString& name)
{
    // Every sibling of each level, descending into the first element of each level.
    xml.ResetPosition();
    for (int depth = 0; depth < 64; ++depth) {
        if (!xml.FindElement())
            break;
        Query(xml, name);
        while (xml.FindElement())
            Query(xml, name);
        xml.ResetPosition();
        for (int d = 0; d <= depth; ++d) {
            if (!xml.FindElement() || !xml.IntoElement())
                return;
        }
    }
    xml.ResetPosition();
    if (xml.FindElement(name))
        Query(xml, name);
    if (xml.FindElement() && xml.IntoElement())
        while (xml.FindElement(name))
            Query(xml, name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The first token-sized run of the input doubles as the name looked up.
    const QString name = QString::fromUtf8(text.left(8).trimmed());
    CXmlReader xml;
    if (xml.SetText(text))
        Walk(xml, name);
    if (xml.SetText(CXmlReader::JoinNonEmptyLines(text)))
        Walk(xml, name);
    (void)CXmlReader::DecodeEntities(text);
    return 0;
}
