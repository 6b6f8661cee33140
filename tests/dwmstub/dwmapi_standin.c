/* The tests' own dwmapi.dll, the one stand-in for a piece of the platform:
 * Wine has no desktop window manager (its DwmGetWindowAttribute answers
 * E_NOTIMPL), so the invisible resize borders of Windows 10 and 11 are
 * played here. QV_DWM_MARGINS in the environment of the process that
 * loads it, "left,top,right,bottom" ("7,0,7,7"), gives the visible frame's
 * distances inside the window rectangle; without it every attribute is
 * E_NOTIMPL, as under Wine. */
#include <windows.h>

#define QV_DWMWA_EXTENDED_FRAME_BOUNDS 9

/* Four integers separated by commas, each with an optional minus sign. */
static BOOL ReadMargins(int margins[4])
{
    char text[64];
    const DWORD cch = GetEnvironmentVariableA("QV_DWM_MARGINS", text, sizeof(text));
    const char* p = text;
    int i;
    if (cch == 0 || cch >= sizeof(text))
        return FALSE;
    for (i = 0; i < 4; ++i) {
        int sign = 1, value = 0, digits = 0;
        if (*p == '-') {
            sign = -1;
            ++p;
        }
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            ++digits;
        }
        if (!digits || *p != (i < 3 ? ',' : '\0'))
            return FALSE;
        if (i < 3)
            ++p;
        margins[i] = sign * value;
    }
    return TRUE;
}

__declspec(dllexport) HRESULT WINAPI DwmGetWindowAttribute(HWND hwnd, DWORD dwAttribute, PVOID pvAttribute,
                                                           DWORD cbAttribute)
{
    int margins[4];
    RECT rc;
    if (dwAttribute != QV_DWMWA_EXTENDED_FRAME_BOUNDS || !ReadMargins(margins))
        return E_NOTIMPL;
    if (!pvAttribute || cbAttribute != sizeof(RECT))
        return E_INVALIDARG;
    if (!GetWindowRect(hwnd, &rc))
        return HRESULT_FROM_WIN32(GetLastError());
    rc.left += margins[0];
    rc.top += margins[1];
    rc.right -= margins[2];
    rc.bottom -= margins[3];
    *(RECT*)pvAttribute = rc;
    return S_OK;
}
