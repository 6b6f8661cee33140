// The chords follow the keys held now. A modifier whose release the hooks
// never heard of (released under Alt, or lost as on Win+L and
// Ctrl+Alt+Del) must not turn a plain Ctrl or Win shortcut into a chord:
// the shortcut reaches the window untouched, nothing is logged, nothing
// moves and no dialog opens; and the real chord right after still works.
//
// And the other way round: a chord key the program took is its own until
// it is released. Held down, its auto-repeats must not reach the window
// as Ctrl+Win+C, V or Z (a copy over the clipboard, a paste, an undo in
// the user's editor), nor act again.
#include "tests/helpers/program_test.h"
#include "tests/helpers/session.h"
#include "tests/helpers/test_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;
using qv::table::operator<<;

const WORD kMiddle = 0;  // the shortcut is the middle button, not a key

// How the hooks come to believe a modifier is held that is not.
enum Stale {
    UNDER_ALT,   // it is released while Alt is down: WM_SYSKEYUP
    NEVER_SEEN,  // its release never reached the hooks (the tests' build
                 // takes both modifiers as held, as after Win+L)
};

struct HeldKeysCase {
    const char* what;
    Stale stale;
    WORD staleKey;   // UNDER_ALT: the modifier released under Alt
    WORD modifier;   // the shortcut's own modifier, held for real (0: none)
    WORD key;        // the shortcut's key, or kMiddle
};

void ReleaseUnderAlt(WORD vk)
{
    qv::KeyDown(vk);
    Sleep(10);
    qv::KeyDown(VK_LMENU);
    Sleep(10);
    qv::KeyUp(vk);
    Sleep(10);
    qv::KeyUp(VK_LMENU);
    Sleep(10);
}

// The shortcut, typed or clicked over the target.
void Shortcut(const HeldKeysCase& c, const qv::TargetWindow& target)
{
    if (c.key == kMiddle)
        qv::PointAt(qv::Centre(target.Rect()).x, qv::Centre(target.Rect()).y);
    if (c.modifier) {
        qv::KeyDown(c.modifier);
        Sleep(10);
    }
    if (c.key == kMiddle)
        qv::MouseButton(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
    else
        qv::Tap(c.key);
    if (c.modifier) {
        Sleep(10);
        qv::KeyUp(c.modifier);
    }
}

class HeldKeys : public ::testing::TestWithParam<HeldKeysCase> {};

TEST_P(HeldKeys, APlainShortcutAfterAStaleModifierReachesTheWindowUntouched)
{
    const HeldKeysCase& c = GetParam();
    qv::SessionOptions options;
    // Only the tests' build can be told that a release was lost.
    if (c.stale == NEVER_SEEN)
        options.exe = L"QuorvaneLocal.exe";
    qv::Session session(options);
    const HWND hMain = session.MainWindow();

    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    const RECT before = target.Rect();
    const size_t linesBefore = session.ReadLog().Bodies().size();

    if (c.stale == UNDER_ALT) {
        ReleaseUnderAlt(c.staleKey);
    } else {
        qv::TestControl(hMain, HOOK_TEST_PRETEND_HELD);
        qv::Settle(200);
    }
    Shortcut(c, target);
    qv::Settle(400);

    if (c.key == kMiddle)
        EXPECT_GE(target.Count(WM_MBUTTONDOWN), 1) << "the middle click must reach the window";
    else
        EXPECT_EQ(target.KeyDownsOf(c.key), 1) << "the shortcut's key must reach the window";
    EXPECT_EQ(session.ReadLog().Bodies().size(), linesBefore) << session.State();
    EXPECT_EQ(qv::Describe(target.Rect()), qv::Describe(before)) << "nothing may move";
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 0);
    EXPECT_TRUE(qv::Boxes(session.pid()).empty()) << qv::DescribeBoxes(session.pid());

    // The real chord right after is taken.
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(qv::PrimaryMonitor().rcWork, 800, 600), session.program()));
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Line("KeyboardHookProc", "Pressed LCTRL + LWIN + C"), 1));
}

