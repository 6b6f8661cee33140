// The chord state machine of the two hook procedures, fed event by event,
// with the main window replaced by a window of the test that collects what
// the hooks post; and the thread they live on.
#include "app/app.h"
#include "app/state.h"
#include "placement/placement.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <ostream>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// TAKE: the user-interface thread takes fBusy as Help and About do
// (expected 1 when it got it); FREE: their box closes. LOST: the system
// releases the key, and the hooks never hear of it (Win+L, Ctrl+Alt+Del,
// a window of higher rights in front). HUSH: no event reaches the hooks
// for a little over two seconds (the user is on another desktop). CLEAR:
// the hook thread forgets the keys, as when it puts the hooks in again.
enum Kind { KD, KU, SKD, SKU, MD, MU, LD, LU, MMOVE, TAKE, FREE, LOST, HUSH, CLEAR };
struct Event {
    Kind kind;
    DWORD vk;
    LRESULT expected;  // 1 when the event must be swallowed
};

const DWORD C = 'C', I = 'I', V = 'V', A = 'A', Z = 'Z', L = 'L';

// The hooks ask the system which modifiers are held before a chord acts,
// so a modifier fed to them is also pressed or released for real; no hook
// of this process is installed meanwhile, so only the fed copy reaches them.
void SystemKey(DWORD vk, bool down)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(vk);
    in.ki.dwFlags = (vk == VK_LWIN ? KEYEVENTF_EXTENDEDKEY : 0) | (down ? 0 : KEYEVENTF_KEYUP);
    SendInput(1, &in, sizeof(in));
}

bool IsModifier(DWORD vk)
{
    return vk == VK_LCONTROL || vk == VK_LWIN;
}

void ReleaseModifiers()
{
    SystemKey(VK_LWIN, false);
    SystemKey(VK_LCONTROL, false);
}

LRESULT Feed(const Event& e)
{
    if (IsModifier(e.vk) && (e.kind == KD || e.kind == KU || e.kind == SKD || e.kind == SKU || e.kind == LOST))
        SystemKey(e.vk, e.kind == KD || e.kind == SKD);
    KBDLLHOOKSTRUCT kb = {};
    kb.vkCode = e.vk;
    MSLLHOOKSTRUCT ms = {};
    switch (e.kind) {
    case KD:  return KeyboardHookProc(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&kb));
    case KU:  return KeyboardHookProc(HC_ACTION, WM_KEYUP, reinterpret_cast<LPARAM>(&kb));
    case SKD: return KeyboardHookProc(HC_ACTION, WM_SYSKEYDOWN, reinterpret_cast<LPARAM>(&kb));
    case SKU: return KeyboardHookProc(HC_ACTION, WM_SYSKEYUP, reinterpret_cast<LPARAM>(&kb));
    case MD:  return MouseHookProc(HC_ACTION, WM_MBUTTONDOWN, reinterpret_cast<LPARAM>(&ms));
    case MU:  return MouseHookProc(HC_ACTION, WM_MBUTTONUP, reinterpret_cast<LPARAM>(&ms));
    case LD:  return MouseHookProc(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&ms));
    case LU:  return MouseHookProc(HC_ACTION, WM_LBUTTONUP, reinterpret_cast<LPARAM>(&ms));
    case MMOVE: return MouseHookProc(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&ms));
    case TAKE: return TakeBusy() ? 1 : 0;
    case FREE: InterlockedExchange(&fBusy, 0); return 0;
    case LOST: return 0;
    case HUSH: Sleep(2100); return 0;
    case CLEAR: ClearKeyFlags(); return 0;
    }
    return -1;
}

struct ChordCase {
    const char* what;
    std::vector<Event> events;
    std::vector<UINT> posts;  // private messages the main window must receive, in order
};

