// Where a window of a given size goes to sit in the middle of an area.
#pragma once
#include <windows.h>

// Top-left corner that centres a width x height window in rcArea.
// Signed arithmetic truncating toward zero, so a window wider than the
// area overhangs both edges equally. Valid for areas at negative
// coordinates too (monitors left of or above the primary).
POINT CenteredPosition(const RECT& rcArea, int width, int height);
