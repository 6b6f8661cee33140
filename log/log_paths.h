// Where the log and its backup live, derived from the executable's path.
#pragma once
#include <string>

// The executable's path with its file extension replaced by ".log"
// (appended when the file name has none; a leading dot starts no extension).
std::wstring LogPathFromExe(const std::wstring& exePath);
// The log path with its extension replaced by ".bak".
std::wstring BackupPathFromLog(const std::wstring& logPath);
