// The chords follow the keys held now. A modifier whose release the hooks
// never heard of (released under Alt, or lost as on Win+L and
// Ctrl+Alt+Del) must not turn a plain Ctrl or Win shortcut into a chord:
// the shortcut reaches the window untouched, nothing is logged, nothing
// moves and no dialog opens; and the real chord right after still works.
#include "tests/helpers/session.h"
#include "tests/helpers/test_control.h"

#include <gtest/gtest.h>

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

}  // namespace
