/*
 * Fills a skinned window from an XML layout file. Skin walks the elements in document order: the
 * window element gives the margins, the background sizes the window and sets the content area, and
 * later elements are placed by the flow layout inside it. Hence the window element has to come
 * before the background, and the background before the controls. Controls are kept by id for
 * GetControl, and the HTML of static elements for GetTemplate. Layouts and bitmaps not found in
 * the chosen skin are looked for in the "default" folder beside it.
 */
#include "ui/SkinDialogReader.h"

#include "base/Log.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "ui/HtmlPanel.h"
#include "ui/KbcButton.h"
#include "ui/ListCtrlSlides.h"
#include "ui/SkinDialog.h"
#include "ui/SkinFlowLayout.h"
#include "ui/SkinImage.h"
#include "ui/XmlReader.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>

#include <climits>

namespace {

QByteArray pathBytes(const QString& path)
{
    return QFile::encodeName(path);
}

// The folder that holds `path` (a file or a folder), without a trailing slash.
QString parentFolder(const QString& path)
{
    // cleanPath drops a trailing slash, so "/skins/blue/" gives "/skins"; "/blue" gives "/" and a
    // bare "blue" gives ".".
    const QString clean = QDir::cleanPath(path);
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

// True for a name that can be exactly one step of a path. A slash or ".." would lead out of the
// skin's folder.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QRect toQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

// Colour attribute of the current element; `fallback` when the attribute is absent or empty.
QColor colorAttribute(const CXmlReader& xml, const QString& name, const QColor& fallback)
{
    const QString text = xml.GetAttribute(name);
    return text.isEmpty() ? fallback : CSkinDialogReader::MakeColor(text);
}

QWidget* makeButton(CSkinDialog& window, const CXmlReader& xml, int id, const QString& bitmap, const QRect& r)
{
    auto* button = new CKbcButton(&window);
    button->SetControlId(id);
    // Must come before SetSkinBitmap, which takes the corner from this rectangle and then sets its
    // own size; the other way round this call would undo that size.
    button->setGeometry(r);
    // Sizes the button to one picture at the rectangle's top-left corner.
    button->SetSkinBitmap(bitmap, CSkinDialogReader::ButtonTransparentColor());
    button->SetToolTipText(xml.GetAttribute(QStringLiteral("label")));
    // Signal to signal: a click on the button leaves the window as the window's own command.
    QObject::connect(button, &CKbcButton::command, &window, &CSkinDialog::command);
    return button;
}

QWidget* makePanel(CSkinDialog& window, const CXmlReader& xml, const QRect& r)
{
    const QColor white(255, 255, 255);
    auto* panel = new CHtmlPanel(&window);
    panel->SetBackgroundColor(colorAttribute(xml, QStringLiteral("bgcolor"), white));
    panel->SetTextColor(colorAttribute(xml, QStringLiteral("color"), white));
    panel->SetFrameColor(colorAttribute(xml, QStringLiteral("bordercolor"), white));
    panel->SetMargins(5, 5);
    panel->setGeometry(r);
    // What a screen reader (and a test on the accessibility bus) calls the panel.
    panel->setAccessibleName(xml.GetAttribute(QStringLiteral("label")));
    return panel;
}

QWidget* makeList(CSkinDialog& window, const CXmlReader& xml, const QRect& r)
{
    auto* list = new CListCtrlSlides(&window);
    // Optional colours, so a dark skin does not get a white list.
    QPalette p = list->palette();
    // The list's own palette supplies the fallbacks, so a layout without colours keeps the usual
    // base and text.
    const QColor base = colorAttribute(xml, QStringLiteral("bgcolor"), p.color(QPalette::Base));
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, base.lighter(115));
    const QColor text = colorAttribute(xml, QStringLiteral("color"), p.color(QPalette::Text));
    p.setColor(QPalette::Text, text);
    // The header and the scroll bar take the list's colours too.
    const QColor frame = base.lightness() < 128 ? base.lighter(160) : base.darker(110);
    // The frame colour is lighter than a dark list and darker than a light one, so it differs in
    // both cases: a base of 40 40 40 gives 64 64 64.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        p.setColor(role, frame);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
        p.setColor(role, text);
    list->setPalette(p);
    list->setGeometry(r);
    list->setAccessibleName(xml.GetAttribute(QStringLiteral("label")));
    return list;
}

} // namespace

