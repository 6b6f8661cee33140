/*
 * Loads a DLL by bare name or by a full path built from the system folder.
 */
#include "app/dll_loader.h"

HMODULE LoadLazyDll(const wchar_t* pszName, DllSource source)
{
    if (source == DLL_BY_NAME)
        return LoadLibraryW(pszName);
    WCHAR szPath[MAX_PATH] = {};
    const UINT cch = GetSystemDirectoryW(szPath, MAX_PATH);
    if (cch == 0)
        return nullptr;
    // The 1 is the backslash; >= keeps room for the terminator.
    if (cch + 1 + lstrlenW(pszName) >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    lstrcatW(szPath, L"\\");
    lstrcatW(szPath, pszName);
    return LoadLibraryW(szPath);
}
