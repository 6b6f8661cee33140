// The program's error box.
#include "app/app.h"
#include "app/state.h"

void ShowError(UINT uId)
{
    // Room for 63 characters and the terminator; LoadStringW cuts off a longer text.
    WCHAR szText[64] = {};
    LoadStringW(GetModuleHandleW(nullptr), uId, szText, ARRAYSIZE(szText));
    MessageBoxW(hTargetWnd, szText, szAppName, MB_OK | MB_ICONERROR | MB_TOPMOST);
}
