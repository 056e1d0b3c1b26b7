#include "ui/AppIcons.h"

#include "core/Commands.h"

// The resource file lives in a static library: only a reference to its initialiser links it in.
static void InitIconResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(backdrift_icons);
        return true;
    }();
    (void)done;
}

namespace {

// File name of an icon without size and extension, empty for an unknown number.
QString AppIconName(int resourceId)
{
    switch (resourceId) {
    case Icon::App:
        return QStringLiteral("backdrift");
    case Icon::Paused:
        return QStringLiteral("backdrift-paused");
    default:
        return {};
    }
}

} // namespace

QIcon LoadAppIcon(int resourceId)
{
    const QString name = AppIconName(resourceId);
    if (name.isEmpty())
        return {};
    InitIconResources();
    QIcon icon;
    for (int size : AppIconSizes)
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(name).arg(size), QSize(size, size));
    return icon;
}
