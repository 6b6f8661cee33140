// The one version of the program. The resource script, the About box,
// the log title and the update comparison all take it from here; the
// numbers themselves come from project(VERSION) in CMakeLists.txt, which
// the build configures into version_numbers.h.
#pragma once

#include "version_numbers.h"

#define QV_WIDEN_(s) L##s
#define QV_WIDEN(s)  QV_WIDEN_(s)

#define QV_VERSION_WSTR QV_WIDEN(QV_VERSION_STR)

// Product name, version and architecture: the About box's main
// instruction and the title in the log's start line.
#define QV_APP_TITLE L"Quorvane v" QV_VERSION_WSTR L" (x64)"
