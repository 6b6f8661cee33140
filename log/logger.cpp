#include "log/logger.h"

#include "app/version.h"
#include "log/log_paths.h"
#include "log/timestamp.h"

#include <cstdarg>
#include <locale>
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

}  // namespace

Logger::Logger()
    : stTime(), csLock(), szTimeStamp(), szMessage(), fClosed(0), fLockReady(FALSE)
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
    if (ofsLog.is_open() && ofsLog.good() && !fClosed) {
        GetLocalTime(&stTime);
        WritePrefix();
        ofsLog << "Stop log." << '\n';
        ofsLog.flush();
    }
    fClosed = 1;
    if (ofsLog.is_open())
        ofsLog.close();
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

void Logger::WritePrefix()
{
    FormatTimeStamp(stTime, szTimeStamp, ARRAYSIZE(szTimeStamp));
    ofsLog << ToUtf8(szTimeStamp);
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

    // When the old log cannot be tested or moved aside (a running instance
    // holds it open), leave it exactly as it is and run without a log: the
    // start goes on to the single-instance test.
    bool fUnknown = false;
    if (!NothingAt(logPath, &fUnknown)) {
        if (fUnknown)
            return;
        if (!MoveFileExW(logPath.c_str(), bakPath.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
            return;
    }

    // Text mode (the CRT stores each line feed as CR LF), shared for reading
    // and writing but not for deletion.
    ofsLog.open(logPath.c_str(), std::ios::out | std::ios::trunc);
    if (!ofsLog.is_open()) {
        WarningBox(wsCaption, L"Warning!\nCan't create log file! Working without logging.");
        return;
    }

    InitializeCriticalSection(&csLock);
    fLockReady = TRUE;

    ofsLog << "\xEF\xBB\xBF";
    try {
        ofsLog.imbue(std::locale(".UTF-8"));
    } catch (...) {
        // Every byte reaches the stream already converted; the locale is
        // a courtesy that some runtimes cannot give.
    }

    GetLocalTime(&stTime);
    WritePrefix();
    ofsLog << "[ " << ToUtf8(wsTitle) << " ] Start log." << '\n';
    ofsLog.flush();

    GetLocalTime(&stTime);
    WritePrefix();
    ofsLog << "Logfile: \"" << ToUtf8(logPath) << "\"" << '\n';
    ofsLog.flush();
}

void Logger::Write(const wchar_t* pszFormat, ...)
{
    if (!fLockReady || fClosed)
        return;
    EnterCriticalSection(&csLock);
    if (fClosed || !ofsLog.is_open()) {
        LeaveCriticalSection(&csLock);
        return;
    }

    va_list args;
    va_start(args, pszFormat);
    // A longer message is cut after 511 characters, without notice.
    StringCchVPrintfW(szMessage, ARRAYSIZE(szMessage), pszFormat, args);
    va_end(args);

    GetLocalTime(&stTime);
    WritePrefix();
    ofsLog << ToUtf8(szMessage) << '\n';
    ofsLog.flush();

    LeaveCriticalSection(&csLock);
}
