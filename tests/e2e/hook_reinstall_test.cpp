// The hooks come back. After the events that lose them on Windows (unlock,
// a console or remote connection, resume from sleep) the program puts
// both hooks in again and forgets the keys it saw held; and a hook that
// Windows removed without a word (done here by the tests' build) is
// noticed from the keys typed or the mouse input and put back within a
// second, every time, and less and less often while it stays blind.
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
const char kMouseMissed[] = "Putting the hooks in again after mouse input the mouse hook missed";

// Windows drops the hooks silently; the keys typed next show it, and
// within a second of them the chords work again, with one line. Every
// loss is mended the same way, whatever window is in front: the same
// one again, or another.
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

    // Lost again, the same window in front: put back again.
    qv::TestControl(hMain, HOOK_TEST_DROP);
    qv::Settle(200);
    SetWindowPos(target.hwnd(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    qv::Tap('A');
    ASSERT_TRUE(session.WaitForLine(Line("WndProc", kMissed), 2, 1000)) << session.State();
    qv::Settle(100);
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, centre, session.program()));

    // And once more under another window.
    qv::TestControl(hMain, HOOK_TEST_DROP);
    qv::Settle(200);
    qv::TargetShape shape;
    shape.title = L"Quorvane second target";
    qv::TargetWindow second(shape);
    second.Activate();
    qv::Tap('A');
    ASSERT_TRUE(session.WaitForLine(Line("WndProc", kMissed), 3, 1000)) << session.State();
    qv::Settle(100);
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(second, centre, session.program()));
}

// Each hook is watched through its own input, and input of the other kind
// says nothing about it: with the mouse hook gone, typing leaves it out
// and the mouse chord (mouse input) puts it back; with the keyboard hook
// gone, the mouse leaves it out and the key chord puts it back. Lost
// together, one re-install brings both. Either way both chords work
// afterwards, and the chord that showed the loss did nothing.
struct LossCase {
    const char* what;
    HookTestRequest drop;
    WORD chord;          // shows the loss: 'C', or qv::kMouseChord
    bool otherInput;     // input of the other kind first, which must say nothing
    const char* line;    // null: either hook's line
};

class HookLosses : public ::testing::TestWithParam<LossCase> {};

TEST_P(HookLosses, AreNoticedFromTheirOwnInputAndMended)
{
    const LossCase& c = GetParam();
    qv::SessionOptions options;
    options.exe = L"QuorvaneLocal.exe";
    qv::Session session(options);
    const HWND hMain = session.MainWindow();
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    const POINT centre = qv::CentreIn(qv::PrimaryMonitor().rcWork, 800, 600);
    auto away = [&] { SetWindowPos(target.hwnd(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER); };
    const qv::LineMatch any = Holding("Putting the hooks in again");

    qv::TestControl(hMain, c.drop);
    qv::Settle(200);
    away();
    const RECT rcAway = target.Rect();
    if (c.otherInput) {
        if (c.chord == qv::kMouseChord) {
            for (WORD vk : {WORD('A'), WORD('S'), WORD('D')})
                qv::Tap(vk);
        } else {
            for (int i = 0; i < 10; ++i)
                qv::PointAt(300 + i * 7, 300 + i * 5);
        }
        qv::Settle(800);
        EXPECT_TRUE(qv::LacksLine(session.ReadLog(), any)) << "input the hook still in has seen";
    }

    const ULONGLONG t0 = GetTickCount64();
    qv::Chord(c.chord, target.Rect());
    ASSERT_TRUE(session.WaitForLine(c.line ? Line("WndProc", c.line) : any, 1, 1500)) << session.State();
    EXPECT_LT(GetTickCount64() - t0, 1500u);
    EXPECT_EQ(qv::Describe(target.Rect()), qv::Describe(rcAway)) << "the chord came while its hook was out";
    if (c.chord == 'C') {
        EXPECT_EQ(target.KeyDownsOf('C'), 1) << "the keyboard hook was out: the C was the window's";
    }
    qv::Settle(200);

    // Both hooks are in again: each chord centres the window.
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, centre, session.program()));
    away();
    qv::Settle(100);
    qv::Chord(qv::kMouseChord, target.Rect());
    EXPECT_TRUE(qv::WaitMovedTo(target, centre, session.program()));
    qv::Settle(700);
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), any, 1));
}

