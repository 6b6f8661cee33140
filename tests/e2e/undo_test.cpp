// LCTRL + LWIN + Z puts the window back where it was before the program
// last moved it: after each kind of move, exactly; and nothing moves, with
// the reason in the log, when there is nothing to put back or the window
// is no longer where the program put it.
#include "tests/helpers/edit_dialog.h"
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;
using qv::table::operator<<;

// Where a target made from the default TargetShape is expected to stand: 800 x 600 at 100, 100,
// since 900 - 100 = 800 and 700 - 100 = 600. The log lines below spell out the same numbers, so
// they must change together with this.
const RECT kOpened = {100, 100, 900, 700};
// Just the opening words, as the numbers that follow differ from case to case.
const char kBack[] = "Moving the window back from";

::testing::AssertionResult StandsAt(const qv::TargetWindow& target, const RECT& want, const qv::Session& session)
{
    // The program moves the window from another process, so the place is polled for up to 3
    // seconds. All four edges are compared, which makes a wrong size fail as well as a wrong
    // position.
    const bool at = qv::WaitUntil([&] {
        const RECT r = target.Rect();
        return r.left == want.left && r.top == want.top && r.right == want.right && r.bottom == want.bottom;
    }, 3000);
    if (at)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window stands at " << qv::Describe(target.Rect()) << ", expected at "
                                         << qv::Describe(want) << "\n" << session.State();
}

// A move returns an AssertionResult because gtest's ASSERT macros work only in functions returning
// void; the test asserts on the result and so keeps the message of the step that failed.
struct MoveCase {
    const char* what;
    // Moves the target (in front) once and waits until it has moved.
    std::function<::testing::AssertionResult(qv::Session&, qv::TargetWindow&)> move;
};

// The centre for an 800 x 600 window, the size the target opens with; a case that resizes the
// target cannot use it.
POINT WorkCentre()
{
    return qv::CentreIn(qv::PrimaryMonitor().rcWork, 800, 600);
}

const MoveCase kMoves[] = {
    {"the key chord",
     [](qv::Session& s, qv::TargetWindow& t) {
         qv::WithChord('C');
         return qv::WaitMovedTo(t, WorkCentre(), s.program());
     }},
    {"the mouse chord",
     [](qv::Session& s, qv::TargetWindow& t) {
         const POINT middle = qv::Centre(t.Rect());
         qv::MouseChordAt(middle.x, middle.y);
         return qv::WaitMovedTo(t, WorkCentre(), s.program());
     }},
    {"the dialog's Center",
     [](qv::Session& s, qv::TargetWindow& t) {
         qv::EditDialog dialog(s);
         // Each step hands back its own failed result, so the test reports that step and not a
         // later timeout.
         if (const ::testing::AssertionResult opened = dialog.Open(t); !opened)
             return opened;
         if (const ::testing::AssertionResult pressed = dialog.Press(IDC_BTN_CENTER); !pressed)
             return pressed;
         const ::testing::AssertionResult moved = qv::WaitMovedTo(t, WorkCentre(), s.program());
         // The dialog is closed before the move is judged, so a failed move does not leave it
         // open. If both fail, the move's failure is the one returned.
         const ::testing::AssertionResult closed = dialog.Close();
         // Center pressed with the mouse keeps the key chords off until a
         // key is released, as a chord does.
         qv::Tap(VK_SHIFT);
         return !moved ? moved : closed;
     }},
    {"the dialog's Set with a new size",
     [](qv::Session& s, qv::TargetWindow& t) {
         qv::EditDialog dialog(s);
         if (const ::testing::AssertionResult opened = dialog.Open(t); !opened)
             return opened;
         // ids and values pair up by index. Left 240 plus width 640 gives right 880, and top 130
         // plus height 480 gives bottom 610, the rectangle waited for below. The size changes here
         // too, so the undo has to bring back 800 x 600 and not just the position.
         const int ids[] = {IDC_EDIT_X, IDC_EDIT_Y, IDC_EDIT_WIDTH, IDC_EDIT_HEIGHT};
         const wchar_t* values[] = {L"240", L"130", L"640", L"480"};
         for (int i = 0; i < 4; ++i) {
             if (const ::testing::AssertionResult typed = dialog.Type(ids[i], values[i]); !typed)
                 return typed;
         }
         if (const ::testing::AssertionResult pressed = dialog.Press(IDC_BTN_SET); !pressed)
             return pressed;
         const ::testing::AssertionResult moved = StandsAt(t, RECT{240, 130, 880, 610}, s);
         const ::testing::AssertionResult closed = dialog.Close();
         return !moved ? moved : closed;
     }},
};

class PutBack : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PutBack, TheChordPutsTheWindowBackExactlyOnce)
{
    const MoveCase& c = GetParam();
    qv::Session session;
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    ASSERT_TRUE(c.move(session, target)) << c.what;
    // Read before the undo, because the log line expected below names this place as the start.
    // After the Set case it reads "from 240, 130 (640 x 480)".
    const RECT moved = target.Rect();

