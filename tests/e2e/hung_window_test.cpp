// A target window that stops answering: the real Quorvane.exe, real chords,
// and a window whose thread stops pumping messages for a while (the kit's
// TargetWindow::Hang), as a busy or hung program does. Nothing the program does may wait on it: the
// chords on it are refused within a second, with no box and no dialog,
// and another window is served meanwhile.
#include "tests/helpers/program_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;

const char kNoAnswer[] = "The window does not respond!";
const char kRefused[] = "The window is not approved!";

// ---- The chords ----------------------------------------------------------------
// Each chord is a key of the kit's chord helper: 'C', 'V', or the mouse chord.
const char* NameOf(WORD chord)
{
    return chord == qv::kMouseChord ? "MMB" : chord == 'C' ? "C" : "V";
}

class HungWindow : public qv::ProgramTest {
protected:    // Milliseconds from `since` until the log holds `count` lines with
    // needle; -1 when that does not happen within ms.
    long MsUntil(DWORD since, const std::string& needle, int count = 1, DWORD ms = 10000) const
    {
        DWORD at = 0;
        if (!qv::WaitUntil([&] {
                at = GetTickCount();
                return qv::CountLines(session->ReadLog(), Holding(needle)) >= count;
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
    std::string State() const { return session->State(); }
};

// ---- A window that hangs before the chord ------------------------------------
struct HangCase {
    WORD chord;
    int showCmd;
};

void PrintTo(const HangCase& c, std::ostream* os)
{
    *os << NameOf(c.chord) << (c.showCmd == SW_SHOWMAXIMIZED ? " on a maximized window" : "");
}

class HungTarget : public HungWindow, public ::testing::WithParamInterface<HangCase> {};

TEST_P(HungTarget, IsRefusedWithinASecondWithoutBoxOrDialogAndNotMovedLater)
{
    const HangCase& c = GetParam();
    qv::TargetWindow target(qv::TargetShape().Shown(c.showCmd));
    ASSERT_NE(target.hwnd(), nullptr);
    target.Activate();
    ASSERT_EQ(GetForegroundWindow(), target.hwnd());
    const RECT before = target.Rect();

    ASSERT_TRUE(target.Hang(4000));
    const DWORD t0 = GetTickCount();
    qv::Chord(c.chord, before);
    const long ms = MsUntil(t0, kRefused);
    std::printf("[ figures  ] %s on a hung window refused after %ld ms\n", NameOf(c.chord), ms);
    ASSERT_GE(ms, 0) << "no refusal\n" << State();
    EXPECT_LE(ms, 1000) << State();

    const qv::Log log = session->ReadLog();
    EXPECT_TRUE(qv::InOrder(log, {Line("IsWindowApprooved", kNoAnswer), Line("IsWindowApprooved", kRefused)}));
    EXPECT_TRUE(qv::LacksLine(log, Holding("Opening the 'Manual editing' dialog")));

    // Nothing queued for it either: when it wakes it stays where it was,
    // and it got no box or dialog meanwhile.
    ASSERT_TRUE(target.WaitAwake(8000));
    qv::Settle(400);
    EXPECT_EQ(qv::Describe(target.Rect()), qv::Describe(before));
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 0);
    EXPECT_TRUE(session->SeenBoxes().empty()) << State();
    EXPECT_TRUE(qv::LacksLine(session->ReadLog(), Holding("Moving the window")));
}

const HangCase kHangCases[] = {
    {'C', SW_SHOWNORMAL},
    {qv::kMouseChord, SW_SHOWNORMAL},
    {'V', SW_SHOWNORMAL},
    {'C', SW_SHOWMAXIMIZED},  // would get the box of string 119 if it answered
    {qv::kMouseChord, SW_SHOWMAXIMIZED},
};
INSTANTIATE_TEST_SUITE_P(Table, HungTarget, ::testing::ValuesIn(kHangCases));

// ---- Another window meanwhile, and the hung one after it recovers -------------
// A chord of the table, named as the log shows its key.
struct ChordCase {
    WORD chord;
    const char* name;  // the test's name
};

void PrintTo(const ChordCase& c, std::ostream* os)
{
    *os << NameOf(c.chord);
}

class DuringAHang : public HungWindow, public ::testing::WithParamInterface<ChordCase> {};

TEST_P(DuringAHang, AResponsiveWindowIsCentredWithinASecondAndTheHungOneAfterItRecovers)
{
    const WORD chord = GetParam().chord;
    qv::TargetWindow hung(qv::TargetShape().Titled(L"hung target"));
    qv::TargetWindow other(qv::TargetShape().At(300, 50).Sized(640, 480));
    ASSERT_NE(hung.hwnd(), nullptr);

    hung.Activate();
    ASSERT_TRUE(hung.Hang(5000));
    qv::Chord(chord, hung.Rect());
    other.Activate();
    ASSERT_EQ(GetForegroundWindow(), other.hwnd());
    const DWORD t0 = GetTickCount();
    qv::Chord(chord, other.Rect());
    const long ms = MsUntilAt(t0, other, qv::CentreIn(work, 640, 480));
    std::printf("[ figures  ] %s on a responsive window during a hang: moved after %ld ms\n",
                NameOf(chord), ms);
    ASSERT_GE(ms, 0) << State();
    EXPECT_LE(ms, 1000) << State();
    EXPECT_EQ(other.Count(WM_ENTERSIZEMOVE), 1);
    EXPECT_TRUE(qv::WaitUntil([&] { return other.Count(WM_EXITSIZEMOVE) == 1; }));

    // Recovered, the window is an ordinary target again, for either chord.
    ASSERT_TRUE(hung.WaitAwake(8000));
    const POINT mid = qv::CentreIn(work, 800, 600);
    for (WORD again : {WORD('C'), qv::kMouseChord}) {
        hung.Activate();
        const DWORD t1 = GetTickCount();
        qv::Chord(again, hung.Rect());
        const long msAgain = MsUntilAt(t1, hung, mid, 3000);
        EXPECT_GE(msAgain, 0) << NameOf(again) << " after the recovery\n" << State();
        SetWindowPos(hung.hwnd(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    EXPECT_EQ(hung.Count(WM_ENTERSIZEMOVE), 2);
}

INSTANTIATE_TEST_SUITE_P(Chord, DuringAHang,
                         ::testing::Values(ChordCase{'C', "KeyC"}, ChordCase{qv::kMouseChord, "MouseChord"}),
                         [](const ::testing::TestParamInfo<ChordCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- A window that hangs between the check and the move ------------------------
TEST_F(HungWindow, HangAfterTheCheckLeavesTheWindowWhereItIsAndBlocksNothing)
{
    qv::TargetWindow target(qv::TargetShape{});
    qv::TargetWindow other(qv::TargetShape().At(300, 100).Sized(640, 480));
    const RECT before = target.Rect();

    target.Activate();
    target.HangOnEnterSizeMove(4000);
    const DWORD t0 = GetTickCount();
    qv::WithChord('C');
    const long ms = MsUntil(t0, "Exit from the MoveWindowToMonitorCenter() function");
    std::printf("[ figures  ] C on a window that hangs inside WM_ENTERSIZEMOVE: done after %ld ms\n", ms);
    ASSERT_GE(ms, 0) << State();
    EXPECT_LE(ms, 1000) << State();
    EXPECT_TRUE(qv::HasLine(session->ReadLog(), Line("MoveWindowToMonitorCenter", kNoAnswer)));

    other.Activate();
    const DWORD t1 = GetTickCount();
    qv::WithChord('C');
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
    MakeTarget();
    qv::TargetWindow& target = *this->target;
    const RECT before = target.Rect();
    ASSERT_TRUE(OpenDialog());
    const HWND dlg = dialog->hwnd();

    ASSERT_TRUE(target.Hang(5000));
    SetDlgItemInt(dlg, IDC_EDIT_X, 10, TRUE);  // somewhere else, so a late move would show
    DWORD t0 = GetTickCount();
    qv::PressButton(dlg, IDC_BTN_SET);
    const long msSetDone = MsUntil(t0, kNoAnswer);
    std::printf("[ figures  ] Set on a hung target answered after %ld ms\n", msSetDone);
    ASSERT_GE(msSetDone, 0) << State();
    EXPECT_LE(msSetDone, 1000) << State();

    t0 = GetTickCount();
    qv::PressButton(dlg, IDC_BTN_CENTER);
    const long msCenter = MsUntil(t0, kRefused);
    std::printf("[ figures  ] Center on a hung target refused after %ld ms\n", msCenter);
    ASSERT_GE(msCenter, 0) << State();
    EXPECT_LE(msCenter, 1000) << State();

    const qv::Log log = session->ReadLog();
    EXPECT_TRUE(qv::InOrder(log, {Line("DlgProc", "Pressed the 'Set' button"), Line("DlgProc", kNoAnswer),
                                  Line("DlgProc", "Pressed the 'Center' button"),
                                  Line("IsWindowApprooved", kNoAnswer)}));
    EXPECT_TRUE(qv::LacksLine(log, Holding("was moved to")));

    ASSERT_TRUE(target.WaitAwake(8000));
    qv::Settle(400);
    EXPECT_EQ(qv::Describe(target.Rect()), qv::Describe(before)) << "moved after it woke up";
    qv::PressButton(dlg, IDCANCEL);
    EXPECT_TRUE(qv::WaitUntil([&] { return !IsWindow(dlg); })) << State();
}

}  // namespace
