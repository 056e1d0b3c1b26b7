/*
 * Translates between a stored style value, its displayed name, its menu position and its menu
 * command, all through one constant table.
 */
#include "config/SlideStyles.h"

#include "core/Commands.h"
#include "core/Strings.h"

#include <algorithm>
#include <array>

namespace {

// The order is the menu's, and the empty value has to stay last because SlideStyleMenuIndex falls
// back to the last entry.
constexpr std::array kStyles = {
    SlideStyle {"AUTOFIT", Str::NameAutoFit, Cmd::StyleAutoFit},
    SlideStyle {"FULLBLEED", Str::NameFullBleed, Cmd::StyleFullBleed},
    SlideStyle {"CENTER", Str::NameCenterStyle, Cmd::StyleCenter},
    SlideStyle {"ALIGN", Str::NameAlign, Cmd::StyleAlign},
    SlideStyle {"TILE", Str::NameTile, Cmd::StyleTile},
    SlideStyle {"RANDOMPOSITION", Str::NameRandom, Cmd::StyleRandomPosition},
    SlideStyle {"STRETCH", Str::NameStretch, Cmd::StyleStretch},
    SlideStyle {"", Str::NameDefault, Cmd::StyleDefault},
};

const SlideStyle* findStored(QByteArrayView stored)
{
    const auto it = std::find_if(
        kStyles.begin(), kStyles.end(), [stored](const SlideStyle& s) { return stored == QByteArrayView(s.stored); });
    return it == kStyles.end() ? nullptr : &*it;
}

} // namespace

std::span<const SlideStyle> SlideStyles()
{
    return kStyles;
}

QString SlideStyleName(QByteArrayView stored)
{
    const SlideStyle* style = findStored(stored);
    return style == nullptr ? QString() : LoadString(style->nameId);
}

int SlideStyleMenuIndex(QByteArrayView stored)
{
    // "CENTER" gives 2. An empty or unknown value gives 8 - 1 = 7, the place of the default entry.
    const SlideStyle* style = stored.isEmpty() ? nullptr : findStored(stored);
    return style == nullptr ? static_cast<int>(kStyles.size()) - 1 : static_cast<int>(style - kStyles.data());
}

std::optional<QByteArray> SlideStyleForCommand(int command)
{
    // The default command returns an empty value, which is not the same as nullopt for a number
    // that is no style.
    for (const SlideStyle& style : kStyles) {
        if (style.command == command)
            return QByteArray(style.stored);
    }
    return std::nullopt;
}