    // The move may have gone through the dialog, so the target is brought to the front again
    // before the chord.
    target.Activate();
    qv::WithChord('Z');
    ASSERT_TRUE(StandsAt(target, kOpened, session)) << c.what;
    // The log is written by the other process; waiting for this line first keeps the ordered check
    // below from reading it too early.
    ASSERT_TRUE(session.WaitForLine(Holding(kBack)));
    EXPECT_TRUE(qv::InOrder(session.ReadLog(),
                            {Line("KeyboardHookProc", "Pressed LCTRL + LWIN + Z"),
                             qv::Matching("PutWindowBack", R"(Window handle: 0x[0-9A-F]{16}\. Title: 'Quorvane test target')"),
                             Line("PutWindowBack", "Moving the window back from " + std::to_string(moved.left) + ", " +
                                                       std::to_string(moved.top) + " (" +
                                                       std::to_string(moved.right - moved.left) + " x " +
                                                       std::to_string(moved.bottom - moved.top) +
                                                       ") to 100, 100 (800 x 600)")}))
        << c.what;

    // The move is undone: a second press has nothing to put back.
    qv::WithChord('Z');
    // This line shows that the second press was handled. Without the wait, the two checks below
    // could pass simply because nothing had happened yet.
    ASSERT_TRUE(session.WaitForLine(Line("PutWindowBack", "Nothing to put back: the program has not moved this window")));
    EXPECT_TRUE(StandsAt(target, kOpened, session));
    // The one line is from the first press; a second would mean the same move was undone twice.
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Holding(kBack), 1));
}

INSTANTIATE_TEST_SUITE_P(Table, PutBack, ::testing::ValuesIn(kMoves));

// A move that leaves the window where it stands records nothing: the undo
// still has the move before it, which did change something.
struct StandStillCase {
    const char* what;
    bool autoCenter;  // the first move is the centring of the new window, else the key chord's
    // The window stands centred; this moves it to where it is, and waits
    // until the program is done.
    std::function<::testing::AssertionResult(qv::Session&, qv::TargetWindow&)> again;
};

const char kMoveDone[] = "Exit from the MoveWindowToMonitorCenter() function";

::testing::AssertionResult CentreAgain(qv::Session& s, qv::TargetWindow& t)
{
    // The log already holds such a line from the first move, so the wait is for one more than the
    // count now: with 1 there, it waits for the second. A plain wait would be met at once by the
    // old line.
    const int done = qv::CountLines(s.ReadLog(), Line(kMoveDone));
    t.Activate();
    qv::WithChord('C');
    return s.WaitForLine(Line(kMoveDone), done + 1);
}

::testing::AssertionResult SetAsItStands(qv::Session& s, qv::TargetWindow& t)
{
    qv::EditDialog dialog(s);
    if (const ::testing::AssertionResult opened = dialog.Open(t); !opened)
        return opened;
    // Nothing is typed, so Set gets the values the dialog opened with.
    if (const ::testing::AssertionResult pressed = dialog.Press(IDC_BTN_SET); !pressed)
        return pressed;
    const ::testing::AssertionResult set = s.WaitForLine(Holding("was moved to"));
    const ::testing::AssertionResult closed = dialog.Close();
    return !set ? set : closed;
}

const StandStillCase kStandStill[] = {
    {"the key chord twice", false, CentreAgain},
    {"the key chord, then the dialog's Set with the fields as they are", false, SetAsItStands},
    {"a new window centred as it opened, then the key chord", true, CentreAgain},
};

class PutBackAfterNoChange : public ::testing::TestWithParam<StandStillCase> {};

TEST_P(PutBackAfterNoChange, TheChordPutsTheWindowWhereItStoodBeforeTheMoveThatMovedIt)
{
    const StandStillCase& c = GetParam();
    // The session is made before the target, so that with /autocenter the program is there to see
    // the window open and centres it without a chord.
    qv::Session session(c.autoCenter ? L"/noupdate /autocenter" : L"/noupdate");
    qv::TargetWindow target(qv::TargetShape{});
    if (!c.autoCenter) {
        target.Activate();
        qv::WithChord('C');
    }
    ASSERT_TRUE(qv::WaitMovedTo(target, WorkCentre(), session.program())) << c.what;
    // The place alone is not enough. CentreAgain counts these lines, and if the first move's line
    // came late it would count 0 and take that line for the second move's.
    ASSERT_TRUE(session.WaitForLine(Line(kMoveDone))) << c.what;
    const RECT centred = target.Rect();

    ASSERT_TRUE(c.again(session, target)) << c.what;
    // Gives a late or unwanted move time to show before the rectangles are compared.
    qv::Settle(150);
    ASSERT_EQ(qv::Describe(target.Rect()), qv::Describe(centred)) << c.what << ": the second move moved it";

    target.Activate();
    qv::WithChord('Z');
    // Had the move that changed nothing been recorded, the undo would leave the window at the
    // centre and this would fail.
    ASSERT_TRUE(StandsAt(target, kOpened, session)) << c.what;
    ASSERT_TRUE(session.WaitForLine(Holding(kBack)));
    EXPECT_TRUE(qv::HasLine(session.ReadLog(),
                            Line("PutWindowBack", "Moving the window back from " + std::to_string(centred.left) + ", " +
                                                      std::to_string(centred.top) + " (800 x 600) to 100, 100 (800 x 600)")))
        << c.what << "\n" << session.State();
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding("Nothing to put back")));
}

