#include "placement/centring.h"

POINT CenteredPosition(const RECT& rcArea, int width, int height)
{
    POINT pt;
    pt.x = rcArea.left + (rcArea.right - rcArea.left - width) / 2;
    pt.y = rcArea.top + (rcArea.bottom - rcArea.top - height) / 2;
    return pt;
}
