// Where the run is: under Wine, or on the desktop of a real Windows
// machine. The tests are the same in both; the few places where the two
// systems differ in what a test can ask of them (the tray's icons, the
// foreground lock, the invisible borders) ask this.
#pragma once

#include <windows.h>

namespace qv {

// True in a Wine process (its ntdll exports wine_get_version), false on Windows.
bool UnderWine();

// Brings a window of this process to the front. Wine has no foreground
// lock; Windows lets only the process that owns the foreground (or that
// got the last input) take it, so there the call joins the input state of
// the thread in front for the moment of the change. The caller still
// checks GetForegroundWindow: the system may refuse.
void BringToFront(HWND hwnd);

// The invisible borders the system reports around hwnd (the extended
// frame bounds of DwmGetWindowAttribute inside GetWindowRect), as left,
// top, right and bottom widths; all 0 where it has no answer, as Wine's own
// dwmapi has none.
RECT SystemFrameMargins(HWND hwnd);

// Where the program puts a window it centres, given where a window of the
// same size with no invisible borders would go (`to`, e.g. CentreIn of the
// area): the program centres the visible frame. Windows draws invisible
// borders around a resizable window (DwmGetWindowAttribute's extended
// frame bounds inside GetWindowRect); Wine has none, so there `to` stays
// as it is. Exact when the area and the window differ by an even number
// of pixels, as the tests' 800 x 600 windows on 1920 x 1080 do.
POINT FrameShifted(HWND hwnd, POINT to);

}  // namespace qv
