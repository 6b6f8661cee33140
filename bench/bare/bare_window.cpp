// The yardstick for the program's memory at rest: what any resident Win32
// program costs under the same run time and the same build, a hidden
// top-level window and a message loop, nothing else. With "/hooks" it also
// installs two pass-through low-level hooks, to show what hooks alone cost;
// with "/hookthread" it installs them on a thread of their own, as the
// program does, to show what that thread costs.
#include <windows.h>
#include <process.h>

namespace {

LRESULT CALLBACK PassThroughHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

unsigned __stdcall HookThread(void*)
{
    const HINSTANCE hInstance = GetModuleHandleW(nullptr);
    SetWindowsHookExW(WH_MOUSE_LL, PassThroughHook, hInstance, 0);
    SetWindowsHookExW(WH_KEYBOARD_LL, PassThroughHook, hInstance, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    }
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR pszCmdLine, int)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = hInstance;
    wc.lpszClassName = L"QvBareWindow";
    if (!RegisterClassExW(&wc))
        return 1;
    if (!CreateWindowExW(0, wc.lpszClassName, L"Bare", 0, 0, 0, 0, 0, nullptr, nullptr, hInstance, nullptr))
        return 2;

    HHOOK hMouse = nullptr;
    HHOOK hKeyboard = nullptr;
    if (lstrcmpiW(pszCmdLine, L"/hooks") == 0) {
        hMouse = SetWindowsHookExW(WH_MOUSE_LL, PassThroughHook, hInstance, 0);
        hKeyboard = SetWindowsHookExW(WH_KEYBOARD_LL, PassThroughHook, hInstance, 0);
    } else if (lstrcmpiW(pszCmdLine, L"/hookthread") == 0) {
        // Left to the process's end, which takes its hooks with it.
        if (!_beginthreadex(nullptr, 0, HookThread, nullptr, 0, nullptr))
            return 3;
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (hMouse)
        UnhookWindowsHookEx(hMouse);
    if (hKeyboard)
        UnhookWindowsHookEx(hKeyboard);
    return 0;
}
