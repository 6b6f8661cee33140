// Which windows may be moved: refusals with their lines and box, and the
// hooks that survive many refusals.
#include "tests/helpers/program_test.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;
using qv::table::operator<<;

// One run of the test below: style, showCmd and title build the target window; moved, box and
// lines say what must come of it. The last two flags are separate because a window can be refused
// without a box. The struct has to stay in this namespace: googletest finds the printing
// operator<< through the using-declaration above.
struct EligibilityCase {
    const char* what;
    DWORD style;
    int showCmd;
    const wchar_t* title;
    bool moved;
    bool box;
    std::vector<std::string> lines;  // messages that must appear, in this order
};

class Eligibility : public qv::ProgramTest, public ::testing::WithParamInterface<EligibilityCase> {};

TEST_P(Eligibility, RefusesOrMovesWithTheRightLinesAndBox)
{
    const EligibilityCase& c = GetParam();
    qv::TargetWindow target(qv::TargetShape().Styled(c.style).Shown(c.showCmd).Titled(c.title));
    target.Activate();
    // Taken after activation and before the chord, so that a later difference can come from the
    // chord alone.
    const RECT before = target.Rect();
    qv::WithChord('C');

    if (c.box) {
        qv::BoxInfo box;
        ASSERT_TRUE(session->WaitBox(qv::UserText("app_name"), &box)) << c.what;
        EXPECT_EQ(box.text, qv::UserText("err_wndstate"));
        EXPECT_EQ(box.owner, target.hwnd()) << "the box belongs to the refused window";
        qv::PressButton(box.hwnd, IDOK);
    }
    // The exit line tells that the decision has been logged; reading the log sooner could miss
    // lines that are still to come.
    ASSERT_TRUE(session->WaitForLine(Line("Exit from the IsWindowApprooved() function"))) << c.what;
    // An unwanted box or move could follow the exit line, so the checks for absence wait a little
    // first.
    qv::Settle(300);
    if (!c.box) {
        EXPECT_TRUE(qv::Boxes(session->pid()).empty()) << c.what;
    }

    const qv::Log log = session->ReadLog();
    std::vector<qv::LineMatch> lines;
    // Binding the message to the routine keeps the same text from another routine from counting.
    for (const std::string& l : c.lines)
        lines.push_back(Line("IsWindowApprooved", l));
    // Other lines may stand between the wanted ones; only their order is checked.
    EXPECT_TRUE(qv::InOrder(log, lines)) << c.what;
    if (c.moved) {
        EXPECT_TRUE(qv::HasLine(log, Holding("Moving the window"))) << c.what;
    } else {
        // A refusal is checked in the log and on the screen: no line about moving, and the top
        // left corner where it was.
        EXPECT_TRUE(qv::LacksLine(log, Holding("Moving the window"))) << c.what;
        const RECT after = target.Rect();
        EXPECT_EQ(after.left, before.left) << c.what;
        EXPECT_EQ(after.top, before.top) << c.what;
    }
}

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, yet the rows with just one of them expect
// approval. WS_THICKFRAME alone does not count as a caption. The last row breaks two rules at
// once: both reasons are logged, but without a caption no box is expected.
const EligibilityCase kEligibility[] = {
    {"no caption", WS_POPUP | WS_THICKFRAME, SW_SHOWNORMAL, L"popup", false, false,
     {"The window has no caption!", "The window is not approved!"}},
    {"dialog frame without border is approved", WS_POPUP | WS_DLGFRAME, SW_SHOWNORMAL, L"dlgframe", true, false,
     {"The window is approved!"}},
    {"border without dialog frame is approved", WS_POPUP | WS_BORDER, SW_SHOWNORMAL, L"border", true, false,
     {"The window is approved!"}},
    {"maximized with caption", WS_OVERLAPPEDWINDOW, SW_SHOWMAXIMIZED, L"maximized", false, true,
     {"The window is maximized", "The window is not approved!"}},
    {"minimized with caption", WS_OVERLAPPEDWINDOW, SW_SHOWMINIMIZED, L"minimized", false, true,
     {"The window is iconified", "The window is not approved!"}},
    {"maximized without caption", WS_POPUP, SW_SHOWMAXIMIZED, L"borderless", false, false,
     {"The window is maximized", "The window has no caption!", "The window is not approved!"}},
};
INSTANTIATE_TEST_SUITE_P(Table, Eligibility, ::testing::ValuesIn(kEligibility));

class EligibilityBoxes : public qv::ProgramTest {};

// Many refusal boxes in a row: with the boxes shown outside the hooks the
// system never drops a hook, and the next chord still works.
TEST_F(EligibilityBoxes, HotKeysSurviveManyRefusalBoxes)
{
    qv::TargetWindow maximized(qv::TargetShape().Shown(SW_SHOWMAXIMIZED));
    for (int i = 0; i < 12; ++i) {
        // The box of the round before took the foreground, so the target is activated again before
        // the next chord.
        maximized.Activate();
        qv::WithChord('C');
        qv::BoxInfo box;
        ASSERT_TRUE(session->WaitBox(qv::UserText("app_name"), &box)) << "round " << i;
        // Leave the box open for longer than a hook may take.
        qv::Settle(1200);
        qv::PressButton(box.hwnd, IDOK);
        // Time for the pressed box to go, or the next WaitBox might find the old one.
        qv::Settle(150);
    }
    // The braces matter: with TargetShape() this line would declare a function instead of a
    // window.
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(work, 800, 600), program()));
    // Twelve refused chords and the last one that moves a window make 13. The count must match
    // exactly, so a lost chord fails here even if the final move worked.
    EXPECT_TRUE(qv::HasLines(session->ReadLog(), Line("KeyboardHookProc", "Pressed LCTRL + LWIN + C"), 13));
}

}  // namespace
