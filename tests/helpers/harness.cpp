#include "harness.h"

#include <atomic>
#include <map>
#include <mutex>
#include <regex>

namespace qv {

namespace {

const wchar_t kMainClass[] = L"QUORVANE";
const char kHooksReady[] = "The keyboard hook was successfully installed";

std::wstring DirOf(const std::wstring& path)
{
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring NameOf(const std::wstring& path)
{
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The program's own rule, restated here so that the harness does not
// depend on the code under test: the file name's extension becomes ".log".
std::wstring LogBeside(const std::wstring& exe)
{
    const std::wstring name = NameOf(exe);
    const std::wstring::size_type dot = name.find_last_of(L'.');
    const std::wstring stem = (dot == std::wstring::npos || dot == 0) ? name : name.substr(0, dot);
    return DirOf(exe) + L"\\" + stem + L".log";
}

// Long paths pass through the file APIs only with the \\?\ prefix.
std::wstring Extended(const std::wstring& path)
{
    if (path.size() < MAX_PATH - 12 || path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    return L"\\\\?\\" + path;
}

bool CreateDirs(const std::wstring& path)
{
    if (path.empty())
        return false;
    const DWORD attr = GetFileAttributesW(Extended(path).c_str());
    if (attr != INVALID_FILE_ATTRIBUTES)
        return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::wstring parent = DirOf(path);
    if (!parent.empty() && parent != path && parent.size() > 2)
        CreateDirs(parent);
    return CreateDirectoryW(Extended(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring ClassOf(HWND hwnd)
{
    wchar_t sz[256] = {};
    GetClassNameW(hwnd, sz, ARRAYSIZE(sz));
    return sz;
}

std::wstring TextOf(HWND hwnd)
{
    // WM_GETTEXT through SendMessageTimeout: a hung box must not hang the test.
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &len))
        return std::wstring();
    std::wstring s(static_cast<size_t>(len) + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(&s[0]),
                             SMTO_ABORTIFHUNG, 1000, &got))
        return std::wstring();
    s.resize(static_cast<size_t>(got));
    return s;
}

bool IsTextClass(const std::wstring& cls)
{
    return _wcsicmp(cls.c_str(), L"Static") == 0 || _wcsicmp(cls.c_str(), L"SysLink") == 0 ||
           _wcsicmp(cls.c_str(), L"Edit") == 0;
}

BoxInfo ReadBox(HWND hwnd)
{
    BoxInfo b;
    b.hwnd = hwnd;
    b.caption = TextOf(hwnd);
    b.owner = GetWindow(hwnd, GW_OWNER);
    b.style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    b.exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));

    std::wstring msgText;
    bool fMessageBox = false;
    std::vector<std::wstring> texts;
    // Direct and nested children alike: a task dialog keeps its texts in
    // an inner dialog.
    for (HWND child = FindWindowExW(hwnd, nullptr, nullptr, nullptr); child;
         child = FindWindowExW(hwnd, child, nullptr, nullptr)) {
        const std::wstring cls = ClassOf(child);
        if (_wcsicmp(cls.c_str(), L"Button") == 0) {
            b.buttons.push_back(TextOf(child));
            b.buttonIds.push_back(GetDlgCtrlID(child));
        } else if (IsTextClass(cls)) {
            const std::wstring t = TextOf(child);
            if (_wcsicmp(cls.c_str(), L"Static") == 0 && GetDlgCtrlID(child) == 0xFFFF) {
                fMessageBox = true;
                msgText = t;
            } else if (!t.empty()) {
                texts.push_back(t);
            }
        }
    }
    if (!fMessageBox) {
        // Deeper levels (task dialogs host their controls in child windows).
        std::vector<HWND> stack;
        for (HWND c = FindWindowExW(hwnd, nullptr, nullptr, nullptr); c; c = FindWindowExW(hwnd, c, nullptr, nullptr))
            stack.push_back(c);
        for (size_t i = 0; i < stack.size() && i < 512; ++i) {
            for (HWND g = FindWindowExW(stack[i], nullptr, nullptr, nullptr); g;
                 g = FindWindowExW(stack[i], g, nullptr, nullptr)) {
                stack.push_back(g);
                const std::wstring cls = ClassOf(g);
                if (_wcsicmp(cls.c_str(), L"Button") == 0) {
                    b.buttons.push_back(TextOf(g));
                    b.buttonIds.push_back(GetDlgCtrlID(g));
                } else if (IsTextClass(cls)) {
                    const std::wstring t = TextOf(g);
                    if (!t.empty())
                        texts.push_back(t);
                }
            }
        }
    }
    if (fMessageBox) {
        b.text = msgText;
    } else {
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i)
                b.text += L"\n";
            b.text += texts[i];
        }
    }
    b.isMessageBox = fMessageBox;
    return b;
}

struct EnumBoxes {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectBox(HWND hwnd, LPARAM lp)
{
    EnumBoxes* e = reinterpret_cast<EnumBoxes*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == e->pid && IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32770")
        e->found.push_back(hwnd);
    return TRUE;
}

void SendKey(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    switch (vk) {
    case VK_LWIN: case VK_RWIN: case VK_RCONTROL: case VK_RMENU: case VK_APPS:
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_DIVIDE: case VK_NUMLOCK:
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
        break;
    default:
        break;
    }
    if (up)
        in.ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof(in));
}

// Native process creation, for executables whose path does not fit
// MAX_PATH: CreateProcessW refuses those (Wine checks the length), the
// loader underneath does not, and the program must be able to meet one.
struct NtUnicodeString {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};
struct NtPsAttribute {
    ULONG_PTR Attribute;
    SIZE_T Size;
    PVOID Value;
    PSIZE_T ReturnLength;
};
struct NtPsAttributeList {
    SIZE_T TotalLength;
    NtPsAttribute Attributes[1];
};
struct NtPsCreateInfo {
    SIZE_T Size;
    BYTE Rest[80];
};
typedef LONG(NTAPI* RtlDosPathNameToNtPathName_U_t)(PCWSTR, NtUnicodeString*, PWSTR*, PVOID);
typedef LONG(NTAPI* RtlCreateProcessParametersEx_t)(PVOID*, NtUnicodeString*, NtUnicodeString*,
                                                     NtUnicodeString*, NtUnicodeString*, PVOID,
                                                     NtUnicodeString*, NtUnicodeString*,
                                                     NtUnicodeString*, NtUnicodeString*, ULONG);
typedef LONG(NTAPI* RtlDestroyProcessParameters_t)(PVOID);
typedef LONG(NTAPI* NtCreateUserProcess_t)(PHANDLE, PHANDLE, ACCESS_MASK, ACCESS_MASK, PVOID, PVOID,
                                            ULONG, ULONG, PVOID, NtPsCreateInfo*, NtPsAttributeList*);
typedef LONG(NTAPI* NtResumeThread_t)(HANDLE, PULONG);
typedef VOID(NTAPI* RtlFreeUnicodeString_t)(NtUnicodeString*);

NtUnicodeString NtString(const std::wstring& s)
{
    NtUnicodeString u;
    u.Length = static_cast<USHORT>(s.size() * sizeof(wchar_t));
    u.MaximumLength = u.Length;
    u.Buffer = const_cast<PWSTR>(s.c_str());
    return u;
}

bool StartLongPathProcess(const std::wstring& exe, const std::wstring& cmd, PROCESS_INFORMATION* pi)
{
    HMODULE nt = GetModuleHandleW(L"ntdll.dll");
    const auto toNt = reinterpret_cast<RtlDosPathNameToNtPathName_U_t>(
        reinterpret_cast<void*>(GetProcAddress(nt, "RtlDosPathNameToNtPathName_U")));
    const auto makeParams = reinterpret_cast<RtlCreateProcessParametersEx_t>(
        reinterpret_cast<void*>(GetProcAddress(nt, "RtlCreateProcessParametersEx")));
    const auto freeParams = reinterpret_cast<RtlDestroyProcessParameters_t>(
        reinterpret_cast<void*>(GetProcAddress(nt, "RtlDestroyProcessParameters")));
    const auto create = reinterpret_cast<NtCreateUserProcess_t>(
        reinterpret_cast<void*>(GetProcAddress(nt, "NtCreateUserProcess")));
    const auto freeString = reinterpret_cast<RtlFreeUnicodeString_t>(
        reinterpret_cast<void*>(GetProcAddress(nt, "RtlFreeUnicodeString")));
    if (!toNt || !makeParams || !freeParams || !create || !freeString)
        return false;

    NtUnicodeString ntPath = {};
    if (!toNt(exe.c_str(), &ntPath, nullptr, nullptr))
        return false;
    // The child joins this process's desktop (the tests' shell desktop).
    wchar_t desk[256] = {};
    GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desk, sizeof(desk), nullptr);
    const std::wstring desktop = std::wstring(L"WinSta0\\") + desk;
    const std::wstring curDir = TestExeDir() + L"\\";
    NtUnicodeString image = NtString(exe), cmdLine = NtString(cmd), cur = NtString(curDir),
                    deskName = NtString(desktop);
    PVOID params = nullptr;
    if (makeParams(&params, &image, nullptr, &cur, &cmdLine, nullptr, nullptr, desk[0] ? &deskName : nullptr,
                   nullptr, nullptr, 1 /* normalised */) < 0) {
        freeString(&ntPath);
        return false;
    }
    NtPsCreateInfo info = {};
    info.Size = sizeof(info);
    NtPsAttributeList attrs = {};
    attrs.TotalLength = sizeof(attrs);
    attrs.Attributes[0].Attribute = 0x20005;  // PS_ATTRIBUTE_IMAGE_NAME
    attrs.Attributes[0].Size = ntPath.Length;
    attrs.Attributes[0].Value = ntPath.Buffer;
    HANDLE hProcess = nullptr, hThread = nullptr;
    const LONG status = create(&hProcess, &hThread, PROCESS_ALL_ACCESS, THREAD_ALL_ACCESS, nullptr, nullptr,
                               0, 0, params, &info, &attrs);
    freeParams(params);
    freeString(&ntPath);
    if (status < 0)
        return false;
    pi->hProcess = hProcess;
    pi->hThread = hThread;
    pi->dwProcessId = GetProcessId(hProcess);
    pi->dwThreadId = GetThreadId(hThread);
    return true;
}

