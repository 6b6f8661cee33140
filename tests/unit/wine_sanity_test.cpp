// The ground every other test stands on: the test exe runs as a real
// Windows process with a display, real windows and the build tree where
// the harness looks for the programs.
#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <string>

namespace {

// Checks that the environment can create, show, message and destroy a real window, and that the
// test program lies in the expected build tree. The window test passes a CreatedWindow through
// CreateWindowExW to SanityWndProc, which counts the messages it sees there, so the test can tell
// that its own procedure ran. The path test compares the module's path with the build folder given
// at compile time.
struct CreatedWindow {
    HWND hwnd = nullptr;
    int creates = 0;
    int pings = 0;
};

constexpr UINT kPing = WM_APP + 1;

LRESULT CALLBACK SanityWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE) {
        // WM_NCCREATE comes before WM_CREATE, so storing the pointer here lets the creation be
        // counted. Messages that arrive earlier still find a null state and go straight to
        // DefWindowProcW.
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* state = reinterpret_cast<CreatedWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (state && msg == WM_CREATE)
        ++state->creates;
    if (state && msg == kPing) {
        ++state->pings;
        return static_cast<LRESULT>(wp + 1);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool EndsWithNoCase(const std::wstring& s, const std::wstring& tail)
{
    // The size test must come first: with a longer tail the unsigned subtraction would wrap and
    // point outside the string.
    return s.size() >= tail.size() &&
           _wcsicmp(s.c_str() + (s.size() - tail.size()), tail.c_str()) == 0;
}

}  // namespace

TEST(WineSanity, TopLevelWindowIsRealAndAnswersMessages)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = SanityWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QvSanityWindow";
    ASSERT_NE(RegisterClassExW(&wc), 0) << "RegisterClassExW failed: " << GetLastError();

    // The window keeps a raw pointer to this object, so it has to outlive the window.
    CreatedWindow state;
    state.hwnd = CreateWindowExW(0, wc.lpszClassName, L"sanity", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 120, 80, 640, 480, nullptr, nullptr, wc.hInstance, &state);
    ASSERT_NE(state.hwnd, nullptr) << "CreateWindowExW failed: " << GetLastError();

    EXPECT_EQ(state.creates, 1);
    EXPECT_TRUE(IsWindowVisible(state.hwnd));
    EXPECT_EQ(GetAncestor(state.hwnd, GA_ROOT), state.hwnd);

    RECT r = {};
    ASSERT_TRUE(GetWindowRect(state.hwnd, &r));
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);

    // The window belongs to this thread, so SendMessageW calls the procedure directly and no
    // message loop is needed; 41 comes back as 42.
    EXPECT_EQ(SendMessageW(state.hwnd, kPing, 41, 0), 42);
    EXPECT_EQ(state.pings, 1);

    // A monitor with a size: the display is really there.
    HMONITOR mon = MonitorFromWindow(state.hwnd, MONITOR_DEFAULTTONULL);
    ASSERT_NE(mon, nullptr);
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ASSERT_TRUE(GetMonitorInfoW(mon, &mi));
    EXPECT_GT(mi.rcMonitor.right - mi.rcMonitor.left, 0);
    EXPECT_GT(mi.rcMonitor.bottom - mi.rcMonitor.top, 0);

    // The window goes first, since a class can't be unregistered while a window of it exists.
    EXPECT_TRUE(DestroyWindow(state.hwnd));
    EXPECT_FALSE(IsWindow(state.hwnd));
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

TEST(WineSanity, ModulePathAndBuildTreeAreWhereTheHarnessLooks)
{
    wchar_t buf[MAX_PATH * 4] = {};
    const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    ASSERT_GT(n, 0u);
    // On truncation GetModuleFileNameW returns the buffer size, so a smaller count means the whole
    // path fitted.
    ASSERT_LT(n, std::size(buf));
    const std::wstring exe(buf, n);
    EXPECT_TRUE(EndsWithNoCase(exe, L".exe")) << std::string(exe.begin(), exe.end());
    EXPECT_NE(GetFileAttributesW(exe.c_str()), INVALID_FILE_ATTRIBUTES);

#ifdef QV_BUILD_DIR_W
    const std::wstring build = QV_BUILD_DIR_W;
    const std::wstring cache = build + L"\\CMakeCache.txt";
    EXPECT_NE(GetFileAttributesW(cache.c_str()), INVALID_FILE_ATTRIBUTES)
        << "no CMakeCache.txt in " << std::string(build.begin(), build.end());
    // The test exe itself lives in <build>\tests.
    const std::wstring testsDir = build + L"\\tests\\";
    // Compares just the leading testsDir.size() characters, ignoring case. The closing backslash
    // keeps a sibling folder such as tests2 from matching.
    EXPECT_EQ(_wcsnicmp(exe.c_str(), testsDir.c_str(), testsDir.size()), 0)
        << std::string(exe.begin(), exe.end());
#else
    ADD_FAILURE() << "QV_BUILD_DIR_W is not defined for the tests";
#endif
}
