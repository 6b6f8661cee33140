// The browser stand-in of browser_recorder.h: a script that winebrowser
// runs with each address, appending it to a file.
#include "tests/helpers/browser_recorder.h"

#include "tests/helpers/harness.h"

namespace qv {

namespace {

// Routes the links opened by a program under test into a text file by changing a per-user registry
// setting. The constructor writes the script first and changes the registry last, so a failure on
// the way leaves the setting untouched and ready false. Addresses and WaitAddresses then read the
// file back, and the destructor undoes the registry change only if it was made.
const wchar_t kBrowserKey[] = L"Software\\Wine\\WineBrowser";
const wchar_t kBrowsersValue[] = L"Browsers";

// Single quotes for the shell; a quote inside becomes '\''.
std::string ShellQuoted(const std::string& s)
{
    // The value it's comes out as 'it'\''s': close the quote, add an escaped quote, open again.
    std::string q = "'";
    for (char c : s)
        q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

BrowserRecorder::BrowserRecorder(const std::wstring& dir) : record(dir + L"\\opened.txt")
{
    const std::wstring script = dir + L"\\browser-recorder.sh";
    const std::string unixScript = UnixPath(script);
    const std::string unixRecord = UnixPath(record);
    if (unixScript.empty() || unixRecord.empty())
        return;
    const std::string body = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + ShellQuoted(unixRecord) + "\n";
    if (!WriteBytes(script, body))
        return;

    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kBrowserKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    wchar_t old[1024] = {};
    // One character less than the zeroed buffer is offered, so a value stored without its
    // terminator still ends in a null.
    DWORD type = 0, size = sizeof(old) - sizeof(wchar_t);
    if (RegQueryValueExW(key, kBrowsersValue, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) ==
            ERROR_SUCCESS && type == REG_SZ) {
        hadOld = true;
        oldValue = old;
    }
    // winebrowser splits the entry like a command line and adds the address.
    const std::wstring command = L"/bin/sh \"" + Wide(unixScript) + L"\"";
    // The byte count includes the terminating null, as REG_SZ data should.
    ready = RegSetValueExW(key, kBrowsersValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
}

BrowserRecorder::~BrowserRecorder()
{
    if (!ready)
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kBrowserKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    // With no earlier string value the entry is deleted, since writing an empty one would leave a
    // setting that was not there before.
    if (hadOld)
        RegSetValueExW(key, kBrowsersValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(oldValue.c_str()),
                       static_cast<DWORD>((oldValue.size() + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, kBrowsersValue);
    RegCloseKey(key);
}

bool BrowserRecorder::Ready() const
{
    return ready;
}

std::vector<std::string> BrowserRecorder::Addresses() const
{
    const std::string bytes = ReadBytes(record);
    // A line without its end is still being written.
    return SplitLines(bytes.substr(0, bytes.rfind('\n') + 1));
}

bool BrowserRecorder::WaitAddresses(size_t count, DWORD timeoutMs) const
{
    return WaitUntil([&] { return Addresses().size() >= count; }, timeoutMs);
}

void BrowserRecorder::Clear() const
{
    DeleteFileW(record.c_str());
}

}  // namespace qv
