/*
 * Formats the log line prefix; a buffer too short gets it cut but still terminated.
 */
#include "log/timestamp.h"
#include <strsafe.h>

void FormatTimeStamp(const SYSTEMTIME& st, WCHAR* pszBuffer, size_t cchBuffer)
{
    // A four-digit year gives 26 characters plus the terminator.
    StringCchPrintfW(pszBuffer, cchBuffer, L"%d-%02d-%02d %02d:%02d:%02d.%03d | ",
                     st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                     st.wSecond, st.wMilliseconds);
}
