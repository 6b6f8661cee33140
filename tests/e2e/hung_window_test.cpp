// A target window that stops answering: the real Quorvane.exe, real chords,
// and a window whose thread stops pumping messages for a while (the kit's
// TargetWindow::Hang), as a busy or hung program does. Nothing the program does may wait on it: the
// chords on it are refused within a second, with no box and no dialog,
// and another window is served meanwhile.
#include "tests/helpers/harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

const char kNoAnswer[] = "The window does not respond!";
const char kRefused[] = "The window is not approved!";

// ---- The chords ----------------------------------------------------------------
enum class Action { KeyC, MouseChord, KeyV };

const char* NameOf(Action a)
{
    switch (a) {
    case Action::KeyC: return "C";
    case Action::MouseChord: return "MMB";
    default: return "V";
    }
}

void PrintTo(Action a, std::ostream* os)
{
    *os << NameOf(a);
}

void Perform(Action a, const RECT& over)
{
    if (a == Action::MouseChord) {
        const POINT mid = qv::Centre(over);
        qv::MouseMove(mid.x, mid.y);
        qv::KeyDown(VK_LCONTROL);
        qv::KeyDown(VK_LWIN);
        qv::MouseButton(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
        qv::KeyUp(VK_LWIN);
        qv::KeyUp(VK_LCONTROL);
    } else {
        qv::Chord(a == Action::KeyC ? 'C' : 'V');
    }
}

class HungWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = qv::StartProgram(L"/noupdate");
        ASSERT_TRUE(program);
        ASSERT_TRUE(qv::WaitReady(*program));
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        GetMonitorInfoW(MonitorFromPoint(POINT{1, 1}, MONITOR_DEFAULTTOPRIMARY), &mi);
        work = mi.rcWork;
    }
    void TearDown() override
    {
        qv::KeyUp(VK_LWIN);
        qv::KeyUp(VK_LCONTROL);
        if (HWND dlg = Dialog())
            qv::PressButton(dlg, IDCANCEL);
        qv::CloseAllBoxes(program->pid);
        EXPECT_EQ(qv::CloseProgram(*program), 0u);
    }
    // The editing dialog: the program's box with the X field.
    HWND Dialog() const
    {
        for (const qv::BoxInfo& b : qv::Boxes(program->pid))
            if (GetDlgItem(b.hwnd, 1001))
                return b.hwnd;
        return nullptr;
    }
    // Milliseconds from `since` until the log holds `count` lines with
    // needle; -1 when that does not happen within ms.
    long MsUntil(DWORD since, const std::string& needle, int count = 1, DWORD ms = 10000) const
    {
        DWORD at = 0;
        if (!qv::WaitUntil([&] {
                at = GetTickCount();
                return qv::CountLinesWith(qv::Messages(*program), needle) >= count;
            }, ms))
            return -1;
        return static_cast<long>(at - since);
    }
    // Milliseconds from `since` until the window stands at `to`; -1 when not within ms.
    template <class Window>
    static long MsUntilAt(DWORD since, const Window& w, POINT to, DWORD ms = 10000)
    {
        DWORD at = 0;
        if (!qv::WaitUntil([&] {
                at = GetTickCount();
                const RECT r = w.Rect();
                return r.left == to.x && r.top == to.y;
            }, ms))
            return -1;
        return static_cast<long>(at - since);
    }
    std::string State() const { return qv::ProgramState(*program, 20); }

    std::unique_ptr<qv::Program> program;
    RECT work = {};
};

// ---- A window that hangs before the chord ------------------------------------
struct HangCase {
    Action action;
    int showCmd;
};

void PrintTo(const HangCase& c, std::ostream* os)
{
    *os << NameOf(c.action) << (c.showCmd == SW_SHOWMAXIMIZED ? " on a maximized window" : "");
}

class HungTarget : public HungWindow, public ::testing::WithParamInterface<HangCase> {};

