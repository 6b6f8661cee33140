// The actions WndProc runs for a chord: centre the target, or open the
// editing dialog on it. Both take the window the hook saw in front.
#include "placement/placement.h"

#include "app/state.h"
#include "log/logger.h"
#include "res/resource.h"

namespace {

// The actions run inside WndProc and log under its name.
const wchar_t kName[] = L"WndProc";

}  // namespace

void CenterTargetWindow(HWND hWnd)
{
    hTargetWnd = hWnd;
    if (IsWindowApprooved(hWnd))
        MoveWindowToMonitorCenter(hWnd);
    else
        hTargetWnd = nullptr;
}

void EditTargetWindow(HWND hWnd)
{
    hTargetWnd = hWnd;
    if (IsWindowApprooved(hWnd)) {
        LOG_LINE(kName, L"Opening the 'Manual editing' dialog");
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_EDITDIALOG),
                        hTargetWnd, DlgProc, 0);
        // Center or a mouse chord may have replaced the target meanwhile.
        SetForegroundWindow(hTargetWnd);
    } else {
        hTargetWnd = nullptr;
    }
    // Set by the hook thread when it posted this action; C and V wait for it.
    InterlockedExchange(&fEditDialogOpen, 0);
}
