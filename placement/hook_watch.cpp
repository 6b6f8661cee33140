// Keeping the hooks in. Windows removes a low-level hook without a word
// when its thread misses the time limit once, and the events around
// sign-in, unlock and resume starve whole desktops for seconds; a
// Quorvane without its hooks sits in the tray and does nothing. So the
// main window asks the hook thread to put them in again after those
// events, and notices a hook dropped at any other time from input itself:
// raw keyboard input reaches this window whether or not the hook is
// there, and a short check after a key compares what each of them saw.
// Nothing here runs while the user is idle.
#include "placement/placement.h"

#include <wtsapi32.h>

#include "app/dll_loader.h"
#include "app/state.h"
#include "log/logger.h"
#include "res/resource.h"

namespace {

const wchar_t kName[] = L"WndProc";

// How long after a key the check looks: long enough for a burst of typing
// to be one check, short enough that a chord works again within a second.
const UINT kCheckDelayMs = 250;

// Windows 8 and later; loaded, so the program still starts on Windows 7.
using RegisterSuspendResumeFn = HPOWERNOTIFY(WINAPI*)(HANDLE, DWORD);
using UnregisterSuspendResumeFn = BOOL(WINAPI*)(HPOWERNOTIFY);

bool fSessionNotifications = false;  // WTSRegisterSessionNotification succeeded
HPOWERNOTIFY hPowerNotify = nullptr; // RegisterSuspendResumeNotification's handle
bool fRawKeys = false;               // keyboard raw input registered
bool fCheckPending = false;          // IDT_HOOKWATCH is armed
LONG nRawKeyEvents = 0;              // key events raw input reported
// Raw input's count less the hook's that is accounted for: the hook's own
// chord presses never reach raw input, so the difference only grows when
// the hook misses keys.
LONG lAcceptedDeficit = 0;
// The first look found the hook behind: lSuspectRaw is raw input's count
// then, which a hook that is there has caught up with by the second look.
bool fSuspect = false;
LONG lSuspectRaw = 0;
// The window in front when the hook last missed keys: a window of higher
// rights hides its keys from the hook but not from raw input, and it gets
// one re-install, not one per key.
HWND hMissedFor = nullptr;

HMODULE User32()
{
    return GetModuleHandleW(L"user32.dll");
}

void Reinstall(const wchar_t* pszWhy)
{
    LOG_LINE(kName, L"Putting the hooks in again after %s", pszWhy);
    if (!RequestHookReinstall())
        LOG_LINE(kName, L"Putting the hooks in again failed! Error: %d", static_cast<int>(GetLastError()));
}

}  // namespace

void StartHookWatch(HWND hWnd)
{
    if (WTSRegisterSessionNotification(hWnd, NOTIFY_FOR_THIS_SESSION))
        fSessionNotifications = true;
    else
        LOG_LINE(kName, L"Registering for session notifications failed! Error: %d",
                 static_cast<int>(GetLastError()));

    RegisterSuspendResumeFn pfnRegister = nullptr;
    if (ResolveExport(User32(), "RegisterSuspendResumeNotification", &pfnRegister)) {
        hPowerNotify = pfnRegister(hWnd, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!hPowerNotify)
            LOG_LINE(kName, L"Registering for suspend and resume notifications failed! Error: %d",
                     static_cast<int>(GetLastError()));
    }

    RAWINPUTDEVICE rid = {};
    rid.usUsagePage = 0x01;  // generic desktop controls
    rid.usUsage = 0x06;      // keyboard
    rid.dwFlags = RIDEV_INPUTSINK;
    rid.hwndTarget = hWnd;
    if (RegisterRawInputDevices(&rid, 1, sizeof(rid)))
        fRawKeys = true;
    else
        LOG_LINE(kName, L"Registering for raw keyboard input failed! Error: %d", static_cast<int>(GetLastError()));
}

void StopHookWatch(HWND hWnd)
{
    if (fRawKeys) {
        RAWINPUTDEVICE rid = {};
        rid.usUsagePage = 0x01;
        rid.usUsage = 0x06;
        rid.dwFlags = RIDEV_REMOVE;
        RegisterRawInputDevices(&rid, 1, sizeof(rid));
        fRawKeys = false;
    }
    if (fCheckPending) {
        KillTimer(hWnd, IDT_HOOKWATCH);
        fCheckPending = false;
    }
    UnregisterSuspendResumeFn pfnUnregister = nullptr;
    if (hPowerNotify && ResolveExport(User32(), "UnregisterSuspendResumeNotification", &pfnUnregister))
        pfnUnregister(hPowerNotify);
    hPowerNotify = nullptr;
    if (fSessionNotifications)
        WTSUnRegisterSessionNotification(hWnd);
    fSessionNotifications = false;
}

void OnSessionChange(WPARAM wParam)
{
    switch (wParam) {
    case WTS_SESSION_UNLOCK:  Reinstall(L"WTS_SESSION_UNLOCK"); break;
    case WTS_CONSOLE_CONNECT: Reinstall(L"WTS_CONSOLE_CONNECT"); break;
    case WTS_REMOTE_CONNECT:  Reinstall(L"WTS_REMOTE_CONNECT"); break;
    default: break;
    }
}

void OnPowerBroadcast(WPARAM wParam)
{
    if (wParam == PBT_APMRESUMEAUTOMATIC)
        Reinstall(L"PBT_APMRESUMEAUTOMATIC");
}

void OnRawKey(HWND hWnd)
{
    ++nRawKeyEvents;
    if (!fCheckPending && SetTimer(hWnd, IDT_HOOKWATCH, kCheckDelayMs, nullptr))
        fCheckPending = true;
}

void OnHookWatchTimer(HWND hWnd)
{
    KillTimer(hWnd, IDT_HOOKWATCH);
    fCheckPending = false;
    const LONG lRaw = nRawKeyEvents;
    const LONG lHook = nHookKeyEvents;
    if (fSuspect) {
        fSuspect = false;
        if (lSuspectRaw - lHook > lAcceptedDeficit) {
            // Still behind what raw input had seen a check ago: missed.
            lAcceptedDeficit = lRaw - lHook;
            const HWND hFront = GetForegroundWindow();
            if (hFront == hMissedFor)
                return;
            hMissedFor = hFront;
            Reinstall(L"keys the keyboard hook missed");
            return;
        }
    }
    const LONG lDeficit = lRaw - lHook;
    if (lDeficit <= lAcceptedDeficit) {
        lAcceptedDeficit = lDeficit;
        return;
    }
    // Behind at one look proves nothing: Wine reports a key to raw input
    // before the hook has counted it, and a key may be on its way. A hook
    // that is there has counted these keys by the next look.
    fSuspect = true;
    lSuspectRaw = lRaw;
    if (SetTimer(hWnd, IDT_HOOKWATCH, kCheckDelayMs, nullptr))
        fCheckPending = true;
}

void OnHooksReinstalled(WPARAM wParam, LPARAM lParam)
{
    // A failure leaves the hooks out; the next missed key tries again.
    if (static_cast<HookStartResult>(wParam) != HOOKS_INSTALLED)
        hMissedFor = nullptr;
    switch (static_cast<HookStartResult>(wParam)) {
    case HOOKS_INSTALLED:
        break;
    case MOUSE_HOOK_FAILED:
    case HOOK_THREAD_FAILED:
        LOG_LINE(kName, L"Mouse hook creation failed! Error: %d", static_cast<int>(lParam));
        break;
    case KEYBOARD_HOOK_FAILED:
        LOG_LINE(kName, L"Keyboard hook creation failed! Error: %d", static_cast<int>(lParam));
        break;
    }
}
