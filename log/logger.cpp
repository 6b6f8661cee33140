#include "log/logger.h"
#include "log/session_name.h"

#include "log/log_paths.h"
#include "log/timestamp.h"
#include "res/resource.h"
#include "res/version.h"

#include <cstdarg>
#include <strsafe.h>

Logger AppLog;

namespace {

void WarningBox(const std::wstring& caption, const wchar_t* text)
{
    MessageBoxW(nullptr, text, caption.c_str(), MB_ICONWARNING | MB_SYSTEMMODAL);
}

// True when nothing (file, directory or link target) is at the path.
// Any other failure of the test is reported through *pfUnknown.
bool NothingAt(const std::wstring& path, bool* pfUnknown)
{
    *pfUnknown = false;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME:
        return true;
    default:
        *pfUnknown = true;
        return false;
    }
}

// True when another process has the file open and does not let it be
// moved, as a running copy of the program holds its log.
bool HeldAgainstMoves(const std::wstring& path)
{
    const HANDLE h = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return false;
}

// Copies started at the same moment set up their logs one at a time, and
// the one that takes the instance mutex of wWinMain takes it in here: so
// the copy that will run has its log open, and held against moves, before
// any other copy looks at a log. Held from construction to Release.
class LogSetupLock {
public:
    LogSetupLock()
    {
        const std::wstring name = SessionName(L".log");
        if (name.empty()) {
            fHeld = true;
            return;
        }
        hLock = CreateMutexW(nullptr, FALSE, name.c_str());
        const DWORD dwWait = hLock ? WaitForSingleObject(hLock, 5000) : WAIT_FAILED;
        fHeld = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
        // The first copy owns the instance mutex from here to its end;
        // the handle is kept for as long as the process lives.
        if (fHeld)
            CreateMutexW(nullptr, TRUE, SessionName(L"").c_str());
    }
    ~LogSetupLock() { Release(); }
    LogSetupLock(const LogSetupLock&) = delete;
    LogSetupLock& operator=(const LogSetupLock&) = delete;
    // False when another copy kept the lock too long: no log is touched.
    bool Held() const { return fHeld; }
    void Release()
    {
        if (hLock) {
            if (fHeld)
                ReleaseMutex(hLock);
            CloseHandle(hLock);
            hLock = nullptr;
        }
    }
private:
    HANDLE hLock = nullptr;
    bool fHeld = false;
};

}  // namespace

Logger::Logger()
    : stTime(), csLock(), szTimeStamp(), szMessage(), ofsLog(INVALID_HANDLE_VALUE),
      fClosed(0), fLockReady(FALSE), fFailed(FALSE)
{
    wsCaption = QV_APP_TITLE;
    wsTitle = QV_APP_TITLE;
    Open();
}

Logger::~Logger()
{
    if (!fLockReady)
        return;
    EnterCriticalSection(&csLock);
    if (ofsLog != INVALID_HANDLE_VALUE && !fFailed && !fClosed) {
        GetLocalTime(&stTime);
        WriteLine(L"Stop log.");
    }
    fClosed = 1;
    if (ofsLog != INVALID_HANDLE_VALUE) {
        CloseHandle(ofsLog);
        ofsLog = INVALID_HANDLE_VALUE;
    }
    LeaveCriticalSection(&csLock);
    // csLock stays initialised: the update worker is never waited for and
    // may still call Write while the process ends.
}

