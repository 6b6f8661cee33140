// The one poll of the kit, and pumping messages while a test waits.
#include "tests/helpers/harness.h"

namespace qv {

bool WaitUntil(const std::function<bool()>& pred, DWORD ms)
{
    const ULONGLONG until = GetTickCount64() + ms;
    while (!pred()) {
        if (GetTickCount64() >= until)
            return false;
        Settle(25);
    }
    return true;
}

void Settle(DWORD ms)
{
    const ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= until)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
    }
}

}  // namespace qv
