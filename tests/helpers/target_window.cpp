// Target windows: real top-level windows of the test, each on a thread of
// its own, for the program to act on; and where a test expects one to go.
#include "tests/helpers/harness.h"
#include "tests/helpers/place.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>

namespace qv {

// State shared by the test's thread and the window's own thread. The mutex guards the counts and
// the key list, which the window procedure writes while a test reads them. The two atomics are
// one-shot orders from the test, and hwnd is written before hReady is set, so the constructor's
// wait is what makes it readable.
struct TargetWindow::Impl {
    TargetShape shape;
    HANDLE hThread = nullptr;
    DWORD tid = 0;
    HANDLE hReady = nullptr;
    HANDLE hAsleep = nullptr;                  // set when the thread goes to sleep
    std::atomic<DWORD> enterSizeMoveSleepMs{0};
    std::atomic<bool> destroyOnEnterSizeMove{false};
    HWND hwnd = nullptr;
    mutable std::mutex mu;
    std::map<UINT, int> counts;
    std::vector<WPARAM> keyDowns;
};

namespace {

// Orders posted to the window so that its own thread carries them out: DestroyWindow,
// SetActiveWindow and SetFocus work only on windows of the calling thread.
const UINT WM_TARGET_ACTIVATE = WM_APP + 0x51;
const UINT WM_TARGET_QUIT = WM_APP + 0x52;
const UINT WM_TARGET_HANG = WM_APP + 0x53;
thread_local TargetWindow::Impl* tlsTarget = nullptr;

LRESULT CALLBACK TargetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    TargetWindow::Impl* impl = tlsTarget;
    // The lock ends with this block, before the switch. A sleeping window can then still be asked
    // for its counts, and DestroyWindow, which calls this procedure again for WM_DESTROY, does not
    // meet a mutex its own thread holds.
    if (impl) {
        std::lock_guard<std::mutex> lock(impl->mu);
        ++impl->counts[msg];
        if (msg == WM_KEYDOWN)
            impl->keyDowns.push_back(wp);
    }
    switch (msg) {
    case WM_TARGET_ACTIVATE:
        SetForegroundWindow(hwnd);
        SetActiveWindow(hwnd);
        SetFocus(hwnd);
        return 0;
    case WM_TARGET_HANG:
        // Signalled before the sleep, so whoever waits on the event knows that from here on the
        // window reads no messages for wp milliseconds.
        SetEvent(impl->hAsleep);
        Sleep(static_cast<DWORD>(wp));
        return 0;
    case WM_ENTERSIZEMOVE:
        // exchange takes the order and clears it in one step, so it works once. After
        // HangOnEnterSizeMove(500) the first WM_ENTERSIZEMOVE reads 500 and sleeps, and the next
        // reads 0 and returns. An order to destroy goes before one to sleep.
        if (impl && impl->destroyOnEnterSizeMove.exchange(false)) {
            DestroyWindow(hwnd);
            return 0;
        }
        if (const DWORD ms = impl ? impl->enterSizeMoveSleepMs.exchange(0) : 0) {
            SetEvent(impl->hAsleep);
            Sleep(ms);
        }
        return 0;
    case WM_TARGET_QUIT:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        // Ends the message loop however the window was destroyed, by the quit order or on entering
        // a move, so the thread ends with its window.
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

DWORD WINAPI TargetThread(LPVOID param)
{
    TargetWindow::Impl* impl = static_cast<TargetWindow::Impl*>(param);
    // Set before the window is created, so the messages sent during CreateWindowExW are counted
    // too.
    tlsTarget = impl;
    const std::wstring cls = impl->shape.className.empty() ? L"QvTestTarget" : impl->shape.className;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = cls.c_str();
    RegisterClassExW(&wc);  // already registered by an earlier window: fine
    const TargetShape& s = impl->shape;
    HWND hwnd = CreateWindowExW(s.exStyle, cls.c_str(), s.title.c_str(), s.style, s.x, s.y, s.width,
                                s.height, nullptr, nullptr, wc.hInstance, nullptr);
    impl->hwnd = hwnd;
    if (hwnd) {
        ShowWindow(hwnd, s.showCmd);
        // Paints at once instead of waiting for the loop, so the window has handled its first
        // paint before hReady is set.
        UpdateWindow(hwnd);
    }
    // Set even when creation failed, so the constructor does not sit out its full wait; hwnd is
    // then null.
    SetEvent(impl->hReady);
    if (!hwnd)
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    tlsTarget = nullptr;
    return 0;
}

}  // namespace

TargetWindow::TargetWindow(const TargetShape& shape) : impl(new Impl)
{
    impl->shape = shape;
    impl->hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Auto-reset, unlike hReady: one successful wait uses the signal up, so the next hang needs a
    // signal of its own.
    impl->hAsleep = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    impl->hThread = CreateThread(nullptr, 0, TargetThread, impl.get(), 0, &impl->tid);
    if (impl->hThread) {
        // Waiting on the thread as well ends the wait if the thread finishes without signalling.
        HANDLE waits[2] = {impl->hReady, impl->hThread};
        WaitForMultipleObjects(2, waits, FALSE, 10000);
    }
}

TargetWindow::~TargetWindow()
{
    if (impl->hThread) {
        if (impl->hwnd) {
            WaitAwake(15000);  // a hung window would not read the quit in time
            PostMessageW(impl->hwnd, WM_TARGET_QUIT, 0, 0);
        }
        // A thread that has not ended after 5 seconds gets WM_QUIT directly, which needs no window
        // to reach the loop. The events are closed last, since the thread may set them while it
        // runs.
        if (WaitForSingleObject(impl->hThread, 5000) != WAIT_OBJECT_0) {
            PostThreadMessageW(impl->tid, WM_QUIT, 0, 0);
            WaitForSingleObject(impl->hThread, 2000);
        }
        CloseHandle(impl->hThread);
    }
    if (impl->hReady)
        CloseHandle(impl->hReady);
    if (impl->hAsleep)
        CloseHandle(impl->hAsleep);
}

HWND TargetWindow::hwnd() const { return impl->hwnd; }

RECT TargetWindow::Rect() const
{
    RECT rc = {};
    GetWindowRect(impl->hwnd, &rc);
    return rc;
}

int TargetWindow::Count(UINT msg) const
{
    std::lock_guard<std::mutex> lock(impl->mu);
    const auto it = impl->counts.find(msg);
    // Looked up with find, so asking for a message that never came gives 0 and adds no entry.
    return it == impl->counts.end() ? 0 : it->second;
}

std::vector<WPARAM> TargetWindow::KeyDowns() const
{
    std::lock_guard<std::mutex> lock(impl->mu);
    return impl->keyDowns;
}

// Counts WM_KEYDOWN messages, so the repeats of a held key count as well, while keys pressed with
// Alt down arrive as WM_SYSKEYDOWN and do not.
int TargetWindow::KeyDownsOf(WPARAM vk) const
{
    std::lock_guard<std::mutex> lock(impl->mu);
    return static_cast<int>(std::count(impl->keyDowns.begin(), impl->keyDowns.end(), vk));
}

void TargetWindow::Activate() const
{
    if (!impl->hwnd)
        return;
    BringToFront(impl->hwnd);
    // Posted rather than sent, so a window that is asleep cannot block the test here.
    PostMessageW(impl->hwnd, WM_TARGET_ACTIVATE, 0, 0);
    WaitUntil([&] { return GetForegroundWindow() == impl->hwnd; }, 3000);
    // Under Wine the switch reaches the X server a little later; input
    // sent before then can meet it half way.
    if (UnderWine())
        Settle(100);
}

// Returns once the window is asleep, not when it wakes; false means it did not get to the order
// within 3 seconds.
bool TargetWindow::Hang(DWORD ms)
{
    PostMessageW(impl->hwnd, WM_TARGET_HANG, ms, 0);
    return WaitForSingleObject(impl->hAsleep, 3000) == WAIT_OBJECT_0;
}

void TargetWindow::HangOnEnterSizeMove(DWORD ms) { impl->enterSizeMoveSleepMs = ms; }

void TargetWindow::DestroyOnEnterSizeMove() { impl->destroyOnEnterSizeMove = true; }

bool TargetWindow::WaitAwake(DWORD ms) const
{
    DWORD_PTR result = 0;
    // WM_NULL does nothing, but it is answered only when the window's thread handles messages
    // again. A timeout and a window already destroyed both give false, the latter without the
    // wait.
    return SendMessageTimeoutW(impl->hwnd, WM_NULL, 0, 0, SMTO_NORMAL, ms, &result) != 0;
}

POINT CentreIn(const RECT& area, int width, int height)
{
    // An 800 x 600 window in an area of 0,0,1920,1040 goes to 560,220. One wider than the area
    // gets a negative offset and sticks out evenly: width 1200 in 1000 starts 100 left of the
    // area.
    return POINT{area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2};
}

MONITORINFO MonitorOf(HWND hwnd)
{
    MONITORINFO mi = {};
    // GetMonitorInfoW fails unless cbSize is filled in first.
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    return mi;
}

MONITORINFO PrimaryMonitor()
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
    return mi;
}

// For example "10,20,110,70 (100 x 50)": the four edges, then the size.
std::string Describe(const RECT& rc)
{
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom) + " (" + std::to_string(rc.right - rc.left) + " x " +
           std::to_string(rc.bottom - rc.top) + ")";
}

