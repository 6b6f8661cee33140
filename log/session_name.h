// The names every copy of the program shares in the session's namespace:
// the single-instance mutex (no suffix) and the log setup's lock (".log").
#pragma once

#include <string>

// "Local\\" with the window class name (string 100) and pszSuffix; empty
// in a module without string 100, which has no instance to guard.
std::wstring SessionName(const wchar_t* pszSuffix);
