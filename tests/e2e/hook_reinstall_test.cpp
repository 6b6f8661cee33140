// The hooks come back. After the events that lose them on Windows (unlock,
// a console or remote connection, resume from sleep) the program puts
// both hooks in again and forgets the keys it saw held; and a hook that
// Windows removed without a word (done here by the tests' build) is
// noticed from the keys typed and put back within a second.
#include "tests/helpers/session.h"
#include "tests/helpers/test_control.h"

#include <gtest/gtest.h>

#include <wtsapi32.h>

#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;
using qv::table::operator<<;

struct EventCase {
    const char* what;
    UINT msg;
    WPARAM wParam;
    const char* name;  // how the log names it; null: an event that changes nothing
};

class HookEvents : public ::testing::TestWithParam<EventCase> {};

// The modifiers are held for real across the event. Put in again, the
// hooks count them only from their next press, so a C typed meanwhile is
// no chord; an event that changes nothing leaves the chord working.
TEST_P(HookEvents, PutTheHooksInAgainAndForgetTheKeysHeld)
{
    const EventCase& c = GetParam();
    qv::Session session;
    const HWND hMain = session.MainWindow();
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    const RECT before = target.Rect();
    const std::string line = c.name ? std::string("Putting the hooks in again after ") + c.name : "";

    {
        qv::HeldChord held;
        DWORD_PTR result = 0;
        ASSERT_TRUE(SendMessageTimeoutW(hMain, c.msg, c.wParam, 0, SMTO_ABORTIFHUNG, 2000, &result));
        if (c.name) {
            ASSERT_TRUE(session.WaitForLine(Line("WndProc", line)));
        }
        qv::Settle(200);
        qv::Tap('C');
        qv::Settle(300);
    }
    if (c.name) {
        EXPECT_EQ(target.KeyDownsOf('C'), 1) << "held since before the hooks came back: no chord";
        EXPECT_EQ(qv::Describe(target.Rect()), qv::Describe(before));
        EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding("Pressed LCTRL + LWIN + C")));
        EXPECT_TRUE(qv::HasLines(session.ReadLog(), Line("WndProc", line), 1));
    } else {
        EXPECT_EQ(target.KeyDownsOf('C'), 0);
        EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding("Putting the hooks in again")));
    }

    // Pressed anew, the chord works with the hooks put back.
    SetWindowPos(target.hwnd(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(qv::PrimaryMonitor().rcWork, 800, 600), session.program()));
}

const EventCase kEvents[] = {
    {"unlock", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, "WTS_SESSION_UNLOCK"},
    {"console connect", WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, "WTS_CONSOLE_CONNECT"},
    {"remote connect", WM_WTSSESSION_CHANGE, WTS_REMOTE_CONNECT, "WTS_REMOTE_CONNECT"},
    {"resume", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, "PBT_APMRESUMEAUTOMATIC"},
    {"lock changes nothing", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, nullptr},
    {"suspend changes nothing", WM_POWERBROADCAST, PBT_APMSUSPEND, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Table, HookEvents, ::testing::ValuesIn(kEvents));

const char kMissed[] = "Putting the hooks in again after keys the keyboard hook missed";

// Windows drops the hooks silently; the keys typed next show it, and
// within a second of them the chords work again, with one line. A second
// loss while the same window stays in front looks like a window of higher
// rights, whose keys the hooks never see: no second attempt, no second
// line, until another window comes to the front.
TEST(HookWatch, AHookDroppedSilentlyIsPutBackFromTheKeysTyped)
{
    qv::SessionOptions options;
    options.exe = L"QuorvaneLocal.exe";
    qv::Session session(options);
    const HWND hMain = session.MainWindow();
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    const POINT centre = qv::CentreIn(qv::PrimaryMonitor().rcWork, 800, 600);

    qv::TestControl(hMain, HOOK_TEST_DROP);
    qv::Settle(200);
    // Without the hooks the chord is the window's: it sees the C.
    qv::WithChord('C');
    qv::Settle(100);
    EXPECT_EQ(target.KeyDownsOf('C'), 1);
    const ULONGLONG t0 = GetTickCount64();
    ASSERT_TRUE(session.WaitForLine(Line("WndProc", kMissed), 1, 1000)) << session.State();
    qv::Settle(100);
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, centre, session.program()));
    EXPECT_LT(GetTickCount64() - t0, 1500u) << "the chords must work again within a second of the keys";

    // Lost again, the same window in front: left alone, said once.
    qv::TestControl(hMain, HOOK_TEST_DROP);
    qv::Settle(200);
    qv::Tap('A');
    qv::Settle(700);
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Line("WndProc", kMissed), 1));

    // Another window in front: put back once more.
    qv::TargetShape shape;
    shape.title = L"Quorvane second target";
    qv::TargetWindow second(shape);
    second.Activate();
    qv::Tap('A');
    ASSERT_TRUE(session.WaitForLine(Line("WndProc", kMissed), 2, 1000)) << session.State();
    qv::Settle(100);
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(second, centre, session.program()));
}

// Keys typed with the hooks in place never make the watch act.
TEST(HookWatch, TypingWithTheHooksInPlaceChangesNothing)
{
    qv::Session session;
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    for (WORD vk : {WORD('A'), WORD('B'), WORD(VK_SPACE), WORD('D')})
        qv::Tap(vk);
    qv::WithChord('C');
    qv::Settle(800);
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding("Putting the hooks in again")));
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Line("KeyboardHookProc", "Pressed LCTRL + LWIN + C"), 1));
}

// The shipped exe has no way in: the request that drops the tests'
// build's hooks leaves its hooks where they are.
TEST(HookWatch, TheShippedProgramTakesNoTestRequest)
{
    qv::Session session;
    const HWND hMain = session.MainWindow();
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::TestControl(hMain, HOOK_TEST_DROP);
    qv::Settle(200);
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(qv::PrimaryMonitor().rcWork, 800, 600), session.program()));
    EXPECT_EQ(target.KeyDownsOf('C'), 0);
    qv::Settle(500);
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding("Putting the hooks in again")));
}

}  // namespace
