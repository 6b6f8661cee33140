// "/autocenter" and the tray item "Center new windows": each new window of
// another program is centred once, at its first showing, on its monitor;
// the kinds that are no main window are left where they open, as are the
// windows that were there before, and a window that moves itself after
// showing keeps its own place.
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using qv::Holding;
using qv::Line;
using qv::table::operator<<;
using qv::Matching;

const char kCentering[] = "Centering the new window";

// Where a window that nothing moves stays: its own place, for a while
// longer than a centring takes.
::testing::AssertionResult StaysAt(HWND hwnd, const RECT& at, const qv::Session& session)
{
    qv::Settle(600);
    const RECT now = qv::WindowRect(hwnd);
    if (now.left == at.left && now.top == at.top && now.right == at.right && now.bottom == at.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window moved from " << qv::Describe(at) << " to "
                                         << qv::Describe(now) << "\n" << session.State();
}

POINT CentreOnItsMonitor(HWND hwnd, int width, int height)
{
    return qv::CentreIn(qv::MonitorOf(hwnd).rcWork, width, height);
}

qv::SessionOptions AutoCenter()
{
    qv::SessionOptions options;
    options.args = L"/noupdate /autocenter";
    return options;
}

// The tray item "Center new windows", chosen once: the option then reads `on`.
::testing::AssertionResult ChooseItem(const qv::Session& session, bool on)
{
    PostMessageW(session.MainWindow(), WM_COMMAND, IDM_AUTOCENTER, 0);
    return session.WaitForLine(
        Line("WndProc", std::string("Changed 'Center new windows' option to ") + (on ? "True" : "False")));
}

TEST(AutoCenter, ANewWindowIsCentredOnceOnItsMonitorAndCanBePutBack)
{
    qv::Session session(AutoCenter());
    qv::TargetWindow target(qv::TargetShape{});
    ASSERT_TRUE(qv::WaitMovedTo(target, CentreOnItsMonitor(target.hwnd(), 800, 600), session.program()));
    ASSERT_TRUE(session.WaitForLine(Line("Exit from the MoveWindowToMonitorCenter() function")));
    EXPECT_TRUE(qv::InOrder(session.ReadLog(),
                            {Matching("CenterNewWindow", std::string(kCentering) + R"( 0x[0-9A-F]{16}\. Title: 'Quorvane test target')"),
                             Line("MoveWindowToMonitorCenter", "Moving the window from 100, 100")}));
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Holding(kCentering), 1));

    // Put back with the chord, where it opened.
    target.Activate();
    qv::WithChord('Z');
    ASSERT_TRUE(qv::WaitMovedTo(target, POINT{100, 100}, session.program()));
    EXPECT_TRUE(session.WaitForLine(Holding("Moving the window back from")));
}

TEST(AutoCenter, TheChordsStillWorkBesideIt)
{
    qv::Session session(AutoCenter());
    qv::TargetWindow target(qv::TargetShape{});
    const POINT centre = CentreOnItsMonitor(target.hwnd(), 800, 600);
    ASSERT_TRUE(qv::WaitMovedTo(target, centre, session.program()));
    SetWindowPos(target.hwnd(), nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Moved by the user: it is not new any more, nothing takes it back.
    EXPECT_TRUE(StaysAt(target.hwnd(), qv::WindowRect(target.hwnd()), session));
    target.Activate();
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, centre, session.program()));
}

// A browser puts its window where it was last, a moment after showing it:
// the program centres once and then leaves it to the browser.
TEST(AutoCenter, AWindowThatMovesItselfAfterShowingKeepsItsOwnPlace)
{
    qv::Session session(AutoCenter());
    qv::TargetWindow target(qv::TargetShape{});
    ASSERT_TRUE(qv::WaitMovedTo(target, CentreOnItsMonitor(target.hwnd(), 800, 600), session.program()));
    SetWindowPos(target.hwnd(), nullptr, 250, 60, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(StaysAt(target.hwnd(), RECT{250, 60, 950, 560}, session));
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Holding(kCentering), 1));
}

struct LeftAloneCase {
    const char* what;
    qv::TargetShape shape;
};

qv::TargetShape Shape(DWORD style, DWORD exStyle, int width = 800, int height = 600, int showCmd = SW_SHOWNORMAL,
                      const wchar_t* className = L"")
{
    qv::TargetShape s;
    s.style = style;
    s.exStyle = exStyle;
    s.width = width;
    s.height = height;
    s.showCmd = showCmd;
    s.className = className;
    return s;
}

class AutoCenterLeavesAlone : public ::testing::TestWithParam<LeftAloneCase> {};