TEST_P(HungTarget, IsRefusedWithinASecondWithoutBoxOrDialogAndNotMovedLater)
{
    const HangCase& c = GetParam();
    qv::TargetShape shape;
    shape.showCmd = c.showCmd;
    qv::TargetWindow target(shape);
    ASSERT_NE(target.hwnd(), nullptr);
    target.Activate();
    ASSERT_EQ(GetForegroundWindow(), target.hwnd());
    const RECT before = target.Rect();
    qv::BoxWatcher boxes(program->pid, qv::AnswerToClose);

    ASSERT_TRUE(target.Hang(4000));
    const DWORD t0 = GetTickCount();
    Perform(c.action, before);
    const long ms = MsUntil(t0, kRefused);
    std::printf("[ figures  ] %s on a hung window refused after %ld ms\n", NameOf(c.action), ms);
    ASSERT_GE(ms, 0) << "no refusal\n" << State();
    EXPECT_LE(ms, 1000) << State();

    const std::vector<std::string> lines = qv::Messages(*program);
    const int noAnswer = qv::FindLine(lines, R"(^IsWindowApprooved\(\d+\): The window does not respond!$)");
    EXPECT_GE(noAnswer, 0) << State();
    EXPECT_GT(qv::FindLineWith(lines, kRefused, noAnswer), noAnswer) << State();
    EXPECT_EQ(qv::CountLinesWith(lines, "Opening the 'Manual editing' dialog"), 0);

    // Nothing queued for it either: when it wakes it stays where it was,
    // and it got no box or dialog meanwhile.
    ASSERT_TRUE(target.WaitAwake(8000));
    qv::Settle(400);
    EXPECT_EQ(qv::Describe(target.Rect()), qv::Describe(before));
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 0);
    EXPECT_TRUE(boxes.Seen().empty()) << qv::DescribeBoxes(program->pid);
    EXPECT_EQ(qv::CountLinesWith(qv::Messages(*program), "Moving the window"), 0) << State();
}

const HangCase kHangCases[] = {
    {Action::KeyC, SW_SHOWNORMAL},
    {Action::MouseChord, SW_SHOWNORMAL},
    {Action::KeyV, SW_SHOWNORMAL},
    {Action::KeyC, SW_SHOWMAXIMIZED},  // would get the box of string 119 if it answered
    {Action::MouseChord, SW_SHOWMAXIMIZED},
};
INSTANTIATE_TEST_SUITE_P(Table, HungTarget, ::testing::ValuesIn(kHangCases));

// ---- Another window meanwhile, and the hung one after it recovers -------------
class DuringAHang : public HungWindow, public ::testing::WithParamInterface<Action> {};

