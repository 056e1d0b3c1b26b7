/*
 * Gathers what a composed slide depends on into one comparable key: the picture's file status,
 * values of the input and the style lines of the settings file. MakeSlideSourceKey reads the file
 * status and the settings anew at each call, so comparing an earlier key with a new one shows
 * whether they changed in between.
 */
#include "engine/SlideSourceKey.h"

#include "desktop/SlideApplier.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// The settings a composition reads (with their per-style variants, such as "StyleMarginTILE").
bool isStyleSetting(const QByteArray& line)
{
    // Written in lower case because the key is lowered before the comparison: "StyleMarginTILE=5"
    // becomes "stylemargintile" and passes by its prefix.
    static const char* const prefixes[] = {"stylemargin", "ignoretaskbar", "simplestyles", "imagelayout",
        "imagehorizontalalign", "imageverticalalign", "tilesmallimages", "smallimagethreshhold", "randomimageposition"};
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return false;
    const QByteArray key = line.first(equals).trimmed().toLower();
    for (const char* prefix : prefixes) {
        if (key.startsWith(prefix))
            return true;
    }
    return false;
}

// Lines are kept in file order, so reordering them changes the key too. A file that cannot be
// opened gives an empty result.
QByteArray styleSettings(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray kept;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (isStyleSetting(line)) {
            kept.append(line.trimmed());
            kept.append('\n');
        }
    }
    return kept;
}

} // namespace

SlideSourceKey MakeSlideSourceKey(const ApplySlideInput& input, const QString& settingsPath)
{
    SlideSourceKey key;
    key.path = input.sourcePath;
    struct stat st
    {
    };
    // If stat fails, the size stays at -1, which no existing file has.
    if (::stat(input.sourcePath.constData(), &st) == 0) {
        key.fileSize = st.st_size;
        key.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    key.storedStyle = input.storedStyle;
    key.defaultStyle = input.defaultStyle;
    key.horizontalAlign = input.horizontalAlign;
    key.verticalAlign = input.verticalAlign;
    key.tileSmallImages = input.prefs.tileSmallImages;
    key.smallImageThreshold = input.prefs.smallImageThreshold;
    key.randomImagePosition = input.prefs.randomImagePosition;
    key.screen = input.desktop.screen;
    key.visible = input.desktop.visible;
    key.settings = styleSettings(settingsPath);
    return key;
}
