// The system DLLs the program loads only when it needs them: comctl32 (the
// icons, the About box) and WinINet (one update query), released right
// after, and dwmapi (the visible frame of a window being moved), kept for
// a second after a move, so that a run of chords loads it once. A program
// resting in the tray carries none of them.
#pragma once

#include <windows.h>

// Where a DLL is taken from.
enum DllSource {
    // By name alone: the manifest's activation context then decides which
    // copy the name means (comctl32 version 6 from the side-by-side store).
    DLL_BY_NAME,
    // By full path from the system folder: a DLL of that name planted
    // beside the exe (a downloads folder) is never the one loaded.
    DLL_FROM_SYSTEM_FOLDER,
};

// Loads pszName ("comctl32.dll"); null on failure, GetLastError telling
// why. Every load takes a reference of its own, given up with FreeLibrary.
HMODULE LoadLazyDll(const wchar_t* pszName, DllSource source);

// The export pszName of hModule under its own function type Fn; false,
// with *pfn null, when hModule does not have it.
template <typename Fn>
bool ResolveExport(HMODULE hModule, const char* pszName, Fn* pfn)
{
    // The platform hands out every export as FARPROC; the cast goes
    // through void (*)(void), the type that stands for any function, so
    // the compilers take the cast to the real type as meant.
    *pfn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, pszName)));
    return *pfn != nullptr;
}
