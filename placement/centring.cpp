/*
 * Centres the visible frame, then steps back by the margins to the window's corner.
 */
#include "placement/centring.h"

POINT CenteredPosition(const RECT& rcArea, int width, int height, const FrameMargins& margins)
{
    FrameMargins m = margins;
    if (m.left < 0 || m.top < 0 || m.right < 0 || m.bottom < 0 || m.left + m.right >= width ||
        m.top + m.bottom >= height)
        m = FrameMargins{};
    POINT pt;
    // Area 0 to 1920, width 814, side margins 7: (1920 - 800) / 2 - 7 = 553.
    pt.x = rcArea.left + (rcArea.right - rcArea.left - (width - m.left - m.right)) / 2 - m.left;
    pt.y = rcArea.top + (rcArea.bottom - rcArea.top - (height - m.top - m.bottom)) / 2 - m.top;
    return pt;
}
