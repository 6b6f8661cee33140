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

// The count lines after line i, each as "routine: message" (the message
// alone on a line that names no routine), "" for a line the log lacks.
std::vector<std::string> Following(const Log& log, int i, int count)
{
    std::vector<std::string> lines;
    for (int k = i + 1; k <= i + count; ++k) {
        if (k >= static_cast<int>(log.lines.size())) {
            lines.push_back("");
            continue;
        }
        const LogLine& line = log.lines[k];
        lines.push_back(line.routine.empty() ? line.message : line.routine + ": " + line.message);
    }
    return lines;
}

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
    const int to = FindLine(log, Line(kMove, "Moving the window to " + At(want)));
    ASSERT_GE(to, 0) << LastLines(log);
    EXPECT_EQ(Following(log, to, 2), (std::vector<std::string>{std::string(kMove) + ": " + kRefusedGone, kMoveExit}))
        << LastLines(log);
    EXPECT_TRUE(LacksLine(log, Holding("does not respond")));
}

TEST_F(RefusedMove, SetOnAWindowGoneBeforeTheMoveSaysSoAndClaimsNoMove)
{
    Start(nullptr);
    if (HasFatalFailure())
        return;
    HWND dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr) << "no dialog after LCtrl + LWin + V\n" << session->State();
    const HWND hTarget = target->hwnd();
    target->DestroyOnEnterSizeMove();
    Click(GetDlgItem(dlg, IDC_BTN_SET));
    ASSERT_TRUE(session->WaitForLine(Line("DlgProc", kRefusedGone))) << session->State();
    EXPECT_FALSE(IsWindow(hTarget)) << "the target did not close as it was told of the move";
    Settle(200);  // a claim would follow at once

    const Log log = session->ReadLog();
    const int set = FindLine(log, Line("DlgProc", "Pressed the 'Set' button"));
    ASSERT_GE(set, 0) << LastLines(log);
    EXPECT_EQ(Following(log, set, 1), (std::vector<std::string>{std::string("DlgProc: ") + kRefusedGone}))
        << LastLines(log);
    EXPECT_TRUE(LacksLine(log, Holding("was moved to")));
    EXPECT_TRUE(LacksLine(log, Holding("does not respond")));
}

}  // namespace
