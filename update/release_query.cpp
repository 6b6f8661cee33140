// The latest-release query over HTTPS. Built into each program with its
// own server (QV_UPDATE_HOST, QV_UPDATE_PORT, QV_UPDATE_TIMEOUT_MS); all
// reading of the answer lives in release_answer.cpp.
#include "update/update.h"

#include "app/state.h"
#include "log/logger.h"
#include "update/release_answer.h"

#include <wininet.h>

picojson::value jsonRelease;

bool GetLatestRelease(const std::wstring& wsObjectPath)
{
    static const wchar_t kName[] = L"GetLatestRelease";
    // The whole text, its "User-Agent: " included, is the agent name, so
    // the header's value starts with the header's own name.
    const std::wstring wsAgent = std::wstring(L"User-Agent: ") + szAppName;
    LOG_UPDT(kName, L"%s", wsAgent.c_str());

    bool fResult = false;
    HINTERNET hInternet = nullptr;
    HINTERNET hConnect = nullptr;
    HINTERNET hRequest = nullptr;

    hInternet = InternetOpenW(wsAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!hInternet) {
        LOG_UPDT(kName, L"InternetOpenW() error: %d", static_cast<int>(GetLastError()));
        goto cleanup;
    }
    hConnect = InternetConnectW(hInternet, QV_UPDATE_HOST, QV_UPDATE_PORT, L"", L"",
                                INTERNET_SERVICE_HTTP, INTERNET_FLAG_SECURE, 0);
    if (!hConnect) {
        LOG_UPDT(kName, L"InternetConnectW() error: %d", static_cast<int>(GetLastError()));
        goto cleanup;
    }
    hRequest = HttpOpenRequestW(hConnect, L"GET", wsObjectPath.c_str(), nullptr, nullptr, nullptr,
                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_UI, 0);
    if (!hRequest) {
        LOG_UPDT(kName, L"HttpOpenRequestW() error: %d", static_cast<int>(GetLastError()));
        goto cleanup;
    }
    {
        // Only the request handle's time-outs are honoured everywhere; a
        // failure to set them leaves the platform's defaults, no reason to
        // give up the check.
        DWORD dwTimeout = QV_UPDATE_TIMEOUT_MS;
        InternetSetOptionW(hRequest, INTERNET_OPTION_CONNECT_TIMEOUT, &dwTimeout, sizeof(dwTimeout));
        InternetSetOptionW(hRequest, INTERNET_OPTION_SEND_TIMEOUT, &dwTimeout, sizeof(dwTimeout));
        InternetSetOptionW(hRequest, INTERNET_OPTION_RECEIVE_TIMEOUT, &dwTimeout, sizeof(dwTimeout));
    }
    if (!HttpSendRequestW(hRequest, nullptr, 0, nullptr, 0)) {
        LOG_UPDT(kName, L"HttpSendRequestW() error: %d", static_cast<int>(GetLastError()));
        goto cleanup;
    }
    {
        // The status code is not asked for: the service's error answers
        // come as JSON bodies and are recognised by their members. A failed
        // read delivers nothing and ends the loop like the end of the data.
        char buffer[1024] = {};
        DWORD dwRead = 0;
        std::string sBody;
        for (;;) {
            dwRead = 0;
            InternetReadFile(hRequest, buffer, sizeof(buffer), &dwRead);
            if (dwRead == 0)
                break;
            sBody.append(buffer, dwRead);
        }

        std::string sDetail;
        switch (InterpretAnswer(sBody, &jsonRelease, &sDetail)) {
        case ANSWER_PARSE_ERROR:
            LOG_UPDT(kName, L"Error while parsing JSON object: %s", Utf8ToWide(sDetail).c_str());
            MessageBoxW(nullptr, L"Error while parsing JSON object!", szAppName, MB_ICONERROR);
            break;
        case ANSWER_SERVICE_ERROR:
            LOG_UPDT(kName, L"Error! %s", Utf8ToWide(sDetail).c_str());
            break;
        case ANSWER_RELEASE:
            fResult = true;
            break;
        }
    }

cleanup:
    if (hRequest)
        InternetCloseHandle(hRequest);
    if (hConnect)
        InternetCloseHandle(hConnect);
    if (hInternet)
        InternetCloseHandle(hInternet);
    return fResult;
}
