// The latest-release query over HTTPS. Built into each program with its
// own server (QV_UPDATE_HOST, QV_UPDATE_PORT, QV_UPDATE_TIMEOUT_MS,
// QV_UPDATE_DEADLINE_MS; QV_TEST_BUILD: the port from the environment);
// all reading of the answer lives in release_answer.cpp.
//
// WinINet may block far past its own time-outs (a server that trickles
// its answer, or accepts and never speaks TLS), so the request runs on a
// thread of its own and the check waits for it only until the deadline.
// Then the check closes the request's handles, which cancels a blocked
// call where WinINet can do that, and goes on without it. Under Wine it
// cannot (neither a read of a trickling answer nor a handshake that never
// happens ends before the server lets go), so the query is abandoned: when
// it wakes it drops what it has, writes nothing the check shares and shows
// nothing.
#include "update/release_query.h"

#include "app/state.h"
#include "log/escape.h"
#include "log/logger.h"
#include "update/release_answer.h"
#include "update/wininet_loader.h"

#include <process.h>

picojson::value jsonRelease;

namespace {

// The port of the release server. The shipped program's is fixed. The
// test build's server takes a free port when it starts (so that test runs
// side by side never meet), and the tests hand it on in the environment.
INTERNET_PORT UpdatePort()
{
#ifdef QV_TEST_BUILD
    wchar_t szPort[8] = {};
    const DWORD cch = GetEnvironmentVariableW(L"QV_TEST_UPDATE_PORT", szPort, ARRAYSIZE(szPort));
    if (cch > 0 && cch < ARRAYSIZE(szPort)) {
        const unsigned long ulPort = wcstoul(szPort, nullptr, 10);
        if (ulPort > 0 && ulPort < 65536)
            return static_cast<INTERNET_PORT>(ulPort);
    }
#endif
    return QV_UPDATE_PORT;
}

// A release description is a few kilobytes (its notes are limited to
// 125,000 characters); an answer past this is no release and is not kept.
const size_t kMaxAnswerBytes = 4u * 1024u * 1024u;

enum QueryResult {
    QUERY_ANSWERED = 0,   // sBody holds the whole answer
    QUERY_CALL_FAILED,    // pszFailedCall failed with dwError
    QUERY_ELSEWHERE,      // the answer came from wsAddress, not from the release API
    QUERY_TOO_LARGE,      // more than kMaxAnswerBytes; nothing was kept
};

// One query, shared by the check that waits for it and the thread that
// makes it; whichever lets go of it last frees it.
struct Query {
    volatile LONG lRefs;
    CRITICAL_SECTION csLock;  // guards the three handles, fAbandoned and fFinished
    HANDLE hFinished;         // set by the thread once its result is complete
    WinInet wi;               // the thread's own reference to the library
    std::wstring wsAgent;
    std::wstring wsPath;
    HINTERNET hInternet;
    HINTERNET hConnect;
    HINTERNET hRequest;
    bool fAbandoned;          // the check gave the query up at its deadline
    bool fFinished;           // the result below is complete
    QueryResult result;
    const wchar_t* pszFailedCall;
    DWORD dwError;
    std::wstring wsAddress;
    std::string sBody;
};

bool CallFailed(Query* q, const wchar_t* pszCall, DWORD dwError)
{
    q->result = QUERY_CALL_FAILED;
    q->pszFailedCall = pszCall;
    q->dwError = dwError;
    return false;
}

void ReleaseQuery(Query* q)
{
    if (InterlockedDecrement(&q->lRefs) == 0) {
        CloseHandle(q->hFinished);
        DeleteCriticalSection(&q->csLock);
        delete q;
    }
}

// Keeps a handle the thread has just opened, unless the check has given
// the query up meanwhile; false when the query goes no further.
bool KeepHandle(Query* q, HINTERNET* phSlot, HINTERNET h, const wchar_t* pszCall)
{
    const DWORD dwError = GetLastError();
    EnterCriticalSection(&q->csLock);
    const bool fAbandoned = q->fAbandoned;
    if (!fAbandoned && h)
        *phSlot = h;
    LeaveCriticalSection(&q->csLock);
    if (fAbandoned) {
        if (h)
            q->wi.InternetCloseHandle(h);
        return false;
    }
    return h ? true : CallFailed(q, pszCall, dwError);
}

// The request handle, or NULL once the check has given the query up and
// closed it: the value must not be used again, WinINet hands it out anew.
HINTERNET LiveRequest(Query* q)
{
    EnterCriticalSection(&q->csLock);
    const HINTERNET h = q->fAbandoned ? nullptr : q->hRequest;
    LeaveCriticalSection(&q->csLock);
    return h;
}


// The request itself, on the query's thread: everything but the log. The
// check writes the log lines, so a query given up writes none of them.
bool RunQuery(Query* q)
{
    const WinInet& wi = q->wi;
    const HINTERNET hInternet =
        wi.InternetOpenW(q->wsAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!KeepHandle(q, &q->hInternet, hInternet, L"InternetOpenW"))
        return false;
    const HINTERNET hConnect = wi.InternetConnectW(hInternet, QV_UPDATE_HOST, UpdatePort(), L"", L"",
                                                   INTERNET_SERVICE_HTTP, INTERNET_FLAG_SECURE, 0);
    if (!KeepHandle(q, &q->hConnect, hConnect, L"InternetConnectW"))
        return false;
    HINTERNET hRequest = wi.HttpOpenRequestW(hConnect, L"GET", q->wsPath.c_str(), nullptr, nullptr, nullptr,
                                             INTERNET_FLAG_RELOAD | INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_UI, 0);
    if (!KeepHandle(q, &q->hRequest, hRequest, L"HttpOpenRequestW"))
        return false;

    // Only the request handle's time-outs are honoured everywhere; a
    // failure to set them leaves the platform's defaults, no reason to give
    // up the check.
    DWORD dwTimeout = QV_UPDATE_TIMEOUT_MS;
    wi.InternetSetOptionW(hRequest, INTERNET_OPTION_CONNECT_TIMEOUT, &dwTimeout, sizeof(dwTimeout));
    wi.InternetSetOptionW(hRequest, INTERNET_OPTION_SEND_TIMEOUT, &dwTimeout, sizeof(dwTimeout));
    wi.InternetSetOptionW(hRequest, INTERNET_OPTION_RECEIVE_TIMEOUT, &dwTimeout, sizeof(dwTimeout));
    if (!wi.HttpSendRequestW(hRequest, nullptr, 0, nullptr, 0))
        return CallFailed(q, L"HttpSendRequestW", GetLastError());

    // WinINet follows redirects on its own, to any host and from https to
    // plain http: only an answer of the release API itself is a release.
    if (!(hRequest = LiveRequest(q)))
        return false;
    WCHAR szUrl[INTERNET_MAX_URL_LENGTH + 1] = {};
    DWORD cbUrl = sizeof(szUrl) - sizeof(WCHAR);
    if (!wi.InternetQueryOptionW(hRequest, INTERNET_OPTION_URL, szUrl, &cbUrl))
        return CallFailed(q, L"InternetQueryOptionW", GetLastError());
    q->wsAddress = szUrl;
    if (!IsAddressOf(q->wsAddress, QV_UPDATE_HOST, UpdatePort())) {
        q->result = QUERY_ELSEWHERE;
        return false;
    }

    // The status code is not asked for: the service's error answers come as
    // JSON bodies and are recognised by their members. A failed read
    // delivers nothing and ends the loop like the end of the data.
    char buffer[1024] = {};
    for (;;) {
        if (!(hRequest = LiveRequest(q)))
            return false;
        DWORD dwRead = 0;
        wi.InternetReadFile(hRequest, buffer, sizeof(buffer), &dwRead);
        if (dwRead == 0)
            break;
        if (dwRead > kMaxAnswerBytes - q->sBody.size()) {
            std::string().swap(q->sBody);
            q->result = QUERY_TOO_LARGE;
            return false;
        }
        q->sBody.append(buffer, dwRead);
    }
    q->result = QUERY_ANSWERED;
    return true;
}

unsigned __stdcall QueryRelease(void* pArg)
{
    static const wchar_t kName[] = L"QueryRelease";
    Query* q = static_cast<Query*>(pArg);
    RunQuery(q);

    EnterCriticalSection(&q->csLock);
    const bool fAbandoned = q->fAbandoned;
    const HINTERNET handles[3] = {q->hRequest, q->hConnect, q->hInternet};
    q->hRequest = q->hConnect = q->hInternet = nullptr;
    q->fFinished = true;
    LeaveCriticalSection(&q->csLock);
    for (const HINTERNET h : handles) {
        if (h)
            q->wi.InternetCloseHandle(h);
    }
    if (fAbandoned) {
        std::string().swap(q->sBody);
        LOG_UPDT(kName, L"The query given up at its deadline has ended; nothing of it is used");
    } else {
        SetEvent(q->hFinished);
    }
    FreeWinInet(&q->wi);
    ReleaseQuery(q);
    return 0;
}

}  // namespace

