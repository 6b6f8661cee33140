/*
 * Brings a window to the front, and shifts a position to allow for the gap between a window's
 * rectangle and its visible frame. UnderWine chooses the path in both: under Wine a plain
 * foreground call is made and the point stays unchanged. Elsewhere SystemFrameMargins supplies the
 * gaps, all zero if they cannot be read.
 */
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
    // Windows restricts who may take the foreground; sharing input with the front window's thread
    // helps the call succeed. Only a join that worked is undone.
    const bool join = frontThread && frontThread != ownThread &&
                      AttachThreadInput(ownThread, frontThread, TRUE);
    SetForegroundWindow(hwnd);
    BringWindowToTop(hwnd);
    if (join)
        AttachThreadInput(ownThread, frontThread, FALSE);
}

RECT SystemFrameMargins(HWND hwnd)
{
    // Loaded here: the kit links nothing a Wine prefix might lack.
    using GetAttribute = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
    RECT m = {};
    const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (!dwm)
        return m;
    const auto get =
        reinterpret_cast<GetAttribute>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")));
    RECT frame = {}, rect = {};
    if (get && SUCCEEDED(get(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof(frame))) &&
        GetWindowRect(hwnd, &rect))
        m = RECT{frame.left - rect.left, frame.top - rect.top, rect.right - frame.right, rect.bottom - frame.bottom};
    FreeLibrary(dwm);
    return m;
}

POINT FrameShifted(HWND hwnd, POINT to)
{
    if (UnderWine())
        return to;
    const RECT m = SystemFrameMargins(hwnd);
    // With margins of 7 left, 7 right, 0 top and 7 bottom, x moves by 7 - 7 = 0 and y by 3 - 0 =
    // 3.
    return POINT{to.x + (m.left + m.right) / 2 - m.left, to.y + (m.top + m.bottom) / 2 - m.top};
}

}  // namespace qv
