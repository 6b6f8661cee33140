// Saves what is on the screen, so a person can look at what a test saw.
#pragma once

#include <windows.h>

#include <string>

namespace qv {

// The whole virtual screen as a 24-bit BMP in <build>/screenshots/<name>.bmp
// (the build folder is the nearest one above the test exe holding a
// CMakeCache.txt). Returns the file's full path, or "" when nothing was
// written.
std::wstring SaveScreenshot(const std::wstring& name);

// What a saved screenshot holds, read back from the file: its size and
// the number of different colours inside rc (screen coordinates), so a
// test can tell a painted window from an empty or black picture.
struct ScreenshotInfo {
    int width = 0;
    int height = 0;
    size_t colours = 0;
};
bool ReadScreenshot(const std::wstring& path, const RECT& rc, ScreenshotInfo* out);

}  // namespace qv
