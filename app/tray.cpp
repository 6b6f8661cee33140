// The notification-area icon.
#include "app/app.h"
#include "app/state.h"
#include "log/logger.h"
#include "res/resource.h"

#include <strsafe.h>

// Copies hIconSmall and szAppName as they are now, so wWinMain loads both before it creates the
// window.
void FillTrayRecord(HWND hWnd)
{
    nidTray = NOTIFYICONDATAW{};
    nidTray.cbSize = sizeof(NOTIFYICONDATAW);
    nidTray.hWnd = hWnd;
    nidTray.uID = IDI_APPICON;
    // Version 4 hides the standard tooltip unless NIF_SHOWTIP is set.
    nidTray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    nidTray.uCallbackMessage = WM_TRAYICON;
    nidTray.hIcon = hIconSmall;
    StringCchCopyW(nidTray.szTip, ARRAYSIZE(nidTray.szTip), szAppName);
    nidTray.uVersion = NOTIFYICON_VERSION_4;
}

void HandlingTrayIcon()
{
    static const wchar_t kName[] = L"HandlingTrayIcon";
    AppLog.Write(L"Entering the %s() function, fShowIcon = %s", kName, LOG_BOOL(fShowIcon));
    if (fShowIcon) {
        const BOOL fAdded = Shell_NotifyIconW(NIM_ADD, &nidTray);
        LOG_LINE(kName, L"Shell_NotifyIconW(NIM_ADD) returned %s", LOG_BOOL(fAdded));
        // The version can be set only on an icon already added. It decides how the callback packs
        // its parameters, and OnTrayIcon reads them in the version 4 layout.
        const BOOL fVersion = Shell_NotifyIconW(NIM_SETVERSION, &nidTray);
        LOG_LINE(kName, L"Shell_NotifyIconW(NIM_SETVERSION) returned %s", LOG_BOOL(fVersion));
        if (!fAdded || !fVersion) {
            LOG_LINE(kName, L"Error creating trayicon!");
            ShowError(IDS_ERR_TRAYICON);
            Shell_NotifyIconW(NIM_DELETE, &nidTray);
            fShowIcon = 0;
        }
    }
    // Also reached after a failed add, which has just cleared fShowIcon.
    if (!fShowIcon)
        Shell_NotifyIconW(NIM_DELETE, &nidTray);
    LOG_EXIT(kName);
}
