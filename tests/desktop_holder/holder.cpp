// Keeps a Wine desktop alive for a whole test run. A desktop closes when
// its last process leaves, and bringing up a new one costs seconds to tens
// of seconds; this process owns a hidden window and never ends (the test
// run ends it with the wine server).
#include <windows.h>

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    CreateWindowExW(0, L"STATIC", L"desktop holder", 0, 0, 0, 0, 0, nullptr, nullptr, hInstance, nullptr);
    // Broadcasts (a test sends "TaskbarCreated" to every top-level
    // window) must not wait on this one, so it keeps answering.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
