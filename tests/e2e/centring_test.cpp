// Centring on real chords typed while a real window is in front: the key
// chord in the work area or on the full monitor, the mouse chord, held
// keys and the right-hand modifiers that must do nothing.
#include "tests/helpers/program_test.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;
using qv::table::operator<<;

class ChordCentring : public qv::ProgramTest {};

struct AreaCase {
    const char* what;
    bool useWorkarea;  // the tray menu's "Use workarea", on at start
};

class ChordCentringArea : public qv::ProgramTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(ChordCentringArea, KeyChordCentresInTheAreaKeepingTheSize)
{
    const AreaCase& c = GetParam();
    // Set before the chord is typed, because the expected position below is worked out from the
    // same flag.
    ASSERT_TRUE(session->SetUseWorkarea(c.useWorkarea));
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::WithChord('C');
    // The wanted top left corner of an 800 x 600 window. On a 1920x1080 monitor the full area
    // gives (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240; a taskbar along the bottom makes
    // only the second number smaller.
    const POINT want = qv::CentreIn(c.useWorkarea ? work : monitor, 800, 600);
    ASSERT_TRUE(qv::WaitMovedTo(target, want, program()));
    const RECT r = target.Rect();
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    // The window can be in place before its last size-move message arrives, so wait for one before
    // counting exactly one.
    EXPECT_TRUE(qv::WaitUntil([&] { return target.Count(WM_EXITSIZEMOVE) >= 1; }));
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 1);
    EXPECT_EQ(target.Count(WM_EXITSIZEMOVE), 1);
    EXPECT_EQ(target.KeyDownsOf('C'), 0) << "the chord's C press must be swallowed";
    // The exit line ends the move's logging; reading the log sooner could miss lines that the
    // exact comparison needs.
    ASSERT_TRUE(session->WaitForLine(Line("Exit from the MoveWindowToMonitorCenter() function")));
    // The chord's lines and no others: a second move or an error among them fails.
    EXPECT_TRUE(qv::Exactly(session->ReadLog(),
                            qv::Sequence({{Line("KeyboardHookProc", "Pressed " + qv::ChordName('C'))},
                                          qv::ApprovedLines(target.hwnd(), L"Quorvane test target"),
                                          qv::MoveLines(POINT{100, 100}, want)})));
}

const AreaCase kAreas[] = {
    {"work area", true},
    {"full monitor when the work area is off", false},
};
INSTANTIATE_TEST_SUITE_P(Table, ChordCentringArea, ::testing::ValuesIn(kAreas));

TEST_F(ChordCentring, MouseChordCentresAndTheClickStillReachesTheWindow)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::MouseChordAt(400, 300);
    EXPECT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(work, 800, 600), program()));
    // The click travels apart from the move, so a window already centred does not show that the
    // click has arrived.
    qv::Settle(200);
    EXPECT_GE(target.Count(WM_MBUTTONDOWN), 1) << "the middle click must be handed on";
    EXPECT_TRUE(qv::HasLines(session->ReadLog(), Line("MouseHookProc", "Pressed LCTRL + LWIN + MMB"), 1));
}

TEST_F(ChordCentring, HeldCRepeatsAreSwallowedAndTapsCentreEachTime)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    {
        // Holds the modifiers down until the block ends, so the keys below all fall within one
        // hold of the chord.
        qv::HeldChord held;
        qv::KeyDown('C');
        qv::KeyDown('C');  // auto-repeat
        qv::KeyDown('C');
        qv::KeyUp('C');
        qv::Tap('C');
        qv::Tap('C');
    }
    qv::Settle(400);
    EXPECT_EQ(target.KeyDownsOf('C'), 0) << "the repeats of a C the program took are its own too";
    ASSERT_TRUE(session->WaitForLine(Holding("Moving the window to")));
    qv::Settle(300);
    // Five C downs were sent, but only three follow a release: the first of the held run and the
    // two taps. The window is moved for each, even when already centred.
    EXPECT_TRUE(qv::HasLines(session->ReadLog(), Line("KeyboardHookProc", "Pressed LCTRL + LWIN + C"), 3));
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 3);
}

TEST_F(ChordCentring, RightHandModifiersFireNothing)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::KeyDown(VK_RCONTROL);
    qv::KeyDown(VK_RWIN);
    qv::Tap('C');
    // Released before the checks, so a failure cannot leave them down for the next test.
    qv::KeyUp(VK_RWIN);
    qv::KeyUp(VK_RCONTROL);
    // Nothing is expected to happen, so there is no line to wait for; the pause gives a wrongly
    // fired chord time to show.
    qv::Settle(400);
    EXPECT_TRUE(qv::LacksLine(session->ReadLog(), Holding("Pressed")));
    // 100 is where the target opens.
    EXPECT_EQ(target.Rect().left, 100);
}

}  // namespace
