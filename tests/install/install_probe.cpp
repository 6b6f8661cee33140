// What the release tests ask Windows itself about an installed Quorvane,
// one question per run, answered on stdout (UTF-8):
//
//   install_probe running              exit 0 when a Quorvane window exists
//   install_probe wait SECONDS         exit 0 once one exists
//   install_probe close SECONDS        WM_CLOSE to it, exit 0 once its process has ended
//   install_probe values KEY           the values of HKCU\KEY, one "name<TAB>type<TAB>data" line each
//   install_probe shortcut LNK         "target<TAB>arguments" of a shell link
//   install_probe folder NAME          the path of %NAME% (e.g. LOCALAPPDATA, APPDATA, TEMP)
//   install_probe processes NAME       how many processes of that exe name run
//   install_probe page SECONDS TEXT    waits until the setup wizard shows a control with TEXT,
//                                      then prints its visible controls, one
//                                      "class<TAB>state<TAB>text" line each (state: checked,
//                                      unchecked or -; "&" marks left out, lines joined by " | ")
//   install_probe layout SECONDS TEXT  the same page, measured: each text's needed size on its
//                                      control's own font (DrawText DT_CALCRECT, as the control
//                                      draws it) against the control's size, and each pair of
//                                      controls of one parent that overlap; a "fit" line per
//                                      text, a "FAIL" line per problem, exit 1 when there is one
//   install_probe click TEXT           presses the wizard's button with TEXT (waits up to 5 s for it)
//   install_probe tick TEXT 0|1        unticks or ticks the wizard's check box with TEXT (the same)
//   install_probe boxes                "caption<TAB>text" of each message box shown
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kClass[] = L"QUORVANE";

// The wizard: a dialog whose caption is "Quorvane <version> Setup".
bool IsWizard(HWND wnd) {
    wchar_t cls[64] = {}, caption[256] = {};
    GetClassNameW(wnd, cls, 64);
    GetWindowTextW(wnd, caption, 256);
    const std::wstring c = caption;
    return wcscmp(cls, L"#32770") == 0 && c.rfind(L"Quorvane ", 0) == 0 &&
           c.find(L" Setup") != std::wstring::npos;
}

BOOL CALLBACK FindWizard(HWND wnd, LPARAM param) {
    if (!IsWindowVisible(wnd) || !IsWizard(wnd)) return TRUE;
    *reinterpret_cast<HWND*>(param) = wnd;
    return FALSE;
}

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

int Processes(const wchar_t* name) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return Fail(L"CreateToolhelp32Snapshot failed");
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) == 0) ++count;
    }
    CloseHandle(snap);
    Print(std::to_wstring(count));
    return 0;
}

