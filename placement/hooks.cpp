// The two system-wide low-level hook procedures, called on the hook thread
// (hook_thread.cpp). Every key and mouse event of the desktop waits for
// them, so they only track the chord, decide, post the action (with the
// window in front) to the main window and return: no log, no lock, no
// message sent, no wait. WndProc writes the press's line and runs the
// action.
#include "placement/placement.h"

#include "app/app.h"
#include "app/state.h"
#include "log/logger.h"

namespace {

const DWORD VK_KEY_C = 0x43;
const DWORD VK_KEY_I = 0x49;
const DWORD VK_KEY_V = 0x56;
const DWORD VK_KEY_Z = 0x5A;

// The presses a hook posts, by number in the high word of the post's
// lParam; the low word is the source line where the press fired, the one
// its log line names.
enum Press : WORD { PRESS_C, PRESS_V, PRESS_I, PRESS_MMB, PRESS_Z };
struct PressLine {
    const wchar_t* pszRoutine;
    const wchar_t* pszFormat;
};
const PressLine kPressLines[] = {
    {L"KeyboardHookProc", L"%s(%d): Pressed LCTRL + LWIN + C"},
    {L"KeyboardHookProc", L"%s(%d): Pressed LCTRL + LWIN + V"},
    {L"KeyboardHookProc", L"%s(%d): Pressed LCTRL + LWIN + I"},
    {L"MouseHookProc", L"%s(%d): Pressed LCTRL + LWIN + MMB"},
    {L"KeyboardHookProc", L"%s(%d): Pressed LCTRL + LWIN + Z"},
};

// Hook thread only: each modifier's flag is sure while nothing but the
// modifiers and chord keys has happened since its press was seen (or the
// system last said it is held).
BOOL fLCtrlSure = 0;
BOOL fLWinSure = 0;

// Hook thread only: GetTickCount() at the last event of either hook. Input
// on another desktop (a UAC prompt, the lock screen) never reaches the
// hooks, so a release made there comes with no other input to betray it.
// After a hush this long the flags are asked about again; a chord held
// on this desktop all along is confirmed by that one call.
DWORD dwLastEventTick = 0;
const DWORD kQuietMs = 2000;

bool HeldNow(int vk)
{
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// The flags are only what this hook happened to see: a release it never
// saw (Win+L, Ctrl+Alt+Del, the secure desktop, a window of higher
// rights) leaves one set for good. A release can only be lost through
// some other input, though (the L of Win+L, the Alt and Del of
// Ctrl+Alt+Del, a click into another window) or while the hooks hear
// nothing (another desktop), so a flag is asked about only when such
// input or such a hush has come since its press: then the system says
// what is held now, and a flag it says is up is dropped. Asked only when
// a chord key comes, so ordinary typing costs nothing more. (Wine, for
// one, forgets modifiers sent with SendInput whenever a window takes the
// focus; a modifier just pressed is not asked about there either.)
bool Sure(BOOL* pfDown, BOOL* pfSure, int vk)
{
    if (*pfDown && !*pfSure) {
        if (HeldNow(vk))
            *pfSure = 1;
        else
            *pfDown = 0;
    }
    return *pfDown != 0;
}

bool ChordHeld()
{
    if (!fLCtrlDown || !fLWinDown)
        return false;
    const bool fCtrl = Sure(&fLCtrlDown, &fLCtrlSure, VK_LCONTROL);
    const bool fWin = Sure(&fLWinDown, &fLWinSure, VK_LWIN);
    return fCtrl && fWin;
}

// Other input: a release may have been lost meanwhile.
void Unsure()
{
    fLCtrlSure = 0;
    fLWinSure = 0;
}

void NoteEvent(DWORD dwNow)
{
    if (dwNow - dwLastEventTick >= kQuietMs)
        Unsure();
    dwLastEventTick = dwNow;
}

bool IsChordKey(DWORD vk)
{
    return vk == VK_KEY_C || vk == VK_KEY_V || vk == VK_KEY_I || vk == VK_KEY_Z;
}

// Hook thread only: the chord key whose press was swallowed, while it may
// still be held, and GetTickCount() at its last press or repeat. Until it
// is released its auto-repeats are swallowed too, with no action: handed
// on they would reach the window in front as Ctrl+Win+C, V or Z, a copy
// over the clipboard, a paste, an undo in a document. A press of the key
// that comes later than any repeat could, or after another key's press
// (the system repeats only the key pressed last), is a new one: its
// release went by unseen (Win+L, the secure desktop, a window of higher
// rights), and a key the user types must not be eaten for it.
DWORD vkTaken = 0;
DWORD dwTakenTick = 0;
// Windows waits at most 1 s before the first repeat and repeats at least
// 2.5 times a second.
const DWORD kRepeatGapMs = 1500;

LRESULT Take(DWORD vk, DWORD dwNow)
{
    vkTaken = vk;
    dwTakenTick = dwNow;
    return 1;
}

// Whether this press is a repeat of the taken key; forgets the key when
// it cannot be.
bool IsTakenRepeat(DWORD vk, DWORD dwNow)
{
    if (vkTaken == 0)
        return false;
    if (vk == vkTaken && dwNow - dwTakenTick < kRepeatGapMs) {
        dwTakenTick = dwNow;
        return true;
    }
    vkTaken = 0;
    return false;
}

// The mouse chord never takes a window of this program: with the editing
// dialog in front, Set would then move the dialog instead of the window
// being edited. Asking whose window it is neither sends nor waits.
bool IsOwnWindow(HWND hWnd)
{
    DWORD dwProcessId = 0;
    return hWnd && GetWindowThreadProcessId(hWnd, &dwProcessId) && dwProcessId == GetCurrentProcessId();
}

BOOL PostPress(UINT uMsg, HWND hTarget, Press press, int nLine)
{
    return PostMessageW(hMainWnd, uMsg, reinterpret_cast<WPARAM>(hTarget),
                        MAKELPARAM(nLine, press));
}

}  // namespace

LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    const KBDLLHOOKSTRUCT* pkb = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const DWORD vk = pkb->vkCode;
    // The hook watch (hook_watch.cpp) compares this with the time of a key
    // raw input reports, to notice a hook that Windows has dropped.
    const DWORD dwNow = GetTickCount();
    dwHookKeyTick = dwNow;
    NoteEvent(dwNow);