bool GetLatestRelease(const std::wstring& wsObjectPath)
{
    static const wchar_t kName[] = L"GetLatestRelease";
    // The whole text, its "User-Agent: " included, is the agent name, so
    // the header's value starts with the header's own name.
    const std::wstring wsAgent = std::wstring(L"User-Agent: ") + szAppName;
    LOG_UPDT(kName, L"%s", wsAgent.c_str());

    // The check holds the library too: it may have to close the query's
    // handles after the query's thread has gone.
    WinInet wi = {};
    Query* q = new Query();
    q->lRefs = 2;
    InitializeCriticalSection(&q->csLock);
    q->hFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    q->wsAgent = wsAgent;
    q->wsPath = wsObjectPath;
    uintptr_t hThread = 0;
    const wchar_t* pszFailed = nullptr;
    if (!q->hFinished)
        pszFailed = L"Creating the query's event";
    else if (!LoadWinInet(&wi) || !LoadWinInet(&q->wi))
        pszFailed = L"Loading wininet.dll";
    else if ((hThread = _beginthreadex(nullptr, 0, QueryRelease, q, 0, nullptr)) == 0)
        pszFailed = L"Creating the query thread";
    if (pszFailed) {
        LOG_UPDT(kName, L"%s failed! Error: %d", pszFailed, static_cast<int>(GetLastError()));
        FreeWinInet(&q->wi);
        FreeWinInet(&wi);
        ReleaseQuery(q);  // the thread's share
        ReleaseQuery(q);  // the check's
        return false;
    }
    CloseHandle(reinterpret_cast<HANDLE>(hThread));

    bool fFinished = WaitForSingleObject(q->hFinished, QV_UPDATE_DEADLINE_MS) == WAIT_OBJECT_0;
    if (!fFinished) {
        EnterCriticalSection(&q->csLock);
        fFinished = q->fFinished;  // it finished just now
        HINTERNET handles[3] = {};
        if (!fFinished) {
            q->fAbandoned = true;
            handles[0] = q->hRequest;
            handles[1] = q->hConnect;
            handles[2] = q->hInternet;
            q->hRequest = q->hConnect = q->hInternet = nullptr;
        }
        LeaveCriticalSection(&q->csLock);
        if (!fFinished) {
            LOG_UPDT(kName, L"The answer took too long (more than %d seconds), the query is given up",
                     static_cast<int>(QV_UPDATE_DEADLINE_MS / 1000));
            for (const HINTERNET h : handles) {
                if (h)
                    wi.InternetCloseHandle(h);
            }
        }
    }

    bool fResult = false;
    if (fFinished) {
        switch (q->result) {
        case QUERY_CALL_FAILED:
            LOG_UPDT(kName, L"%s() error: %d", q->pszFailedCall, static_cast<int>(q->dwError));
            break;
        case QUERY_ELSEWHERE:
            LOG_UPDT(kName, L"The answer came from another address than the release API: \"%s\"",
                     EscapeControls(q->wsAddress).c_str());
            break;
        case QUERY_TOO_LARGE:
            LOG_UPDT(kName, L"The answer is too large (more than %d bytes), nothing of it is used",
                     static_cast<int>(kMaxAnswerBytes));
            break;
        case QUERY_ANSWERED: {
            std::string sDetail;
            switch (InterpretAnswer(q->sBody, &jsonRelease, &sDetail)) {
            case ANSWER_PARSE_ERROR:
                LOG_UPDT(kName, L"Error while parsing JSON object: %s", EscapeControls(Utf8ToWide(sDetail)).c_str());
                MessageBoxW(nullptr, L"Error while parsing JSON object!", szAppName, MB_ICONERROR);
                break;
            case ANSWER_SERVICE_ERROR:
                LOG_UPDT(kName, L"Error! %s", EscapeControls(Utf8ToWide(sDetail)).c_str());
                break;
            case ANSWER_RELEASE:
                fResult = true;
                break;
            }
            break;
        }
        }
    }
    FreeWinInet(&wi);
    ReleaseQuery(q);
    return fResult;
}
