#include "tests/helpers/place.h"

#include <dwmapi.h>

namespace qv {

bool UnderWine()
{
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

void BringToFront(HWND hwnd)
{
    if (UnderWine()) {
        SetForegroundWindow(hwnd);
        return;
    }
    const HWND front = GetForegroundWindow();
    const DWORD frontThread = front ? GetWindowThreadProcessId(front, nullptr) : 0;
    const DWORD ownThread = GetCurrentThreadId();
    const bool join = frontThread && frontThread != ownThread &&
                      AttachThreadInput(ownThread, frontThread, TRUE);
    SetForegroundWindow(hwnd);
    BringWindowToTop(hwnd);
    if (join)
        AttachThreadInput(ownThread, frontThread, FALSE);
}

POINT FrameShifted(HWND hwnd, POINT to)
{
    if (UnderWine())
        return to;
    // Loaded here: the kit links nothing a Wine prefix might lack.
    using GetAttribute = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
    const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    const auto get = dwm ? reinterpret_cast<GetAttribute>(
                               reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")))
                         : nullptr;
    RECT frame = {}, rect = {};
    const bool known = get && SUCCEEDED(get(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof(frame))) &&
                       GetWindowRect(hwnd, &rect);
    if (dwm)
        FreeLibrary(dwm);
    if (!known)
        return to;
    const int left = frame.left - rect.left, top = frame.top - rect.top;
    const int right = rect.right - frame.right, bottom = rect.bottom - frame.bottom;
    return POINT{to.x + (left + right) / 2 - left, to.y + (top + bottom) / 2 - top};
}

}  // namespace qv
