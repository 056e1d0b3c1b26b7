/*
 * Opens a connection to the X server that DISPLAY names, finds its default screen, and answers
 * atom and property lookups. The constructor sets connection and screen together as its last step,
 * so a failed start leaves both null and the lookups then return no atom or an empty list. Each
 * lookup sends its request and waits for the reply, one round trip per call.
 */
#include "desktop/XcbConnection.h"

#include <cstdlib>
#include <cstring>

CXcbConnection::CXcbConnection()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() returns an object even when it fails, so this one has to be disconnected too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_screen = it.data;
}

CXcbConnection::~CXcbConnection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t CXcbConnection::Atom(const char* name, bool onlyIfExists) const
{
    if (!m_connection)
        return XCB_ATOM_NONE;
    auto reply = MakeReply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, onlyIfExists, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<quint32> CXcbConnection::RootProperty32(xcb_atom_t property, xcb_atom_t type) const
{
    return Property32(root(), property, type);
}

std::vector<quint32> CXcbConnection::Property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
{
    std::vector<quint32> values;
    if (!m_connection || property == XCB_ATOM_NONE || window == 0)
        return values;
    auto reply = MakeReply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1024), nullptr));
    // A property of another type still gets a reply, which names the real type but carries no
    // values.
    if (!reply || reply->type != type || reply->format != 32)
        return values;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values.
    values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    return values;
}
