// The Manual editing dialog: exact position and size for the target.
#include "placement/placement.h"

#include "app/state.h"
#include "log/logger.h"
#include "res/resource.h"

namespace {

const wchar_t kName[] = L"DlgProc";

void OnInitDialog(HWND hDlg)
{
    LOG_LINE(kName, L"Initializing the 'Manual editing' dialog");
    // The modal loop would otherwise send WM_ENTERIDLE to the owner, the
    // target, each time it runs out of messages, and wait for the answer:
    // a target that hangs while the dialog is open would stop this thread.
    SetWindowLongPtrW(hDlg, GWL_STYLE, GetWindowLongPtrW(hDlg, GWL_STYLE) | DS_NOIDLEMSG);
    SetWindowTextW(hDlg, szAppName);
    if (pszClassName)
        GetClassNameW(hTargetWnd, pszClassName, 512);

    RECT rc = {};
    GetWindowRect(hTargetWnd, &rc);
    SetDlgItemInt(hDlg, IDC_EDIT_X, static_cast<UINT>(rc.left), TRUE);
    SetDlgItemInt(hDlg, IDC_EDIT_Y, static_cast<UINT>(rc.top), TRUE);
    SetDlgItemInt(hDlg, IDC_EDIT_WIDTH, static_cast<UINT>(rc.right - rc.left), FALSE);
    SetDlgItemInt(hDlg, IDC_EDIT_HEIGHT, static_cast<UINT>(rc.bottom - rc.top), FALSE);
    SetDlgItemTextW(hDlg, IDC_EDIT_TITLE, pszWindowTitle ? pszWindowTitle : L"");
    SetDlgItemTextW(hDlg, IDC_EDIT_CLASS, pszClassName ? pszClassName : L"");
    UpdateWindow(hDlg);
}

void OnSet(HWND hDlg)
{
    LOG_LINE(kName, L"Pressed the 'Set' button");
    // A field that holds no number reads as 0, as the platform reports it.
    const int x = static_cast<int>(GetDlgItemInt(hDlg, IDC_EDIT_X, nullptr, TRUE));
    const int y = static_cast<int>(GetDlgItemInt(hDlg, IDC_EDIT_Y, nullptr, TRUE));
    const int width = static_cast<int>(GetDlgItemInt(hDlg, IDC_EDIT_WIDTH, nullptr, FALSE));
    const int height = static_cast<int>(GetDlgItemInt(hDlg, IDC_EDIT_HEIGHT, nullptr, FALSE));
    RECT rcFrom = {};
    GetWindowRect(hTargetWnd, &rcFrom);
    DWORD dwError = ERROR_SUCCESS;
    const MoveResult result = MoveTargetWindow(hTargetWnd, x, y, width, height, &dwError);
    if (!ReportMove(kName, __LINE__, result, dwError))
        return;
    RememberMove(hTargetWnd, rcFrom, RECT{x, y, x + width, y + height});
    LOG_LINE(kName, L"Window with handle 0x%p was moved to %d, %d", hTargetWnd, x, y);
}

void OnCenter()
{
    LOG_LINE(kName, L"Pressed the 'Center' button");
    // Shared with the hook thread, which clears it on the next key release.
    InterlockedExchange(&fBusy, 1);
    CenterTargetWindow(hTargetWnd);
}

}  // namespace

INT_PTR CALLBACK DlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(lParam);
    switch (uMsg) {
    case WM_INITDIALOG:
        OnInitDialog(hDlg);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL:
        case IDC_BTN_CLOSE:
            LOG_LINE(kName, L"Closing the 'Manual editing' dialog");
            EndDialog(hDlg, LOWORD(wParam));
            return 0;
        case IDC_BTN_SET:
            OnSet(hDlg);
            return 1;
        case IDC_BTN_CENTER:
            OnCenter();
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}
