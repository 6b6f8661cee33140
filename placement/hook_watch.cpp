// Keeping the hooks in. Windows removes a low-level hook without a word
// when its thread misses the time limit once, and the events around
// sign-in, unlock and resume starve whole desktops for seconds; a
// Quorvane without its hooks sits in the tray and does nothing. So the
// main window asks the hook thread to put them in again after those
// events, and notices a hook dropped at any other time from input itself:
// raw keyboard input reaches this window whether or not the hook is
// there, and a short check after a key asks whether the hook saw it too.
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
bool fRawKeysWanted = false;         // keyboard raw input could be registered at start
bool fRawKeys = false;               // keyboard raw input is registered now
bool fCheckPending = false;          // IDT_HOOKWATCH is armed
DWORD dwRawKeyTick = 0;              // when the key that armed the check came
// How far the hook's last key may lie before raw input's and still be
// that key: Windows calls the hook first, Wine reports raw input first.
const DWORD kSlackMs = 100;
// The first look found no key of the hook's near raw input's: a key may
// still be on its way to the hook, so it is looked at once more.
bool fSuspect = false;
// The window in front when the hook last missed keys: a window of higher
// rights hides its keys from the hook but not from raw input, and it gets
// one re-install, not one per key.
HWND hMissedFor = nullptr;

HMODULE User32()
{
    return GetModuleHandleW(L"user32.dll");
}

// One key of a burst is enough to look at: raw input is switched off
// until the look is over, so the rest of the burst does not wake this
// thread (a message per key cost the program more than its hooks).
bool SetRawKeys(HWND hWnd, bool fOn)
{
    RAWINPUTDEVICE rid = {};
    rid.usUsagePage = 0x01;  // generic desktop controls
    rid.usUsage = 0x06;      // keyboard
    rid.dwFlags = fOn ? RIDEV_INPUTSINK : RIDEV_REMOVE;
    rid.hwndTarget = fOn ? hWnd : nullptr;
    if (!RegisterRawInputDevices(&rid, 1, sizeof(rid)))
        return false;
    fRawKeys = fOn;
    return true;
}

bool HookSawKeySince(DWORD dwTick)
{
    return static_cast<LONG>(dwHookKeyTick - (dwTick - kSlackMs)) >= 0;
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

    if (SetRawKeys(hWnd, true))
        fRawKeysWanted = true;
    else
        LOG_LINE(kName, L"Registering for raw keyboard input failed! Error: %d", static_cast<int>(GetLastError()));
}

void StopHookWatch(HWND hWnd)
{
    fRawKeysWanted = false;
    if (fRawKeys)
        SetRawKeys(hWnd, false);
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
    // Messages already queued when raw input went off.
    if (fCheckPending || !fRawKeys)
        return;
    dwRawKeyTick = static_cast<DWORD>(GetMessageTime());
    SetRawKeys(hWnd, false);
    if (SetTimer(hWnd, IDT_HOOKWATCH, kCheckDelayMs, nullptr))
        fCheckPending = true;
    else
        SetRawKeys(hWnd, true);
}

void OnHookWatchTimer(HWND hWnd)
{
    KillTimer(hWnd, IDT_HOOKWATCH);
    fCheckPending = false;
    if (HookSawKeySince(dwRawKeyTick)) {
        fSuspect = false;
    } else if (!fSuspect) {
        fSuspect = true;
        if (SetTimer(hWnd, IDT_HOOKWATCH, kCheckDelayMs, nullptr)) {
            fCheckPending = true;
            return;
        }
    } else {
        fSuspect = false;
        const HWND hFront = GetForegroundWindow();
        if (hFront != hMissedFor) {
            hMissedFor = hFront;
            Reinstall(L"keys the keyboard hook missed");
        }
    }
    if (fRawKeysWanted)
        SetRawKeys(hWnd, true);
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
