#pragma once

#include <QByteArray>

#include <memory>

// The lock screen's picture, on the desktops that keep one of their own: the GNOME family
// (org.gnome.desktop.screensaver picture-uri) and KDE Plasma (its screen locker's configuration
// file, written through the desktop's own kwriteconfig). The picture is handed over under one of
// two names in turn, kept apart from the desktop's (the "lock" folder in the user folder), so that
// the locker sees a new value at every slide, as the desktop does.
struct LockScreenResult
{
    enum class Status {
        Set,
        NoSetting,   // the desktop's setting is not installed (schema missing, no kwriteconfig)
        BadPath,     // the picture's name cannot be stored (not UTF-8, a line break)
        WriteFailed, // the desktop's setting could not be written (error: a program's exit status or errno)
    };
    Status status = Status::Set;
    int error = 0;
    bool ok() const { return status == Status::Set; }
};

class ILockScreen
{
public:
    virtual ~ILockScreen() = default;
    virtual const char* Name() const = 0;
    [[nodiscard]] virtual LockScreenResult SetPicture(const QByteArray& picture) = 0;
};

// The lock screen of the desktop whose wallpaper route is `routeName` ("gnome", "kde"), with its
// two names in `aliasFolder`; null where the desktop has no lock-screen picture of its own.
std::unique_ptr<ILockScreen> LoadLockScreen(const QByteArray& routeName, const QByteArray& aliasFolder);

// Whether the desktop of `routeName` has a lock-screen picture Backdrift can set.
bool HasLockScreenPicture(const QByteArray& routeName);
