// The latest-release answer of the GitHub REST API: its parse, the
// service's error object, the members the update check reads, and the
// tests of the addresses: where the answer came from, and the page before
// it is handed to the shell. Pure: no network, no UI.
#pragma once

#include <windows.h>

#include <string>

#include <picojson.h>

enum AnswerKind {
    ANSWER_RELEASE = 0,     // parsed; not the service's error object (any JSON kind)
    ANSWER_PARSE_ERROR,     // not JSON; detail: PicoJSON's error text
    ANSWER_SERVICE_ERROR,   // object with "message" or "status"; detail: its error text
};

// Parses the whole body into *pjvOut (replaced entirely) and tells what it
// is. *psDetail receives UTF-8 text for the log as the kind says.
AnswerKind InterpretAnswer(const std::string& sBody, picojson::value* pjvOut, std::string* psDetail);

// UTF-8 bytes of the answer as wide text; invalid sequences become U+FFFD.
std::wstring Utf8ToWide(const std::string& s);

// "tag_name" and "html_url" in PicoJSON's text form; an absent member
// gives an empty text.
void ReadReleaseFields(const picojson::object& obj, std::wstring* pwsTag, std::wstring* pwsPage);

// Host and port of an address that begins with "https://" (in any case),
// read from its authority, which ends at the first "/", "?" or "#". False
// for any other scheme, user information, an empty host, or a port that
// is not a number from 1 to 65535; a missing port is 443.
bool SplitHttpsAddress(const std::wstring& wsAddress, std::wstring* pwsHost, unsigned* puPort);

// Whether the address is https on that host (in any case) and port.
bool IsAddressOf(const std::wstring& wsAddress, const wchar_t* pszHost, unsigned uPort);

// The page comes from the network and the shell opens whatever it is
// given: only a plain https address on github.com may be opened.
bool IsSafeReleasePage(const std::wstring& wsPage);