// A control's text as the user reads it: no "&" marks, lines joined.
std::wstring ShownText(HWND wnd) {
    wchar_t buf[4096] = {};
    SendMessageTimeoutW(wnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
    std::wstring text;
    for (const wchar_t* c = buf; *c; ++c) {
        if (*c == L'&') {
            if (c[1] == L'&') text += *++c;
        } else if (*c == L'\n') {
            text += L" | ";
        } else if (*c != L'\r') {
            text += *c;
        }
    }
    return text;
}

struct Control {
    HWND wnd;
    std::wstring cls, state, text;
};

BOOL CALLBACK CollectControl(HWND wnd, LPARAM param) {
    if (!IsWindowVisible(wnd)) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(wnd, cls, 64);
    const LONG style = GetWindowLongW(wnd, GWL_STYLE);
    // A picture's "text" is its resource id, nothing a user reads.
    const LONG picture = style & SS_TYPEMASK;
    if (_wcsicmp(cls, L"Static") == 0 && (picture == SS_ICON || picture == SS_BITMAP)) return TRUE;
    Control c{wnd, cls, L"-", ShownText(wnd)};
    const LONG type = style & BS_TYPEMASK;
    if (_wcsicmp(cls, L"Button") == 0 && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)) {
        c.state = SendMessageW(wnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"checked" : L"unchecked";
    }
    reinterpret_cast<std::vector<Control>*>(param)->push_back(c);
    return TRUE;
}

std::vector<Control> WizardControls() {
    std::vector<Control> controls;
    HWND setup = nullptr;
    EnumWindows(FindWizard, reinterpret_cast<LPARAM>(&setup));
    if (setup) EnumChildWindows(setup, CollectControl, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

const Control* Find(const std::vector<Control>& controls, const std::wstring& text) {
    for (const Control& c : controls) {
        if (c.text == text) return &c;
    }
    return nullptr;
}

std::wstring Describe(const std::vector<Control>& controls) {
    std::wstring lines;
    for (const Control& c : controls) lines += c.cls + L"\t" + c.state + L"\t" + c.text + L"\n";
    return lines;
}

// A page is read once it has a control with TEXT and has stopped changing
// (a page being shown gets its controls, texts and states one by one).
bool StablePage(DWORD ms, const std::wstring& text, std::vector<Control>* controls) {
    std::wstring last;
    for (DWORD waited = 0;; waited += 250) {
        *controls = WizardControls();
        const std::wstring now = Describe(*controls);
        if (Find(*controls, text) && now == last) return true;
        if (waited >= ms) {
            Print(L"install_probe: no wizard control \"" + text + L"\"; the wizard shows:");
            if (!now.empty()) Print(now.substr(0, now.size() - 1));
            return false;
        }
        last = now;
        Sleep(250);
    }
}

int Page(DWORD ms, const std::wstring& text) {
    std::vector<Control> controls;
    if (!StablePage(ms, text, &controls)) return 1;
    const std::wstring lines = Describe(controls);
    Print(lines.substr(0, lines.size() - 1));
    return 0;
}

std::wstring RawText(HWND wnd) {
    wchar_t buf[4096] = {};
    SendMessageTimeoutW(wnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
    return buf;
}

// The size TEXT needs on the control's font, laid out with FLAGS within
// WIDTH pixels, as DrawText lays it out when the control paints.
SIZE NeededSize(HWND wnd, const std::wstring& text, UINT flags, LONG width) {
    HDC dc = GetDC(wnd);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT r = {0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
    if (old) SelectObject(dc, old);
    ReleaseDC(wnd, dc);
    return {r.right - r.left, r.bottom - r.top};
}

// Measures what the user reads on the page: every text of the page and
// every button's label fits its control, and no two controls of the page
// overlap (one would hide the other's text). The frame around the page
// (header, branding, the line above the buttons, the buttons' own
// places) is NSIS's and is the same on every page.
int Layout(DWORD ms, const std::wstring& text) {
    std::vector<Control> controls;
    if (!StablePage(ms, text, &controls)) return 1;
    HWND page = nullptr;
    for (const Control& c : controls) {
        if (c.cls == L"#32770") page = c.wnd;
    }
    if (!page) return Fail(L"the wizard shows no page");
    std::vector<Control> own;
    for (const Control& c : controls) {
        if (GetParent(c.wnd) == page || (GetParent(c.wnd) != page && c.cls == L"Button")) own.push_back(c);
    }
    controls = own;
    int problems = 0;
    for (const Control& c : controls) {
        const std::wstring raw = RawText(c.wnd);
        if (raw.empty()) continue;
        RECT client = {};
        GetClientRect(c.wnd, &client);
        const LONG style = GetWindowLongW(c.wnd, GWL_STYLE);
        UINT flags = DT_EXPANDTABS;
        LONG room = client.right;
        if (_wcsicmp(c.cls.c_str(), L"Static") == 0) {
            const LONG type = style & SS_TYPEMASK;
            if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP) continue;
            if (type != SS_LEFTNOWORDWRAP) flags |= DT_WORDBREAK;
            if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
            if (style & SS_EDITCONTROL) flags |= DT_EDITCONTROL;  // the static breaks a word too long for its line
        } else if (_wcsicmp(c.cls.c_str(), L"Button") == 0) {
            const LONG type = style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) continue;
            if (style & BS_MULTILINE) flags |= DT_WORDBREAK; else flags |= DT_SINGLELINE;
            if (c.state != L"-") room -= GetSystemMetrics(SM_CXMENUCHECK) + 4;  // the box beside the label
        } else {
            continue;  // edit and rich-edit fields scroll their text
        }
        const SIZE need = NeededSize(c.wnd, raw, flags, room);
        const std::wstring sizes = std::to_wstring(need.cx) + L"x" + std::to_wstring(need.cy) + L" in " +
                                   std::to_wstring(room) + L"x" + std::to_wstring(client.bottom);
        const bool fits = need.cx <= room && need.cy <= client.bottom;
        Print(std::wstring(fits ? L"fit\t" : L"FAIL\ttext cut off\t") + c.cls + L"\t" + sizes + L"\t" + c.text);
        if (!fits) ++problems;
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (GetParent(controls[i].wnd) != page || GetParent(controls[j].wnd) != page) continue;
            RECT a, b, both;
            GetWindowRect(controls[i].wnd, &a);
            GetWindowRect(controls[j].wnd, &b);
            if (!IntersectRect(&both, &a, &b)) continue;
            Print(L"FAIL\toverlap\t" + controls[i].cls + L" \"" + controls[i].text + L"\"\t" + controls[j].cls + L" \"" +
                  controls[j].text + L"\"");
            ++problems;
        }
    }
    return problems ? 1 : 0;
}

// The wizard's controls once one with TEXT is there (a page being built
// gets its controls one by one), waiting up to 5 s.
std::vector<Control> ControlsWith(const std::wstring& text) {
    std::vector<Control> controls;
    for (DWORD waited = 0; waited < 5000; waited += 50) {
        controls = WizardControls();
        if (Find(controls, text)) break;
        Sleep(50);
    }
    return controls;
}

int Click(const std::wstring& text) {
    const std::vector<Control> controls = ControlsWith(text);
    const Control* c = Find(controls, text);
    if (!c) return Fail(L"no wizard button \"" + text + L"\"");
    PostMessageW(GetParent(c->wnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c->wnd), BN_CLICKED),
                 reinterpret_cast<LPARAM>(c->wnd));
    return 0;
}

int Tick(const std::wstring& text, bool on) {
    const std::vector<Control> controls = ControlsWith(text);
    const Control* c = Find(controls, text);
    if (!c || c->state == L"-") return Fail(L"no wizard check box \"" + text + L"\"");
    SendMessageW(c->wnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    return 0;
}

BOOL CALLBACK PrintBox(HWND wnd, LPARAM) {
    wchar_t cls[64] = {}, caption[256] = {};
    GetClassNameW(wnd, cls, 64);
    GetWindowTextW(wnd, caption, 256);
    if (!IsWindowVisible(wnd) || wcscmp(cls, L"#32770") != 0 || IsWizard(wnd)) return TRUE;
    HWND text = GetDlgItem(wnd, 0xFFFF);  // a message box's text
    Print(std::wstring(caption) + L"\t" + (text ? ShownText(text) : L""));
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return Fail(L"usage: running | wait S | close S | values KEY | shortcut LNK | folder NAME | processes NAME"
                    L" | page S TEXT | layout S TEXT | click TEXT | tick TEXT 0|1 | boxes");
    }
    const std::wstring cmd = argv[1];
    const wchar_t* arg = argc > 2 ? argv[2] : L"";
    const DWORD ms = static_cast<DWORD>(_wtoi(arg)) * 1000;
    if (cmd == L"running") return FindWindowW(kClass, nullptr) ? 0 : 1;
    if (cmd == L"wait") return WaitForWindow(ms) ? 0 : 1;
    if (cmd == L"close") return Close(ms);
    if (cmd == L"values") return Values(arg);
    if (cmd == L"shortcut") return Shortcut(arg);
    if (cmd == L"folder") return EnvFolder(arg);
    if (cmd == L"processes") return Processes(arg);
    if (cmd == L"page" && argc > 3) return Page(ms, argv[3]);
    if (cmd == L"layout" && argc > 3) return Layout(ms, argv[3]);
    if (cmd == L"click") return Click(arg);
    if (cmd == L"tick" && argc > 3) return Tick(arg, argv[3][0] == L'1');
    if (cmd == L"boxes") {
        EnumWindows(PrintBox, 0);
        return 0;
    }
    return Fail(L"unknown question " + cmd);
}
