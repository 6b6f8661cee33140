// The program under test: a copy in a folder of its own, started (also
// from a path longer than MAX_PATH), waited for and ended.
#include "tests/helpers/harness.h"

#include <tlhelp32.h>

namespace qv {

namespace {

// FindWindowW matches this class in every process on the desktop, so a caller that cares whose
// window it got compares process ids, as WaitReady does.
const wchar_t kMainClass[] = L"QUORVANE";
// WaitReady looks this text up in the log byte for byte, so it has to match what the program
// writes, or every start times out.
const char kHooksReady[] = "The keyboard hook was successfully installed";
// The last step of the start-up, after the hooks: the tray icon handled,
// shown or not. Under load it comes well after the hooks.
const char kStartUpDone[] = "Exit from the HandlingTrayIcon() function";

// Both kinds of slash count as separators. A path with none comes back whole, and one that ends in
// a separator gives an empty name.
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
    // The dot is looked for in the file name alone, so one in a folder's name does not count.
    // "a.b.exe" gives "a.b.log", and a name without a dot, or with its only dot in front, keeps
    // all its letters before ".log" is added.
    const std::wstring::size_type dot = name.find_last_of(L'.');
    const std::wstring stem = (dot == std::wstring::npos || dot == 0) ? name : name.substr(0, dot);
    return ParentDir(exe) + L"\\" + stem + L".log";
}

// Native process creation, for executables whose path does not fit
// MAX_PATH: CreateProcessW refuses those (Wine checks the length), the
// loader underneath does not, and the program must be able to meet one.
struct NtUnicodeString {
    // Both lengths are in bytes, not characters, and leave out a terminating null.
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
    // The size of the whole list in bytes, this field included; with one attribute that is sizeof
    // the struct.
    SIZE_T TotalLength;
    NtPsAttribute Attributes[1];
};
// Only Size is filled in before the call, and the rest stays zero. On 64-bit the two fields make 8
// + 80 = 88 bytes, and that total is what Size passes on.
struct NtPsCreateInfo {
    SIZE_T Size;
    BYTE Rest[80];
};
// These signatures are cast onto addresses from GetProcAddress, so the compiler cannot check them:
// the argument order, the widths and NTAPI must agree with ntdll's own.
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

// The result only borrows the characters of s, so s must be a named string that outlives each use
// of it. The byte count has to fit a USHORT, which allows 32767 characters.
NtUnicodeString NtString(const std::wstring& s)
{
    NtUnicodeString u;
    u.Length = static_cast<USHORT>(s.size() * sizeof(wchar_t));
    u.MaximumLength = u.Length;
    u.Buffer = const_cast<PWSTR>(s.c_str());
    return u;
}

// Converts the path to its NT form, builds the parameter block, and creates the process with the
// image named in an attribute. On success pi owns two open handles, as after CreateProcessW; on
// failure pi is left untouched.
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
    // Checked before anything is allocated, so this return has nothing to free.
    if (!toNt || !makeParams || !freeParams || !create || !freeString)
        return false;

    NtUnicodeString ntPath = {};
    if (!toNt(exe.c_str(), &ntPath, nullptr, nullptr))
        return false;
    // The child joins this process's desktop (the tests' shell desktop).
    wchar_t desk[256] = {};
    // If the name cannot be read, desk stays empty and the parameter block gets no desktop at all
    // instead of a bare "WinSta0\".
    GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desk, sizeof(desk), nullptr);
    const std::wstring desktop = std::wstring(L"WinSta0\\") + desk;
    // The child starts in the test exe's folder, not in the folder of its own exe, unlike a start
    // through CreateProcessW below.
    const std::wstring curDir = TestExeDir() + L"\\";
    NtUnicodeString image = NtString(exe), cmdLine = NtString(cmd), cur = NtString(curDir),
                    deskName = NtString(desktop);
    PVOID params = nullptr;
    // The last argument asks for a block whose strings are plain pointers and not offsets. A
    // negative NTSTATUS means failure, and then only the NT path is there to free.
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
    // Size is in bytes, which is what Length already holds, so it is not multiplied again.
    attrs.Attributes[0].Size = ntPath.Length;
    attrs.Attributes[0].Value = ntPath.Buffer;
    HANDLE hProcess = nullptr, hThread = nullptr;
    // Both flag arguments are 0, so the first thread runs at once and needs no resume.
    const LONG status = create(&hProcess, &hThread, PROCESS_ALL_ACCESS, THREAD_ALL_ACCESS, nullptr, nullptr,
                               0, 0, params, &info, &attrs);
    // Both are freed before the status is looked at, so success and failure release the same
    // things.
    freeParams(params);
    freeString(&ntPath);
    if (status < 0)
        return false;
    pi->hProcess = hProcess;
    pi->hThread = hThread;
    // The native call gives back handles only, so the ids that CreateProcessW would have filled in
    // are asked of the handles.
    pi->dwProcessId = GetProcessId(hProcess);
    pi->dwThreadId = GetThreadId(hThread);
    return true;
}

bool StartProcess(const std::wstring& exe, const std::wstring& cmd, const std::wstring& dir,
                  PROCESS_INFORMATION* pi)
{
    // MAX_PATH is 260 and counts the terminating null, so a path of 259 characters is the longest
    // that still goes to CreateProcessW; 260 takes the native way.
    if (exe.size() >= MAX_PATH)
        return StartLongPathProcess(exe, cmd, pi);
    // CreateProcessW may write into its command line, so it gets a writable copy with its own
    // null.
    std::vector<wchar_t> cmdBuf(cmd.begin(), cmd.end());
    cmdBuf.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    return CreateProcessW(exe.c_str(), cmdBuf.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          dir.size() < MAX_PATH ? dir.c_str() : nullptr, &si, pi) != FALSE;
}

}  // namespace

