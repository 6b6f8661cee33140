// A move the system refuses is reported, not claimed: a window that
// closes between the check and the move, for the chord and for Set.
#include "tests/frame/frame_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qv;
using namespace qv_frame;

// ERROR_INVALID_WINDOW_HANDLE: what the system says of a window that is gone.
const char kRefusedGone[] = "The window could not be moved, error 1400";

class RefusedMove : public FrameTest {};

TEST_F(RefusedMove, ChordOnAWindowGoneBeforeTheMoveSaysSoRightAfterIt)
{
    Start(nullptr);
    if (HasFatalFailure())
        return;
    target->Activate();
    target->DestroyOnEnterSizeMove();
    WithChord('C');
    ASSERT_TRUE(session->WaitForLine(Line(kMoveExit)));
    EXPECT_FALSE(IsWindow(target->hwnd())) << "the target did not close as it was told of the move";

    const Log log = session->ReadLog();
    const POINT want = CentreIn(work, 800, 600);
    // Right after the move, the one line that says so, and nothing else.
    EXPECT_TRUE(Exactly(log, {Line(kMove, "Moving the window to " + At(want)), Line(kMove, kRefusedGone),
                              Line(kMoveExit)}));
    EXPECT_TRUE(LacksLine(log, Holding("does not respond")));
}

TEST_F(RefusedMove, SetOnAWindowGoneBeforeTheMoveSaysSoAndClaimsNoMove)
{
    Start(nullptr);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(OpenDialog());
    const HWND hTarget = target->hwnd();
    target->DestroyOnEnterSizeMove();
    ASSERT_TRUE(dialog->Press(IDC_BTN_SET));
    ASSERT_TRUE(session->WaitForLine(Line("DlgProc", kRefusedGone))) << session->State();
    EXPECT_FALSE(IsWindow(hTarget)) << "the target did not close as it was told of the move";
    Settle(200);  // a claim would follow at once

    const Log log = session->ReadLog();
    EXPECT_TRUE(Exactly(log, {Line("DlgProc", "Pressed the 'Set' button"), Line("DlgProc", kRefusedGone)}));
    EXPECT_TRUE(LacksLine(log, Holding("was moved to")));
    EXPECT_TRUE(LacksLine(log, Holding("does not respond")));
}

}  // namespace
