// What the tests know of the program from its build: the resource and
// command ids (res/resource.h), the version (configured from the project's
// version into the build's staged version_numbers.h), and the texts a user
// sees (tests/resources/texts.txt, which check_resources.py reads too).
// tests/resources/check_resources.py still pins every id, text and the
// version literally, so the build itself is checked against what it must be.
#pragma once

#include "resource.h"
#include "version_numbers.h"

#include <string>

namespace qv {

// "1.4.0.180", as the build numbers it.
constexpr char kVersion[] = QV_VERSION_STR;
// Product name, version and architecture: the About box's main
// instruction, the caption of the log's warning boxes, the start line's title.
constexpr char kAppTitle[] = "Quorvane v" QV_VERSION_STR " (x64)";
constexpr wchar_t kAppTitleW[] = L"Quorvane v" QV_VERSION_STR L" (x64)";
// The first and the last message of every log.
constexpr char kStartLine[] = "[ Quorvane v" QV_VERSION_STR " (x64) ] Start log.";
constexpr char kStopLine[] = "Stop log.";

// A text of tests/resources/texts.txt by its name (e.g. "help",
// "err_running"); fails the test and gives "" when there is none.
std::wstring UserText(const std::string& name);

}  // namespace qv
