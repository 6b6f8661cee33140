// The target window: may it be moved, and the move to its monitor's centre.
//
// The target belongs to another program, which may stop answering at any
// moment, and this thread also runs the tray icon, the dialogs and every
// other action: so nothing here waits on the target for more than
// kAnswerMs. Messages go through SendMessageTimeoutW without SMTO_BLOCK
// (messages sent to this thread keep being served while the send waits),
// and the move is asynchronous.
#include "placement/placement.h"

#include <dwmapi.h>

#include "app/app.h"
#include "app/dll_loader.h"
#include "app/state.h"
#include "log/escape.h"
#include "log/logger.h"
#include "placement/centring.h"
#include "res/resource.h"

namespace {

const UINT kAnswerMs = 500;

// The margins of the visible frame inside rcWindow, the window's
// rectangle, as the desktop window manager draws it; none where it cannot
// say (no DWM, as under Wine, or a window gone).
FrameMargins VisibleFrameMargins(HWND hWnd, const RECT& rcWindow)
{
    FrameMargins margins = {};
    RECT rcFrame = {};
    if (SUCCEEDED(QueryDwmAttribute(hWnd, DWMWA_EXTENDED_FRAME_BOUNDS, &rcFrame, sizeof(rcFrame)))) {
        margins.left = rcFrame.left - rcWindow.left;
        margins.top = rcFrame.top - rcWindow.top;
        margins.right = rcWindow.right - rcFrame.right;
        margins.bottom = rcWindow.bottom - rcFrame.bottom;
    }
    return margins;
}

// dwmapi while it is kept: loading and releasing it for every move cost
// the chord more than the rest of its work together, so it stays a
// moment after a move (a run of chords loads it once) and then goes, and
// the program at rest carries none of it.
const UINT kDwmKeepMs = 1000;
HMODULE hDwmModule = nullptr;
decltype(&::DwmGetWindowAttribute) pfnDwmGetWindowAttribute = nullptr;

}  // namespace

HRESULT QueryDwmAttribute(HWND hWnd, DWORD dwAttribute, void* pvValue, DWORD cbValue)
{
    if (!hDwmModule) {
        hDwmModule = LoadLazyDll(L"dwmapi.dll", DLL_FROM_SYSTEM_FOLDER);
        if (hDwmModule && !ResolveExport(hDwmModule, "DwmGetWindowAttribute", &pfnDwmGetWindowAttribute))
            ReleaseDwm();
    }
    if (!pfnDwmGetWindowAttribute)
        return E_NOTIMPL;
    // Without the timer it is released at once, as before.
    if (!hMainWnd || !SetTimer(hMainWnd, IDT_DWMRELEASE, kDwmKeepMs, nullptr)) {
        const HRESULT hr = pfnDwmGetWindowAttribute(hWnd, dwAttribute, pvValue, cbValue);
        ReleaseDwm();
        return hr;
    }
    return pfnDwmGetWindowAttribute(hWnd, dwAttribute, pvValue, cbValue);
}

void ReleaseDwm()
{
    if (hMainWnd)
        KillTimer(hMainWnd, IDT_DWMRELEASE);
    if (hDwmModule)
        FreeLibrary(hDwmModule);
    hDwmModule = nullptr;
    pfnDwmGetWindowAttribute = nullptr;
}

// A handle that is no window (null, or destroyed meanwhile) counts as
// answering: it fails the calls that follow, as it always did.
bool Answers(HWND hWnd, UINT msg)
{
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(hWnd, msg, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &result))
        return true;
    return !IsWindow(hWnd);
}

MoveResult MoveTargetWindow(HWND hWnd, int x, int y, int width, int height, DWORD* pdwError)
{
    *pdwError = ERROR_SUCCESS;
    // A window that hangs after answering the check does not get a move
    // that would land whenever it wakes up.
    if (!Answers(hWnd, WM_ENTERSIZEMOVE))
        return MOVE_NO_ANSWER;
    // MoveWindow on another thread's window waits until that thread has
    // moved it; the asynchronous form only queues the move (as MoveWindow
    // does, it keeps the z-order and the activation, and repaints). Its
    // result therefore says whether the request was taken, not where the
    // window ends up.
    const BOOL fTaken = SetWindowPos(hWnd, nullptr, x, y, width, height,
                                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    if (!fTaken)
        *pdwError = GetLastError();
    // The window reads the queued move before this message, so it is
    // told the move is over after it has happened.
    Answers(hWnd, WM_EXITSIZEMOVE);
    return fTaken ? MOVE_TAKEN : MOVE_REFUSED;
}

bool ReportMove(const wchar_t* pszRoutine, int nLine, MoveResult result, DWORD dwError)
{
    switch (result) {
    case MOVE_NO_ANSWER:
        AppLog.Write(L"%s(%d): The window does not respond!", pszRoutine, nLine);
        return false;
    case MOVE_REFUSED:
        AppLog.Write(L"%s(%d): The window could not be moved, error %d", pszRoutine, nLine,
                     static_cast<int>(dwError));
        return false;
    case MOVE_TAKEN:
        break;
    }
    return true;
}

BOOL IsWindowApprooved(HWND hWnd)
{
    static const wchar_t kName[] = L"IsWindowApprooved";
    LOG_ENTER(kName);

    BOOL fApproved = FALSE;
    if (hWnd) {
        // A box shown during start-up runs a message loop before the heap
        // buffers exist; the title then only goes to the log.
        WCHAR szLocalTitle[512] = {};
        LPWSTR pszTitle = pszWindowTitle ? pszWindowTitle : szLocalTitle;
        if (GetWindowTextW(hWnd, pszTitle, 512))
            LOG_LINE(kName, L"Window handle: 0x%p. Title: '%s'", hWnd, EscapeControls(pszTitle).c_str());
        if (IsIconic(hWnd))
            LOG_LINE(kName, L"The window is iconified");
        if (IsZoomed(hWnd))
            LOG_LINE(kName, L"The window is maximized");

        const LONG_PTR style = GetWindowLongPtrW(hWnd, GWL_STYLE);
        if (!Answers(hWnd, WM_NULL)) {
            // No box: one owned by a window that does not answer hangs too.
            LOG_LINE(kName, L"The window does not respond!");
        } else if ((style & WS_CAPTION) == 0) {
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

void MoveWindowToMonitorCenter(HWND hWnd)
{
    static const wchar_t kName[] = L"MoveWindowToMonitorCenter";
    const BOOL fWorkArea = fUseWorkArea;
    LOG_ENTER(kName);

    RECT rcWindow = {};
    GetWindowRect(hWnd, &rcWindow);
    LOG_LINE(kName, L"Moving the window from %d, %d", rcWindow.left, rcWindow.top);
    const int width = rcWindow.right - rcWindow.left;
    const int height = rcWindow.bottom - rcWindow.top;

    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &mi);

    // The visible frame is what the user sees centred; the window is still
    // moved by its rectangle, which the log's numbers keep giving.
    const POINT pt = CenteredPosition(fWorkArea ? mi.rcWork : mi.rcMonitor, width, height,
                                      VisibleFrameMargins(hWnd, rcWindow));
    LOG_LINE(kName, L"Moving the window to %d, %d", pt.x, pt.y);

    DWORD dwError = ERROR_SUCCESS;
    const MoveResult result = MoveTargetWindow(hWnd, pt.x, pt.y, width, height, &dwError);
    if (ReportMove(kName, __LINE__, result, dwError))
        RememberMove(hWnd, rcWindow, RECT{pt.x, pt.y, pt.x + width, pt.y + height});
    LOG_EXIT(kName);
}