bool StartProcess(const std::wstring& exe, const std::wstring& cmd, const std::wstring& dir,
                  PROCESS_INFORMATION* pi)
{
    if (exe.size() >= MAX_PATH)
        return StartLongPathProcess(exe, cmd, pi);
    std::vector<wchar_t> cmdBuf(cmd.begin(), cmd.end());
    cmdBuf.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    return CreateProcessW(exe.c_str(), cmdBuf.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          dir.size() < MAX_PATH ? dir.c_str() : nullptr, &si, pi) != FALSE;
}

}  // namespace

// ---- Paths and files ------------------------------------------------------

// The build folder: the nearest folder above the test exe with a CMakeCache.txt.
std::wstring BuildDir()
{
    static const std::wstring dir = [] {
        std::wstring d = TestExeDir();
        for (std::wstring probe = d; !probe.empty(); probe = DirOf(probe)) {
            if (GetFileAttributesW((probe + L"\\CMakeCache.txt").c_str()) != INVALID_FILE_ATTRIBUTES)
                return probe;
            if (probe.size() <= 3)
                break;
        }
        return DirOf(d);  // the test exe lands in <build>/tests
    }();
    return dir;
}


std::wstring TestExeDir()
{
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &buf[0], static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return DirOf(buf);
}

std::wstring ProgramPath(const std::wstring& name)
{
    const std::wstring build = BuildDir();
    const std::wstring stem = name.substr(0, name.find_last_of(L'.'));
    const std::wstring candidates[] = {
        build + L"\\" + name,
        TestExeDir() + L"\\" + name,
        build + L"\\tests\\" + name,
        build + L"\\tests\\" + stem + L"\\" + name,
    };
    for (const std::wstring& c : candidates)
        if (FileExists(c))
            return c;
    return candidates[0];
}

