// The hidden main window's procedure: one line per message, each handed to
// a small handler.
#include "app/app.h"
#include "app/state.h"
#include "log/logger.h"
#include "placement/placement.h"
#include "res/resource.h"
#include "update/scheduler.h"

#include <cstdlib>

namespace {

const wchar_t kName[] = L"WndProc";

void OnCreate(HWND hWnd)
{
    LOG_LINE(kName, L"Recived WM_CREATE message");
    FillTrayRecord(hWnd);
    uTaskbarCreatedMsg = RegisterWindowMessageW(L"TaskbarCreated");
    if (uTaskbarCreatedMsg == 0)
        LOG_LINE(kName, L"Registering 'TaskbarCreated' message failed!");
    else
        LOG_LINE(kName, L"The 'TaskbarCreated' message successfully registered");
    if (fCheckUpdates)
        ArmUpdateTimer(hWnd);
}

void OnDestroy()
{
    LOG_LINE(kName, L"Recieved the WM_DESTROY message");
    PostQuitMessage(0);
}

void OnQueryEndSession(LPARAM lParam)
{
    LOG_LINE(kName, L"Recieved the WM_QUERYENDSESSION message, lParam = 0x%p",
             reinterpret_cast<void*>(lParam));
    PostQuitMessage(0);
}

// Windows ends the process as soon as WM_ENDSESSION returns, before the
// WM_QUIT posted on WM_QUERYENDSESSION is ever read; so the teardown runs
// here and the process ends through exit(), which closes the log.
void OnEndSession(WPARAM wParam)
{
    if (!wParam)
        return;
    LOG_LINE(kName, L"Recieved the WM_ENDSESSION message, the session ends");
    exit(Teardown(0));
}

void OnTaskbarCreated()
{
    LOG_LINE(kName, L"Recieved the 'TaskbarCreated' message");
    HandlingTrayIcon();
}

// The chords' actions, posted by the hook thread: the press's line first,
// written here so the hooks never wait for the log.
void OnCenterChord(WPARAM wParam, LPARAM lParam)
{
    LogChordPress(lParam);
    CenterTargetWindow(reinterpret_cast<HWND>(wParam));
}

void OnEditChord(WPARAM wParam, LPARAM lParam)
{
    LogChordPress(lParam);
    EditTargetWindow(reinterpret_cast<HWND>(wParam));
}

void OnToggleIcon(LPARAM lParam)
{
    LogChordPress(lParam);
    fShowIcon = fShowIcon ? 0 : 1;
    HandlingTrayIcon();
}

void OnUndoChord(WPARAM wParam, LPARAM lParam)
{
    LogChordPress(lParam);
    PutWindowBack(reinterpret_cast<HWND>(wParam));
}

void OnTimer(HWND hWnd, WPARAM wParam)
{
    switch (wParam) {
    case IDT_UPDATE:     OnUpdateTimer(hWnd); break;
    case IDT_HOOKWATCH:  OnHookWatchTimer(hWnd); break;
    case IDT_AUTOCENTER: OnAutoCenterTimer(hWnd); break;
    case IDT_DWMRELEASE: ReleaseDwm(); break;
    default: break;
    }
}

}  // namespace

LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CREATE:          OnCreate(hWnd); return 0;
    case WM_DESTROY:         OnDestroy(); return 0;
    case WM_QUERYENDSESSION: OnQueryEndSession(lParam); return 1;
    case WM_ENDSESSION:      OnEndSession(wParam); return 0;
    case WM_COMMAND:         OnCommand(hWnd, wParam); return 0;
    case WM_TIMER:           OnTimer(hWnd, wParam); return 0;
    case WM_WTSSESSION_CHANGE: OnSessionChange(wParam); return 0;
    case WM_POWERBROADCAST:  OnPowerBroadcast(wParam); return TRUE;
    // Raw input must reach DefWindowProcW, which frees what it holds.
    case WM_INPUT:           OnRawInput(hWnd, lParam); break;
    case WM_TRAYICON:        OnTrayIcon(hWnd, wParam, lParam); return 0;
    case WMAPP_CENTER:       OnCenterChord(wParam, lParam); return 0;
    case WMAPP_EDIT:         OnEditChord(wParam, lParam); return 0;
    case WMAPP_TOGGLE_ICON:  OnToggleIcon(lParam); return 0;
    case WMAPP_UNDO:         OnUndoChord(wParam, lParam); return 0;
    case WMAPP_HOOKS_REINSTALLED: OnHooksReinstalled(wParam, lParam); return 0;
    case WM_COPYDATA:        return OnCopyData(hWnd, lParam);
    case WMAPP_START_ACTION: OnStartAction(hWnd, wParam, lParam); return 0;
    default:
        break;
    }
    if (uTaskbarCreatedMsg != 0 && uMsg == uTaskbarCreatedMsg) {
        OnTaskbarCreated();
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
