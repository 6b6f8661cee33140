// The latest-release answer of the GitHub REST API: its parse, the
// service's error object, the members the update check reads, and the
// test of the page address before it is handed to the shell.
#pragma once

#include <windows.h>

#include <string>

#include <picojson.h>

// The parsed answer of the last query that reached the parse; read only
// after GetLatestRelease returned true, on the same worker.
extern picojson::value jsonRelease;

// Host and port of the release query. The shipped program asks GitHub; a
// test build asks a local server.
#ifndef QV_UPDATE_HOST
#define QV_UPDATE_HOST L"api.github.com"
#endif
#ifndef QV_UPDATE_PORT
#define QV_UPDATE_PORT 443
#endif
// Connect, send and receive time-outs of the request. Thirty seconds is
// far beyond a healthy answer of the API yet frees a worker that a stalled
// server would otherwise keep; a test build shortens it.
#ifndef QV_UPDATE_TIMEOUT_MS
#define QV_UPDATE_TIMEOUT_MS 30000
#endif

#define QV_RELEASE_PATH L"/repos/Tarnbrook/Quorvane/releases/latest"

// One HTTPS GET of wsObjectPath; true when the answer parsed into
// jsonRelease and is not the service's error object.
bool GetLatestRelease(const std::wstring& wsObjectPath);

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

// The page comes from the network and the shell opens whatever it is
// given: only a plain https address on github.com may be opened.
bool IsSafeReleasePage(const std::wstring& wsPage);
