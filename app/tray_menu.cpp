// The tray icon's context menu and its five commands.
#include "app/about.h"
#include "app/app.h"
#include "app/common_controls.h"
#include "app/state.h"
#include "app/version.h"
#include "log/logger.h"
#include "res/resource.h"

#include <strsafe.h>

namespace {

const wchar_t kName[] = L"WndProc";

const wchar_t kRightsLine[] = L"Copyright (c) 2026 Tarnbrook";
const wchar_t kIconLine[] = L"Icon drawn by Tarnbrook";
const wchar_t kLicenceLine[] =
    L"Released under the <A HREF=\"https://github.com/Tarnbrook/Quorvane/blob/main/LICENSE\">MIT License</A>";
const wchar_t kLibraryLine[] =
    L"This software uses the <A HREF=\"https://github.com/kazuho/picojson\">PicoJSON</A>"
    L" - a JSON parser and serializer by Kazuho Oku";
const wchar_t kDonateLine[] =
    L"\n<A HREF=\"https://www.paypal.com/donate/?business=Tarnbrook\">Donate via PayPal</A>";

void ShowHelp(HWND hWnd)
{
    LOG_LINE(kName, L"Pressed the 'Help' menuitem");
    fBusy = 1;
    WCHAR szHelp[960] = {};
    LoadStringW(GetModuleHandleW(nullptr), IDS_HELP, szHelp, ARRAYSIZE(szHelp));
    MessageBoxW(hWnd, szHelp, szAppName, MB_OK | MB_ICONINFORMATION);
    fBusy = 0;
}

void ShowAbout()
{
    LOG_LINE(kName, L"Pressed the 'About' menuitem");
    fBusy = 1;
    WCHAR szContent[kAboutBufferChars] = {};
    FormatAboutContent(szContent, ARRAYSIZE(szContent));

    TASKDIALOGCONFIG tdc = {};
    tdc.cbSize = sizeof(tdc);
    tdc.hwndParent = nullptr;
    tdc.hInstance = GetModuleHandleW(nullptr);
    tdc.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_USE_HICON_MAIN |
                  TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
    tdc.dwCommonButtons = TDCBF_OK_BUTTON;
    tdc.pszWindowTitle = L"About";
    tdc.hMainIcon = hIconLarge;
    tdc.pszMainInstruction = QV_APP_TITLE;
    tdc.pszContent = szContent;
    tdc.pfCallback = AboutCallbackProc;
    ShowTaskDialog(&tdc);
    fBusy = 0;
}

void ToggleUseWorkArea()
{
    LOG_LINE(kName, L"Pressed the 'Use workarea' menuitem");
    fUseWorkArea = fUseWorkArea ? 0 : 1;
    miiUseWorkArea.fState = fUseWorkArea ? MFS_CHECKED : MFS_UNCHECKED;
    SetMenuItemInfoW(hPopupMenu, IDM_USEWORKAREA, FALSE, &miiUseWorkArea);
    LOG_LINE(kName, L"Changed 'Use workarea' option to %s", LOG_BOOL(fUseWorkArea));
}

}  // namespace

void FormatAboutContent(wchar_t* pszBuffer, size_t cchBuffer)
{
    StringCchPrintfW(pszBuffer, cchBuffer, L"%s\n%s\n\n%s\n%s\n%s",
                     kRightsLine, kIconLine, kLicenceLine, kLibraryLine, kDonateLine);
}

void OnTrayIcon(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(lParam) != WM_CONTEXTMENU)
        return;
    LOG_LINE(kName, L"Recived WM_CONTEXTMENU message");
    // Monitors left of or above the primary give negative coordinates.
    const int x = static_cast<short>(LOWORD(wParam));
    const int y = static_cast<short>(HIWORD(wParam));
    SetForegroundWindow(hWnd);
    UINT uFlags = TPM_RIGHTBUTTON;
    if (GetSystemMetrics(SM_MENUDROPALIGNMENT))
        uFlags |= TPM_RIGHTALIGN;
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
    case IDM_HELP:
        if (!fBusy)
            ShowHelp(hWnd);
        break;
    case IDM_ABOUT:
        if (!fBusy)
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

HRESULT CALLBACK AboutCallbackProc(HWND hWnd, UINT uNotification, WPARAM wParam, LPARAM lParam,
                                   LONG_PTR lpRefData)
{
    UNREFERENCED_PARAMETER(wParam);
    UNREFERENCED_PARAMETER(lpRefData);
    if (uNotification == TDN_HYPERLINK_CLICKED)
        ShellExecuteW(hWnd, L"open", reinterpret_cast<LPCWSTR>(lParam), nullptr, nullptr, SW_SHOW);
    return S_OK;
}
