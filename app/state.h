// Process-wide state of Quorvane, grouped by subsystem. Only the
// user-interface thread writes it, so it has no lock; the update worker
// reads szAppName alone.
#pragma once

#include <windows.h>
#include <shellapi.h>

// ---- Application shell -------------------------------------------------
extern WCHAR szAppName[64];           // caption of the program, string 101
extern HWND hMainWnd;                 // hidden main window, target of the hooks' posts
extern BOOL fShowIcon;                // the tray icon should be shown
extern BOOL fCheckUpdates;            // update checks are on
extern HMENU hPopupMenu;              // submenu 0 of menu 103
extern MENUITEMINFOW miiUseWorkArea;  // check state of item 105
extern NOTIFYICONDATAW nidTray;       // tray record, filled on WM_CREATE
extern HICON hIconSmall;              // icon 102 at the small system size
extern HICON hIconLarge;              // icon 102 at the large system size
extern UINT uTaskbarCreatedMsg;       // registered "TaskbarCreated" message

// ---- Window placement --------------------------------------------------
extern HWND hTargetWnd;               // window being acted on
extern LPWSTR pszWindowTitle;         // 512-character heap buffer: target's title
extern LPWSTR pszClassName;           // 512-character heap buffer: target's class name
extern BOOL fUseWorkArea;             // centre within the work area, not the full monitor
extern BOOL fBusy;                    // an action fired; cleared by the next key release
extern BOOL fEditDialogOpen;          // the V action (its dialog) is running
extern BOOL fLCtrlDown;               // left Ctrl is held
extern BOOL fLWinDown;                // left Windows key is held
extern BOOL fMButtonDown;             // the mouse chord fired; cleared on middle release
