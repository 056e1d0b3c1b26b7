#pragma once

#include <QString>
#include <QStringList>

// The slide style vocabulary (exact, upper case) and the alignment vocabularies (any case).
namespace SlideStyle {

inline const QString AutoFit = QStringLiteral("AUTOFIT");
inline const QString FullBleed = QStringLiteral("FULLBLEED");
inline const QString Center = QStringLiteral("CENTER");
inline const QString Align = QStringLiteral("ALIGN");
inline const QString Tile = QStringLiteral("TILE");
inline const QString RandomPosition = QStringLiteral("RANDOMPOSITION");
inline const QString Stretch = QStringLiteral("STRETCH");

inline constexpr const char* Vocabulary = "AUTOFIT;FULLBLEED;CENTER;ALIGN;TILE;RANDOMPOSITION;STRETCH";
inline constexpr const char* HorizontalVocabulary = "LEFT;CENTER;RIGHT";
inline constexpr const char* VerticalVocabulary = "TOP;CENTER;BOTTOM";

inline QStringList All()
{
    return QString::fromLatin1(Vocabulary).split(QLatin1Char(';'));
}

// Exact, case-sensitive: "autofit" is not a style.
inline bool IsKeyword(const QString& style)
{
    return All().contains(style);
}

// The system's wallpaper style code for simple-styles mode: CENTER 0, TILE 1, STRETCH 2, else 0.
inline int SimpleStyleCode(const QString& style)
{
    if (style == Stretch)
        return 2;
    if (style == Tile)
        return 1;
    return 0;
}

} // namespace SlideStyle
