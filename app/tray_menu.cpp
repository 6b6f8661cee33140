// The tray icon's context menu and its commands.
#include "app/about.h"
#include "app/app.h"
#include "app/common_controls.h"
#include "app/state.h"
#include "log/logger.h"
#include "placement/placement.h"
#include "res/resource.h"
#include "res/version.h"

namespace {

const wchar_t kName[] = L"WndProc";

void ShowHelp(HWND hWnd)
{
    LOG_LINE(kName, L"Pressed the 'Help' menuitem");
    WCHAR szHelp[1536] = {};
    LoadStringW(GetModuleHandleW(nullptr), IDS_HELP, szHelp, ARRAYSIZE(szHelp));
    MessageBoxW(hWnd, szHelp, szAppName, MB_OK | MB_ICONINFORMATION);
    InterlockedExchange(&fBusy, 0);
}

// The About box's callback: opens a clicked link.
static HRESULT CALLBACK AboutCallbackProc(HWND hWnd, UINT uNotification, WPARAM wParam, LPARAM lParam,
                                          LONG_PTR lpRefData)
{
    UNREFERENCED_PARAMETER(wParam);
    UNREFERENCED_PARAMETER(lpRefData);
    // For this notification lParam points to the HREF text of the clicked link.
    if (uNotification == TDN_HYPERLINK_CLICKED)
        ShellExecuteW(hWnd, L"open", reinterpret_cast<LPCWSTR>(lParam), nullptr, nullptr, SW_SHOW);
    return S_OK;
}

// Runs with fBusy taken, like ShowHelp. The result of ShowTaskDialog is ignored, so the flag is
// released even when the dialog could not be shown.
void ShowAbout()
{
    LOG_LINE(kName, L"Pressed the 'About' menuitem");
    WCHAR szContent[kAboutBufferChars] = {};
    FormatAboutContent(szContent, ARRAYSIZE(szContent));

    TASKDIALOGCONFIG tdc = {};
    tdc.cbSize = sizeof(tdc);
    tdc.hwndParent = nullptr;
    tdc.hInstance = GetModuleHandleW(nullptr);
    // TDF_USE_HICON_MAIN makes the dialog read hMainIcon as an icon handle, not as a resource
    // name. Without TDF_ENABLE_HYPERLINKS the A HREF tags would not work as links.
    tdc.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_USE_HICON_MAIN |
                  TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
    tdc.dwCommonButtons = TDCBF_OK_BUTTON;
    tdc.pszWindowTitle = L"About";
    tdc.hMainIcon = hIconLarge;
    tdc.pszMainInstruction = QV_APP_TITLE;
    tdc.pszContent = szContent;
    tdc.pfCallback = AboutCallbackProc;
    ShowTaskDialog(&tdc);
    InterlockedExchange(&fBusy, 0);
}

void ToggleUseWorkArea()
{
    LOG_LINE(kName, L"Pressed the 'Use workarea' menuitem");
    fUseWorkArea = fUseWorkArea ? 0 : 1;
    SetMenuCheck(&miiUseWorkArea, IDM_USEWORKAREA, fUseWorkArea);
    LOG_LINE(kName, L"Changed 'Use workarea' option to %s", LOG_BOOL(fUseWorkArea));
}

void ToggleAutoCenter(HWND hWnd)
{
    LOG_LINE(kName, L"Pressed the 'Center new windows' menuitem");
    fAutoCenter = fAutoCenter ? 0 : 1;
    SetMenuCheck(&miiAutoCenter, IDM_AUTOCENTER, fAutoCenter);
    if (fAutoCenter)
        StartAutoCenter(hWnd);
    else
        StopAutoCenter(hWnd);
    LOG_LINE(kName, L"Changed 'Center new windows' option to %s", LOG_BOOL(fAutoCenter));
}

}  // namespace

// Needs hPopupMenu to be set already, so wWinMain calls it only after GetSubMenu.
void SetMenuCheck(MENUITEMINFOW* pmii, UINT uId, BOOL fChecked)
{
    *pmii = MENUITEMINFOW{};
    pmii->cbSize = sizeof(*pmii);
    pmii->fMask = MIIM_STATE;
    pmii->fState = fChecked ? MFS_CHECKED : MFS_UNCHECKED;
    // FALSE means that uId is a command identifier, not a position in the menu.
    SetMenuItemInfoW(hPopupMenu, uId, FALSE, pmii);
}

void OnTrayIcon(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // In the version 4 layout the low word of lParam is the event, and wParam holds the screen
    // position.
    if (LOWORD(lParam) != WM_CONTEXTMENU)
        return;
    LOG_LINE(kName, L"Recived WM_CONTEXTMENU message");
    // Monitors left of or above the primary give negative coordinates.
    const int x = static_cast<short>(LOWORD(wParam));
    // The cast to short keeps the sign: 0xFF9C becomes -100, where a plain word would give 65436.
    const int y = static_cast<short>(HIWORD(wParam));
    // The menu's owner has to be in the foreground, or a click outside the menu would not close
    // it.
    SetForegroundWindow(hWnd);
    UINT uFlags = TPM_RIGHTBUTTON;
    if (GetSystemMetrics(SM_MENUDROPALIGNMENT))
        uFlags |= TPM_RIGHTALIGN;
    // Without TPM_RETURNCMD the choice comes back to hWnd as WM_COMMAND, which WndProc passes to
    // OnCommand.
    TrackPopupMenuEx(hPopupMenu, uFlags, x, y, hWnd, nullptr);
    // Lets the menu close properly when the user clicks elsewhere.
    PostMessageW(hWnd, WM_NULL, 0, 0);
}

void OnCommand(HWND hWnd, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case IDM_HIDEICON:
        LOG_LINE(kName, L"Pressed the 'Hide icon' menuitem");
        fShowIcon = 0;
        HandlingTrayIcon();
        break;
    case IDM_USEWORKAREA:
        ToggleUseWorkArea();
        break;
    case IDM_AUTOCENTER:
        ToggleAutoCenter(hWnd);
        break;
    case IDM_BRINGBACK:
        // It moves windows as the chord does, so it waits for an action that is on.
        if (TakeBusy()) {
            LOG_LINE(kName, L"Pressed the 'Bring back lost windows' menuitem");
            BringBackLostWindows();
            InterlockedExchange(&fBusy, 0);
        }
        break;
    case IDM_HELP:
        if (TakeBusy())
            ShowHelp(hWnd);
        break;
    case IDM_ABOUT:
        if (TakeBusy())
            ShowAbout();
        break;
    case IDM_EXIT:
        LOG_LINE(kName, L"Pressed the 'Exit' menuitem");
        DestroyWindow(hWnd);
        break;
    default:
        break;
    }
}
