// The application shell's routines and the main window's private messages.
#pragma once

#include <windows.h>

#define WM_TRAYICON        (WM_APP + 0xF00)  // tray icon callback (0x8F00)
// The hook thread's posts; lParam says which press fired (LogChordPress).
#define WMAPP_CENTER       (WM_APP + 1)      // a chord asks to centre wParam's window
#define WMAPP_EDIT         (WM_APP + 2)      // LCTRL + LWIN + V asks for the editing dialog on wParam's window
#define WMAPP_TOGGLE_ICON  (WM_APP + 3)      // LCTRL + LWIN + I asks to flip the tray icon
#define WMAPP_UNDO         (WM_APP + 4)      // LCTRL + LWIN + Z asks to put wParam's window back
// The hook thread's answer to a request to put the hooks in again:
// wParam the HookStartResult, lParam the system's error code.
#define WMAPP_HOOKS_REINSTALLED (WM_APP + 5)
// Registered by the tests' build alone: wParam a HookTestRequest, lParam its value.
#define QV_TEST_CONTROL_MESSAGE L"Quorvane test control"

// window.cpp
LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);  // main window
// main.cpp
int Teardown(WPARAM wExitCode);       // releases what start-up acquired; returns the exit code
// tray.cpp
void FillTrayRecord(HWND hWnd);       // fills nidTray once, on WM_CREATE
void HandlingTrayIcon();              // adds or removes the tray icon to match fShowIcon
// errors.cpp
void ShowError(UINT uId);             // topmost error box with string uId, owned by hTargetWnd
// tray_menu.cpp
void OnTrayIcon(HWND hWnd, WPARAM wParam, LPARAM lParam);  // tray callback: opens the menu
void OnCommand(HWND hWnd, WPARAM wParam);                  // tray menu commands
void SetMenuCheck(MENUITEMINFOW* pmii, UINT uId, BOOL fChecked);  // the check mark of tray item uId
