#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

// A private XCB connection to $DISPLAY, closed on destruction. The wallpaper code never touches Qt's
// own connection: the root route changes the close-down mode, which must not outlive its purpose.
class CXcbConnection
{
public:
    CXcbConnection();
    ~CXcbConnection();
    CXcbConnection(const CXcbConnection&) = delete;
    CXcbConnection& operator=(const CXcbConnection&) = delete;

    bool IsOpen() const { return m_connection != nullptr; }
    xcb_connection_t* get() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen ? m_screen->root : 0; }

    xcb_atom_t Atom(const char* name, bool onlyIfExists = false) const;
    // The 32-bit values of a root property of the given type; empty when absent or of another type.
    std::vector<quint32> RootProperty32(xcb_atom_t property, xcb_atom_t type) const;
    std::vector<quint32> Property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
};

template <typename T> using XcbReply = std::unique_ptr<T, decltype(&free)>;

template <typename T> XcbReply<T> MakeReply(T* reply)
{
    return XcbReply<T>(reply, &free);
}
