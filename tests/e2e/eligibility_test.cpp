// Which windows may be moved: refusals with their lines and box, the
// window's title in the log, and the hooks that survive many refusals.
#include "tests/e2e/centring_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct EligibilityCase {
    const char* what;
    DWORD style;
    int showCmd;
    const wchar_t* title;
    bool moved;
    bool box;
    std::vector<std::string> lines;  // must appear, in this order
};

// Names the case in test listings (and so in ctest) instead of its bytes.
void PrintTo(const EligibilityCase& c, std::ostream* os)
{
    *os << c.what;
}

class Eligibility : public Centring, public ::testing::WithParamInterface<EligibilityCase> {};

TEST_P(Eligibility, RefusesOrMovesWithTheRightLinesAndBox)
{
    const EligibilityCase& c = GetParam();
    qv::TargetShape shape;
    shape.style = c.style;
    shape.showCmd = c.showCmd;
    shape.title = c.title;
    qv::TargetWindow target(shape);
    target.Activate();
    const RECT before = target.Rect();
    qv::Chord('C');

    if (c.box) {
        qv::BoxInfo box;
        ASSERT_TRUE(qv::WaitForBox(program->pid, L"Quorvane", &box)) << c.what;
        EXPECT_EQ(box.text, L"The window should not be maximized or minimized.");
        EXPECT_EQ(box.owner, target.hwnd()) << "the box belongs to the refused window";
        qv::PressButton(box.hwnd, IDOK);
    }
    ASSERT_TRUE(qv::WaitForLog(*program, "Exit from the IsWindowApprooved() function")) << c.what;
    qv::Settle(300);
    if (!c.box) {
        EXPECT_TRUE(qv::Boxes(program->pid).empty()) << c.what;
    }

    const std::vector<std::string> lines = qv::Messages(*program);
    int at = 0;
    for (const std::string& l : c.lines) {
        const int found = qv::FindLine(lines, l, at);
        EXPECT_GE(found, 0) << c.what << ": missing or out of order: " << l;
        if (found >= 0)
            at = found + 1;
    }
    EXPECT_EQ((qv::FindLineWith(lines, "Moving the window") >= 0), c.moved) << c.what;
    if (!c.moved) {
        const RECT after = target.Rect();
        EXPECT_EQ(after.left, before.left) << c.what;
        EXPECT_EQ(after.top, before.top) << c.what;
    }
}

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

TEST_F(Centring, EmptyTitleWritesNoTitleLineButMoves)
{
    qv::TargetShape shape;
    shape.title = L"";
    qv::TargetWindow target(shape);
    target.Activate();
    qv::Chord('C');
    ASSERT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(work, 800, 600), *program));
    EXPECT_FALSE((qv::FindLineWith(qv::Messages(*program), "Title:") >= 0));
}

TEST_F(Centring, LongTitleIsLoggedCut)
{
    qv::TargetShape shape;
    shape.title = std::wstring(600, L'T');
    qv::TargetWindow target(shape);
    target.Activate();
    qv::Chord('C');
    ASSERT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(work, 800, 600), *program));
    const std::vector<std::string> lines = qv::Messages(*program);
    const int i = qv::FindLine(lines, "Title: 'TTTT");
    ASSERT_GE(i, 0);
    // The whole message is cut at 511 characters, the title with it.
    EXPECT_EQ(lines[i].size(), 511u);
}

// Many refusal boxes in a row: with the boxes shown outside the hooks the
// system never drops a hook, and the next chord still works.
TEST_F(Centring, HotKeysSurviveManyRefusalBoxes)
{
    qv::TargetShape maxShape;
    maxShape.showCmd = SW_SHOWMAXIMIZED;
    qv::TargetWindow maximized(maxShape);
    for (int i = 0; i < 12; ++i) {
        maximized.Activate();
        qv::Chord('C');
        qv::BoxInfo box;
        ASSERT_TRUE(qv::WaitForBox(program->pid, L"Quorvane", &box)) << "round " << i;
        // Leave the box open for longer than a hook may take.
        qv::Settle(1200);
        qv::PressButton(box.hwnd, IDOK);
        qv::Settle(150);
    }
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::Chord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(work, 800, 600), *program));
    EXPECT_EQ(qv::CountLinesWith(qv::Messages(*program), "Pressed LCTRL + LWIN + C"), 13);
}

}  // namespace
