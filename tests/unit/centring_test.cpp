// Where the centred window's top-left corner goes, for monitors and work
// areas on every side of the primary monitor.
#include "placement/centring.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct CentringCase {
    const char* what;
    RECT area;
    int width, height;
    LONG x, y;
};

const CentringCase kCases[] = {
    {"primary monitor", {0, 0, 1920, 1080}, 800, 600, 560, 240},
    {"work area above a 40-pixel taskbar", {0, 0, 1920, 1040}, 800, 600, 560, 220},
    {"monitor right of the primary", {1920, 0, 3840, 1080}, 800, 600, 2480, 240},
    {"monitor below the primary, odd height", {0, 1080, 1920, 2160}, 800, 601, 560, 1319},
    {"odd width truncates", {0, 0, 1920, 1080}, 801, 600, 559, 240},
    {"window wider than the monitor", {0, 0, 1920, 1080}, 2001, 600, -40, 240},
    {"monitor left of the primary", {-1920, 0, 0, 1080}, 800, 600, -1360, 240},
    {"left of the primary, odd width truncates toward zero", {-1920, 0, 0, 1080}, 801, 600, -1361, 240},
    {"second monitor to the left stays on itself", {-3840, 0, -1920, 1080}, 800, 600, -3280, 240},
    {"monitor above the primary", {0, -1080, 1920, 0}, 800, 600, 560, -840},
    {"above the primary, shifted left", {-500, -1080, 1420, 0}, 800, 600, 60, -840},
    {"work area of a left monitor with a taskbar", {-1280, 0, 0, 984}, 640, 480, -960, 252},
};

// Names the case in test listings (and so in ctest) instead of its bytes.
void PrintTo(const CentringCase& c, std::ostream* os)
{
    *os << c.what;
}

class Centring : public ::testing::TestWithParam<CentringCase> {};

TEST_P(Centring, PlacesTheWindowInTheMiddleOfTheArea)
{
    const CentringCase& c = GetParam();
    const POINT pt = CenteredPosition(c.area, c.width, c.height);
    EXPECT_EQ(pt.x, c.x) << c.what;
    EXPECT_EQ(pt.y, c.y) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, Centring, ::testing::ValuesIn(kCases));

// Every window that fits its area lands wholly inside it.
TEST(CentringTable, WindowThatFitsStaysInsideItsArea)
{
    for (const CentringCase& c : kCases) {
        if (c.width > c.area.right - c.area.left || c.height > c.area.bottom - c.area.top)
            continue;
        const POINT pt = CenteredPosition(c.area, c.width, c.height);
        EXPECT_GE(pt.x, c.area.left) << c.what;
        EXPECT_LE(pt.x + c.width, c.area.right) << c.what;
        EXPECT_GE(pt.y, c.area.top) << c.what;
        EXPECT_LE(pt.y + c.height, c.area.bottom) << c.what;
    }
}

}  // namespace
