// What the release tests ask Windows itself about an installed Quorvane,
// one question per run, answered on stdout (UTF-8):
//
//   install_probe running              exit 0 when a Quorvane window exists
//   install_probe wait SECONDS         exit 0 once one exists
//   install_probe close SECONDS        WM_CLOSE to it, exit 0 once its process has ended
//   install_probe values KEY           the values of HKCU\KEY, one "name<TAB>type<TAB>data" line each
//   install_probe shortcut LNK         "target<TAB>arguments" of a shell link
//   install_probe folder NAME          the path of %NAME% (e.g. LOCALAPPDATA, APPDATA, TEMP)
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

const wchar_t kClass[] = L"QUORVANE";

void Print(const std::wstring& line) {
    std::wstring text = line + L"\n";
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int Fail(const std::wstring& why) {
    Print(L"install_probe: " + why);
    return 2;
}

bool WaitForWindow(DWORD ms) {
    for (DWORD waited = 0;; waited += 50) {
        if (FindWindowW(kClass, nullptr)) return true;
        if (waited >= ms) return false;
        Sleep(50);
    }
}

int Close(DWORD ms) {
    HWND wnd = FindWindowW(kClass, nullptr);
    if (!wnd) return Fail(L"no Quorvane window");
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return Fail(L"cannot open process " + std::to_wstring(pid));
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    DWORD r = WaitForSingleObject(process, ms);
    CloseHandle(process);
    if (r != WAIT_OBJECT_0) return Fail(L"Quorvane still runs after WM_CLOSE");
    return 0;
}

const wchar_t* TypeName(DWORD type) {
    switch (type) {
    case REG_SZ: return L"REG_SZ";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ";
    case REG_DWORD: return L"REG_DWORD";
    default: return L"OTHER";
    }
}

int Values(const wchar_t* key) {
    HKEY h = nullptr;
    LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &h);
    if (r == ERROR_FILE_NOT_FOUND) return 1;
    if (r != ERROR_SUCCESS) return Fail(L"RegOpenKeyExW failed: " + std::to_wstring(r));
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLen = 256, type = 0;
        BYTE data[4096] = {};
        DWORD dataLen = sizeof(data) - sizeof(wchar_t);
        r = RegEnumValueW(h, i, name, &nameLen, nullptr, &type, data, &dataLen);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) {
            RegCloseKey(h);
            return Fail(L"RegEnumValueW failed: " + std::to_wstring(r));
        }
        std::wstring text;
        if (type == REG_DWORD) {
            text = std::to_wstring(*reinterpret_cast<DWORD*>(data));
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
            text = reinterpret_cast<wchar_t*>(data);
        }
        Print(std::wstring(name) + L"\t" + TypeName(type) + L"\t" + text);
    }
    RegCloseKey(h);
    return 0;
}

int Shortcut(const wchar_t* path) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail(L"CoInitializeEx failed");
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    int rc = 2;
    wchar_t target[MAX_PATH] = {}, args[1024] = {};
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(path, STGM_READ)) &&
        SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(link->GetArguments(args, 1024))) {
        Print(std::wstring(target) + L"\t" + args);
        rc = 0;
    } else {
        Fail(std::wstring(L"cannot read the shortcut ") + path);
    }
    if (file) file->Release();
    if (link) link->Release();
    CoUninitialize();
    return rc;
}

int EnvFolder(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(name, value, MAX_PATH)) return Fail(std::wstring(L"no %") + name + L"%");
    Print(value);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Fail(L"usage: running | wait S | close S | values KEY | shortcut LNK | folder NAME");
    const std::wstring cmd = argv[1];
    const wchar_t* arg = argc > 2 ? argv[2] : L"";
    const DWORD ms = static_cast<DWORD>(_wtoi(arg)) * 1000;
    if (cmd == L"running") return FindWindowW(kClass, nullptr) ? 0 : 1;
    if (cmd == L"wait") return WaitForWindow(ms) ? 0 : 1;
    if (cmd == L"close") return Close(ms);
    if (cmd == L"values") return Values(arg);
    if (cmd == L"shortcut") return Shortcut(arg);
    if (cmd == L"folder") return EnvFolder(arg);
    return Fail(L"unknown question " + cmd);
}
