// The visible frame in the middle: the chords and the editing dialog's
// Center centre the frame the stand-in dwmapi.dll describes, while the
// window is moved, logged and set by its rectangle.
#include "tests/frame/frame_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace qv;
using namespace qv_frame;
using qv::table::operator<<;

// ---------------------------------------------------------------------------
// The chords centre the visible frame.

struct FrameCase {
    const char* what;
    const char* standIn;  // QV_DWM_MARGINS; nullptr: the stand-in answers E_NOTIMPL
    Margins used;         // the margins the program must centre with
    WORD chord;           // 'C', or the mouse chord
    bool workArea;        // "Use workarea" left on
};

class FrameChord : public FrameTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameChord, CentresTheVisibleFrameMovingTheWindowRectangle)
{
    const FrameCase& c = GetParam();
    Start(c.standIn);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session->SetUseWorkarea(c.workArea));
    const RECT& area = c.workArea ? work : monitor;
    const POINT want = FrameCentredIn(area, 800, 600, c.used);

    // A program that has moved nothing carries no dwmapi.
    EXPECT_FALSE(ModuleLoaded(session->pid(), L"dwmapi.dll")) << "dwmapi.dll loaded before any move";
    target->Activate();
    Chord(c.chord, target->Rect());
    ASSERT_TRUE(WaitMovedTo(*target, want, session->program()));
    const RECT r = target->Rect();
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);

    // The log's numbers are the window rectangle's, before and after; the
    // chord's lines and no others.
    ASSERT_TRUE(session->WaitForLine(Line(kMoveExit)));
    const Log log = session->ReadLog();
    const std::string hook = c.chord == kMouseChord ? "MouseHookProc" : "KeyboardHookProc";
    EXPECT_TRUE(Exactly(log, Sequence({{Line(hook, "Pressed " + ChordName(c.chord))},
                                       ApprovedLines(target->hwnd(), TargetShape().title),
                                       MoveLines(POINT{100, 100}, want)})));
    EXPECT_TRUE(LacksLine(log, Holding("could not be moved")));
    // Kept a moment for the next move, then released: at rest it is gone.
    EXPECT_TRUE(WaitUntil([&] { return !ModuleLoaded(session->pid(), L"dwmapi.dll"); }, 3000))
        << "dwmapi.dll stayed loaded at rest";
}

INSTANTIATE_TEST_SUITE_P(
    VisibleFrame, FrameChord,
    ::testing::Values(
        // Windows 10 at 100 %: 7 px left, right and bottom, none at the top.
        FrameCase{"KeyChordBorders100", "7,0,7,7", {7, 0, 7, 7}, 'C', true},
        // At 150 %, on the full monitor.
        FrameCase{"KeyChordBorders150FullMonitor", "11,0,11,11", {11, 0, 11, 11}, 'C', false},
        FrameCase{"MouseChordBorders100", "7,0,7,7", {7, 0, 7, 7}, kMouseChord, true},
        // Uneven margins: the window stands back by the left and top ones.
        FrameCase{"UnevenMargins", "10,4,2,8", {10, 4, 2, 8}, 'C', true},
        // No answer (as under Wine), or margins no frame has: the rectangle is centred.
        FrameCase{"NoAnswerCentresTheRectangle", nullptr, {0, 0, 0, 0}, 'C', true},
        FrameCase{"NegativeMarginCentresTheRectangle", "-3,0,7,7", {0, 0, 0, 0}, 'C', true}),
    table::ByWhat());

// ---------------------------------------------------------------------------
// The editing dialog: its fields and Set keep the window rectangle, its
// Center centres the visible frame as the chord does.

class VisibleFrameDialog : public FrameTest {};

TEST_F(VisibleFrameDialog, ShowsAndSetsTheRectangleAndCentresTheFrame)
{
    Start("7,0,7,7");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(ModuleLoaded(session->pid(), L"dwmapi.dll")) << "dwmapi.dll loaded before any move";
    ASSERT_TRUE(OpenDialog());
    EXPECT_EQ(dialog->Field(IDC_EDIT_X), "100");
    EXPECT_EQ(dialog->Field(IDC_EDIT_Y), "100");
    EXPECT_EQ(dialog->Field(IDC_EDIT_WIDTH), "800");
    EXPECT_EQ(dialog->Field(IDC_EDIT_HEIGHT), "600");

    const POINT want = FrameCentredIn(work, 800, 600, Margins{7, 0, 7, 7});
    ASSERT_TRUE(dialog->Press(IDC_BTN_CENTER));
    ASSERT_TRUE(WaitMovedTo(*target, want, session->program()));
    ASSERT_TRUE(session->WaitForLine(Line(kMoveExit)));
    EXPECT_TRUE(InOrder(session->ReadLog(), {Line("DlgProc", "Pressed the 'Center' button"),
                                             Line(kMove, "Moving the window from 100, 100"),
                                             Line(kMove, "Moving the window to " + At(want))}));
    EXPECT_TRUE(WaitUntil([&] { return !ModuleLoaded(session->pid(), L"dwmapi.dll"); }, 3000))
        << "dwmapi.dll stayed loaded at rest";

    // Set moves the rectangle to the fields, untouched by the margins (the
    // press brings the dialog back over the centred target first).
    ASSERT_TRUE(dialog->Press(IDC_BTN_SET));
    ASSERT_TRUE(session->WaitForLine(
        Line("DlgProc", "Window with handle " + HandleText(target->hwnd()) + " was moved to 100, 100")));
    EXPECT_TRUE(WaitMovedTo(*target, POINT{100, 100}, session->program()));
    EXPECT_EQ(Describe(target->Rect()), Describe(RECT{100, 100, 900, 700}));
}

}  // namespace