const HeldKeysCase kCases[] = {
    {"Ctrl released under Alt, then Win+C", UNDER_ALT, VK_LCONTROL, VK_LWIN, 'C'},
    {"Ctrl released under Alt, then Win+V", UNDER_ALT, VK_LCONTROL, VK_LWIN, 'V'},
    {"Ctrl released under Alt, then Win+I", UNDER_ALT, VK_LCONTROL, VK_LWIN, 'I'},
    {"Ctrl released under Alt, then Win+Z", UNDER_ALT, VK_LCONTROL, VK_LWIN, 'Z'},
    {"Ctrl released under Alt, then Win and the middle button", UNDER_ALT, VK_LCONTROL, VK_LWIN, kMiddle},
    {"Win released under Alt, then Ctrl+C", UNDER_ALT, VK_LWIN, VK_LCONTROL, 'C'},
    {"Win released under Alt, then Ctrl+V", UNDER_ALT, VK_LWIN, VK_LCONTROL, 'V'},
    {"Win released under Alt, then Ctrl+I", UNDER_ALT, VK_LWIN, VK_LCONTROL, 'I'},
    {"Win released under Alt, then Ctrl+Z", UNDER_ALT, VK_LWIN, VK_LCONTROL, 'Z'},
    {"Win released under Alt, then Ctrl and the middle button", UNDER_ALT, VK_LWIN, VK_LCONTROL, kMiddle},
    {"both releases never seen, then Ctrl+C", NEVER_SEEN, 0, VK_LCONTROL, 'C'},
    {"both releases never seen, then Win+V", NEVER_SEEN, 0, VK_LWIN, 'V'},
    {"both releases never seen, then Win and the middle button", NEVER_SEEN, 0, VK_LWIN, kMiddle},
    {"both releases never seen, then a plain I", NEVER_SEEN, 0, 0, 'I'},
};
INSTANTIATE_TEST_SUITE_P(Table, HeldKeys, ::testing::ValuesIn(kCases));

// ---- A chord key held down -------------------------------------------------
struct HeldChordKeyCase {
    const char* what;
    WORD key;
    bool dialogOpen;  // the editing dialog is open (on another window) all along
    int actions;      // of the two presses, how many act, each with its "Pressed" line
    int moves;        // how often the window in front is moved meanwhile
};

const int kRepeats = 4;       // auto-repeats of each press
const DWORD kActMs = 400;     // long enough for a posted action to have run

// Down, auto-repeated at about the pace Windows repeats a key, and up.
void HoldKey(WORD key)
{
    qv::KeyDown(key);
    for (int i = 0; i < kRepeats; ++i) {
        Sleep(35);
        qv::KeyDown(key);
    }
    Sleep(35);
    qv::KeyUp(key);
}