TEST_P(DuringAHang, AResponsiveWindowIsCentredWithinASecondAndTheHungOneAfterItRecovers)
{
    const Action action = GetParam();
    qv::TargetShape hungShape;
    hungShape.title = L"hung target";
    qv::TargetWindow hung(hungShape);
    qv::TargetShape otherShape;
    otherShape.x = 300;
    otherShape.y = 50;
    otherShape.width = 640;
    otherShape.height = 480;
    qv::TargetWindow other(otherShape);
    ASSERT_NE(hung.hwnd(), nullptr);

    hung.Activate();
    ASSERT_TRUE(hung.Hang(5000));
    Perform(action, hung.Rect());
    other.Activate();
    ASSERT_EQ(GetForegroundWindow(), other.hwnd());
    const DWORD t0 = GetTickCount();
    Perform(action, other.Rect());
    const long ms = MsUntilAt(t0, other, qv::CentreIn(work, 640, 480));
    std::printf("[ figures  ] %s on a responsive window during a hang: moved after %ld ms\n",
                NameOf(action), ms);
    ASSERT_GE(ms, 0) << State();
    EXPECT_LE(ms, 1000) << State();
    EXPECT_EQ(other.Count(WM_ENTERSIZEMOVE), 1);
    EXPECT_TRUE(qv::WaitUntil([&] { return other.Count(WM_EXITSIZEMOVE) == 1; }));

    // Recovered, the window is an ordinary target again, for either chord.
    ASSERT_TRUE(hung.WaitAwake(8000));
    const POINT mid = qv::CentreIn(work, 800, 600);
    for (Action again : {Action::KeyC, Action::MouseChord}) {
        hung.Activate();
        const DWORD t1 = GetTickCount();
        Perform(again, hung.Rect());
        const long msAgain = MsUntilAt(t1, hung, mid, 3000);
        EXPECT_GE(msAgain, 0) << NameOf(again) << " after the recovery\n" << State();
        SetWindowPos(hung.hwnd(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    EXPECT_EQ(hung.Count(WM_ENTERSIZEMOVE), 2);
}

INSTANTIATE_TEST_SUITE_P(Chord, DuringAHang, ::testing::Values(Action::KeyC, Action::MouseChord),
                         [](const ::testing::TestParamInfo<Action>& info) {
                             return std::string(info.param == Action::KeyC ? "KeyC" : "MouseChord");
                         });

// ---- A window that hangs between the check and the move ------------------------
TEST_F(HungWindow, HangAfterTheCheckLeavesTheWindowWhereItIsAndBlocksNothing)
{
    qv::TargetWindow target(qv::TargetShape{});
    qv::TargetShape otherShape;
    otherShape.x = 300;
    otherShape.width = 640;
    otherShape.height = 480;
    qv::TargetWindow other(otherShape);
    const RECT before = target.Rect();

    target.Activate();
    target.HangOnEnterSizeMove(4000);
    const DWORD t0 = GetTickCount();
    qv::Chord('C');
    const long ms = MsUntil(t0, "Exit from the MoveWindowToMonitorCenter() function");
    std::printf("[ figures  ] C on a window that hangs inside WM_ENTERSIZEMOVE: done after %ld ms\n", ms);
    ASSERT_GE(ms, 0) << State();
    EXPECT_LE(ms, 1000) << State();
    const std::vector<std::string> lines = qv::Messages(*program);
    EXPECT_GE(qv::FindLine(lines, R"(^MoveWindowToMonitorCenter\(\d+\): The window does not respond!$)"), 0)
        << State();

    other.Activate();
    const DWORD t1 = GetTickCount();
    qv::Chord('C');
    const long msOther = MsUntilAt(t1, other, qv::CentreIn(work, 640, 480));
    EXPECT_GE(msOther, 0) << State();
    EXPECT_LE(msOther, 1000) << State();

    ASSERT_TRUE(target.WaitAwake(8000));
    qv::Settle(400);
    EXPECT_EQ(qv::Describe(target.Rect()), qv::Describe(before)) << "moved after it woke up";
    EXPECT_EQ(target.Count(WM_EXITSIZEMOVE), 0);
}

// ---- The editing dialog's buttons on a window that hangs while it is open -------
TEST_F(HungWindow, SetAndCenterOnATargetThatHangsWhileTheDialogIsOpenAnswerWithinASecond)
{
    qv::TargetWindow target(qv::TargetShape{});
    const RECT before = target.Rect();
    target.Activate();
    qv::Chord('V');
    HWND dlg = nullptr;
    ASSERT_TRUE(qv::WaitUntil([&] { return (dlg = Dialog()) != nullptr; })) << State();
    ASSERT_TRUE(qv::WaitForLog(*program, "Initializing the 'Manual editing' dialog"));

    ASSERT_TRUE(target.Hang(5000));
    SetDlgItemInt(dlg, 1001, 10, TRUE);  // somewhere else, so a late move would show
    DWORD t0 = GetTickCount();
    qv::PressButton(dlg, 1007);
    const long msSetDone = MsUntil(t0, kNoAnswer);
    std::printf("[ figures  ] Set on a hung target answered after %ld ms\n", msSetDone);
    ASSERT_GE(msSetDone, 0) << State();
    EXPECT_LE(msSetDone, 1000) << State();

    t0 = GetTickCount();
    qv::PressButton(dlg, 1008);
    const long msCenter = MsUntil(t0, kRefused);
    std::printf("[ figures  ] Center on a hung target refused after %ld ms\n", msCenter);
    ASSERT_GE(msCenter, 0) << State();
    EXPECT_LE(msCenter, 1000) << State();

    const std::vector<std::string> lines = qv::Messages(*program);
    const int set = qv::FindLine(lines, R"(^DlgProc\(\d+\): Pressed the 'Set' button$)");
    EXPECT_GE(qv::FindLine(lines, R"(^DlgProc\(\d+\): The window does not respond!$)", set), set + 1);
    EXPECT_EQ(qv::CountLinesWith(lines, "was moved to"), 0) << State();
    const int center = qv::FindLine(lines, R"(^DlgProc\(\d+\): Pressed the 'Center' button$)");
    EXPECT_GE(qv::FindLine(lines, R"(^IsWindowApprooved\(\d+\): The window does not respond!$)", center),
              center + 1) << State();

    ASSERT_TRUE(target.WaitAwake(8000));
    qv::Settle(400);
    EXPECT_EQ(qv::Describe(target.Rect()), qv::Describe(before)) << "moved after it woke up";
    qv::PressButton(dlg, IDCANCEL);
    EXPECT_TRUE(qv::WaitUntil([&] { return !IsWindow(dlg); })) << State();
}

}  // namespace
