// A stand-in for the desktop's browser: the addresses a program asks the
// shell to open, as Wine's browser launcher hands them on.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qv {

// Points Wine's browser launcher at a script that appends each address it
// is given to a file, and puts the old setting back on destruction. The
// Unix environment of a Wine process is fixed when it starts, so setting
// BROWSER from inside a test never reaches winebrowser; its own registry
// setting does.
class BrowserRecorder {
public:
    explicit BrowserRecorder(const std::wstring& dir);  // script and record in dir
    ~BrowserRecorder();
    bool Ready() const;
    std::vector<std::string> Addresses() const;  // one per opened link, in order
    bool WaitAddresses(size_t count, DWORD timeoutMs = 10000) const;
    void Clear() const;                          // forgets the addresses opened so far
private:
    std::wstring record;
    bool ready = false;
    bool hadOld = false;
    std::wstring oldValue;
};

}  // namespace qv
