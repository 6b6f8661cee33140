// Paths and files of the tests: the build tree, fresh folders, whole-file
// reads and writes (long paths too), text conversions.
#include "tests/helpers/harness.h"

#include <atomic>

namespace qv {

// Finds the build tree from the running exe, makes folders in it and moves whole files and text
// between Windows and Unix forms. BuildDir climbs with ParentDir from TestExeDir, and ProgramPath
// and FreshDir build on its result. File access goes mostly through ExtendedPath, so callers pass
// ordinary absolute paths. Failures come back as empty or false values and not as exceptions,
// which leaves it to the caller to check.
std::wstring ParentDir(const std::wstring& path)
{
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Long paths pass through the file APIs only with the \\?\ prefix.
std::wstring ExtendedPath(const std::wstring& path)
{
    // The limit is 248 characters, the one CreateDirectoryW has, which is stricter than MAX_PATH
    // for files. The prefix also turns off path normalising, so a long path must be absolute and
    // use backslashes.
    if (path.size() < MAX_PATH - 12 || path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    return L"\\\\?\\" + path;
}

// The build folder: the nearest folder above the test exe with a CMakeCache.txt.
std::wstring BuildDir()
{
    // Worked out once, on the first call, and kept for the life of the process.
    static const std::wstring dir = [] {
        std::wstring d = TestExeDir();
        for (std::wstring probe = d; !probe.empty(); probe = ParentDir(probe)) {
            if (GetFileAttributesW((probe + L"\\CMakeCache.txt").c_str()) != INVALID_FILE_ATTRIBUTES)
                return probe;
            // Three characters or fewer is a drive root such as "C:" or "C:\", with nothing above
            // it to try.
            if (probe.size() <= 3)
                break;
        }
        return ParentDir(d);  // the test exe lands in <build>/tests
    }();
    return dir;
}

std::wstring TestExeDir()
{
    // 32768 characters is enough for an extended-length path; the buffer is then cut to the length
    // returned, which drops the padding nulls.
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &buf[0], static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return ParentDir(buf);
}

std::wstring ProgramPath(const std::wstring& name)
{
    const std::wstring build = BuildDir();
    // For "Quorvane.exe" the stem is "Quorvane", so the last candidate is
    // tests\Quorvane\Quorvane.exe in the build folder.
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
    // When none exists the first candidate is returned, so the caller's failure can name a real
    // path.
    return candidates[0];
}

std::wstring FreshDir(const std::wstring& name)
{
    static std::atomic<unsigned> counter{0};
    const std::wstring root = BuildDir() + L"\\tmp";
    MakeDirs(root);
    for (;;) {
        // The process id separates test processes running at once, and the atomic counter
        // separates calls and threads within one.
        const std::wstring dir = root + L"\\" + name + L"-" + std::to_wstring(GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(++counter) + L"-" +
                                 std::to_wstring(GetTickCount64() % 100000);
        // CreateDirectoryW makes the last folder because it fails on an existing one, where
        // MakeDirs would accept it. On a clash the loop tries again with the next counter value.
        // The parent is made first in case name itself contains a separator.
        if (MakeDirs(ParentDir(dir)) && CreateDirectoryW(ExtendedPath(dir).c_str(), nullptr))
            return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return dir;  // the caller's next step fails and says where
    }
}

std::string ReadBytes(const std::wstring& path)
{
    // Sharing read, write and delete lets a file be read while another process still has it open
    // for writing, such as a log or the browser record.
    HANDLE h = CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ,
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
    HANDLE h = CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    // Empty content skips the write, put stays 0 and still equals the size, so an empty file
    // counts as success.
    const BOOL ok = bytes.empty() ||
                    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
    return ok && put == bytes.size();
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(ExtendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirs(const std::wstring& path)
{
    if (path.empty())
        return false;
    const DWORD attr = GetFileAttributesW(ExtendedPath(path).c_str());
    // A path that exists succeeds only if it is a folder; a plain file of that name gives false.
    if (attr != INVALID_FILE_ATTRIBUTES)
        return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::wstring parent = ParentDir(path);
    // Recursion stops at the drive: the parent of "C:\a" is "C:", two characters long. The
    // recursive result is ignored because the create below fails if the parent is absent.
    if (!parent.empty() && parent != path && parent.size() > 2)
        MakeDirs(parent);
    // Another process may create the folder after the check above, so finding it there already is
    // accepted.
    return CreateDirectoryW(ExtendedPath(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::vector<std::wstring> ListDir(const std::wstring& dir)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(ExtendedPath(dir + L"\\*").c_str(), &fd);
    // A folder that cannot be opened gives the same empty list as one with nothing in it.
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
    // The conversion call fails on a length of 0, so empty text is answered here.
    if (ws.empty())
        return std::string();
    // The first call only measures. An explicit length is passed, so no terminator is counted: one
    // é gives n = 2.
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

std::wstring WinPath(const std::string& unixPath)
{
    std::wstring w = L"Z:" + Wide(unixPath);
    for (wchar_t& ch : w)
        if (ch == L'/')
            ch = L'\\';
    return w;
}

std::string UnixPath(const std::wstring& winPath)
{
    // Looked up at run time because only Wine's kernel32 exports it; elsewhere the result is
    // empty, and BrowserRecorder then stays not ready.
    typedef char*(CDECL * ToUnix)(LPCWSTR);
    // Through void*: every export comes as FARPROC.
    const ToUnix toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix)
        return std::string();
    char* p = toUnix(winPath.c_str());
    if (!p)
        return std::string();
    std::string s(p);
    // Wine allocates the returned string on the process heap and the caller owns it, so it is
    // copied and then released with HeapFree.
    HeapFree(GetProcessHeap(), 0, p);
    return s;
}

}  // namespace qv
