/*
 * Decides whether a path and style may be stored as a slide, and words the refusal. CheckPath
 * takes a joined path and CheckRow its two stored parts; both return the first fault they meet,
 * testing in the order empty, too long, NUL, long name, style. Reason and PlainReason turn that
 * fault into text for the log or for a person. Nothing here touches the disk, so a path that
 * passes need not exist.
 */
#include "store/SlideRowCheck.h"

#include <algorithm>

namespace SlideRowCheck {

namespace {

constexpr qsizetype kExcerptBytes = 120;

// The longest run of bytes between slashes.
qsizetype longestName(QByteArrayView path)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const char c : path) {
        run = c == '/' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// The view carries its length, so a NUL in the middle is seen, where a C string would simply end
// there.
bool holdsNul(QByteArrayView text)
{
    return text.contains('\0');
}

} // namespace

// The whole text must match with its case: "TILE" passes, "tile" and "TILE " do not.
bool IsStyle(QByteArrayView style)
{
    return style.isEmpty()
        || std::any_of(std::begin(Styles), std::end(Styles), [style](const char* keyword) { return style == keyword; });
}

Fault CheckPath(QByteArrayView path, QByteArrayView style)
{
    if (path.isEmpty())
        return Fault::EmptyPath;
    if (path.size() > MaxPathBytes)
        return Fault::PathTooLong;
    if (holdsNul(path) || holdsNul(style))
        return Fault::NulByte;
    if (longestName(path) > MaxNameBytes)
        return Fault::NameTooLong;
    return IsStyle(style) ? Fault::None : Fault::UnknownStyle;
}

Fault CheckRow(QByteArrayView folder, QByteArrayView name, QByteArrayView style)
{
    // An empty folder alone is valid, as it stands for the root: "" and "a.jpg" make "/a.jpg".
    if (folder.isEmpty() && name.isEmpty())
        return Fault::EmptyPath;
    // The 1 is the slash between the parts: a folder of 4000 bytes and a name of 95 make 4096, one
    // more than allowed.
    if (folder.size() + 1 + name.size() > MaxPathBytes)
        return Fault::PathTooLong;
    if (holdsNul(folder) || holdsNul(name) || holdsNul(style))
        return Fault::NulByte;
    if (longestName(name) > MaxNameBytes || longestName(folder) > MaxNameBytes)
        return Fault::NameTooLong;
    return IsStyle(style) ? Fault::None : Fault::UnknownStyle;
}

// The size is used just for PathTooLong and the style just for UnknownStyle. For a stored row the
// caller must count the joining slash, as CheckRow does.
QByteArray Reason(Fault fault, qsizetype pathBytes, QByteArrayView style)
{
    switch (fault) {
    case Fault::None:
        break;
    case Fault::EmptyPath:
        return "an empty path";
    case Fault::PathTooLong:
        return "a path of " + QByteArray::number(pathBytes) + " bytes, longer than the system allows ("
            + QByteArray::number(MaxPathBytes) + ")";
    case Fault::NameTooLong:
        return "a file or folder name longer than the system allows (" + QByteArray::number(MaxNameBytes) + ")";
    case Fault::NulByte:
        return "a NUL byte in the path or the style";
    case Fault::UnknownStyle:
        return "an unknown style \"" + Excerpt(style) + "\"";
    }
    return {};
}

const char* PlainReason(Fault fault)
{
    switch (fault) {
    case Fault::None:
        break;
    case Fault::EmptyPath:
        return "an empty path";
    case Fault::PathTooLong:
        return "a path longer than the system allows";
    case Fault::NameTooLong:
        return "a file or folder name longer than the system allows";
    case Fault::NulByte:
        return "a NUL byte";
    case Fault::UnknownStyle:
        return "an unknown style";
    }
    return "";
}

// 120 bytes come back unchanged; 121 are cut to 120 and the dots, 123 bytes in all.
QByteArray Excerpt(QByteArrayView text)
{
    if (text.size() <= kExcerptBytes)
        return text.toByteArray();
    return text.first(kExcerptBytes).toByteArray() + "...";
}

} // namespace SlideRowCheck
