// Where a window of a given size goes to sit in the middle of an area.
#pragma once
#include <windows.h>

// How far the visible frame of a window stands inside its window
// rectangle on each side: the invisible resize borders that Windows 10
// and 11 keep around a sizable window (about 7 px left, right and bottom
// at 100 %, none at the top), all 0 where there are none.
struct FrameMargins {
    int left, top, right, bottom;
};

// Top-left corner of the window rectangle (width x height) that centres
// the window's visible frame, the rectangle less the margins, in rcArea.
// Margins that cannot be a frame's (one negative, or as wide or as tall
// as the window together) count as none, and with none the window
// rectangle itself is centred. Signed arithmetic truncating toward zero,
// so a window wider than the area overhangs both edges equally. Valid for
// areas at negative coordinates too (monitors left of or above the
// primary).
POINT CenteredPosition(const RECT& rcArea, int width, int height, const FrameMargins& margins);
