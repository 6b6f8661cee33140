// The program's one log object, AppLog: a UTF-8 log file beside the
// executable, the previous run's log kept as the backup.
#pragma once

#include <windows.h>
#include <string>

class Logger {
public:
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // One time-stamped line; callable from any thread; "%s" takes UTF-16.
    void Write(const wchar_t* pszFormat, ...);

private:
    void Open();
    static std::string ToUtf8(const std::wstring& ws);
    void WriteLine(const std::wstring& wsText);

    SYSTEMTIME stTime;
    CRITICAL_SECTION csLock;
    WCHAR szTimeStamp[28];
    WCHAR szMessage[512];
    // The open log file, written with WriteFile: no C++ stream, whose
    // locale machinery would cost the resident program more than all the
    // rest of it. INVALID_HANDLE_VALUE until the opening step opens it.
    HANDLE ofsLog;
    std::wstring wsCaption;
    std::wstring wsTitle;
    // Set under csLock by the closing step; the lock itself is never
    // deleted, so a late Write from the update worker stays harmless.
    volatile LONG fClosed;
    BOOL fLockReady;
    // Set by the first write that fails or falls short (full disk, lost
    // share): from then on nothing reaches the file, not even "Stop log.".
    BOOL fFailed;
};

extern Logger AppLog;

// "%s(%d): " followed by the event, with the routine's name and line.
#define LOG_LINE(routine, fmt, ...) \
    AppLog.Write(L"%s(%d): " fmt, routine, __LINE__, ##__VA_ARGS__)
// The update check's lines carry "[UPDT] " in front.
#define LOG_UPDT(routine, fmt, ...) \
    AppLog.Write(L"[UPDT] %s(%d): " fmt, routine, __LINE__, ##__VA_ARGS__)
#define LOG_ENTER(routine) AppLog.Write(L"Entering the %s() function", routine)
#define LOG_EXIT(routine)  AppLog.Write(L"Exit from the %s() function", routine)
#define LOG_BOOL(b) ((b) ? L"True" : L"False")
