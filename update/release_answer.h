// The latest-release answer of the GitHub REST API: its parse, the
// service's error object, the members the update check reads, and the
// test of the page address before it is handed to the shell. Pure: no
// network, no UI.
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

// The page comes from the network and the shell opens whatever it is
// given: only a plain https address on github.com may be opened.
bool IsSafeReleasePage(const std::wstring& wsPage);
