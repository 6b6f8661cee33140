// WinINet, loaded for one query and released after it: a program that
// checks once a day, or never (/noupdate), does not carry the library and
// what it brings (the socket and TLS layers) all day.
#pragma once

#include <windows.h>
#include <wininet.h>

// The functions the query calls, under their own names.
struct WinInet {
    HMODULE hModule;
    decltype(&::InternetOpenW) InternetOpenW;
    decltype(&::InternetConnectW) InternetConnectW;
    decltype(&::HttpOpenRequestW) HttpOpenRequestW;
    decltype(&::InternetSetOptionW) InternetSetOptionW;
    decltype(&::HttpSendRequestW) HttpSendRequestW;
    decltype(&::InternetQueryOptionW) InternetQueryOptionW;
    decltype(&::InternetReadFile) InternetReadFile;
    decltype(&::InternetCloseHandle) InternetCloseHandle;
};

// Loads wininet.dll from the system folder (app/dll_loader.h) and fills
// *pApi; on failure *pApi is empty and GetLastError tells why.
// Every successful load takes a reference of its own.
bool LoadWinInet(WinInet* pApi);
// Gives up the reference of that load and empties *pApi.
void FreeWinInet(WinInet* pApi);
