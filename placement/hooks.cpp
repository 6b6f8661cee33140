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

// The presses a hook posts, by number in the high word of the post's
// lParam; the low word is the source line where the press fired, the one
// its log line names.
enum Press : WORD { PRESS_C, PRESS_V, PRESS_I, PRESS_MMB };
struct PressLine {
    const wchar_t* pszRoutine;
    const wchar_t* pszFormat;
};
const PressLine kPressLines[] = {
    {L"KeyboardHookProc", L"%s(%d): Pressed LCTRL + LWIN + C"},
    {L"KeyboardHookProc", L"%s(%d): Pressed LCTRL + LWIN + V"},
    {L"KeyboardHookProc", L"%s(%d): Pressed LCTRL + LWIN + I"},
    {L"MouseHookProc", L"%s(%d): Pressed LCTRL + LWIN + MMB"},
};

bool ChordHeld()
{
    return fLCtrlDown && fLWinDown;
}

BOOL PostPress(UINT uMsg, HWND hTarget, Press press, int nLine)
{
    return PostMessageW(hMainWnd, uMsg, reinterpret_cast<WPARAM>(hTarget),
                        MAKELPARAM(nLine, press));
}

}  // namespace

LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    const DWORD vk = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode;

    if (wParam == WM_KEYUP) {
        if (vk == VK_LCONTROL)
            fLCtrlDown = 0;
        else if (vk == VK_LWIN)
            fLWinDown = 0;
        // Releasing any key re-arms the chords.
        InterlockedExchange(&fBusy, 0);
    } else if (wParam == WM_KEYDOWN) {
        switch (vk) {
        case VK_LCONTROL:
            fLCtrlDown = 1;
            break;
        case VK_LWIN:
            fLWinDown = 1;
            break;
        case VK_KEY_I:
            // The editing dialog does not block the icon toggle.
            if (ChordHeld() && TakeBusy()) {
                PostPress(WMAPP_TOGGLE_ICON, nullptr, PRESS_I, __LINE__);
                return 1;
            }
            break;
        case VK_KEY_C:
            // Only this thread sets fEditDialogOpen, so testing it apart
            // from taking fBusy leaves no gap.
            if (ChordHeld() && !fEditDialogOpen && TakeBusy()) {
                PostPress(WMAPP_CENTER, GetForegroundWindow(), PRESS_C, __LINE__);
                return 1;
            }
            break;
        case VK_KEY_V:
            if (ChordHeld() && !fEditDialogOpen && TakeBusy()) {
                InterlockedExchange(&fEditDialogOpen, 1);
                // The V action clears it when it ends; one never posted never ends.
                if (!PostPress(WMAPP_EDIT, GetForegroundWindow(), PRESS_V, __LINE__))
                    InterlockedExchange(&fEditDialogOpen, 0);
                return 1;
            }
            break;
        default:
            break;
        }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (wParam == WM_MBUTTONUP) {
        fMButtonDown = 0;
    } else if (wParam == WM_MBUTTONDOWN && ChordHeld() && !fMButtonDown) {
        fMButtonDown = 1;
        PostPress(WMAPP_CENTER, GetForegroundWindow(), PRESS_MMB, __LINE__);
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

void ResetChordState()
{
    fLCtrlDown = 0;
    fLWinDown = 0;
    fMButtonDown = 0;
    fBusy = 0;
    fEditDialogOpen = 0;
}