    // A key released while Alt is held comes as WM_SYSKEYUP, a key pressed
    // under Alt as WM_SYSKEYDOWN: they are releases and presses all the same.
    if (!IsChordKey(vk) && vk != VK_LCONTROL && vk != VK_LWIN)
        Unsure();
    if (wParam == WM_KEYUP || wParam == WM_SYSKEYUP) {
        if (vk == VK_LCONTROL)
            fLCtrlDown = 0;
        else if (vk == VK_LWIN)
            fLWinDown = 0;
        if (vk == vkTaken)
            vkTaken = 0;
        // Releasing any key re-arms the chords.
        InterlockedExchange(&fBusy, 0);
    } else if (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN) {
        if (IsTakenRepeat(vk, dwNow))
            return 1;
        switch (vk) {
        case VK_LCONTROL:
            fLCtrlDown = 1;
            fLCtrlSure = 1;
            break;
        case VK_LWIN:
            fLWinDown = 1;
            fLWinSure = 1;
            break;
        case VK_KEY_I:
            // The editing dialog does not block the icon toggle.
            if (ChordHeld() && TakeBusy()) {
                PostPress(WMAPP_TOGGLE_ICON, nullptr, PRESS_I, __LINE__);
                return Take(vk, dwNow);
            }
            break;
        case VK_KEY_C:
        case VK_KEY_Z:
        case VK_KEY_V:
            if (!ChordHeld())
                break;
            // While the dialog is open these do nothing, and handed on they
            // would copy, paste or undo in its fields, or in the window the
            // user turned to meanwhile. Only this thread sets
            // fEditDialogOpen, so testing it apart from taking fBusy leaves
            // no gap.
            if (fEditDialogOpen)
                return Take(vk, dwNow);
            if (!TakeBusy())
                break;
            if (vk == VK_KEY_C) {
                PostPress(WMAPP_CENTER, GetForegroundWindow(), PRESS_C, __LINE__);
            } else if (vk == VK_KEY_Z) {
                PostPress(WMAPP_UNDO, GetForegroundWindow(), PRESS_Z, __LINE__);
            } else {
                InterlockedExchange(&fEditDialogOpen, 1);
                // The V action clears it when it ends; one never posted never ends.
                if (!PostPress(WMAPP_EDIT, GetForegroundWindow(), PRESS_V, __LINE__))
                    InterlockedExchange(&fEditDialogOpen, 0);
            }
            return Take(vk, dwNow);
        default:
            break;
        }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    // The hook watch (hook_watch.cpp) compares this with raw input's time.
    const DWORD dwNow = GetTickCount();
    dwHookMouseTick = dwNow;
    NoteEvent(dwNow);
    // A click may take the keys to a window whose releases the hook never
    // sees; the middle button is a chord's own.
    if (wParam != WM_MOUSEMOVE && wParam != WM_MOUSEWHEEL && wParam != WM_MOUSEHWHEEL &&
        wParam != WM_MBUTTONDOWN && wParam != WM_MBUTTONUP)
        Unsure();
    if (wParam == WM_MBUTTONUP) {
        fMButtonDown = 0;
    } else if (wParam == WM_MBUTTONDOWN && !fMButtonDown && ChordHeld()) {
        fMButtonDown = 1;
        const HWND hFront = GetForegroundWindow();
        if (!IsOwnWindow(hFront))
            PostPress(WMAPP_CENTER, hFront, PRESS_MMB, __LINE__);
    }
    // The middle click always reaches the window under the cursor too.
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Written here, though on the user-interface thread, because the line
// names the hook procedure and the line of this file where it fired.
void LogChordPress(LPARAM lParam)
{
    const WORD press = HIWORD(lParam);
    if (press >= ARRAYSIZE(kPressLines))
        return;
    AppLog.Write(kPressLines[press].pszFormat, kPressLines[press].pszRoutine,
                 static_cast<int>(LOWORD(lParam)));
}

void PretendChordHeld()
{
    fLCtrlDown = 1;
    fLWinDown = 1;
    Unsure();
}

void ClearKeyFlags()
{
    Unsure();
    fLCtrlDown = 0;
    fLWinDown = 0;
    fMButtonDown = 0;
    vkTaken = 0;
}

void ResetChordState()
{
    ClearKeyFlags();
    // The two flags the user-interface thread writes too change only
    // through the Interlocked calls, whoever clears them.
    InterlockedExchange(&fBusy, 0);
    InterlockedExchange(&fEditDialogOpen, 0);
}
