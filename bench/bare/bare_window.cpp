// The yardstick the benchmark reads the program against: what any resident
// Win32 program costs under the same run time and the same build, a hidden
// top-level window and a message loop, nothing else. One switch adds a
// piece at a time:
//   /hooks        two pass-through low-level hooks, to show what hooks
//                 alone cost;
//   /hookthread   the same on a thread of their own, as the program has
//                 them, to show what that thread costs;
//   /hookthreadraw the same, and keyboard raw input registered on its
//                 window, as a program that watches its hooks needs at
//                 least: the yardstick of the program's memory;
//   /inhook       a keyboard hook that centres the window in front on
//                 LCtrl + LWin + C inside the hook itself: the quickest a
//                 chord can be;
//   /posted       the same hook posts the chord to its own window, which
//                 centres it: what a post within one thread adds;
//   /postedthread the hooks on a thread of their own post the chord to the
//                 window on the main thread: what the post between threads
//                 adds.
// The window is created once the hooks are in, so whoever finds it knows
// they are.
#include <windows.h>
#include <process.h>

namespace {

enum Mode { MODE_BARE, MODE_HOOKS, MODE_HOOK_THREAD, MODE_HOOK_THREAD_RAW, MODE_IN_HOOK, MODE_POSTED, MODE_POSTED_THREAD };

const UINT WMAPP_CENTER = WM_APP + 1;

Mode mode = MODE_BARE;
HWND hMainWnd = nullptr;
HANDLE hHooksIn = nullptr;
// Seen only by the thread the hooks run on.
bool fLCtrl = false;
bool fLWin = false;

LRESULT CALLBACK PassThroughHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// The move every reference makes, told to the window as a move by the
// user is: entered, done, left.
void CentreWindow(HWND hWnd)
{
    RECT rc = {};
    if (!hWnd || !GetWindowRect(hWnd, &rc))
        return;
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &mi);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    const int x = mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - width) / 2;
    const int y = mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - height) / 2;
    SendMessageW(hWnd, WM_ENTERSIZEMOVE, 0, 0);
    MoveWindow(hWnd, x, y, width, height, TRUE);
    SendMessageW(hWnd, WM_EXITSIZEMOVE, 0, 0);
}

LRESULT CALLBACK ChordHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    const KBDLLHOOKSTRUCT* pkb = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const bool fDown = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
    if (nCode == HC_ACTION) {
        if (pkb->vkCode == VK_LCONTROL) {
            fLCtrl = fDown;
        } else if (pkb->vkCode == VK_LWIN) {
            fLWin = fDown;
        } else if (pkb->vkCode == 'C' && fDown && fLCtrl && fLWin) {
            const HWND hFront = GetForegroundWindow();
            if (mode == MODE_IN_HOOK)
                CentreWindow(hFront);
            else
                PostMessageW(hMainWnd, WMAPP_CENTER, reinterpret_cast<WPARAM>(hFront), 0);
            return 1;
        }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WMAPP_CENTER) {
        CentreWindow(reinterpret_cast<HWND>(wParam));
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void InstallHooks()
{
    const HINSTANCE hInstance = GetModuleHandleW(nullptr);
    const bool fChord = mode == MODE_IN_HOOK || mode == MODE_POSTED || mode == MODE_POSTED_THREAD;
    SetWindowsHookExW(WH_MOUSE_LL, PassThroughHook, hInstance, 0);
    SetWindowsHookExW(WH_KEYBOARD_LL, fChord ? ChordHook : PassThroughHook, hInstance, 0);
}

// Left to the process's end, which takes the hooks with it.
unsigned __stdcall HookThread(void*)
{
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    InstallHooks();
    SetEvent(hHooksIn);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    }
    return 0;
}

Mode ModeOf(PCWSTR pszCmdLine)
{
    static const struct {
        const wchar_t* pszSwitch;
        Mode mode;
    } kModes[] = {
        {L"/hooks", MODE_HOOKS},   {L"/hookthread", MODE_HOOK_THREAD}, {L"/hookthreadraw", MODE_HOOK_THREAD_RAW},
        {L"/inhook", MODE_IN_HOOK}, {L"/posted", MODE_POSTED},
        {L"/postedthread", MODE_POSTED_THREAD},
    };
    for (const auto& m : kModes) {
        if (lstrcmpiW(pszCmdLine, m.pszSwitch) == 0)
            return m.mode;
    }
    return MODE_BARE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR pszCmdLine, int)
{
    mode = ModeOf(pszCmdLine);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = L"QvBareWindow";
    if (!RegisterClassExW(&wc))
        return 1;

    switch (mode) {
    case MODE_BARE:
        break;
    case MODE_HOOKS:
    case MODE_IN_HOOK:
    case MODE_POSTED:
        InstallHooks();
        break;
    case MODE_HOOK_THREAD:
    case MODE_HOOK_THREAD_RAW:
    case MODE_POSTED_THREAD:
        hHooksIn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!hHooksIn || !_beginthreadex(nullptr, 0, HookThread, nullptr, 0, nullptr))
            return 3;
        WaitForSingleObject(hHooksIn, INFINITE);
        break;
    }
    hMainWnd = CreateWindowExW(0, wc.lpszClassName, L"Bare", 0, 0, 0, 0, 0, nullptr, nullptr, hInstance, nullptr);
    if (!hMainWnd)
        return 2;
    if (mode == MODE_HOOK_THREAD_RAW) {
        RAWINPUTDEVICE rid = {};
        rid.usUsagePage = 0x01;  // generic desktop controls
        rid.usUsage = 0x06;      // keyboard
        rid.dwFlags = RIDEV_INPUTSINK;
        rid.hwndTarget = hMainWnd;
        if (!RegisterRawInputDevices(&rid, 1, sizeof(rid)))
            return 4;
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