const ChordCase kCases[] = {
    {"C chord fires and swallows the C press",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 1}, {KU, C, 0}, {KU, VK_LWIN, 0}, {KU, VK_LCONTROL, 0}},
     {WMAPP_CENTER}},
    {"held C: auto-repeats are swallowed unacted, a new press after the release fires again",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 1}, {KD, C, 1}, {KD, C, 1}, {KU, C, 0}, {KD, C, 1}},
     {WMAPP_CENTER, WMAPP_CENTER}},
    {"a taken key stays taken when the modifiers go first; after its release it is a plain key",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 1}, {KU, VK_LWIN, 0}, {KU, VK_LCONTROL, 0}, {KD, C, 1},
      {KD, C, 1}, {KU, C, 0}, {KD, C, 0}},
     {WMAPP_CENTER}},
    {"another key's press ends the repeats: the next press of the chord key acts",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 1}, {KD, C, 1}, {KD, A, 0}, {KU, A, 0}, {KD, C, 1}},
     {WMAPP_CENTER, WMAPP_CENTER}},
    {"putting the hooks in again forgets the taken key with the modifiers",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 1}, {CLEAR, 0, 0}, {KD, C, 0}},
     {WMAPP_CENTER}},
    {"a taken key whose release was lost: a press later than any repeat is the user's",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, I, 1}, {LOST, I, 0}, {KU, VK_LWIN, 0}, {KU, VK_LCONTROL, 0},
      {HUSH, 0, 0}, {KD, I, 0}},
     {WMAPP_TOGGLE_ICON}},
    {"three taps of C centre three times",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 1}, {KU, C, 0}, {KD, C, 1}, {KU, C, 0}, {KD, C, 1}, {KU, C, 0}},
     {WMAPP_CENTER, WMAPP_CENTER, WMAPP_CENTER}},
    {"C before the modifiers fires nothing until C is pressed again",
     {{KD, C, 0}, {KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 1}},
     {WMAPP_CENTER}},
    {"right-hand modifiers never form a chord",
     {{KD, VK_RCONTROL, 0}, {KD, VK_RWIN, 0}, {KD, C, 0}, {KD, I, 0}, {KD, V, 0}, {MD, 0, 0}},
     {}},
    {"right Ctrl with left Win is no chord",
     {{KD, VK_RCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 0}},
     {}},
    {"left Ctrl with right Win is no chord (a keyboard without a right Ctrl reaches Windows so)",
     {{KD, VK_LCONTROL, 0}, {KD, VK_RWIN, 0}, {KD, C, 0}, {KD, V, 0}, {KD, Z, 0}, {MD, 0, 0}},
     {}},
    {"a release reported as WM_SYSKEYUP (under Alt) releases left Ctrl",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {SKU, VK_LCONTROL, 0}, {KD, C, 0}, {KD, V, 0}},
     {}},
    {"a release reported as WM_SYSKEYUP releases left Win",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {SKU, VK_LWIN, 0}, {KD, C, 0}, {KD, I, 0}, {MD, 0, 0}},
     {}},
    {"presses reported as WM_SYSKEYDOWN count as presses",
     {{KD, VK_LCONTROL, 0}, {SKD, VK_LWIN, 0}, {SKD, C, 1}, {SKU, C, 0}, {KD, Z, 1}},
     {WMAPP_CENTER, WMAPP_UNDO}},
    {"Win+L: the release of left Win the hooks never saw makes no chord, and nothing is swallowed",
     {{KD, VK_LWIN, 0}, {KD, L, 0}, {LOST, VK_LWIN, 0}, {LOST, L, 0}, {KD, VK_LCONTROL, 0}, {KD, C, 0}, {KU, C, 0},
      {KD, V, 0}, {KU, V, 0}, {KD, I, 0}, {KU, I, 0}, {KD, Z, 0}, {KU, Z, 0}, {MD, 0, 0}, {MU, 0, 0}},
     {}},
    {"Ctrl+Alt+Del: the release of left Ctrl never seen, then the real chord is taken",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LMENU, 0}, {KD, VK_DELETE, 0}, {LOST, VK_LCONTROL, 0}, {KD, VK_LWIN, 0},
      {KD, C, 0}, {KU, C, 0}, {MD, 0, 0}, {MU, 0, 0}, {KD, VK_LCONTROL, 0}, {KD, C, 1}},
     {WMAPP_CENTER}},
    {"modifiers just pressed are taken as seen, with nothing else in between",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {LOST, VK_LWIN, 0}, {KD, C, 1}},
     {WMAPP_CENTER}},
    {"after a chord, other input and a lost release: the system is asked again",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 1}, {KU, C, 0}, {KD, VK_LMENU, 0}, {LOST, VK_LWIN, 0},
      {KU, VK_LMENU, 0}, {KD, V, 0}, {KU, V, 0}, {MD, 0, 0}},
     {WMAPP_CENTER}},
    {"after a chord, a click and a lost release: the system is asked again",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {MD, 0, 0}, {MU, 0, 0}, {LD, 0, 0}, {LOST, VK_LCONTROL, 0},
      {LU, 0, 0}, {KD, C, 0}},
     {WMAPP_CENTER}},
    {"a release made on another desktop, with no other input: after the hush the system is asked",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 1}, {KU, C, 0}, {LOST, VK_LWIN, 0}, {HUSH, 0, 0},
      {KD, V, 0}, {KU, V, 0}, {MD, 0, 0}},
     {WMAPP_CENTER}},
    {"a chord held through a hush is still taken",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {HUSH, 0, 0}, {KD, C, 1}, {KU, C, 0}, {HUSH, 0, 0}, {MD, 0, 0}},
     {WMAPP_CENTER, WMAPP_CENTER}},
    {"Z puts back: one action per press, swallowed unacted while the editing dialog runs",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, Z, 1}, {KD, Z, 1}, {KU, Z, 0}, {KD, V, 1}, {KU, V, 0}, {KD, Z, 1}},
     {WMAPP_UNDO, WMAPP_EDIT}},
    {"releasing a modifier ends the chord",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KU, VK_LWIN, 0}, {KD, C, 0}, {KD, VK_LWIN, 0}, {KD, C, 1}},
     {WMAPP_CENTER}},
    {"I toggles the icon; busy until any key is released",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, I, 1}, {KD, I, 1}, {KD, C, 0}, {KU, A, 0}, {KD, I, 1}},
     {WMAPP_TOGGLE_ICON, WMAPP_TOGGLE_ICON}},
    {"while the editing dialog runs, C and V are swallowed unacted and I still acts",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, V, 1}, {KU, V, 0}, {KD, C, 1}, {KU, C, 0}, {KD, V, 1}, {KU, V, 0}, {KD, I, 1}},
     {WMAPP_EDIT, WMAPP_TOGGLE_ICON}},
    {"while the editing dialog runs, held C, V and Z are swallowed, busy or not",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, V, 1}, {KD, C, 1}, {KD, C, 1}, {KD, Z, 1}, {KU, Z, 0}, {KU, C, 0},
      {KD, V, 1}, {KD, V, 1}},
     {WMAPP_EDIT}},
    {"while the editing dialog runs, C and V without the chord are the user's",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, V, 1}, {KU, V, 0}, {KU, VK_LWIN, 0}, {KD, C, 0}, {KU, C, 0},
      {KD, V, 0}, {KU, V, 0}, {KU, VK_LCONTROL, 0}, {KD, Z, 0}},
     {WMAPP_EDIT}},
    {"mouse chord centres and hands the click on; one firing per press",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {MD, 0, 0}, {MD, 0, 0}, {MU, 0, 0}, {MD, 0, 0}, {MU, 0, 0}},
     {WMAPP_CENTER, WMAPP_CENTER}},
    {"middle button without the modifiers does nothing",
     {{MD, 0, 0}, {MU, 0, 0}, {KD, VK_LCONTROL, 0}, {MD, 0, 0}},
     {}},
    {"mouse chord ignores busy and the editing dialog",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, V, 1}, {MD, 0, 0}},
     {WMAPP_EDIT, WMAPP_CENTER}},
    {"while Help or About is open the C, I and V chords are handed on; a key release re-arms them",
     {{TAKE, 0, 1}, {KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, C, 0}, {KD, I, 0}, {KD, V, 0}, {MD, 0, 0},
      {KU, A, 0}, {KD, C, 1}},
     {WMAPP_CENTER, WMAPP_CENTER}},
    {"a chord that fired keeps Help and About out until a key is released",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {KD, I, 1}, {TAKE, 0, 0}, {KU, I, 0}, {TAKE, 0, 1}, {FREE, 0, 0}, {KD, I, 1}},
     {WMAPP_TOGGLE_ICON, WMAPP_TOGGLE_ICON}},
    {"a release while the button is held re-arms nothing for the mouse",
     {{KD, VK_LCONTROL, 0}, {KD, VK_LWIN, 0}, {MD, 0, 0}, {KU, A, 0}, {MD, 0, 0}, {MMOVE, 0, 0}, {MU, 0, 0}, {MD, 0, 0}},
     {WMAPP_CENTER, WMAPP_CENTER}},
};

