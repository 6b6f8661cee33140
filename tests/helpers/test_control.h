// What only the tests' build of the program (QuorvaneLocal.exe) takes from
// a test: a request, through its main window, for what Windows may do to
// its hook thread (drop the hooks, starve the thread, lose a key's
// release). The shipped Quorvane.exe ignores the message.
#pragma once

#include <windows.h>

#include "app/app.h"
#include "placement/placement.h"

namespace qv {

inline void TestControl(HWND hMain, HookTestRequest request, LPARAM value = 0)
{
    PostMessageW(hMain, RegisterWindowMessageW(QV_TEST_CONTROL_MESSAGE), static_cast<WPARAM>(request), value);
}

}  // namespace qv