TEST_P(AutoCenterLeavesAlone, WindowsThatAreNoMainWindow)
{
    const LeftAloneCase& c = GetParam();
    qv::Session session(AutoCenter());
    qv::TargetWindow target(c.shape);
    ASSERT_NE(target.hwnd(), nullptr);
    EXPECT_TRUE(StaysAt(target.hwnd(), qv::WindowRect(target.hwnd()), session)) << c.what;
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding(kCentering))) << c.what;
}

const LeftAloneCase kLeftAlone[] = {
    {"a tool window", Shape(WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW)},
    {"a window that takes no activation", Shape(WS_OVERLAPPEDWINDOW, WS_EX_NOACTIVATE)},
    {"a window without a caption", Shape(WS_POPUP | WS_THICKFRAME, 0)},
    {"a dialog", Shape(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 400, 300, SW_SHOWNORMAL, L"#32770")},
    {"a window smaller than 100 x 50", Shape(WS_POPUP | WS_CAPTION, 0, 90, 45)},
    {"a minimized window", Shape(WS_OVERLAPPEDWINDOW, 0, 800, 600, SW_SHOWMINIMIZED)},
    {"a maximized window", Shape(WS_OVERLAPPEDWINDOW, 0, 800, 600, SW_SHOWMAXIMIZED)},
    {"a hidden window", Shape(WS_OVERLAPPEDWINDOW, 0, 800, 600, SW_HIDE)},
};
INSTANTIATE_TEST_SUITE_P(Table, AutoCenterLeavesAlone, ::testing::ValuesIn(kLeftAlone));

// An owned window (a program's second window, a palette) is its owner's business.
TEST(AutoCenter, AnOwnedWindowIsLeftAlone)
{
    qv::Session session(AutoCenter());
    qv::TargetWindow owner(qv::TargetShape{});
    ASSERT_TRUE(qv::WaitMovedTo(owner, CentreOnItsMonitor(owner.hwnd(), 800, 600), session.program()));
    const HWND owned = CreateWindowExW(0, L"STATIC", L"Quorvane owned window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                                       70, 500, 300, owner.hwnd(), nullptr, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    EXPECT_TRUE(StaysAt(owned, RECT{50, 70, 550, 370}, session));
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Holding(kCentering), 1));
    DestroyWindow(owned);
}

// Windows there before the program started, or before the item was
// turned on, are never new, also when they show again.
TEST(AutoCenter, WindowsThatWereThereBeforeAreNeverTaken)
{
    qv::TargetWindow before(qv::TargetShape{});
    qv::Session session(AutoCenter());
    ShowWindow(before.hwnd(), SW_HIDE);
    qv::Settle(100);
    ShowWindow(before.hwnd(), SW_SHOW);
    EXPECT_TRUE(StaysAt(before.hwnd(), RECT{100, 100, 900, 700}, session));

    // Turned off and on again: the window opened while it was off is old too.
    ASSERT_TRUE(ChooseItem(session, false));
    qv::TargetShape shape;
    shape.title = L"Quorvane opened while it was off";
    qv::TargetWindow whileOff(shape);
    EXPECT_TRUE(StaysAt(whileOff.hwnd(), RECT{100, 100, 900, 700}, session));
    ASSERT_TRUE(ChooseItem(session, true));
    ShowWindow(whileOff.hwnd(), SW_HIDE);
    qv::Settle(100);
    ShowWindow(whileOff.hwnd(), SW_SHOW);
    EXPECT_TRUE(StaysAt(whileOff.hwnd(), RECT{100, 100, 900, 700}, session));
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding(kCentering)));
    EXPECT_TRUE(qv::InOrder(session.ReadLog(), {Line("WndProc", "Pressed the 'Center new windows' menuitem"),
                                                Line("WndProc", "Changed 'Center new windows' option to False"),
                                                Line("WndProc", "Pressed the 'Center new windows' menuitem"),
                                                Line("WndProc", "Changed 'Center new windows' option to True")}));
}

// Without the switch nothing of it runs; the item turns it on for the run.
TEST(AutoCenter, OffWithoutTheSwitchAndTheItemTurnsItOn)
{
    qv::Session session;
    qv::TargetWindow first(qv::TargetShape{});
    EXPECT_TRUE(StaysAt(first.hwnd(), RECT{100, 100, 900, 700}, session));
    ASSERT_TRUE(ChooseItem(session, true));
    qv::TargetShape shape;
    shape.title = L"Quorvane opened once it was on";
    qv::TargetWindow second(shape);
    EXPECT_TRUE(qv::WaitMovedTo(second, CentreOnItsMonitor(second.hwnd(), 800, 600), session.program()));
}

}  // namespace