INSTANTIATE_TEST_SUITE_P(Table, PutBackAfterNoChange, ::testing::ValuesIn(kStandStill));

struct RefusalCase {
    const char* what;
    bool centreFirst;                             // the key chord moves it first
    // Called in every case, so a case with nothing to do gives an empty lambda; an unset
    // std::function would throw when called.
    std::function<void(qv::TargetWindow&)> then;  // what happens to it next (may be nothing)
    const char* reason;                           // the line that says why nothing moved
};

// The flags decide which numbers count: SWP_NOSIZE ignores the 0 x 0 and moves the window to 20,
// 30, while SWP_NOMOVE ignores the 0, 0 and resizes it to 700 x 500. Maximizing changes the
// rectangle as well, yet the reason expected is the window's state.
const RefusalCase kRefusals[] = {
    {"a window never moved", false, [](qv::TargetWindow&) {},
     "Nothing to put back: the program has not moved this window"},
    {"a window the user moved since", true,
     [](qv::TargetWindow& t) { SetWindowPos(t.hwnd(), nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
     "Nothing put back: the window was moved since the program moved it"},
    {"a window the user resized since", true,
     [](qv::TargetWindow& t) { SetWindowPos(t.hwnd(), nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER); },
     "Nothing put back: the window was moved since the program moved it"},
    {"a maximized window", true, [](qv::TargetWindow& t) { ShowWindow(t.hwnd(), SW_MAXIMIZE); },
     "Nothing put back: the window is minimized or maximized"},
};

class PutBackRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PutBackRefused, NothingMovesAndTheReasonIsLogged)
{
    const RefusalCase& c = GetParam();
    qv::Session session;
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    if (c.centreFirst) {
        qv::WithChord('C');
        ASSERT_TRUE(qv::WaitMovedTo(target, WorkCentre(), session.program()));
    }
    c.then(target);
    qv::Settle(150);
    // Taken after the change, because a refused undo must leave the window where that change put
    // it, not at the centre.
    const RECT before = target.Rect();
    target.Activate();
    qv::WithChord('Z');
    ASSERT_TRUE(session.WaitForLine(Line("PutWindowBack", c.reason))) << c.what;
    // The reason is already logged; the pause lets any move or message box that might still follow
    // appear.
    qv::Settle(300);
    EXPECT_EQ(qv::Describe(target.Rect()), qv::Describe(before)) << c.what;
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding(kBack)));
    EXPECT_TRUE(qv::Boxes(session.pid()).empty()) << "no box for an undo: " << qv::DescribeBoxes(session.pid());
}

INSTANTIATE_TEST_SUITE_P(Table, PutBackRefused, ::testing::ValuesIn(kRefusals));

// Z alone, or with one modifier, is the window's; with the editing dialog
// open the chord does nothing.
TEST(PutBackChord, ZWithoutTheChordReachesTheWindowAndTheOpenDialogBlocksIt)
{
    qv::Session session;
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    // Gives the program a move to undo, so a Z taken by mistake would send the window back to 100,
    // 100 and be seen at the end.
    qv::WithChord('C');
    ASSERT_TRUE(qv::WaitMovedTo(target, WorkCentre(), session.program()));
    qv::Tap('Z');
    qv::KeyDown(VK_LCONTROL);
    qv::Tap('Z');
    qv::KeyUp(VK_LCONTROL);
    qv::Settle(300);
    // One key-down from the plain Z and one from LCTRL + Z.
    EXPECT_EQ(target.KeyDownsOf('Z'), 2);

    qv::EditDialog dialog(session);
    ASSERT_TRUE(dialog.Open(target));
    qv::WithChord('Z');
    // No log line is expected, so there is nothing to wait for but time. The check after it covers
    // the whole log, the two earlier taps included.
    qv::Settle(400);
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding("Pressed LCTRL + LWIN + Z")));
    EXPECT_TRUE(IsWindow(dialog.hwnd()));
    ASSERT_TRUE(dialog.Close());
    // Still centred: neither the taps nor the blocked chord undid the move.
    const POINT centre = WorkCentre();
    EXPECT_EQ(target.Rect().left, centre.x);
    EXPECT_EQ(target.Rect().top, centre.y);
}

}  // namespace
