// The time-stamp prefix of a log line.
#pragma once
#include <windows.h>

// Formats "YYYY-MM-DD hh:mm:ss.mmm | " into pszBuffer (cchBuffer characters).
void FormatTimeStamp(const SYSTEMTIME& st, WCHAR* pszBuffer, size_t cchBuffer);
