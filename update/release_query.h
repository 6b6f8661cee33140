// The latest-release query: one HTTPS GET and its parsed answer.
#pragma once

#include <windows.h>

#include <string>

#include <picojson.h>

// Host and port of the release query. The shipped program asks GitHub; a
// test build (QV_TEST_BUILD) asks a local server, on the port that the
// variable QV_TEST_UPDATE_PORT of its environment names.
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
// The whole query, from its start to the last byte of the answer: the
// time-outs above count per call and start again with every byte, and do
// not end a TLS handshake that never happens. A test build shortens it.
#ifndef QV_UPDATE_DEADLINE_MS
#define QV_UPDATE_DEADLINE_MS 60000
#endif

#define QV_RELEASE_PATH L"/repos/Tarnbrook/Quorvane/releases/latest"

// The parsed answer of the last query that reached the parse; read only
// after GetLatestRelease returned true, on the same worker.
extern picojson::value jsonRelease;
// One HTTPS GET of wsObjectPath; true when the answer parsed into
// jsonRelease and is not the service's error object.
bool GetLatestRelease(const std::wstring& wsObjectPath);
