// Where the centred window's top-left corner goes, for monitors and work
// areas on every side of the primary monitor, with and without the
// invisible borders around the visible frame.
#include "placement/centring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct CentringCase {
    const char* what;
    RECT area;
    int width, height;
    LONG x, y;
    FrameMargins margins;  // left, top, right, bottom; none unless given
};

// Windows 10's resize borders at 100 % and at 150 %.
const FrameMargins kBorders100 = {7, 0, 7, 7};
const FrameMargins kBorders150 = {11, 0, 11, 11};

const CentringCase kCases[] = {
    {"primary monitor", {0, 0, 1920, 1080}, 800, 600, 560, 240, {}},
    {"work area above a 40-pixel taskbar", {0, 0, 1920, 1040}, 800, 600, 560, 220, {}},
    {"monitor right of the primary", {1920, 0, 3840, 1080}, 800, 600, 2480, 240, {}},
    {"monitor below the primary, odd height", {0, 1080, 1920, 2160}, 800, 601, 560, 1319, {}},
    {"odd width truncates", {0, 0, 1920, 1080}, 801, 600, 559, 240, {}},
    {"window wider than the monitor", {0, 0, 1920, 1080}, 2001, 600, -40, 240, {}},
    {"monitor left of the primary", {-1920, 0, 0, 1080}, 800, 600, -1360, 240, {}},
    {"left of the primary, odd width truncates toward zero", {-1920, 0, 0, 1080}, 801, 600, -1361, 240, {}},
    {"second monitor to the left stays on itself", {-3840, 0, -1920, 1080}, 800, 600, -3280, 240, {}},
    {"monitor above the primary", {0, -1080, 1920, 0}, 800, 600, 560, -840, {}},
    {"above the primary, shifted left", {-500, -1080, 1420, 0}, 800, 600, 60, -840, {}},
    {"work area of a left monitor with a taskbar", {-1280, 0, 0, 984}, 640, 480, -960, 252, {}},
    // The visible frame centred: a 786 x 593 frame stands 243 px below
    // the top and 244 px above the bottom, the window 3 px lower than its
    // rectangle alone would put it.
    {"primary, borders at 100 %", {0, 0, 1920, 1080}, 800, 600, 560, 243, kBorders100},
    {"primary, borders at 150 %", {0, 0, 1920, 1080}, 800, 600, 560, 245, kBorders150},
    {"work area, borders at 100 %, odd sum truncates", {0, 0, 1920, 1040}, 800, 600, 560, 223, kBorders100},
    {"primary, odd width, borders at 150 %", {0, 0, 1920, 1080}, 801, 601, 559, 245, kBorders150},
    {"monitor left of the primary, borders at 100 %", {-1920, 0, 0, 1080}, 800, 600, -1360, 243, kBorders100},
    {"left of the primary, odd width, borders at 100 %", {-1920, 0, 0, 1080}, 801, 600, -1361, 243, kBorders100},
    {"second monitor to the left, borders at 150 %", {-3840, 0, -1920, 1080}, 800, 600, -3280, 245, kBorders150},
    {"monitor above the primary, borders at 100 %", {0, -1080, 1920, 0}, 800, 600, 560, -837, kBorders100},
    {"above the primary, shifted left, borders at 150 %", {-500, -1080, 1420, 0}, 800, 600, 60, -835, kBorders150},
    {"left work area, borders at 150 %, odd sums", {-1280, 0, 0, 984}, 641, 482, -961, 256, kBorders150},
    {"frame wider than the monitor, odd sum toward zero", {0, 0, 1920, 1080}, 2001, 600, -40, 243, kBorders100},
    {"uneven borders shift by the left and top ones", {0, 0, 1920, 1080}, 800, 600, 556, 242, {10, 4, 2, 8}},
    {"narrowest window that still has a frame", {0, 0, 1920, 1080}, 15, 600, 952, 243, kBorders100},
    // Margins no frame can have: the window rectangle is centred.
    {"a negative margin counts as none", {0, 0, 1920, 1080}, 800, 600, 560, 240, {-1, 0, 7, 7}},
    {"borders as wide as the window count as none", {0, 0, 1920, 1080}, 14, 600, 953, 240, kBorders100},
    {"borders as tall as the window count as none", {0, 0, 1920, 1080}, 800, 7, 560, 536, kBorders100},
    {"a negative margin on a left monitor counts as none", {-1920, 0, 0, 1080}, 801, 600, -1361, 240, {7, 0, 7, -7}},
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
    const POINT pt = CenteredPosition(c.area, c.width, c.height, c.margins);
    EXPECT_EQ(pt.x, c.x) << c.what;
    EXPECT_EQ(pt.y, c.y) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, Centring, ::testing::ValuesIn(kCases));

// Over areas on every side of the primary (odd and even sizes) and windows
// smaller and larger than them: the visible frame's two gaps to the area's
// edges, left and right, top and bottom, differ by at most one pixel (the
// truncated half of an odd sum), and a frame that fits lies wholly inside.
TEST(CentringProperty, TheFramesTwoGapsDifferByAtMostOnePixel)
{
    const int lefts[] = {-3840, -1367, -1, 0, 1, 1920};
    const int tops[] = {-1080, -7, 0, 1, 1080};
    const int areaWidths[] = {1, 640, 1279, 1920, 2560};
    const int areaHeights[] = {1, 480, 1039, 1080};
    // Each window is larger than the widest margins together (the table
    // has the margins that count as none).
    const int widths[] = {23, 24, 800, 801, 1921, 4001};
    const int heights[] = {12, 13, 600, 601, 1081};
    const FrameMargins marginSets[] = {{0, 0, 0, 0}, kBorders100, kBorders150, {3, 1, 4, 1}};
    for (int left : lefts)
        for (int top : tops)
            for (int aw : areaWidths)
                for (int ah : areaHeights)
                    for (int w : widths)
                        for (int h : heights)
                            for (const FrameMargins& m : marginSets) {
                                const RECT area = {left, top, left + aw, top + ah};
                                const POINT pt = CenteredPosition(area, w, h, m);
                                // The visible frame where the window lands.
                                const int fl = pt.x + m.left, ft = pt.y + m.top;
                                const int fw = w - m.left - m.right, fh = h - m.top - m.bottom;
                                const int gapLeft = fl - area.left, gapRight = area.right - (fl + fw);
                                const int gapTop = ft - area.top, gapBottom = area.bottom - (ft + fh);
                                const bool fits = fw <= aw && fh <= ah;
                                const bool inside = gapLeft >= 0 && gapRight >= 0 && gapTop >= 0 && gapBottom >= 0;
                                if (std::abs(gapLeft - gapRight) > 1 || std::abs(gapTop - gapBottom) > 1 ||
                                    (fits && !inside)) {
                                    ADD_FAILURE() << "area " << area.left << "," << area.top << "," << area.right
                                                  << "," << area.bottom << ", window " << w << " x " << h
                                                  << ", margins " << m.left << "/" << m.top << "/" << m.right
                                                  << "/" << m.bottom << ": placed at " << pt.x << "," << pt.y
                                                  << ", the frame's gaps left " << gapLeft << ", right " << gapRight
                                                  << ", top " << gapTop << ", bottom " << gapBottom;
                                    return;
                                }
                            }
}

}  // namespace
