// Keeping the hooks in. Windows removes a low-level hook without a word
// when its thread misses the time limit once, and the events around
// sign-in, unlock and resume starve whole desktops for seconds; a
// Quorvane without its hooks sits in the tray and does nothing. So the
// main window asks the hook thread to put them in again after those
// events, and notices a hook dropped at any other time from input itself:
// raw keyboard and mouse input reach this window whether or not the hooks
// are there, and a short look after a key or a mouse event asks whether
// the hook saw it too. Nothing here runs while the user is idle.
#include "placement/placement.h"

#include <wtsapi32.h>

#include "app/dll_loader.h"
#include "app/state.h"
#include "log/logger.h"
#include "res/resource.h"

namespace {

const wchar_t kName[] = L"WndProc";

// How long after an event the look comes: long enough for a burst of
// typing or a sweep of the mouse to be one look, short enough that a
// chord works again within a second.
const UINT kCheckDelayMs = 250;
// How far the hook's last event may lie before raw input's and still be
// that event: Windows calls the hook first, Wine reports raw input first.
const DWORD kSlackMs = 100;

// A hook that still sees nothing after it was put back is kept from
// events by something a re-install does not mend (a window of higher
// rights in front all day): it is put back again after these waits, the
// last one over and over, until a hook sees events again.
const DWORD kBackOffMs[] = {1000, 60 * 1000, 10 * 60 * 1000};
DWORD dwBackOffDivisor = 1;  // SetHookWatchBackOffDivisor (the tests' build)

// Windows 8 and later; loaded, so the program still starts on Windows 7.
using RegisterSuspendResumeFn = HPOWERNOTIFY(WINAPI*)(HANDLE, DWORD);
using UnregisterSuspendResumeFn = BOOL(WINAPI*)(HPOWERNOTIFY);

bool fSessionNotifications = false;  // WTSRegisterSessionNotification succeeded
HPOWERNOTIFY hPowerNotify = nullptr; // RegisterSuspendResumeNotification's handle
bool fCheckPending = false;          // IDT_HOOKWATCH is armed

// One hook, and the raw input that tells on it.
struct Watch {
    USHORT usUsage;                  // of the generic desktop page: 6 keyboard, 2 mouse
    const volatile DWORD* pdwHookTick;  // GetTickCount() at the hook's last event
    const wchar_t* pszMissed;        // ends "Putting the hooks in again after %s"
    const wchar_t* pszDevice;        // "keyboard", "mouse", for the failure line
    bool fWanted;                    // raw input could be registered at start
    bool fRaw;                       // raw input is registered now
    bool fArmed;                     // an event came; the look is due
    DWORD dwRawTick;                 // when that event came
    // The first look found no event of the hook's near raw input's: one
    // may still be on its way to the hook, so it is looked at once more.
    bool fSuspect;
};
Watch watches[] = {
    {0x06, &dwHookKeyTick, L"keys the keyboard hook missed", L"keyboard", false, false, false, 0, false},
    {0x02, &dwHookMouseTick, L"mouse input the mouse hook missed", L"mouse", false, false, false, 0, false},
};
Watch& keyWatch = watches[0];
Watch& mouseWatch = watches[1];

// How many re-installs missed events have asked for in a row, the hook
// that missed seeing nothing of its own in between (0: none yet, or it
// saw events again; it stops counting at the last wait), and when the
// last one was asked for.
int nInRow = 0;
DWORD dwReinstallTick = 0;

HMODULE User32()
{
    return GetModuleHandleW(L"user32.dll");
}

// One event of a burst is enough to look at: raw input is switched off
// until the look is over, so the rest of the burst does not wake this
// thread (a message per key or per mouse move cost the program more than
// its hooks).
bool SetRaw(Watch& w, HWND hWnd, bool fOn)
{
    RAWINPUTDEVICE rid = {};
    rid.usUsagePage = 0x01;  // generic desktop controls
    rid.usUsage = w.usUsage;
    rid.dwFlags = fOn ? RIDEV_INPUTSINK : RIDEV_REMOVE;
    rid.hwndTarget = fOn ? hWnd : nullptr;
    if (!RegisterRawInputDevices(&rid, 1, sizeof(rid)))
        return false;
    w.fRaw = fOn;
    return true;
}

bool HookSawEventSince(const Watch& w, DWORD dwTick)
{
    return static_cast<LONG>(*w.pdwHookTick - dwTick) >= 0;
}

// Not at the same tick: that event may have come just before.
bool HookSawEventAfter(const Watch& w, DWORD dwTick)
{
    return static_cast<LONG>(*w.pdwHookTick - dwTick) > 0;
}

void Reinstall(const wchar_t* pszWhy)
{
    LOG_LINE(kName, L"Putting the hooks in again after %s", pszWhy);
    if (!RequestHookReinstall())
        LOG_LINE(kName, L"Putting the hooks in again failed! Error: %d", static_cast<int>(GetLastError()));
}

// The hook missed what raw input saw. No window is remembered: the loss is
// mended whatever is in front, and only how often is limited.
void OnMissed(const Watch& w)
{
    const DWORD dwNow = GetTickCount();
    // An event of this hook's after the last re-install shows it worked
    // again since: a new loss, mended at once.
    if (nInRow > 0 && !HookSawEventAfter(w, dwReinstallTick)) {
        if (dwNow - dwReinstallTick < kBackOffMs[nInRow - 1] / dwBackOffDivisor)
            return;
    } else {
        nInRow = 0;
    }
    if (nInRow < static_cast<int>(ARRAYSIZE(kBackOffMs)))
        ++nInRow;
    dwReinstallTick = dwNow;
    Reinstall(w.pszMissed);
}

void RawBackOn(Watch& w, HWND hWnd)
{
    w.fArmed = false;
    w.fSuspect = false;
    if (w.fWanted && !w.fRaw)
        SetRaw(w, hWnd, true);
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

    for (Watch& w : watches) {
        if (SetRaw(w, hWnd, true))
            w.fWanted = true;
        else
            LOG_LINE(kName, L"Registering for raw %s input failed! Error: %d", w.pszDevice,
                     static_cast<int>(GetLastError()));
    }
}

void StopHookWatch(HWND hWnd)
{
    for (Watch& w : watches) {
        w.fWanted = false;
        if (w.fRaw)
            SetRaw(w, hWnd, false);
        w.fArmed = false;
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

void OnRawInput(HWND hWnd, LPARAM lParam)
{
    RAWINPUT raw = {};
    UINT cbRaw = sizeof(raw);
    if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &raw, &cbRaw, sizeof(RAWINPUTHEADER)) ==
        static_cast<UINT>(-1))
        return;
    if (raw.header.dwType != RIM_TYPEKEYBOARD && raw.header.dwType != RIM_TYPEMOUSE)
        return;
    Watch& w = raw.header.dwType == RIM_TYPEKEYBOARD ? keyWatch : mouseWatch;
    // Messages already queued when raw input went off.
    if (w.fArmed || !w.fRaw)
        return;
    // A report that neither moves nor clicks reaches no mouse hook.
    const RAWMOUSE& m = raw.data.mouse;
    if (&w == &mouseWatch && !(m.usFlags & MOUSE_MOVE_ABSOLUTE) && m.lLastX == 0 && m.lLastY == 0 &&
        m.usButtonFlags == 0)
        return;
    w.dwRawTick = static_cast<DWORD>(GetMessageTime());
    w.fArmed = true;
    SetRaw(w, hWnd, false);
    // The other one's look, when one is due, takes this one along: an
    // early look at most finds the event not there yet and looks again.
    if (fCheckPending)
        return;
    if (SetTimer(hWnd, IDT_HOOKWATCH, kCheckDelayMs, nullptr))
        fCheckPending = true;
    else
        RawBackOn(w, hWnd);
}

void OnHookWatchTimer(HWND hWnd)
{
    KillTimer(hWnd, IDT_HOOKWATCH);
    fCheckPending = false;
    bool fAgain = false;
    for (Watch& w : watches) {
        if (!w.fArmed)
            continue;
        if (HookSawEventSince(w, w.dwRawTick - kSlackMs)) {
            RawBackOn(w, hWnd);
        } else if (!w.fSuspect) {
            w.fSuspect = true;
            fAgain = true;
        } else {
            OnMissed(w);
            RawBackOn(w, hWnd);
        }
    }
    if (!fAgain)
        return;
    if (SetTimer(hWnd, IDT_HOOKWATCH, kCheckDelayMs, nullptr)) {
        fCheckPending = true;
        return;
    }
    for (Watch& w : watches) {
        if (w.fArmed)
            RawBackOn(w, hWnd);
    }
}

void OnHooksReinstalled(WPARAM wParam, LPARAM lParam)
{
    // A failure leaves the hooks out; the next missed event tries again,
    // as often as the back-off lets it.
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

void SetHookWatchBackOffDivisor(DWORD dwDivisor)
{
    dwBackOffDivisor = dwDivisor ? dwDivisor : 1;
}