CSkinDialogReader::~CSkinDialogReader()
{
    LOG_TRACE();
    // The window is the controls' parent, but the reader deletes them itself. A deleted child
    // leaves its parent's list, so the window does not delete it a second time.
    for (auto& [id, control] : m_controls)
        delete control.data();
}

// Reads "red green blue" as decimal numbers. Numbers that cannot be read stay 0: "255 128" gives
// 255 128 0, "12,34" gives 12 0 0 because the comma ends the reading, and an empty text gives
// black.
QColor CSkinDialogReader::MakeColor(const QString& text)
{
    LOG_TRACE();
    // sscanf("%d %d %d"): each number after optional blanks; the first that cannot be read ends it.
    const QByteArray bytes = text.toLatin1();
    int values[3] = {0, 0, 0};
    int i = 0;
    qsizetype p = 0;
    for (int n = 0; n < 3; ++n) {
        while (p < bytes.size() && (bytes[p] == ' ' || (bytes[p] >= '\t' && bytes[p] <= '\r')))
            ++p;
        bool negative = false;
        if (p < bytes.size() && (bytes[p] == '-' || bytes[p] == '+'))
            negative = bytes[p++] == '-';
        if (p >= bytes.size() || bytes[p] < '0' || bytes[p] > '9')
            break;
        long long v = 0;
        while (p < bytes.size() && bytes[p] >= '0' && bytes[p] <= '9') {
            v = v * 10 + (bytes[p++] - '0');
            // The cap keeps a long row of digits from overflowing `v`, while the loop still
            // consumes the digits so that the next number starts in the right place.
            if (v > INT_MAX)
                v = INT_MAX;
        }
        values[i++] = static_cast<int>(negative ? -v : v);
    }
    // Only the low byte counts, which keeps each part within 0 to 255: 256 becomes 0 and -1
    // becomes 255.
    return QColor(values[0] & 0xff, values[1] & 0xff, values[2] & 0xff);
}

QString CSkinDialogReader::ResolveLayoutFile(const QString& layoutFile)
{
    LOG_TRACE();
    if (IsExistingFile(layoutFile))
        return layoutFile;
    const QString clean = QDir::cleanPath(layoutFile);
    const QString name = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    // Two steps up and into "default": a missing "skins/blue/main.xml" becomes
    // "skins/default/main.xml". Whether that file exists is left for loading to find out.
    return parentFolder(parentFolder(clean)) + QStringLiteral("/default/") + name;
}

QString CSkinDialogReader::ResolveBitmapPath(const QString& skinFolder, const QString& tag, const QString& name)
{
    LOG_TRACE();
    if (name.isEmpty())
        return QString();
    // The tag is checked as well, because it becomes a folder name: tag "button" with name "ok"
    // gives "/button/ok.bmp" below the skin's folder.
    if (!isPlainName(name) || !isPlainName(tag)) {
        LogMessage(LogLevel::Warning, "WARN Skin bitmap name refused: %s/%s", tag.toUtf8().constData(),
            name.toUtf8().constData());
        return QString();
    }
    const QString file = QLatin1Char('/') + tag + QLatin1Char('/') + name + QStringLiteral(".bmp");
    const QString chosen = QDir::cleanPath(skinFolder) + file;
    if (IsExistingFile(chosen))
        return chosen;
    // Returned without a check, so the path may name a file that does not exist.
    return parentFolder(skinFolder) + QStringLiteral("/default") + file;
}

void CSkinDialogReader::AddControl(int id, QWidget* control)
{
    control->setObjectName(QString::number(id));
    // A child added to a window that is already visible stays hidden until it is shown explicitly.
    control->show();
    m_controls.emplace_back(id, control);
}

QWidget* CSkinDialogReader::GetControl(int id) const
{
    LOG_TRACE();
    // Ids are not checked for duplicates when added; the first control with the id wins.
    for (const auto& [controlId, control] : m_controls) {
        if (controlId == id)
            return control.data();
    }
    return nullptr;
}

QString CSkinDialogReader::GetTemplate(int id) const
{
    LOG_TRACE();
    // The list is flat, with an id at each even index and its HTML right after it, so the search
    // goes in steps of two.
    for (qsizetype i = 0; i + 1 < m_templates.size(); i += 2) {
        if (ParseLeadingInteger(m_templates[i]) == id)
            return m_templates[i + 1];
    }
    return QString();
}

