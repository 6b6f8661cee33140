// Centring on three monitors, on the real Quorvane.exe with real input.
// run_multimon.sh gives Wine a 1920x1080 primary, a 1280x1024 monitor to
// its left and one above it, so two of the three have negative edges; each
// work area is its monitor less a 40-pixel taskbar. The taskbar of the
// left monitor sits at its right edge, so that its work area ends left of
// 0: only then does a formula that forgets the left edge show in x, as
// the one of the upper monitor (ending at -40) shows it in y.
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

enum class Head { Primary, Left, Above };
enum class Area { WorkArea, FullMonitor };
// NewWindow: no chord; the window opens with "/autocenter" on.
enum class Input { KeyC, MiddleButton, NewWindow };

const char* Name(Head h)
{
    switch (h) {
    case Head::Primary: return "Primary";
    case Head::Left: return "Left";
    case Head::Above: return "Above";
    }
    return "?";
}

struct Screen {
    HMONITOR hMonitor = nullptr;
    RECT rcMonitor = {};
    RECT rcWork = {};
};

BOOL CALLBACK CollectScreen(HMONITOR hMonitor, HDC, LPRECT, LPARAM lp)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(hMonitor, &mi))
        reinterpret_cast<std::vector<Screen>*>(lp)->push_back({hMonitor, mi.rcMonitor, mi.rcWork});
    return TRUE;
}

std::vector<Screen> Screens()
{
    std::vector<Screen> all;
    EnumDisplayMonitors(nullptr, nullptr, CollectScreen, reinterpret_cast<LPARAM>(&all));
    return all;
}