std::wstring FreshDir(const std::wstring& name)
{
    static std::atomic<unsigned> counter{0};
    const std::wstring root = BuildDir() + L"\\tmp";
    CreateDirs(root);
    for (;;) {
        const std::wstring dir = root + L"\\" + name + L"-" + std::to_wstring(GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(++counter) + L"-" +
                                 std::to_wstring(GetTickCount64() % 100000);
        if (CreateDirs(DirOf(dir)) && CreateDirectoryW(Extended(dir).c_str(), nullptr))
            return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return dir;  // the caller's next step fails and says where
    }
}

std::string ReadBytes(const std::wstring& path)
{
    HANDLE h = CreateFileW(Extended(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return out;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    const BOOL ok = bytes.empty() ||
                    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
    return ok && put == bytes.size();
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(Extended(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirs(const std::wstring& path)
{
    return CreateDirs(path);
}

std::vector<std::wstring> ListDir(const std::wstring& dir)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(Extended(dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0)
            names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

std::string Utf8(const std::wstring& ws)
{
    if (ws.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, ws.data(), static_cast<int>(ws.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, ws.data(), static_cast<int>(ws.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring Wide(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring ws(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &ws[0], n);
    return ws;
}

const std::regex& PrefixPattern()
{
    static const std::regex re(R"(^\d{4,5}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \| )");
    return re;
}

std::vector<std::string> LogLines(const std::wstring& logPath)
{
    std::string bytes = ReadBytes(logPath);
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    std::vector<std::string> lines;
    std::string::size_type pos = 0;
    while (pos < bytes.size()) {
        const std::string::size_type end = bytes.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(pos));  // an unfinished last line
            break;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::vector<std::string> LogMessages(const std::wstring& logPath)
{
    std::vector<std::string> out;
    for (const std::string& line : LogLines(logPath)) {
        std::smatch m;
        if (std::regex_search(line, m, PrefixPattern()))
            out.push_back(line.substr(static_cast<size_t>(m.length(0))));
        else
            out.push_back(line);
    }
    return out;
}

// ---- The program under test -------------------------------------------------

Program::~Program()
{
    if (hProcess) {
        if (WaitForSingleObject(hProcess, 0) == WAIT_TIMEOUT) {
            CloseAllBoxes(pid);
            TerminateProcess(hProcess, 0xDEAD);
            WaitForSingleObject(hProcess, 5000);
        }
        CloseHandle(hProcess);
        hProcess = nullptr;
    }
}

std::unique_ptr<Program> StartProgram(const std::wstring& args, const std::wstring& exeName,
                                      const std::wstring& dir)
{
    std::unique_ptr<Program> p(new Program);
    const std::wstring stem = exeName.substr(0, exeName.find_last_of(L'.'));
    p->dir = dir.empty() ? FreshDir(stem) : dir;
    CreateDirs(p->dir);
    p->exe = p->dir + L"\\" + exeName;
    p->log = LogBeside(p->exe);

    const std::wstring source = ProgramPath(exeName);
    // A second start beside a running instance reuses its exe, which the
    // running process keeps locked.
    const bool fReuse = !dir.empty() && FileExists(p->exe);
    if (!fReuse && !CopyFileW(Extended(source).c_str(), Extended(p->exe).c_str(), FALSE))
        return nullptr;

    std::wstring cmd = L"\"" + p->exe + L"\"";
    if (!args.empty())
        cmd += L" " + args;

    PROCESS_INFORMATION pi = {};
    if (!StartProcess(p->exe, cmd, p->dir, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    p->hProcess = pi.hProcess;
    p->pid = pi.dwProcessId;
    return p;
}

bool WaitReady(const Program& p, DWORD timeoutMs)
{
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    for (;;) {
        if (!p.hProcess || WaitForSingleObject(p.hProcess, 0) != WAIT_TIMEOUT)
            return false;
        HWND hwnd = MainWindow();
        DWORD pid = 0;
        if (hwnd)
            GetWindowThreadProcessId(hwnd, &pid);
        if (pid == p.pid && ReadBytes(p.log).find(kHooksReady) != std::string::npos)
            return true;
        if (GetTickCount64() >= until)
            return false;
        Sleep(25);
    }
}

DWORD WaitExit(const Program& p, DWORD timeoutMs)
{
    if (!p.hProcess)
        return STILL_ACTIVE;
    if (WaitForSingleObject(p.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(p.hProcess, &code);
    return code;
}

void Kill(Program& p)
{
    if (!p.hProcess)
        return;
    TerminateProcess(p.hProcess, 0xDEAD);
    WaitForSingleObject(p.hProcess, 5000);
}

HWND MainWindow()
{
    return FindWindowW(kMainClass, nullptr);
}

bool WaitForLog(const Program& p, const std::string& needle, DWORD timeoutMs)
{
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    for (;;) {
        if (ReadBytes(p.log).find(needle) != std::string::npos)
            return true;
        if (GetTickCount64() >= until)
            return false;
        Sleep(25);
    }
}

std::vector<std::string> Messages(const Program& p)
{
    return LogMessages(p.log);
}

// ---- Input --------------------------------------------------------------------

void KeyDown(WORD vk) { SendKey(vk, false); }
void KeyUp(WORD vk) { SendKey(vk, true); }

void Tap(WORD vk)
{
    KeyDown(vk);
    Sleep(10);
    KeyUp(vk);
}

void Chord(WORD vk)
{
    KeyDown(VK_LCONTROL);
    Sleep(10);
    KeyDown(VK_LWIN);
    Sleep(10);
    Tap(vk);
    Sleep(10);
    KeyUp(VK_LWIN);
    Sleep(10);
    KeyUp(VK_LCONTROL);
}

void MouseMove(int x, int y)
{
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = vw > 1 ? MulDiv(x - vx, 65535, vw - 1) : 0;
    in.mi.dy = vh > 1 ? MulDiv(y - vy, 65535, vh - 1) : 0;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    SendInput(1, &in, sizeof(in));
}

void MouseButton(DWORD downFlag, DWORD upFlag)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = downFlag;
    SendInput(1, &in, sizeof(in));
    Sleep(10);
    in.mi.dwFlags = upFlag;
    SendInput(1, &in, sizeof(in));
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

// ---- Target windows -------------------------------------------------------------

struct TargetWindow::Impl {
    TargetShape shape;
    HANDLE hThread = nullptr;
    DWORD tid = 0;
    HANDLE hReady = nullptr;
    HWND hwnd = nullptr;
    mutable std::mutex mu;
    std::map<UINT, int> counts;
    std::vector<WPARAM> keyDowns;
};

namespace {

const UINT WM_TARGET_ACTIVATE = WM_APP + 0x51;
const UINT WM_TARGET_QUIT = WM_APP + 0x52;
thread_local TargetWindow::Impl* tlsTarget = nullptr;

LRESULT CALLBACK TargetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    TargetWindow::Impl* impl = tlsTarget;
    if (impl) {
        std::lock_guard<std::mutex> lock(impl->mu);
        ++impl->counts[msg];
        if (msg == WM_KEYDOWN)
            impl->keyDowns.push_back(wp);
    }
    switch (msg) {
    case WM_TARGET_ACTIVATE:
        SetForegroundWindow(hwnd);
        SetActiveWindow(hwnd);
        SetFocus(hwnd);
        return 0;
    case WM_TARGET_QUIT:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

DWORD WINAPI TargetThread(LPVOID param)
{
    TargetWindow::Impl* impl = static_cast<TargetWindow::Impl*>(param);
    tlsTarget = impl;
    const std::wstring cls = impl->shape.className.empty() ? L"QvTestTarget" : impl->shape.className;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = cls.c_str();
    RegisterClassExW(&wc);  // already registered by an earlier window: fine
    const TargetShape& s = impl->shape;
    HWND hwnd = CreateWindowExW(s.exStyle, cls.c_str(), s.title.c_str(), s.style, s.x, s.y, s.width,
                                s.height, nullptr, nullptr, wc.hInstance, nullptr);
    impl->hwnd = hwnd;
    if (hwnd) {
        ShowWindow(hwnd, s.showCmd);
        UpdateWindow(hwnd);
    }
    SetEvent(impl->hReady);
    if (!hwnd)
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    tlsTarget = nullptr;
    return 0;
}

}  // namespace

TargetWindow::TargetWindow(const TargetShape& shape) : impl(new Impl)
{
    impl->shape = shape;
    impl->hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    impl->hThread = CreateThread(nullptr, 0, TargetThread, impl.get(), 0, &impl->tid);
    if (impl->hThread) {
        HANDLE waits[2] = {impl->hReady, impl->hThread};
        WaitForMultipleObjects(2, waits, FALSE, 10000);
    }
}

TargetWindow::~TargetWindow()
{
    if (impl->hThread) {
        if (impl->hwnd)
            PostMessageW(impl->hwnd, WM_TARGET_QUIT, 0, 0);
        if (WaitForSingleObject(impl->hThread, 5000) != WAIT_OBJECT_0) {
            PostThreadMessageW(impl->tid, WM_QUIT, 0, 0);
            WaitForSingleObject(impl->hThread, 2000);
        }
        CloseHandle(impl->hThread);
    }
    if (impl->hReady)
        CloseHandle(impl->hReady);
}

HWND TargetWindow::hwnd() const { return impl->hwnd; }

RECT TargetWindow::Rect() const
{
    RECT rc = {};
    GetWindowRect(impl->hwnd, &rc);
    return rc;
}

int TargetWindow::Count(UINT msg) const
{
    std::lock_guard<std::mutex> lock(impl->mu);
    const auto it = impl->counts.find(msg);
    return it == impl->counts.end() ? 0 : it->second;
}

std::vector<WPARAM> TargetWindow::KeyDowns() const
{
    std::lock_guard<std::mutex> lock(impl->mu);
    return impl->keyDowns;
}

void TargetWindow::Activate() const
{
    if (!impl->hwnd)
        return;
    SetForegroundWindow(impl->hwnd);
    PostMessageW(impl->hwnd, WM_TARGET_ACTIVATE, 0, 0);
    const ULONGLONG until = GetTickCount64() + 3000;
    while (GetForegroundWindow() != impl->hwnd && GetTickCount64() < until)
        Sleep(10);
}

// ---- Boxes and dialogs ---------------------------------------------------------------

std::vector<BoxInfo> Boxes(DWORD pid)
{
    EnumBoxes e{pid, {}};
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&e));
    std::vector<BoxInfo> out;
    for (HWND h : e.found)
        out.push_back(ReadBox(h));
    return out;
}

bool WaitForBox(DWORD pid, const std::wstring& caption, BoxInfo* out, DWORD timeoutMs)
{
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    for (;;) {
        for (const BoxInfo& b : Boxes(pid)) {
            if (caption.empty() || b.caption == caption) {
                if (out)
                    *out = b;
                return true;
            }
        }
        if (GetTickCount64() >= until)
            return false;
        Sleep(25);
    }
}

void PressButton(HWND box, int id)
{
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

void CloseAllBoxes(DWORD pid)
{
    for (int round = 0; round < 20; ++round) {
        const std::vector<BoxInfo> boxes = Boxes(pid);
        if (boxes.empty())
            return;
        for (const BoxInfo& b : boxes) {
            int id = -1;
            for (int want : {IDCANCEL, IDNO, IDOK}) {
                for (int have : b.buttonIds)
                    if (have == want && id < 0)
                        id = want;
            }
            // Escape sends IDCANCEL to every dialog, even one without a
            // Cancel button; pressing some other button could act.
            if (id < 0)
                id = IDCANCEL;
            PressButton(b.hwnd, id);
        }
        Sleep(100);
    }
}

int FindLine(const std::vector<std::string>& lines, const std::string& pattern, int from)
{
    const std::regex re(pattern);
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (std::regex_search(lines[i], re))
            return i;
    return -1;
}

bool TrayIconPresent(HWND hMain)
{
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hMain;
    nid.uID = 102;
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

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

}  // namespace qv
