// The two system-wide low-level hook procedures. Every key and mouse event
// of the desktop passes through them, and Windows silently drops a hook
// that does not return in time; so they only track the chord, decide, post
// the action to the main window and return. The actions run in WndProc.
#include "placement/placement.h"

#include "app/app.h"
#include "app/state.h"
#include "log/logger.h"

namespace {

const DWORD VK_KEY_C = 0x43;
const DWORD VK_KEY_I = 0x49;
const DWORD VK_KEY_V = 0x56;

bool ChordHeld()
{
    return fLCtrlDown && fLWinDown;
}

}  // namespace

LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    static const wchar_t kName[] = L"KeyboardHookProc";
    const DWORD vk = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode;

    if (wParam == WM_KEYUP) {
        if (vk == VK_LCONTROL)
            fLCtrlDown = 0;
        else if (vk == VK_LWIN)
            fLWinDown = 0;
        // Releasing any key re-arms the chords.
        fBusy = 0;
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
            if (ChordHeld() && !fBusy) {
                LOG_LINE(kName, L"Pressed LCTRL + LWIN + I");
                fBusy = 1;
                PostMessageW(hMainWnd, WMAPP_TOGGLE_ICON, 0, 0);
                return 1;
            }
            break;
        case VK_KEY_C:
            if (ChordHeld() && !fBusy && !fEditDialogOpen) {
                LOG_LINE(kName, L"Pressed LCTRL + LWIN + C");
                fBusy = 1;
                PostMessageW(hMainWnd, WMAPP_CENTER,
                             reinterpret_cast<WPARAM>(GetForegroundWindow()), 0);
                return 1;
            }
            break;
        case VK_KEY_V:
            if (ChordHeld() && !fBusy && !fEditDialogOpen) {
                LOG_LINE(kName, L"Pressed LCTRL + LWIN + V");
                fBusy = 1;
                fEditDialogOpen = 1;
                PostMessageW(hMainWnd, WMAPP_EDIT,
                             reinterpret_cast<WPARAM>(GetForegroundWindow()), 0);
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
    static const wchar_t kName[] = L"MouseHookProc";
    if (wParam == WM_MBUTTONUP) {
        fMButtonDown = 0;
    } else if (wParam == WM_MBUTTONDOWN && ChordHeld() && !fMButtonDown) {
        LOG_LINE(kName, L"Pressed LCTRL + LWIN + MMB");
        fMButtonDown = 1;
        PostMessageW(hMainWnd, WMAPP_CENTER,
                     reinterpret_cast<WPARAM>(GetForegroundWindow()), 0);
    }
    // The middle click always reaches the window under the cursor too.
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

void ResetChordState()
{
    fLCtrlDown = 0;
    fLWinDown = 0;
    fMButtonDown = 0;
    fBusy = 0;
    fEditDialogOpen = 0;
}
