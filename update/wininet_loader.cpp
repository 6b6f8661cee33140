#include "update/wininet_loader.h"

namespace {

template <typename Fn>
bool Resolve(HMODULE hModule, const char* pszName, Fn* pfn)
{
    // Through void (*)(void), the type that stands for any function, so the
    // compilers take the cast to the real type as meant.
    *pfn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, pszName)));
    return *pfn != nullptr;
}

}  // namespace

bool LoadWinInet(WinInet* pApi)
{
    *pApi = WinInet{};
    // A full path: a wininet.dll planted beside the exe (a downloads
    // folder) must never be the one that is loaded.
    WCHAR szPath[MAX_PATH] = {};
    const UINT cch = GetSystemDirectoryW(szPath, MAX_PATH);
    if (cch == 0 || cch + 12 >= MAX_PATH)
        return false;
    lstrcatW(szPath, L"\\wininet.dll");
    const HMODULE hModule = LoadLibraryW(szPath);
    if (!hModule)
        return false;
    WinInet api = {};
    api.hModule = hModule;
    if (!Resolve(hModule, "InternetOpenW", &api.InternetOpenW) ||
        !Resolve(hModule, "InternetConnectW", &api.InternetConnectW) ||
        !Resolve(hModule, "HttpOpenRequestW", &api.HttpOpenRequestW) ||
        !Resolve(hModule, "InternetSetOptionW", &api.InternetSetOptionW) ||
        !Resolve(hModule, "HttpSendRequestW", &api.HttpSendRequestW) ||
        !Resolve(hModule, "InternetQueryOptionW", &api.InternetQueryOptionW) ||
        !Resolve(hModule, "InternetReadFile", &api.InternetReadFile) ||
        !Resolve(hModule, "InternetCloseHandle", &api.InternetCloseHandle)) {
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
    if (pApi->hModule)
        FreeLibrary(pApi->hModule);
    *pApi = WinInet{};
}