std::string HandleText(HWND hwnd)
{
    char sz[32];
    // Sixteen upper-case digits with leading zeros, so 0x1A2B becomes 0x0000000000001A2B.
    snprintf(sz, sizeof(sz), "0x%016llX", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(hwnd)));
    return sz;
}

std::vector<LineMatch> ApprovedLines(HWND hwnd, const std::wstring& title)
{
    // The spelling is part of the text matched in the log.
    const std::string check = "IsWindowApprooved";
    std::vector<LineMatch> lines = {Line("Entering the " + check + "() function")};
    // A window without a title gets no line of its handle and title.
    if (!title.empty())
        lines.push_back(Line(check, "Window handle: " + HandleText(hwnd) + ". Title: '" + Utf8(title) + "'"));
    lines.push_back(Line(check, "The window is approved!"));
    lines.push_back(Line("Exit from the " + check + "() function"));
    return lines;
}

std::vector<LineMatch> MoveLines(POINT from, POINT to)
{
    const std::string move = "MoveWindowToMonitorCenter";
    // A comma and a space between the numbers, as in "10, 20"; Describe writes its edges without
    // the space.
    const auto at = [](POINT pt) { return std::to_string(pt.x) + ", " + std::to_string(pt.y); };
    return {Line("Entering the " + move + "() function"), Line(move, "Moving the window from " + at(from)),
            Line(move, "Moving the window to " + at(to)), Line("Exit from the " + move + "() function")};
}

// Joins the steps in the order given, so ApprovedLines followed by MoveLines makes one list of
// expected lines.
std::vector<LineMatch> Sequence(std::initializer_list<std::vector<LineMatch>> steps)
{
    std::vector<LineMatch> all;
    for (const std::vector<LineMatch>& step : steps)
        all.insert(all.end(), step.begin(), step.end());
    return all;
}

::testing::AssertionResult WaitMovedTo(const TargetWindow& t, POINT to, const Program& p, DWORD ms)
{
    // The shifted point replaces the one passed in, so the comparison and the failure message name
    // the same target.
    to = FrameShifted(t.hwnd(), to);
    if (WaitUntil([&] {
            const RECT r = t.Rect();
            return r.left == to.x && r.top == to.y;
        }, ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window stands at " << Describe(t.Rect()) << ", expected at "
                                         << to.x << "," << to.y << " within " << ms << " ms\n"
                                         << ProgramState(p);
}

}  // namespace qv
