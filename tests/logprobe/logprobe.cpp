// A small program that drives the real log object from its command line,
// so that tests can check the log file byte by byte.
//
//   logprobe [command args...]...   commands run in order, then it exits 0
//     write TEXT          one line "%s" with TEXT (escapes: \n \t \\ \uXXXX)
//     format FMT [TEXT]   FMT itself as the format, TEXT (escaped) for its "%s"
//     pointer HEX         "%p" of that value
//     number DEC          "%d" of that value
//     long N              one line of N characters a..z repeated
//     surrogate-cut       510 'a', then U+1F600, so the cut splits the pair
//     lines N             N lines "line <i>"
//     threads T N         T threads, N lines each, all started at once
//     fill-disk           fill the folder's file system, write, free, write
//     sleep MS            wait
//     wait-for NAME       wait (10 s at most) until a file NAME appears beside the probe
#include "log/logger.h"

#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring Unescape(const wchar_t* s)
{
    std::wstring out;
    for (const wchar_t* p = s; *p; ++p) {
        if (*p != L'\\' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        switch (*p) {
        case L'n': out += L'\n'; break;
        case L't': out += L'\t'; break;
        case L'r': out += L'\r'; break;
        case L'\\': out += L'\\'; break;
        case L'u': {
            wchar_t hex[5] = {};
            for (int i = 0; i < 4 && p[1]; ++i)
                hex[i] = *++p;
            out += static_cast<wchar_t>(wcstoul(hex, nullptr, 16));
            break;
        }
        default: out += L'\\'; out += *p; break;
        }
    }
    return out;
}

std::wstring Letters(size_t n)
{
    std::wstring s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<wchar_t>(L'a' + i % 26);
    return s;
}

struct ThreadJob {
    int id;
    int lines;
    HANDLE hGo;
};

DWORD WINAPI WriterThread(LPVOID param)
{
    const ThreadJob* job = static_cast<const ThreadJob*>(param);
    WaitForSingleObject(job->hGo, INFINITE);
    // A long, recognisable body makes a torn or mixed line visible.
    const std::wstring body = Letters(120);
    for (int i = 0; i < job->lines; ++i)
        AppLog.Write(L"thread %d line %d %s end", job->id, i, body.c_str());
    return 0;
}

void RunThreads(int count, int lines)
{
    HANDLE hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<ThreadJob> jobs(static_cast<size_t>(count));
    std::vector<HANDLE> threads;
    for (int t = 0; t < count; ++t) {
        jobs[t] = ThreadJob{t, lines, hGo};
        threads.push_back(CreateThread(nullptr, 0, WriterThread, &jobs[t], 0, nullptr));
    }
    SetEvent(hGo);
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE h : threads)
        CloseHandle(h);
    CloseHandle(hGo);
}

std::wstring OwnFolder()
{
    WCHAR sz[32768] = {};
    GetModuleFileNameW(nullptr, sz, ARRAYSIZE(sz));
    std::wstring path = sz;
    return path.substr(0, path.find_last_of(L'\\'));
}

// Fills the file system holding the probe's folder, so that the log's
// next write fails, then frees the space again: the log must stay failed.
void FillDisk()
{
    AppLog.Write(L"before fill");
    const std::wstring filler = OwnFolder() + L"\\filler.bin";
    HANDLE h = CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        AppLog.Write(L"filler not created");
        return;
    }
    std::vector<char> chunk(1 << 16, 'f');
    for (DWORD size = static_cast<DWORD>(chunk.size()); size > 0; size /= 2) {
        DWORD put = 0;
        while (WriteFile(h, chunk.data(), size, &put, nullptr) && put == size)
            ;
    }
    CloseHandle(h);
    // More than a page of lines, so that the log needs space it cannot get.
    const std::wstring body = Letters(500);
    for (int i = 0; i < 40; ++i)
        AppLog.Write(L"after fill %d %s", i, body.c_str());
    DeleteFileW(filler.c_str());
    for (int i = 0; i < 5; ++i)
        AppLog.Write(L"after free %d", i);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 2;
    int code = 0;
    for (int i = 1; i < argc; ++i) {
        const std::wstring cmd = argv[i];
        const auto arg = [&](int k) -> const wchar_t* { return i + k < argc ? argv[i + k] : L""; };
        if (cmd == L"write") {
            AppLog.Write(L"%s", Unescape(arg(1)).c_str());
            i += 1;
        } else if (cmd == L"format") {
            const std::wstring fmt = Unescape(arg(1));
            const std::wstring text = Unescape(arg(2));
            AppLog.Write(fmt.c_str(), text.c_str());
            i += 2;
        } else if (cmd == L"pointer") {
            const unsigned long long v = wcstoull(arg(1), nullptr, 16);
            AppLog.Write(L"%p", reinterpret_cast<void*>(static_cast<uintptr_t>(v)));
            i += 1;
        } else if (cmd == L"number") {
            AppLog.Write(L"%d", static_cast<int>(wcstol(arg(1), nullptr, 10)));
            i += 1;
        } else if (cmd == L"long") {
            AppLog.Write(L"%s", Letters(wcstoul(arg(1), nullptr, 10)).c_str());
            i += 1;
        } else if (cmd == L"surrogate-cut") {
            const std::wstring s = std::wstring(510, L'a') + L"\xD83D\xDE00" + L"tail";
            AppLog.Write(L"%s", s.c_str());
        } else if (cmd == L"lines") {
            const int n = static_cast<int>(wcstol(arg(1), nullptr, 10));
            for (int k = 0; k < n; ++k)
                AppLog.Write(L"line %d", k);
            i += 1;
        } else if (cmd == L"threads") {
            RunThreads(static_cast<int>(wcstol(arg(1), nullptr, 10)),
                       static_cast<int>(wcstol(arg(2), nullptr, 10)));
            i += 2;
        } else if (cmd == L"fill-disk") {
            FillDisk();
        } else if (cmd == L"wait-for") {
            const std::wstring signal = OwnFolder() + L"\\" + arg(1);
            for (int k = 0; k < 1000 && GetFileAttributesW(signal.c_str()) == INVALID_FILE_ATTRIBUTES; ++k)
                Sleep(10);
            i += 1;
        } else if (cmd == L"sleep") {
            Sleep(static_cast<DWORD>(wcstoul(arg(1), nullptr, 10)));
            i += 1;
        } else {
            code = 3;  // unknown command: the test's own mistake
        }
    }
    LocalFree(argv);
    return code;
}