// The monitor in that place relative to the primary, as Wine reports it.
bool FindScreen(Head head, Screen* out)
{
    for (const Screen& s : Screens()) {
        const RECT& r = s.rcMonitor;
        const bool fIt = (head == Head::Primary && r.left == 0 && r.top == 0) ||
                         (head == Head::Left && r.right <= 0 && r.top == 0) ||
                         (head == Head::Above && r.bottom <= 0 && r.left == 0);
        if (fIt) {
            *out = s;
            return true;
        }
    }
    return false;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// ---- The layout the fixture promises ------------------------------------------

struct LayoutCase {
    Head head;
    RECT rcMonitor;
    RECT rcWork;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << Name(c.head); }

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, MonitorAndWorkAreaAreWhereTheFixturePutThem)
{
    const LayoutCase& c = GetParam();
    Screen s;
    ASSERT_TRUE(FindScreen(c.head, &s)) << "no " << Name(c.head) << " monitor";
    EXPECT_EQ(qv::Describe(s.rcMonitor), qv::Describe(c.rcMonitor));
    EXPECT_EQ(qv::Describe(s.rcWork), qv::Describe(c.rcWork));
    RecordProperty("monitor", qv::Describe(s.rcMonitor));
    RecordProperty("work_area", qv::Describe(s.rcWork));
    std::printf("%s monitor %s, work area %s\n", Name(c.head), qv::Describe(s.rcMonitor).c_str(),
                qv::Describe(s.rcWork).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    ThreeMonitors, Layout,
    ::testing::Values(LayoutCase{Head::Primary, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                      LayoutCase{Head::Left, {-1280, 0, 0, 1024}, {-1280, 0, -40, 1024}},
                      LayoutCase{Head::Above, {0, -1024, 1280, 0}, {0, -1024, 1280, -40}}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(Name(i.param.head)); });

// ---- Centring by chord --------------------------------------------------------------

struct CentringCase {
    Head head;
    Area area;
    Input input;
    POINT expected;  // worked out by hand for the layout above
    int width = 800;
    int height = 600;
};

std::string CaseName(const CentringCase& c)
{
    return std::string(Name(c.head)) + (c.area == Area::WorkArea ? "_WorkArea" : "_FullMonitor") +
           (c.input == Input::KeyC ? "_KeyC" : c.input == Input::MiddleButton ? "_MiddleButton" : "_NewWindow") +
           "_" + std::to_string(c.width) + "x" +
           std::to_string(c.height);
}

std::ostream& operator<<(std::ostream& os, const CentringCase& c) { return os << CaseName(c); }

class ChordCentres : public ::testing::TestWithParam<CentringCase> {};

TEST_P(ChordCentres, WindowLandsInTheMiddleOfItsOwnMonitor)
{
    const CentringCase& c = GetParam();
    Screen screen;
    ASSERT_TRUE(FindScreen(c.head, &screen)) << "no " << Name(c.head) << " monitor";
    const RECT& rcArea = c.area == Area::WorkArea ? screen.rcWork : screen.rcMonitor;

    const bool fNew = c.input == Input::NewWindow;
    qv::Session session(fNew ? L"/autocenter" : L"");
    if (c.area == Area::FullMonitor) {
        PostMessageW(session.MainWindow(), WM_COMMAND, IDM_USEWORKAREA, 0);
        ASSERT_TRUE(session.WaitForLine(qv::Line("Changed 'Use workarea' option to False")));
    }

    // Near the area's top-left corner, well away from its middle.
    qv::TargetShape shape;
    shape.x = screen.rcWork.left + 30;
    shape.y = screen.rcWork.top + 30;
    shape.width = c.width;
    shape.height = c.height;
    shape.title = L"Quorvane multimon target";
    qv::TargetWindow target(shape);
    ASSERT_TRUE(target.hwnd());
    const RECT before = {shape.x, shape.y, shape.x + c.width, shape.y + c.height};
    if (!fNew) {
        target.Activate();
        ASSERT_EQ(GetForegroundWindow(), target.hwnd());
        ASSERT_EQ(qv::Describe(target.Rect()), qv::Describe(before));
    }
    ASSERT_EQ(before.left, shape.x);
    ASSERT_EQ(before.top, shape.y);
    ASSERT_EQ(before.right - before.left, c.width);
    ASSERT_EQ(before.bottom - before.top, c.height);
    ASSERT_TRUE(Inside(before, screen.rcMonitor)) << qv::Describe(before);
    ASSERT_EQ(MonitorFromRect(&before, MONITOR_DEFAULTTONEAREST), screen.hMonitor);

    // The centre the area gives, from the rectangles Wine reports.
    const POINT computed = qv::CentreIn(rcArea, c.width, c.height);
    ASSERT_EQ(computed.x, c.expected.x) << "layout differs from the one the numbers were made for";
    ASSERT_EQ(computed.y, c.expected.y) << "layout differs from the one the numbers were made for";

    if (c.input == Input::KeyC) {
        qv::WithChord('C');
    } else if (c.input == Input::MiddleButton) {
        const POINT middle = qv::Centre(before);
        qv::MouseChordAt(middle.x, middle.y);
    }
    ASSERT_TRUE(session.WaitForLine(qv::Line("Exit from the MoveWindowToMonitorCenter() function")));
    EXPECT_TRUE(qv::WaitMovedTo(target, c.expected, session.program(), 5000));

    const RECT after = target.Rect();
    EXPECT_EQ(after.left, c.expected.x);
    EXPECT_EQ(after.top, c.expected.y);
    EXPECT_EQ(after.right - after.left, c.width);
    EXPECT_EQ(after.bottom - after.top, c.height);
    EXPECT_TRUE(Inside(after, rcArea)) << qv::Describe(after) << " is not inside " << qv::Describe(rcArea);
    EXPECT_EQ(MonitorFromWindow(target.hwnd(), MONITOR_DEFAULTTONEAREST), screen.hMonitor);
    EXPECT_TRUE(qv::WaitUntil([&] { return target.Count(WM_EXITSIZEMOVE) == 1; }));
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 1);

    EXPECT_TRUE(qv::InOrder(
        session.ReadLog(),
        {c.input == Input::KeyC           ? qv::Line("KeyboardHookProc", "Pressed LCTRL + LWIN + C")
         : c.input == Input::MiddleButton ? qv::Line("MouseHookProc", "Pressed LCTRL + LWIN + MMB")
                                          : qv::Holding("CenterNewWindow("),
         qv::Line("MoveWindowToMonitorCenter", "Moving the window from " + std::to_string(before.left) + ", " +
                                                   std::to_string(before.top)),
         qv::Line("MoveWindowToMonitorCenter", "Moving the window to " + std::to_string(c.expected.x) + ", " +
                                                   std::to_string(c.expected.y))}));
}

// Left monitor: -1280..0 wide, work area ends at -40. Upper monitor: -1024..0
// high, work area ends at -40. With an odd size the half of the spare room
// is rounded down from the area's own edge (-1280 + 239 = -1041), which a
// sum truncated toward zero as a whole would put one pixel off (-1040).
INSTANTIATE_TEST_SUITE_P(
    ThreeMonitors, ChordCentres,
    ::testing::Values(
        CentringCase{Head::Primary, Area::WorkArea, Input::KeyC, {560, 220}},
        CentringCase{Head::Primary, Area::WorkArea, Input::MiddleButton, {560, 220}},
        CentringCase{Head::Primary, Area::FullMonitor, Input::KeyC, {560, 240}},
        CentringCase{Head::Primary, Area::FullMonitor, Input::MiddleButton, {560, 240}},
        CentringCase{Head::Left, Area::WorkArea, Input::KeyC, {-1060, 212}},
        CentringCase{Head::Left, Area::WorkArea, Input::MiddleButton, {-1060, 212}},
        CentringCase{Head::Left, Area::FullMonitor, Input::KeyC, {-1040, 212}},
        CentringCase{Head::Left, Area::FullMonitor, Input::MiddleButton, {-1040, 212}},
        CentringCase{Head::Above, Area::WorkArea, Input::KeyC, {240, -832}},
        CentringCase{Head::Above, Area::WorkArea, Input::MiddleButton, {240, -832}},
        CentringCase{Head::Above, Area::FullMonitor, Input::KeyC, {240, -812}},
        CentringCase{Head::Above, Area::FullMonitor, Input::MiddleButton, {240, -812}},
        CentringCase{Head::Primary, Area::WorkArea, Input::NewWindow, {560, 220}},
        CentringCase{Head::Left, Area::WorkArea, Input::NewWindow, {-1060, 212}},
        CentringCase{Head::Above, Area::FullMonitor, Input::NewWindow, {240, -812}},
        CentringCase{Head::Left, Area::FullMonitor, Input::KeyC, {-1041, 211}, 801, 601},
        CentringCase{Head::Above, Area::FullMonitor, Input::KeyC, {239, -813}, 801, 601}),
    [](const ::testing::TestParamInfo<CentringCase>& i) { return CaseName(i.param); });

}  // namespace

