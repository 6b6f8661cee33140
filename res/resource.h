// Resource and command identifiers, one range per kind.
#pragma once

// String table
#define IDS_CLASSNAME        100  // window class name, single-instance test
#define IDS_APPNAME          101  // caption of every box, tray tip
#define IDS_HELP             109
#define IDS_ERR_GENERIC      110
#define IDS_ERR_REGCLASS     111
#define IDS_ERR_CREATEWND    112
#define IDS_ERR_TRAYICON     113
#define IDS_ERR_LOADMENU     114
#define IDS_ERR_POPUPMENU    115
#define IDS_ERR_HOOK         116
#define IDS_ERR_TIMER        117
#define IDS_ERR_HEAP         118
#define IDS_ERR_WNDSTATE     119
#define IDS_ERR_RUNNING      120

// Icon group; also the tray icon's uID
#define IDI_APPICON          102

// Tray menu and its commands
#define IDM_TRAYMENU         103
#define IDM_HIDEICON         104
#define IDM_USEWORKAREA      105
#define IDM_HELP             106
#define IDM_ABOUT            107
#define IDM_EXIT             108
#define IDM_AUTOCENTER       130  // "Center new windows"
#define IDM_BRINGBACK        131  // "Bring back lost windows"

// Timers of the main window
#define IDT_UPDATE           121  // the update check
#define IDT_HOOKWATCH        122  // one-shot: did the hooks see the keys and mouse input raw input saw?
#define IDT_AUTOCENTER       123  // one-shot, while new windows wait for their first showing
#define IDT_DWMRELEASE       124  // one-shot: dwmapi goes a moment after the last move

// Manual editing dialog and its controls
#define IDD_EDITDIALOG       1000
#define IDC_EDIT_X           1001
#define IDC_EDIT_Y           1002
#define IDC_EDIT_WIDTH       1003
#define IDC_EDIT_HEIGHT      1004
#define IDC_EDIT_TITLE       1005
#define IDC_EDIT_CLASS       1006
#define IDC_BTN_SET          1007
#define IDC_BTN_CENTER       1008
#define IDC_BTN_CLOSE        1009

#ifndef IDC_STATIC
#define IDC_STATIC           (-1)
#endif