// Last resort for a program the test left running: its boxes are closed, then it is terminated and
// given 5 s to go. One that has already ended only has its handle closed.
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

// Puts a copy of the exe in its folder and starts it, without waiting for it to get ready. Returns
// null when the copy or the start fails; else the Program owns the process handle.
std::unique_ptr<Program> StartProgram(const std::wstring& args, const std::wstring& exeName,
                                      const std::wstring& dir)
{
    std::unique_ptr<Program> p(new Program);
    // "Quorvane.exe" gives "Quorvane" as the name for the fresh folder; a name without a dot is
    // used whole.
    const std::wstring stem = exeName.substr(0, exeName.find_last_of(L'.'));
    p->dir = dir.empty() ? FreshDir(stem) : dir;
    MakeDirs(p->dir);
    p->exe = p->dir + L"\\" + exeName;
    p->log = LogBeside(p->exe);

    const std::wstring source = ProgramPath(exeName);
    // A second start beside a running instance reuses its exe, which the
    // running process keeps locked.
    const bool fReuse = !dir.empty() && FileExists(p->exe);
    // FALSE lets the copy replace an exe left in that folder. A named folder whose exe already
    // exists skips the copy.
    if (!fReuse && !CopyFileW(ExtendedPath(source).c_str(), ExtendedPath(p->exe).c_str(), FALSE))
        return nullptr;

    // The quotes keep a path with spaces together as the first argument.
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

::testing::AssertionResult WaitReady(const Program& p, DWORD timeoutMs)
{
    bool ended = false;
    const bool ready = WaitUntil([&] {
        // A process that has ended can no longer get ready, so this stops the wait early; `ended`
        // then keeps that true from passing as success.
        if (!p.hProcess || WaitForSingleObject(p.hProcess, 0) != WAIT_TIMEOUT) {
            ended = true;
            return true;
        }
        HWND hwnd = MainWindow();
        DWORD pid = 0;
        if (hwnd)
            GetWindowThreadProcessId(hwnd, &pid);
        // The window may belong to another running instance; with no window at all pid stays 0 and
        // does not match either.
        if (pid != p.pid)
            return false;
        const std::string log = ReadBytes(p.log);
        const size_t hooks = log.find(kHooksReady);
        // The search for the last step begins at the hooks line, so the same text further up in
        // the log does not count.
        return hooks != std::string::npos && log.find(kStartUpDone, hooks) != std::string::npos;
    }, timeoutMs);
    if (ready && !ended)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Utf8(p.exe) << (ended ? " ended" : " is not ready")
                                         << " (no main window with both hooks and the tray icon handled in "
                                         << timeoutMs << " ms)\n" << ProgramState(p);
}

// STILL_ACTIVE stands for "no exit code yet": no process, a wait that ran out, or a code that
// could not be read.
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

// The handle stays open, so WaitExit can still read the exit code 0xDEAD; the destructor closes
// it.
void Kill(Program& p)
{
    if (!p.hProcess)
        return;
    TerminateProcess(p.hProcess, 0xDEAD);
    WaitForSingleObject(p.hProcess, 5000);
}

// The message is posted, not sent, so a busy program cannot block the test beyond timeoutMs.
DWORD CloseProgram(const Program& p, DWORD timeoutMs)
{
    PostMessageW(MainWindow(), WM_CLOSE, 0, 0);
    return WaitExit(p, timeoutMs);
}

HWND MainWindow()
{
    return FindWindowW(kMainClass, nullptr);
}

// A modify with no flags set changes nothing, but it succeeds only when the shell knows an icon
// with this window and id.
bool TrayIconPresent(HWND hMain)
{
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hMain;
    nid.uID = IDI_APPICON;
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

std::string ProgramState(const Program& p, size_t lastLines)
{
    return LastLines(ReadLog(p), lastLines) + DescribeBoxes(p.pid);
}

// Returns an empty list when no snapshot succeeds within a second, so a caller has to tell that
// from a real answer, as ModuleLoaded does.
std::vector<ModuleInfo> Modules(DWORD pid)
{
    std::vector<ModuleInfo> modules;
    HANDLE hSnap = INVALID_HANDLE_VALUE;
    // A snapshot taken while the process loads a module can fail; try again.
    WaitUntil(
        [&] {
            hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
            return hSnap != INVALID_HANDLE_VALUE;
        },
        1000);
    if (hSnap == INVALID_HANDLE_VALUE)
        return modules;
    MODULEENTRY32W me = {};
    // Module32FirstW fails unless dwSize is set beforehand.
    me.dwSize = sizeof(me);
    for (BOOL ok = Module32FirstW(hSnap, &me); ok; ok = Module32NextW(hSnap, &me)) {
        ModuleInfo m{me.szModule, me.szExePath};
        // Name and path are lowered so that callers can compare them with ==.
        CharLowerBuffW(&m.name[0], static_cast<DWORD>(m.name.size()));
        CharLowerBuffW(&m.path[0], static_cast<DWORD>(m.path.size()));
        modules.push_back(m);
    }
    CloseHandle(hSnap);
    return modules;
}

// The name has to be given in lower case, since Modules lowers the names it is compared with.
bool ModuleLoaded(DWORD pid, const std::wstring& name)
{
    bool fKernel32 = false;
    bool fFound = false;
    for (const ModuleInfo& m : Modules(pid)) {
        fKernel32 = fKernel32 || m.name == L"kernel32.dll";
        fFound = fFound || m.name == name;
    }
    // kernel32 is in every list: without it the list was not read.
    EXPECT_TRUE(fKernel32) << "no module list of process " << pid;
    return fFound;
}

}  // namespace qv
