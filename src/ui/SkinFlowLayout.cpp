#include "ui/SkinFlowLayout.h"

#include "base/Log.h"
#include "core/RectLayout.h"

Rect CSkinFlowLayout::Place(const Item& item)
{
    LOG_TRACE();
    if (m_normal.left <= 0)
        m_normal.left = m_content.left;
    if (m_normal.top <= 0)
        m_normal.top = m_content.top;

    // A row that was not wrapped starts at the window's left edge (flow right 0), not at the margin.
    const Rect& flow = item.system ? m_system : m_normal;
    Rect r {flow.right, flow.top, flow.right, flow.top};

    int w = item.naturalWidth;
    int h = item.naturalHeight;
    if (item.width > 0)
        w = item.width;
    if (item.height > 0)
        h = item.height;
    if (item.x > 0)
        r.left = item.x;
    if (item.y > 0)
        r.top = item.y;
    if (w <= 0) {
        w = m_content.width();
        r.left = m_content.left;
    }
    r.right = r.left + w;
    r.bottom = r.top + h;

    // The wrap test uses the normal flow, for system controls too.
    if (m_normal.right + w > m_content.right)
        r.offset(m_content.left - r.left, m_normal.bottom - r.top);

    CRectLayout(m_content, r).Align(item.halign, item.valign);

    if (item.system) {
        r.offset(0, SystemRowTop - r.top);
        m_system = r;
    } else {
        m_normal = r;
    }
    return r;
}
