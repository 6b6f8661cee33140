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
// An action of a command line, this start's or a second start's: wParam
// the StartAction, lParam the window in front when it was asked for.
#define WMAPP_START_ACTION (WM_APP + 6)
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
// handover.cpp: the actions of the command line, run here or handed to
// the copy that runs already.
enum StartAction {
    START_NONE,
    START_CENTER,       // "/center": the C chord
    START_EDIT,         // "/edit": the V chord
    START_UNDO,         // "/undo": the Z chord
    START_TOGGLE_ICON,  // "/toggleicon": the I chord
    START_EXIT,         // "/exit": the Exit item
    START_BRING_BACK,   // "/bringback": the "Bring back lost windows" item
};
StartAction FirstStartAction();                  // the first action switch of this start's command line
const wchar_t* StartActionSwitch(StartAction action);  // "/center", ...
// Gives the action to the running copy's window of class pszClass; false
// when there is none or it did not take it within the bound.
bool HandActionOver(LPCWSTR pszClass, StartAction action);
LRESULT OnCopyData(HWND hWnd, LPARAM lParam);    // WM_COPYDATA: a second start's hand-over
void PostStartAction(HWND hWnd, StartAction action);  // WMAPP_START_ACTION for the window in front
void OnStartAction(HWND hWnd, WPARAM wParam, LPARAM lParam);  // WMAPP_START_ACTION
