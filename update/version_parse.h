// Version texts of the update check: the running program's and the latest
// release's, read into four numbers and compared.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct Version {
    DWORD Major;
    DWORD Minor;
    DWORD Build;
    DWORD Revision;
};

// Why a version text could not be read. A release whose version cannot be
// read is never offered: guessing a number could offer an older build.
enum VersionFault {
    VERSION_OK = 0,
    VERSION_NO_DIGITS,     // one of the four pieces has no leading digit
    VERSION_OUT_OF_RANGE,  // one of the four pieces exceeds 32 bits
};

extern Version verApp;  // the running program, written by each check
extern Version verGit;  // the latest release, written by each check

// Pieces between "." characters: two dots in a row give an empty piece, a
// final dot no extra piece, an empty text no piece at all.
std::vector<std::wstring> SplitVersion(const std::wstring& wsText);

// Four numbers from the leading digits of the first four pieces, missing
// pieces counting as 0. *pFault (may be NULL) says whether all four were
// readable; an unreadable piece gives 0.
Version ParseVersion(const std::wstring& wsText, VersionFault* pFault = nullptr);

// <0, 0 or >0 as a is older than, equal to or newer than b; the first of
// Major, Minor, Build, Revision that differs decides.
int CompareVersion(const Version& a, const Version& b);

// The tag from its first decimal digit on ("V1.4.0-beta" gives
// "1.4.0-beta"); empty when the tag holds no digit.
std::wstring ReleaseVersionText(const std::wstring& wsTag);
