/*
 * Derives the log and backup paths by swapping the extension of the last path component, working
 * on the string alone without touching the disk.
 */
#include "log/log_paths.h"

namespace {

// Position of the dot that begins the file name's extension, or npos.
std::wstring::size_type ExtensionDot(const std::wstring& path)
{
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    const std::wstring::size_type nameStart = (slash == std::wstring::npos) ? 0 : slash + 1;
    const std::wstring::size_type dot = path.find_last_of(L'.');
    // A dot before nameStart belongs to a folder: C:\a.b\app has no extension, so .log is appended
    // and C:\a.b\app.log results.
    if (dot == std::wstring::npos || dot < nameStart || dot == nameStart)
        return std::wstring::npos;
    return dot;
}

std::wstring ReplaceExtension(const std::wstring& path, const wchar_t* ext)
{
    const std::wstring::size_type dot = ExtensionDot(path);
    return (dot == std::wstring::npos ? path : path.substr(0, dot)) + ext;
}

}  // namespace

std::wstring LogPathFromExe(const std::wstring& exePath)
{
    return ReplaceExtension(exePath, L".log");
}

std::wstring BackupPathFromLog(const std::wstring& logPath)
{
    return ReplaceExtension(logPath, L".bak");
}
