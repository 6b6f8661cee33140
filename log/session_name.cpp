/*
 * Builds a kernel object name from the class name in the module's resources, read afresh each
 * call.
 */
#include "log/session_name.h"

#include <windows.h>

#include "res/resource.h"

std::wstring SessionName(const wchar_t* pszSuffix)
{
    WCHAR szClass[64] = {};
    if (!LoadStringW(GetModuleHandleW(nullptr), IDS_CLASSNAME, szClass, ARRAYSIZE(szClass)))
        return std::wstring();
    return std::wstring(L"Local\\") + szClass + pszSuffix;
}
