#pragma once

#include <QByteArray>

// Desktops that cache the wallpaper by its path (Plasma, XFCE, LXQt) would not show a rewritten
// slide.bmp again. They are handed one of two names in the user folder instead, "slide-a" and
// "slide-b" (with the picture's extension), taking turns: the one changed longer ago is reused.
// The name is a hard link to `path` where possible, else a copy; it replaces the old one
// atomically. Returns the new path, or empty on failure (logged).
QByteArray MakeAlternateName(const QByteArray& path, const QByteArray& folder);

// A file: URI for a path, every byte outside [A-Za-z0-9/._~-] percent-encoded, so that it can be
// embedded in script text or passed to a desktop as is.
QByteArray FileUri(const QByteArray& path);
