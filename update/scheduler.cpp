// Scheduling of the update check (timer 121 on the main window) and the
// worker that queries the latest release, compares it with the running
// version and offers the release page.
#include "app/app.h"
#include "app/state.h"
#include "log/escape.h"
#include "log/logger.h"
#include "res/resource.h"
#include "res/version.h"
#include "update/release_answer.h"
#include "update/release_query.h"
#include "update/scheduler.h"
#include "update/version_parse.h"

#include <process.h>

#define UPDATE_FIRST_MS  50000u     // first check soon after start
#define UPDATE_PERIOD_MS 86400000u  // then once a day
#define UPDATE_DELAY_MS  10000u     // the worker's wait before its request

// Exit codes of the worker; nobody reads them, they document the outcome.
#define UPDATER_DONE          0u
#define UPDATER_QUERY_FAILED  101u
#define UPDATER_NOT_OBJECT    102u
#define UPDATER_BAD_VERSION   103u
#define UPDATER_SKIPPED       104u

// jsonRelease, verApp and verGit belong to one check at a time: a check
// that finds another between its query and its comparison (a tick while a
// slow request is still out) gives up rather than race on them.
static volatile LONG lCheckInProgress = 0;

// Sets timer 121 to tick in uMs; a timer that cannot be set turns the
// update check off, with its box.
static void SetUpdateTimer(HWND hWnd, UINT uMs)
{
    static const wchar_t kName[] = L"WndProc";
    if (!SetTimer(hWnd, IDT_UPDATE, uMs, nullptr)) {
        LOG_LINE(kName, L"Creating timer failed!");
        ShowError(IDS_ERR_TIMER);
        fCheckUpdates = 0;
        return;
    }
    LOG_LINE(kName, L"Timer successfully created (%d sec)", static_cast<int>(uMs / 1000));
}

void ArmUpdateTimer(HWND hWnd)
{
    if (fCheckUpdates)
        SetUpdateTimer(hWnd, UPDATE_FIRST_MS);
}

void OnUpdateTimer(HWND hWnd)
{
    static const wchar_t kName[] = L"WndProc";
    if (!fCheckUpdates) {
        LOG_LINE(kName, L"Checking for updates is disabled");
        return;
    }
    LOG_LINE(kName, L"Checking for updates is enabled");

    const uintptr_t hThread = _beginthreadex(nullptr, 0, Updater, nullptr, 0, nullptr);
    if (hThread == 0) {
        // The timer keeps its period: the next tick tries again.
        LOG_LINE(kName, L"Creating Updater thread failed! Error: %d", static_cast<int>(GetLastError()));
        return;
    }
    SetUpdateTimer(hWnd, UPDATE_PERIOD_MS);
    // Detached: the user-interface thread never waits for a check.
    CloseHandle(reinterpret_cast<HANDLE>(hThread));
}

namespace {

// The part of a check that uses jsonRelease, verApp and verGit: the query,
// the reading of its answer and the comparison. On UPDATER_DONE *pfNewer
// says whether the release is newer and *pwsPage is its page.
unsigned CompareWithLatestRelease(const wchar_t* kName, bool* pfNewer, std::wstring* pwsPage)
{
    if (!GetLatestRelease(QV_RELEASE_PATH)) {
        LOG_UPDT(kName, L"Failed getting releases!");
        return UPDATER_QUERY_FAILED;
    }
    if (!jsonRelease.is<picojson::object>()) {
        LOG_UPDT(kName, L"Error! Cannot recognize JSON object!");
        return UPDATER_NOT_OBJECT;
    }

    LOG_UPDT(kName, L"Parsing JSON object");
    std::wstring wsTag;
    ReadReleaseFields(jsonRelease.get<picojson::object>(), &wsTag, pwsPage);
    const std::wstring wsGitVersion = ReleaseVersionText(wsTag);
    LOG_UPDT(kName, L"AppVersion : %s", QV_VERSION_WSTR);
    // The tag and the page come from the network: a line feed in them
    // must not start a line that reads like one of the program's own.
    LOG_UPDT(kName, L"GitVersion : %s", EscapeControls(wsGitVersion).c_str());

    VersionFault faultApp = VERSION_OK;
    VersionFault faultGit = VERSION_OK;
    verApp = ParseVersion(QV_VERSION_WSTR, &faultApp);
    verGit = ParseVersion(wsGitVersion, &faultGit);
    if (wsGitVersion.empty() || faultGit != VERSION_OK) {
        // An unreadable release version could be older than this build:
        // never offer it.
        LOG_UPDT(kName, L"The release version cannot be read (%s), no update is offered",
                 wsGitVersion.empty() ? L"no digit in the tag"
                 : faultGit == VERSION_OUT_OF_RANGE ? L"a number beyond 32 bits"
                                                    : L"a piece without digits");
        return UPDATER_BAD_VERSION;
    }
    *pfNewer = CompareVersion(verGit, verApp) > 0;
    return UPDATER_DONE;
}

}  // namespace

unsigned __stdcall Updater(void* /* always NULL */)
{
    static const wchar_t kName[] = L"Updater";
    LOG_ENTER(kName);
    AppLog.Write(L"[UPDT] Sleeping %d seconds", static_cast<int>(UPDATE_DELAY_MS / 1000));
    Sleep(UPDATE_DELAY_MS);

    if (InterlockedCompareExchange(&lCheckInProgress, 1, 0) != 0) {
        LOG_UPDT(kName, L"Another check is still running, this one is skipped");
        return UPDATER_SKIPPED;
    }
    bool fNewer = false;
    std::wstring wsPage;
    const unsigned uResult = CompareWithLatestRelease(kName, &fNewer, &wsPage);
    // The boxes below may wait without limit; the shared values are no
    // longer needed, so the next check may use them meanwhile.
    InterlockedExchange(&lCheckInProgress, 0);

    if (uResult == UPDATER_QUERY_FAILED)
        MessageBoxW(nullptr, L"Failed getting releases!", szAppName, MB_ICONERROR);
    if (uResult != UPDATER_DONE)
        return uResult;

    if (fNewer) {
        LOG_UPDT(kName, L"An update is available!");
        const int iAnswer = MessageBoxW(nullptr, L"An update is available!\nDo you want to open the download page?",
                                        szAppName, MB_YESNO | MB_ICONINFORMATION);
        if (iAnswer == IDYES) {
            if (IsSafeReleasePage(wsPage)) {
                LOG_UPDT(kName, L"Opening download page by default browser");
                ShellExecuteW(nullptr, L"open", wsPage.c_str(), nullptr, nullptr, SW_SHOW);
            } else {
                LOG_UPDT(kName, L"The download page is not an https address on github.com, nothing is opened: \"%s\"",
                         EscapeControls(wsPage).c_str());
            }
        } else {
            LOG_UPDT(kName, L"The user refused the update");
        }
    } else {
        LOG_UPDT(kName, L"No updates is available");
    }

    AppLog.Write(L"[UPDT] Exit from the %s() function", kName);
    return UPDATER_DONE;
}
