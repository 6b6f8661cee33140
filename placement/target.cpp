// The target window: may it be moved, and the move to its monitor's centre.
#include "placement/placement.h"

#include "app/app.h"
#include "app/state.h"
#include "log/logger.h"
#include "placement/centring.h"
#include "res/resource.h"

BOOL IsWindowApprooved()
{
    static const wchar_t kName[] = L"IsWindowApprooved";
    const HWND hWnd = hTargetWnd;
    LOG_ENTER(kName);

    BOOL fApproved = FALSE;
    if (hWnd) {
        // A box shown during start-up runs a message loop before the heap
        // buffers exist; the title then only goes to the log.
        WCHAR szLocalTitle[512] = {};
        LPWSTR pszTitle = pszWindowTitle ? pszWindowTitle : szLocalTitle;
        if (GetWindowTextW(hWnd, pszTitle, 512))
            LOG_LINE(kName, L"Window handle: 0x%p. Title: '%s'", hWnd, pszTitle);
        if (IsIconic(hWnd))
            LOG_LINE(kName, L"The window is iconified");
        if (IsZoomed(hWnd))
            LOG_LINE(kName, L"The window is maximized");

        const LONG_PTR style = GetWindowLongPtrW(hWnd, GWL_STYLE);
        if ((style & WS_CAPTION) == 0) {
            LOG_LINE(kName, L"The window has no caption!");
        } else if (IsIconic(hWnd) || IsZoomed(hWnd)) {
            ShowError(IDS_ERR_WNDSTATE);
        } else {
            fApproved = TRUE;
        }
    }

    if (fApproved)
        LOG_LINE(kName, L"The window is approved!");
    else
        LOG_LINE(kName, L"The window is not approved!");
    LOG_EXIT(kName);
    return fApproved;
}

void MoveWindowToMonitorCenter()
{
    static const wchar_t kName[] = L"MoveWindowToMonitorCenter";
    const BOOL fWorkArea = fUseWorkArea;
    const HWND hWnd = hTargetWnd;
    LOG_ENTER(kName);

    RECT rcWindow = {};
    GetWindowRect(hWnd, &rcWindow);
    LOG_LINE(kName, L"Moving the window from %d, %d", rcWindow.left, rcWindow.top);
    const int width = rcWindow.right - rcWindow.left;
    const int height = rcWindow.bottom - rcWindow.top;

    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &mi);

    const POINT pt = CenteredPosition(fWorkArea ? mi.rcWork : mi.rcMonitor, width, height);
    LOG_LINE(kName, L"Moving the window to %d, %d", pt.x, pt.y);

    SendMessageW(hWnd, WM_ENTERSIZEMOVE, 0, 0);
    MoveWindow(hWnd, pt.x, pt.y, width, height, TRUE);
    SendMessageW(hWnd, WM_EXITSIZEMOVE, 0, 0);
    LOG_EXIT(kName);
}