std::string Logger::ToUtf8(const std::wstring& ws)
{
    if (ws.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, ws.data(), static_cast<int>(ws.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, ws.data(), static_cast<int>(ws.size()),
                        &out[0], n, nullptr, nullptr);
    return out;
}

// The prefix of stTime, the text and the line end, in one write that has
// reached the system when it returns. Each line feed is stored as CR LF,
// the text mode of a log that other programs read as text.
void Logger::WriteLine(const std::wstring& wsText)
{
    if (fFailed)
        return;
    FormatTimeStamp(stTime, szTimeStamp, ARRAYSIZE(szTimeStamp));
    const std::string sText = ToUtf8(szTimeStamp) + ToUtf8(wsText);
    std::string sBytes;
    sBytes.reserve(sText.size() + 16);
    for (const char c : sText) {
        if (c == '\n')
            sBytes += '\r';
        sBytes += c;
    }
    sBytes += "\r\n";
    DWORD cbPut = 0;
    if (!WriteFile(ofsLog, sBytes.data(), static_cast<DWORD>(sBytes.size()), &cbPut, nullptr) ||
        cbPut != sBytes.size())
        fFailed = TRUE;
}

void Logger::Open()
{
    WCHAR szExe[MAX_PATH] = {};
    SetLastError(ERROR_SUCCESS);
    const DWORD cch = GetModuleFileNameW(nullptr, szExe, MAX_PATH);
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        WarningBox(wsCaption, L"Warning!\nPath to log file is too long! Working without logging.");
        return;
    }
    if (cch == 0) {
        WarningBox(wsCaption, L"Warning!\nCan't get application's filename! Working without logging.");
        return;
    }

    const std::wstring logPath = LogPathFromExe(szExe);
    const std::wstring bakPath = BackupPathFromLog(logPath);

    LogSetupLock lock;
    if (!lock.Held())
        return;

    // When the old log cannot be tested, or cannot be moved aside because
    // it is held open (a running instance holds its log), leave it exactly
    // as it is and run without a log: the start goes on to the
    // single-instance test, and the running copy's log stays its own.
    bool fUnknown = false;
    DWORD dwBackupError = ERROR_SUCCESS;
    if (!NothingAt(logPath, &fUnknown)) {
        if (fUnknown)
            return;
        if (!MoveFileExW(logPath.c_str(), bakPath.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
            dwBackupError = GetLastError();
            if (HeldAgainstMoves(logPath))
                return;
        }
    }

    // Created or truncated; shared for reading and writing but not for
    // deletion, so nobody moves the log away while it is written. When the
    // backup could not be made (its name taken by a folder, or held open),
    // the old log is the only copy of the last run: this run is added to
    // its end instead.
    const bool fAppend = dwBackupError != ERROR_SUCCESS;
    ofsLog = CreateFileW(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, fAppend ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ofsLog == INVALID_HANDLE_VALUE) {
        lock.Release();
        WarningBox(wsCaption, L"Warning!\nCan't create log file! Working without logging.");
        return;
    }
    LARGE_INTEGER cbOld = {};
    if (fAppend && (!GetFileSizeEx(ofsLog, &cbOld) || !SetFilePointerEx(ofsLog, LARGE_INTEGER{}, nullptr, FILE_END)))
        fFailed = TRUE;

    InitializeCriticalSection(&csLock);
    fLockReady = TRUE;

    // The byte-order mark begins the file, and only there.
    static const char kBom[] = "\xEF\xBB\xBF";
    DWORD cbPut = 0;
    if (cbOld.QuadPart == 0 && (!WriteFile(ofsLog, kBom, 3, &cbPut, nullptr) || cbPut != 3))
        fFailed = TRUE;

    if (fAppend) {
        GetLocalTime(&stTime);
        WriteLine(L"Can't move the log to the backup \"" + bakPath + L"\", error " +
                  std::to_wstring(dwBackupError) + L". This run goes on in the same log.");
    }

    GetLocalTime(&stTime);
    WriteLine(L"[ " + wsTitle + L" ] Start log.");

    GetLocalTime(&stTime);
    WriteLine(L"Logfile: \"" + logPath + L"\"");
}

void Logger::Write(const wchar_t* pszFormat, ...)
{
    if (!fLockReady || fClosed)
        return;
    EnterCriticalSection(&csLock);
    if (fClosed || ofsLog == INVALID_HANDLE_VALUE) {
        LeaveCriticalSection(&csLock);
        return;
    }

    va_list args;
    va_start(args, pszFormat);
    // A longer message is cut after 511 characters, without notice.
    StringCchVPrintfW(szMessage, ARRAYSIZE(szMessage), pszFormat, args);
    va_end(args);

    GetLocalTime(&stTime);
    WriteLine(szMessage);

    LeaveCriticalSection(&csLock);
}