// Names the case in test listings (and so in ctest) instead of its bytes.
void PrintTo(const ChordCase& c, std::ostream* os)
{
    *os << c.what;
}

class HookChords : public ::testing::TestWithParam<ChordCase> {
protected:
    void SetUp() override
    {
        sink = CreateWindowExW(0, L"STATIC", L"sink", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(sink, nullptr);
        hMainWnd = sink;
        ResetChordState();
    }
    void TearDown() override
    {
        ReleaseModifiers();
        DestroyWindow(sink);
        hMainWnd = nullptr;
    }
    std::vector<MSG> Posted()
    {
        std::vector<MSG> out;
        MSG msg;
        while (PeekMessageW(&msg, sink, WM_APP, WM_APP + 0x3FFF, PM_REMOVE))
            out.push_back(msg);
        return out;
    }
    HWND sink = nullptr;
};

TEST_P(HookChords, SwallowsAndPostsExactly)
{
    const ChordCase& c = GetParam();
    for (size_t i = 0; i < c.events.size(); ++i)
        EXPECT_EQ(Feed(c.events[i]), c.events[i].expected) << c.what << ", event " << i;
    const std::vector<MSG> posted = Posted();
    std::vector<UINT> ids;
    for (const MSG& m : posted)
        ids.push_back(m.message);
    EXPECT_EQ(ids, c.posts) << c.what;
    // Centre and edit carry the window that was in front when the chord fired.
    for (const MSG& m : posted) {
        if (m.message != WMAPP_TOGGLE_ICON) {  // centre, edit, put back
            EXPECT_EQ(reinterpret_cast<HWND>(m.wParam), GetForegroundWindow()) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HookChords, ::testing::ValuesIn(kCases));

// A chord aimed at a window that must be refused with a box still returns
// at once: the hook only posts, the box comes later from the window
// procedure. Run on a watchdog so a blocking hook fails instead of hanging.
TEST(HookProcedures, ReturnAtOnceWhenTheTargetWouldBeRefusedWithABox)
{
    HWND sink = CreateWindowExW(0, L"STATIC", L"sink", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(sink, nullptr);
    HWND maximized = CreateWindowExW(0, L"STATIC", L"maximized target", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MAXIMIZE,
                                     0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(maximized, nullptr);
    SetForegroundWindow(maximized);
    hMainWnd = sink;
    ResetChordState();
    Feed({KD, VK_LCONTROL, 0});
    Feed({KD, VK_LWIN, 0});

    // Signalled, not polled: waiting here must not pump this thread's
    // messages, which would take the posts off the sink.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(done, nullptr);
    std::atomic<LRESULT> keyResult(-1);
    std::atomic<LRESULT> mouseResult(-1);
    std::thread worker([&] {
        // The hook posts to hMainWnd, a window of this thread's parent;
        // PostMessage works across threads.
        keyResult = Feed({KD, 'C', 1});
        mouseResult = Feed({MD, 0, 0});
        SetEvent(done);
    });
    ASSERT_EQ(WaitForSingleObject(done, 3000), WAIT_OBJECT_0) << "a hook procedure blocked";
    worker.join();
    CloseHandle(done);
    EXPECT_EQ(keyResult, 1);
    EXPECT_EQ(mouseResult, 0) << "the middle click is handed on";

    // The mouse chord takes no window of this process, and the maximized
    // window is one: only the key chord is posted.
    MSG msg;
    std::vector<HWND> centres;
    while (PeekMessageW(&msg, sink, WMAPP_CENTER, WMAPP_CENTER, PM_REMOVE))
        centres.push_back(reinterpret_cast<HWND>(msg.wParam));
    EXPECT_EQ(centres, std::vector<HWND>{maximized});
    ReleaseModifiers();
    DestroyWindow(maximized);
    DestroyWindow(sink);
    hMainWnd = nullptr;
    ResetChordState();
}

// Threads of this process as the system lists them; -1 when it cannot.
int ThreadCount()
{
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return -1;
    int n = 0;
    THREADENTRY32 te = {};
    te.dwSize = sizeof(te);
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == GetCurrentProcessId())
            ++n;
    CloseHandle(snap);
    return n;
}

// The hook thread answers once both hooks are in, and a stop removes them
// and ends it within the teardown's bound; it can be started again.
TEST(HookThread, AnswersOnceInstalledAndEndsWhenStopped)
{
    ResetChordState();
    for (int round = 0; round < 2; ++round) {
        const int before = ThreadCount();
        ASSERT_GT(before, 0);
        ASSERT_EQ(StartHookThread(), HOOKS_INSTALLED) << "round " << round;
        EXPECT_EQ(ThreadCount(), before + 1) << "round " << round;
        const ULONGLONG t0 = GetTickCount64();
        StopHookThread();
        EXPECT_LT(GetTickCount64() - t0, 2000u) << "round " << round;
        // Ended, not abandoned: it is gone from the process's threads.
        int after = ThreadCount();
        for (int i = 0; i < 50 && after != before; ++i) {
            Sleep(20);
            after = ThreadCount();
        }
        EXPECT_EQ(after, before) << "round " << round;
    }
}

}  // namespace