// When the focus comes to a window, Wine reads the keyboard X has and
// takes the keys X says are up for released; the Ctrl and Win sent here
// were never X's keys, while a person's held keys are down in X too.
// Wine 8 tells the hooks nothing of it, so they still hold the chord;
// Wine 10 sends key-ups for them, which the hooks see.
bool WineReleasesSentKeysOnFocus()
{
    using WineVersion = const char*(CDECL*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    void* const proc = ntdll ? reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")) : nullptr;
    const auto version = reinterpret_cast<WineVersion>(proc);
    return version && std::atoi(version()) >= 10;
}

class HeldChordKeys : public qv::ProgramTest, public ::testing::WithParamInterface<HeldChordKeyCase> {};

TEST_P(HeldChordKeys, RepeatsReachNoWindowAndDoNothingAndTheNextPressActsAgain)
{
    const HeldChordKeyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeTarget());
    // With the dialog open on the target, the user has turned to another
    // window, which then gets what the hooks hand on.
    std::unique_ptr<qv::TargetWindow> other;
    if (c.dialogOpen) {
        other.reset(new qv::TargetWindow(
            qv::TargetShape().At(200, 150).Sized(640, 480).Titled(L"Quorvane other window")));
        ASSERT_NE(other->hwnd(), nullptr);
    }
    qv::TargetWindow& front = c.dialogOpen ? *other : *target;
    const RECT rcFront = front.Rect();
    if (c.key == 'Z') {
        // A move for Z to put back, so that one that acts shows.
        front.Activate();
        qv::WithChord('C');
        ASSERT_TRUE(qv::WaitMovedTo(front, qv::CentreIn(work, rcFront.right - rcFront.left,
                                                        rcFront.bottom - rcFront.top), program()));
        ASSERT_TRUE(session->WaitForLine(Holding("Exit from the MoveWindowToMonitorCenter() function")));
    }
    if (c.dialogOpen)
        ASSERT_TRUE(OpenDialog());
    else
        dialog.reset(new qv::EditDialog(*session));
    front.Activate();
    ASSERT_EQ(GetForegroundWindow(), front.hwnd());
    qv::Settle(200);

    const RECT start = front.Rect();
    const int movesBefore = front.Count(WM_ENTERSIZEMOVE);
    const qv::LineMatch pressed = Line("KeyboardHookProc", "Pressed " + qv::ChordName(c.key));
    const qv::LineMatch opening = Holding("Opening the 'Manual editing' dialog");
    const qv::LineMatch toggled = Holding("HandlingTrayIcon() function, fShowIcon = ");
    const qv::Log logBefore = session->ReadLog();
    {
        qv::HeldChord held;
        for (int press = 0; press < 2; ++press) {
            HoldKey(c.key);
            qv::Settle(kActMs);
            if (press > 0)
                break;
            // Undone between the presses, so that the second press that acts shows on its own.
            if (c.key == 'C' && !c.dialogOpen) {
                SetWindowPos(front.hwnd(), nullptr, start.left, start.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                ASSERT_TRUE(qv::WaitUntil([&] { return front.Rect().left == start.left; }));
            }
            if (c.key == 'V' && !c.dialogOpen) {
                ASSERT_TRUE(dialog->WaitShown());
                qv::PressButton(dialog->hwnd(), IDCANCEL);
                ASSERT_TRUE(dialog->WaitGone());
                ASSERT_TRUE(qv::WaitUntil([&] { return GetForegroundWindow() == front.hwnd(); }));
                if (WineReleasesSentKeysOnFocus()) {
                    // Pressed again once Wine has let go of them, as a
                    // person's would still be held.
                    qv::Settle(200);
                    qv::KeyDown(VK_LCONTROL);
                    Sleep(10);
                    qv::KeyDown(VK_LWIN);
                    Sleep(10);
                }
            }
        }
    }
    qv::Settle(kActMs);
    const qv::Log log = session->ReadLog();

    EXPECT_EQ(front.KeyDownsOf(c.key), 0) << "no press or repeat of the chord key may reach the window";
    EXPECT_EQ(qv::CountLines(log, pressed) - qv::CountLines(logBefore, pressed), c.actions) << session->State();
    EXPECT_EQ(front.Count(WM_ENTERSIZEMOVE) - movesBefore, c.moves) << session->State();
    switch (c.key) {
    case 'V':
        EXPECT_EQ(qv::CountLines(log, opening) - qv::CountLines(logBefore, opening), c.actions);
        if (c.actions) {
            EXPECT_TRUE(dialog->WaitShown()) << "the second press opens the dialog again";
        }
        break;
    case 'I':
        EXPECT_EQ(qv::CountLines(log, toggled) - qv::CountLines(logBefore, toggled), c.actions);
        break;
    case 'Z':
        if (c.actions) {
            EXPECT_EQ(qv::Describe(front.Rect()), qv::Describe(rcFront)) << "put back once";
        } else {
            EXPECT_EQ(qv::Describe(front.Rect()), qv::Describe(start)) << "nothing may be put back";
        }
        break;
    default:
        break;
    }
    if (c.dialogOpen) {
        // The dialog is still the one opened at first.
        EXPECT_EQ(qv::FindEditDialog(session->pid()), dialog->hwnd());
        if (!c.actions) {
            EXPECT_EQ(log.Bodies().size(), logBefore.Bodies().size()) << "nothing may be logged\n"
                                                                     << session->State();
        }
    }
}

const HeldChordKeyCase kHeldChordKeys[] = {
    {"held C centres once per press", 'C', false, 2, 2},
    {"held V opens the dialog once per press", 'V', false, 2, 0},
    {"held I toggles the icon once per press", 'I', false, 2, 0},
    {"held Z puts back once per press", 'Z', false, 2, 1},
    {"held C with the dialog open does nothing", 'C', true, 0, 0},
    {"held V with the dialog open does nothing", 'V', true, 0, 0},
    {"held I with the dialog open toggles the icon once per press", 'I', true, 2, 0},
    {"held Z with the dialog open does nothing", 'Z', true, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Table, HeldChordKeys, ::testing::ValuesIn(kHeldChordKeys));

}  // namespace