// ---- Bringing back lost windows --------------------------------------------------------
// Windows wholly off every monitor come to the middle of the work area of
// the monitor nearest to each: beyond the left and the upper monitor,
// right of the primary, and in the corner left of the upper monitor and
// above the left one, where no monitor is (the upper one is nearer). A
// window partly on the left monitor, a minimized and a maximized one stay.
namespace {

struct LostCase {
    const char* title;
    POINT at;
    Head nearest;
    POINT expected;  // its work area's middle, from the layout above
};

TEST(BringBack, EachLostWindowComesToItsNearestMonitorAndCanBePutBack)
{
    const LostCase kLost[] = {
        {"beyond the left one", {-2400, 200}, Head::Left, {-1060, 212}},
        {"beyond the upper one", {200, -2000}, Head::Above, {240, -832}},
        {"right of the primary", {2500, 300}, Head::Primary, {560, 220}},
        {"in the empty corner", {-1000, -900}, Head::Above, {240, -832}},
    };
    for (const LostCase& c : kLost) {
        Screen s;
        ASSERT_TRUE(FindScreen(c.nearest, &s)) << "no " << Name(c.nearest) << " monitor";
        const POINT computed = qv::CentreIn(s.rcWork, 800, 600);
        ASSERT_EQ(computed.x, c.expected.x) << "layout differs from the one the numbers were made for";
        ASSERT_EQ(computed.y, c.expected.y) << "layout differs from the one the numbers were made for";
    }

    qv::Session session(L"/noupdate");
    std::vector<std::unique_ptr<qv::TargetWindow>> lost;
    for (const LostCase& c : kLost)
        lost.emplace_back(new qv::TargetWindow(qv::TargetShape().At(c.at.x, c.at.y).Titled(qv::Wide(c.title))));
    qv::TargetWindow partly(qv::TargetShape().At(-1500, 300).Titled(L"partly on the left one"));
    qv::TargetWindow minimized(qv::TargetShape().At(-2400, 700).Titled(L"minimized").Shown(SW_SHOWMINNOACTIVE));
    qv::TargetWindow maximized(qv::TargetShape().At(-1200, 100).Titled(L"maximized").Shown(SW_SHOWMAXIMIZED));
    const RECT partlyBefore = partly.Rect(), minimizedBefore = minimized.Rect(), maximizedBefore = maximized.Rect();
    ASSERT_TRUE(IsIconic(minimized.hwnd()));
    ASSERT_TRUE(IsZoomed(maximized.hwnd()));

    PostMessageW(session.MainWindow(), WM_COMMAND, IDM_BRINGBACK, 0);
    ASSERT_TRUE(session.WaitForLine(qv::Line("BringBackLostWindows", "Brought back 4 windows"), 1, 10000));
    const qv::Log log = session.ReadLog();
    for (size_t i = 0; i < lost.size(); ++i) {
        SCOPED_TRACE(kLost[i].title);
        EXPECT_TRUE(qv::WaitMovedTo(*lost[i], kLost[i].expected, session.program()));
        Screen s;
        FindScreen(kLost[i].nearest, &s);
        EXPECT_EQ(MonitorFromWindow(lost[i]->hwnd(), MONITOR_DEFAULTTONEAREST), s.hMonitor);
        EXPECT_TRUE(qv::Exactly(
            log, qv::Sequence({{qv::Line("BringBackLostWindows", "Window handle: " + qv::HandleText(lost[i]->hwnd()) +
                                                                     ". Title: '" + kLost[i].title + "'")},
                               qv::MoveLines(kLost[i].at, kLost[i].expected)})));
    }
    qv::Settle(300);
    EXPECT_EQ(qv::Describe(partly.Rect()), qv::Describe(partlyBefore));
    EXPECT_EQ(qv::Describe(minimized.Rect()), qv::Describe(minimizedBefore));
    EXPECT_EQ(qv::Describe(maximized.Rect()), qv::Describe(maximizedBefore));
    EXPECT_TRUE(IsIconic(minimized.hwnd()));
    EXPECT_TRUE(IsZoomed(maximized.hwnd()));
    for (const qv::TargetWindow* w : {&partly, &minimized, &maximized})
        EXPECT_EQ(w->Count(WM_ENTERSIZEMOVE), 0);

    // The one from beyond the left monitor goes back there.
    lost[0]->Activate();
    qv::WithChord('Z');
    EXPECT_TRUE(qv::WaitMovedTo(*lost[0], kLost[0].at, session.program()));
}

}  // namespace
