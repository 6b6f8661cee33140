// Centring on real chords typed while a real window is in front: the key
// chord and the mouse chord, the work area or the full monitor, held keys
// and the right-hand modifiers that must do nothing.
#include "tests/e2e/centring_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST_F(Centring, KeyChordCentresInTheWorkAreaKeepingTheSize)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::Chord('C');
    const POINT want = qv::CentreIn(work, 800, 600);
    ASSERT_TRUE(qv::WaitMovedTo(target, want, *program));
    const RECT r = target.Rect();
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 1);
    EXPECT_EQ(target.Count(WM_EXITSIZEMOVE), 1);
    const std::vector<WPARAM> downs = target.KeyDowns();
    EXPECT_EQ(std::count(downs.begin(), downs.end(), WPARAM('C')), 0) << "the chord's C press must be swallowed";
    ASSERT_TRUE(qv::WaitForLog(*program, "Exit from the MoveWindowToMonitorCenter() function"));
    const std::vector<std::string> lines = qv::Messages(*program);
    EXPECT_GE(qv::FindLine(lines, R"(^KeyboardHookProc\(\d+\): Pressed LCTRL \+ LWIN \+ C$)"), 0);
    EXPECT_GE(qv::FindLine(lines, R"(^IsWindowApprooved\(\d+\): Window handle: 0x[0-9A-F]{16}\. Title: 'Quorvane test target'$)"), 0);
    EXPECT_GE(qv::FindLine(lines, R"(^MoveWindowToMonitorCenter\(\d+\): Moving the window from 100, 100$)"), 0);
    EXPECT_GE(qv::FindLine(lines, "^MoveWindowToMonitorCenter\\(\\d+\\): Moving the window to " +
                              std::to_string(want.x) + ", " + std::to_string(want.y) + "$"), 0);
}

TEST_F(Centring, FullMonitorWhenWorkAreaIsOff)
{
    PostMessageW(hMain, WM_COMMAND, 105, 0);  // the tray menu's "Use workarea"
    ASSERT_TRUE(qv::WaitForLog(*program, "Changed 'Use workarea' option to False"));
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::Chord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(monitor, 800, 600), *program));
}

TEST_F(Centring, MouseChordCentresAndTheClickStillReachesTheWindow)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::MouseMove(400, 300);
    qv::KeyDown(VK_LCONTROL);
    qv::KeyDown(VK_LWIN);
    qv::MouseButton(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
    // A second press while the chord is held centres again only after a release.
    EXPECT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(work, 800, 600), *program));
    qv::KeyUp(VK_LWIN);
    qv::KeyUp(VK_LCONTROL);
    qv::Settle(200);
    EXPECT_GE(target.Count(WM_MBUTTONDOWN), 1) << "the middle click must be handed on";
    EXPECT_EQ(qv::CountLinesWith(qv::Messages(*program), "Pressed LCTRL + LWIN + MMB"), 1);
}

TEST_F(Centring, HeldCRepeatsReachTheWindowAndTapsCentreEachTime)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::KeyDown(VK_LCONTROL);
    qv::KeyDown(VK_LWIN);
    qv::KeyDown('C');
    qv::KeyDown('C');  // auto-repeat
    qv::KeyDown('C');
    qv::KeyUp('C');
    qv::Tap('C');
    qv::Tap('C');
    qv::KeyUp(VK_LWIN);
    qv::KeyUp(VK_LCONTROL);
    qv::Settle(400);
    const std::vector<WPARAM> downs = target.KeyDowns();
    EXPECT_EQ(std::count(downs.begin(), downs.end(), WPARAM('C')), 2) << "only the two repeats are handed on";
    ASSERT_TRUE(qv::WaitForLog(*program, "Moving the window to"));
    qv::Settle(300);
    EXPECT_EQ(qv::CountLinesWith(qv::Messages(*program), "Pressed LCTRL + LWIN + C"), 3);
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 3);
}

TEST_F(Centring, RightHandModifiersFireNothing)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::KeyDown(VK_RCONTROL);
    qv::KeyDown(VK_RWIN);
    qv::Tap('C');
    qv::KeyUp(VK_RWIN);
    qv::KeyUp(VK_RCONTROL);
    qv::Settle(400);
    EXPECT_FALSE((qv::FindLineWith(qv::Messages(*program), "Pressed") >= 0));
    EXPECT_EQ(target.Rect().left, 100);
}

}  // namespace
