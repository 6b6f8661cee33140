// The one version of the program. The resource script, the About box,
// the log title and the update comparison all take it from here.
#pragma once

#define QV_VERSION_MAJOR    1
#define QV_VERSION_MINOR    3
#define QV_VERSION_BUILD    10
#define QV_VERSION_REVISION 179

#define QV_VERSION_STR  "1.3.10.179"
#define QV_VERSION_WSTR L"1.3.10.179"

// Product name, version and architecture: the About box's main
// instruction and the title in the log's start line.
#define QV_APP_TITLE L"Quorvane v1.3.10.179 (x64)"
