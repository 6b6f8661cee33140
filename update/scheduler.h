// The update check's timer on the main window and its worker thread.
#pragma once

#include <windows.h>

void ArmUpdateTimer(HWND hWnd);       // end of WM_CREATE: first check in 50 s
void OnUpdateTimer(HWND hWnd);        // WM_TIMER: start a check, re-arm for a day
unsigned __stdcall Updater(void* pArg);  // worker thread of one check