const LossCase kLosses[] = {
    {"keyboard hook", HOOK_TEST_DROP_KEYBOARD, 'C', true, kMissed},
    {"mouse hook", HOOK_TEST_DROP_MOUSE, qv::kMouseChord, true, kMouseMissed},
    {"both", HOOK_TEST_DROP, qv::kMouseChord, false, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Table, HookLosses, ::testing::ValuesIn(kLosses));

// When the time stamps of the log's re-installs lie, in ms since the first.
std::vector<long long> ReinstallTimes(const qv::Log& log)
{
    std::vector<long long> at;
    for (const qv::LogLine& line : log.lines) {
        if (Holding("Putting the hooks in again")(line))
            at.push_back(qv::StampMs(line));
    }
    return at;
}

std::string Gaps(const std::vector<long long>& at)
{
    std::string s;
    for (size_t i = 1; i < at.size(); ++i)
        s += std::to_string(at[i] - at[i - 1]) + " ms ";
    return s.empty() ? "none" : s;
}

// A hook that keeps missing keys however often it is put back (a window
// of higher rights in front all day, whose keys never reach it): the
// re-installs back off, 1 s after the first, then a minute, then every ten
// minutes, whichever window is in front and however many keys come. A
// hook that sees keys again starts afresh. The waits are shortened here,
// on request, once the shipped first one has been seen.
TEST(HookWatch, ReinstallsBackOffWhileTheHooksStayBlind)
{
    qv::SessionOptions options;
    options.exe = L"QuorvaneLocal.exe";
    qv::Session session(options);
    const HWND hMain = session.MainWindow();
    qv::TargetWindow first(qv::TargetShape{});
    qv::TargetShape shape;
    shape.title = L"Quorvane second target";
    qv::TargetWindow second(shape);
    first.Activate();
    // Typing, a key every 150 ms, with the window in front changing every second.
    auto type = [&](DWORD ms) {
        const ULONGLONG end = GetTickCount64() + ms;
        for (int i = 0; GetTickCount64() < end; ++i) {
            if (i % 7 == 0)
                (i / 7 % 2 ? second : first).Activate();
            qv::Tap('A');
            qv::Settle(150);
        }
    };

    qv::TestControl(hMain, HOOK_TEST_KEEP_OUT, 1);
    qv::TestControl(hMain, HOOK_TEST_DROP);
    qv::Settle(200);
    // As shipped: the first at once, the second a second later, then none for a minute.
    type(5000);
    std::vector<long long> at = ReinstallTimes(session.ReadLog());
    ASSERT_EQ(at.size(), 2u) << "re-installs " << Gaps(at) << session.State();
    EXPECT_GE(at[1] - at[0], 1000) << Gaps(at);
    EXPECT_LT(at[1] - at[0], 2000) << Gaps(at);

    // A minute becomes 300 ms, ten minutes 3 s: the third comes at once,
    // and from then on one every 3 s.
    qv::TestControl(hMain, HOOK_TEST_BACK_OFF, 200);
    type(9000);
    qv::Settle(600);
    at = ReinstallTimes(session.ReadLog());
    ASSERT_GE(at.size(), 5u) << "re-installs " << Gaps(at) << session.State();
    for (size_t i = 3; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], 3000) << Gaps(at);
        EXPECT_LT(at[i] - at[i - 1], 3800) << Gaps(at);
    }
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Line("WndProc", kMissed), static_cast<int>(at.size())));

    // Keys reach the hooks again once they are back in; lost again after
    // that, they are put back at once, not ten minutes on.
    const int n = static_cast<int>(at.size());
    qv::TestControl(hMain, HOOK_TEST_KEEP_OUT, 0);
    qv::TestControl(hMain, HOOK_TEST_BACK_OFF, 1000);
    type(1500);
    ASSERT_TRUE(session.WaitForLine(Line("WndProc", kMissed), n + 1, 1000)) << session.State();
    qv::TestControl(hMain, HOOK_TEST_BACK_OFF, 1);
    first.Activate();
    SetWindowPos(first.hwnd(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    qv::Settle(100);
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(first, qv::CentreIn(qv::PrimaryMonitor().rcWork, 800, 600), session.program()));
    qv::TestControl(hMain, HOOK_TEST_DROP);
    qv::Settle(200);
    qv::Tap('A');
    EXPECT_TRUE(session.WaitForLine(Line("WndProc", kMissed), n + 2, 1200)) << session.State();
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
