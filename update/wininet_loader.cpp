/*
 * Binds wininet.dll at run time, filling a table with all eight exports or none, and later drops
 * the module reference and clears the table.
 */
#include "update/wininet_loader.h"

#include "app/dll_loader.h"

bool LoadWinInet(WinInet* pApi)
{
    *pApi = WinInet{};
    const HMODULE hModule = LoadLazyDll(L"wininet.dll", DLL_FROM_SYSTEM_FOLDER);
    if (!hModule)
        return false;
    // Filled locally, so a lookup failing halfway leaves *pApi empty instead of holding pointers
    // into a released module.
    WinInet api = {};
    api.hModule = hModule;
    if (!ResolveExport(hModule, "InternetOpenW", &api.InternetOpenW) ||
        !ResolveExport(hModule, "InternetConnectW", &api.InternetConnectW) ||
        !ResolveExport(hModule, "HttpOpenRequestW", &api.HttpOpenRequestW) ||
        !ResolveExport(hModule, "InternetSetOptionW", &api.InternetSetOptionW) ||
        !ResolveExport(hModule, "HttpSendRequestW", &api.HttpSendRequestW) ||
        !ResolveExport(hModule, "InternetQueryOptionW", &api.InternetQueryOptionW) ||
        !ResolveExport(hModule, "InternetReadFile", &api.InternetReadFile) ||
        !ResolveExport(hModule, "InternetCloseHandle", &api.InternetCloseHandle)) {
        // FreeLibrary can overwrite the thread's last error, so the failed lookup's code is
        // carried across it.
        const DWORD dwError = GetLastError();
        FreeLibrary(hModule);
        SetLastError(dwError);
        return false;
    }
    *pApi = api;
    return true;
}

void FreeWinInet(WinInet* pApi)
{
    // Null after a failed load or an earlier free, so a repeated call releases nothing twice.
    if (pApi->hModule)
        FreeLibrary(pApi->hModule);
    *pApi = WinInet{};
}
