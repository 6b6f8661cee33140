// The yardstick for the program's memory at rest: what any resident Win32
// program costs under the same run time and the same build, a hidden
// top-level window and a message loop, nothing else. With "/hooks" it also
// installs two pass-through low-level hooks, to show what hooks alone cost.
#include <windows.h>

namespace {

LRESULT CALLBACK PassThroughHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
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