bool CSkinDialogReader::Skin(CSkinDialog& window, const QString& skinFolder, const QString& layoutFile)
{
    LOG_TRACE();
    const QString path = ResolveLayoutFile(layoutFile);
    CXmlReader xml;
    if (!xml.LoadFile(path)) {
        if (xml.FileOpenFailed())
            LogMessage(LogLevel::Error, "ERROR Cannot open layout file %s", pathBytes(path).constData());
        else
            LogMessage(LogLevel::Error, "ERROR Layout file %s not read: %s", pathBytes(path).constData(),
                xml.GetError().toUtf8().constData());
        // A layout that cannot be loaded is logged and leaves the window untouched; the result is
        // true here too.
        return true;
    }

    CSkinFlowLayout flow;
    Rect margins;
    for (bool found = xml.FindElement(); found; found = xml.FindElement()) {
        const QString tag = xml.GetTagName();
        const QString src = xml.GetAttribute(QStringLiteral("src"));
        const QString bitmap = ResolveBitmapPath(skinFolder, tag, src);
        const int id = xml.GetAttributeInt(QStringLiteral("id"));

        if (tag == QLatin1String("window")) {
            margins.left = xml.GetAttributeInt(QStringLiteral("mleft"));
            margins.top = xml.GetAttributeInt(QStringLiteral("mtop"));
            margins.right = xml.GetAttributeInt(QStringLiteral("mright"));
            margins.bottom = xml.GetAttributeInt(QStringLiteral("mbottom"));
            // Steps inside the window element, so that the next FindElement reaches its children.
            xml.IntoElement();
            continue;
        }

        if (tag == QLatin1String("background")) {
            m_background = bitmap.isEmpty() ? QImage() : LoadSkinImage(bitmap);
            const QColor transparent = MakeColor(xml.GetAttribute(QStringLiteral("transparent")));
            window.EnableEasyMove(true);
            // SetStyle resizes the window to the bitmap it already holds, so the bitmap goes in
            // first. The content area below is then measured on the resized window.
            window.SetBitmap(m_background);
            window.SetStyle(CSkinDialog::StyleResizeToBitmap);
            // The see-through colour is switched on for any background; without a "transparent"
            // attribute it is black.
            window.SetTransparentColor(transparent, true);
            Rect content {0, 0, window.width(), window.height()};
            content.deflate(margins);
            flow.SetContent(content);
            continue;
        }

        CSkinFlowLayout::Item item;
        if (!bitmap.isEmpty()) {
            const QSize size = GetSkinImageSize(bitmap);
            // A button's bitmap holds four pictures side by side, so one 200 pixels wide and 30
            // high gives a natural size of 50 by 30.
            item.naturalWidth = tag == QLatin1String("button") ? size.width() / 4 : size.width();
            item.naturalHeight = size.height();
        }
        item.x = xml.GetAttributeInt(QStringLiteral("x"));
        item.y = xml.GetAttributeInt(QStringLiteral("y"));
        item.width = xml.GetAttributeInt(QStringLiteral("width"));
        item.height = xml.GetAttributeInt(QStringLiteral("height"));
        item.halign = xml.GetAttribute(QStringLiteral("halign"));
        item.valign = xml.GetAttribute(QStringLiteral("valign"));
        item.system = xml.GetAttribute(QStringLiteral("type")) == QLatin1String("system");
        const QRect r = toQRect(flow.Place(item));

        if (tag == QLatin1String("button")) {
            AddControl(id, makeButton(window, xml, id, bitmap, r));
        } else if (tag == QLatin1String("static")) {
            AddControl(id, makePanel(window, xml, r));
            QString html = xml.GetData();
            // The layout writes its HTML tags in square brackets: "[b]Hi[/b]" becomes "<b>Hi</b>".
            // Line breaks go without a space in their place, so words parted only by one run
            // together.
            html.remove(QLatin1Char('\n'));
            html.replace(QLatin1Char('['), QLatin1Char('<'));
            html.replace(QLatin1Char(']'), QLatin1Char('>'));
            // Id first, then HTML: GetTemplate relies on this order. The panel itself gets no text
            // here.
            m_templates << QString::number(id) << html;
        } else if (tag == QLatin1String("list")) {
            // A list is stored under the fixed ListControlId; the id in its element is not used.
            AddControl(ListControlId, makeList(window, xml, r));
        }
        // Any other tag is a spacer: it took its place in the flow and creates nothing.
    }
    return true;
}
