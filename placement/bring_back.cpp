// "Bring back lost windows": the windows a monitor change left where no
// monitor shows them, centred on the monitor nearest to each by the
// chord's own move, so each can be put back with LCTRL + LWIN + Z.
#include "placement/placement.h"

#include <dwmapi.h>

#include <vector>

#include "log/escape.h"
#include "log/logger.h"

namespace {

const wchar_t kName[] = L"BringBackLostWindows";

BOOL CALLBACK CollectWorkArea(HMONITOR hMonitor, HDC, LPRECT, LPARAM lParam)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(hMonitor, &mi))
        reinterpret_cast<std::vector<RECT>*>(lParam)->push_back(mi.rcWork);
    return TRUE;
}

BOOL CALLBACK CollectWindow(HWND hWnd, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

// What the user would see of the window: its visible frame where the
// desktop window manager tells it, else its rectangle. A window whose
// invisible resize border alone reaches a monitor is lost all the same.
RECT SeenRect(HWND hWnd)
{
    RECT rc = {};
    if (FAILED(QueryDwmAttribute(hWnd, DWMWA_EXTENDED_FRAME_BOUNDS, &rc, sizeof(rc))))
        GetWindowRect(hWnd, &rc);
    return rc;
}

bool OnSomeWorkArea(const RECT& rc, const std::vector<RECT>& areas)
{
    for (const RECT& area : areas) {
        RECT rcCommon;
        if (IntersectRect(&rcCommon, &rc, &area))
            return true;
    }
    return false;
}

// A window the chord could take (visible, captioned, neither minimized,
// which Windows keeps far off every monitor, nor maximized) that lies
// wholly outside every work area. A cloaked window (another virtual
// desktop's, a suspended app's frame) is not the user's to see.
bool IsLost(HWND hWnd, const std::vector<RECT>& areas)
{
    if (!IsWindowVisible(hWnd) || IsIconic(hWnd) || IsZoomed(hWnd))
        return false;
    if ((GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CAPTION) == 0)
        return false;
    DWORD dwCloaked = 0;
    if (SUCCEEDED(QueryDwmAttribute(hWnd, DWMWA_CLOAKED, &dwCloaked, sizeof(dwCloaked))) && dwCloaked)
        return false;
    return !OnSomeWorkArea(SeenRect(hWnd), areas);
}

}  // namespace

void BringBackLostWindows()
{
    std::vector<RECT> areas;
    EnumDisplayMonitors(nullptr, nullptr, CollectWorkArea, reinterpret_cast<LPARAM>(&areas));
    // Listed first and moved after: a move's sends let other work of this
    // thread run, which must not meet an enumeration in progress.
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));

    int nBack = 0;
    for (const HWND hWnd : windows) {
        if (!IsWindow(hWnd) || !IsLost(hWnd, areas))
            continue;
        WCHAR szTitle[512] = {};
        GetWindowTextW(hWnd, szTitle, ARRAYSIZE(szTitle));
        LOG_LINE(kName, L"Window handle: 0x%p. Title: '%s'", hWnd, EscapeControls(szTitle).c_str());
        MoveWindowToMonitorCenter(hWnd);
        // The move is over once the window has read it (the move's last
        // send); one refused or not answered leaves it where it was.
        if (IsWindow(hWnd) && OnSomeWorkArea(SeenRect(hWnd), areas))
            ++nBack;
    }
    LOG_LINE(kName, L"Brought back %d windows", nBack);
}
