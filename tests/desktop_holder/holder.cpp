// Keeps a Wine desktop alive for a whole test run. A desktop closes when
// its last process leaves, and bringing up a new one costs seconds to tens
// of seconds; this process owns a hidden window and never ends (the test
// run ends it with the wine server).
//
//   qv_desktop_holder.exe                   holds the desktop
//   qv_desktop_holder.exe /launch COMMAND   starts COMMAND on this desktop
//                                           without a console window, and ends
//
// A console program that explorer starts gets a console window of its
// own under Wine 10, shown at 0,0 for as long as it runs, where it takes
// the foreground and covers the tests' windows; started with
// CREATE_NO_WINDOW it gets a console without one, as Wine 8 gives anyway.
#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR cmdLine, int)
{
    const wchar_t launch[] = L"/launch ";
    if (wcsncmp(cmdLine, launch, ARRAYSIZE(launch) - 1) == 0) {
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(nullptr, cmdLine + ARRAYSIZE(launch) - 1, nullptr, nullptr, FALSE,
                            CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
            return 1;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return 0;
    }
    CreateWindowExW(0, L"STATIC", L"desktop holder", 0, 0, 0, 0, 0, nullptr, nullptr, hInstance, nullptr);
    // Broadcasts (a test sends "TaskbarCreated" to every top-level
    // window) must not wait on this one, so it keeps answering.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
