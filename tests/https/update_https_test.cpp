// The update check end to end: the real QuorvaneLocal.exe asks a real
// local HTTPS server (release_server.py) for the latest release, trusting
// the server's certificate authority only inside this Wine prefix.
//
// Every check waits 10 s before its request, and only one instance of the
// program may run, so related answers are served to one instance: ticks
// are posted a few seconds apart and the server hands out its answers in
// order of the requests.
#include "tests/helpers/browser_recorder.h"
#include "tests/helpers/session.h"

#include <winsock2.h>

#include <gtest/gtest.h>
#include <picojson.h>
#include <wincrypt.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace {

using qv::Line;
using qv::LineMatch;
using qv::Utf8;
using qv::Wide;

const DWORD kCheckDelayMs = 10000;  // the worker's own wait before its request
// QuorvaneLocal.exe's time-outs, as the build gives them to it.
const DWORD kTimeoutMs = QV_TEST_UPDATE_TIMEOUT_MS;   // each connect, send and receive
const DWORD kDeadlineMs = QV_TEST_UPDATE_DEADLINE_MS;  // the whole query

// The program's name: the caption of its boxes and its agent name.
std::string AppName() { return Utf8(qv::UserText("app_name")); }

// A variable of this process's environment ("" when unset).
std::string EnvVar(const wchar_t* name)
{
    wchar_t buf[1024] = {};
    const DWORD n = GetEnvironmentVariableW(name, buf, ARRAYSIZE(buf));
    return n && n < ARRAYSIZE(buf) ? Utf8(buf) : std::string();
}

// The server's run folder (server.sh makes it, one per desktop, and the
// test's launcher names it): its certificates, the ports it took, the
// scenario, the record of the requests.
std::wstring RunDir() { return qv::WinPath(EnvVar(L"QV_HTTPS_RUN_DIR")); }

// A port the server wrote into its run folder ("https" or "http"), 0 when missing.
int ServerPort(const std::string& name)
{
    for (const std::string& line : qv::SplitLines(qv::ReadBytes(RunDir() + L"\\ports")))
        if (line.compare(0, name.size() + 1, name + " ") == 0)
            return std::atoi(line.c_str() + name.size() + 1);
    return 0;
}

std::string HttpsBase() { return "https://localhost:" + std::to_string(ServerPort("https")); }
std::string HttpBase() { return "http://localhost:" + std::to_string(ServerPort("http")); }
std::string OtherHostBase() { return "https://127.0.0.1:" + std::to_string(ServerPort("https")); }

// ---- The server's scenario -----------------------------------------------

struct Answer {
    Answer(std::string name, std::string body, int status = 200,
           std::vector<std::pair<std::string, std::string>> headers = {}, int delayMs = 0, int chunk = 0,
           int trickleMs = 0)
        : name(std::move(name)), body(std::move(body)), status(status), headers(std::move(headers)),
          delayMs(delayMs), chunk(chunk), trickleMs(trickleMs) {}
    std::string name;
    std::string body;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;  // sent after the usual ones
    int delayMs;  // wait before answering
    int chunk;    // >0: chunked transfer in pieces of this size
    int trickleMs;  // >0: chunked, one byte each time this many ms have passed
};

picojson::value AnswerJson(const Answer& a)
{
    picojson::object o;
    o["name"] = picojson::value(a.name);
    o["body"] = picojson::value(a.body);
    o["status"] = picojson::value(static_cast<double>(a.status));
    picojson::array headers;
    for (const auto& h : a.headers)
        headers.push_back(picojson::value(picojson::array{picojson::value(h.first), picojson::value(h.second)}));
    o["headers"] = picojson::value(headers);
    o["delay_ms"] = picojson::value(static_cast<double>(a.delayMs));
    o["chunk"] = picojson::value(static_cast<double>(a.chunk));
    o["trickle_ms"] = picojson::value(static_cast<double>(a.trickleMs));
    return picojson::value(o);
}

struct Scenario {
    bool listen = true;
    std::string cert = "good";
    bool stall = false;
    bool silent = false;       // accept, never speak TLS
    bool hold = false;         // earlier scenarios' silent and trickling connections go on
    std::vector<Answer> answers;
    std::vector<std::pair<std::string, Answer>> routes;
};

// Puts a scenario in force and returns its id once the server confirmed it.
std::string Apply(const Scenario& s)
{
    static std::atomic<unsigned> counter{0};
    // Wine reuses process ids from run to run; the clock keeps ids apart.
    const std::string id = "s" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) +
                           "-" + std::to_string(++counter);
    picojson::object o;
    o["id"] = picojson::value(id);
    o["listen"] = picojson::value(s.listen);
    o["cert"] = picojson::value(s.cert);
    o["stall"] = picojson::value(s.stall);
    o["silent"] = picojson::value(s.silent);
    o["hold"] = picojson::value(s.hold);
    picojson::array answers;
    for (const Answer& a : s.answers)
        answers.push_back(AnswerJson(a));
    o["answers"] = picojson::value(answers);
    picojson::object routes;
    for (const auto& r : s.routes)
        routes[r.first] = AnswerJson(r.second);
    o["routes"] = picojson::value(routes);
    // Written beside and moved into place: the server never reads half a scenario.
    const std::wstring path = RunDir() + L"\\scenario.json";
    EXPECT_TRUE(qv::WriteBytes(path + L".tmp", picojson::value(o).serialize()) &&
                MoveFileExW((path + L".tmp").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(qv::WaitUntil([&] { return qv::ReadBytes(RunDir() + L"\\applied") == id; }, 10000))
        << "the release server did not take scenario " << id << "; its output:\n"
        << qv::ReadBytes(RunDir() + L"\\server.out");
    return id;
}

// The server's record of the requests of one scenario.
std::vector<picojson::object> Requests(const std::string& scenarioId)
{
    std::vector<picojson::object> out;
    for (const std::string& line : qv::SplitLines(qv::ReadBytes(RunDir() + L"\\requests.log"))) {
        picojson::value v;
        if (!picojson::parse(v, line).empty() || !v.is<picojson::object>())
            continue;
        const picojson::object& o = v.get<picojson::object>();
        const auto it = o.find("scenario");
        if (it != o.end() && it->second.to_str() == scenarioId)
            out.push_back(o);
    }
    return out;
}

std::string Member(const picojson::object& o, const char* name)
{
    const auto it = o.find(name);
    return it == o.end() ? std::string() : it->second.to_str();
}

// ---- The program's boxes -------------------------------------------------

// The session answers the boxes of the update check as they appear: its
// error boxes get OK, the update offer the next of the queued answers (No
// once the queue is empty). Any other box is left to fail the test.
qv::BoxAnswer AnswerOffers(std::vector<int> offerAnswers)
{
    size_t next = 0;
    const std::wstring offer = qv::UserText("update_offer"), failed = qv::UserText("update_failed"),
                       parse = qv::UserText("update_parse_error");
    return [offerAnswers, next, offer, failed, parse](const qv::BoxInfo& b) mutable {
        if (b.text.find(offer) != std::wstring::npos)
            return next < offerAnswers.size() ? offerAnswers[next++] : IDNO;
        if (b.text.find(failed) != std::wstring::npos || b.text.find(parse) != std::wstring::npos)
            return IDOK;
        return 0;
    };
}

// Whether a box shows the text of texts.txt named `name`.
bool Shows(const qv::BoxInfo& b, const char* name)
{
    return b.text.find(qv::UserText(name)) != std::wstring::npos;
}

// Waits until the session has read at least count boxes.
bool WaitBoxes(const qv::Session& s, size_t count, DWORD timeoutMs)
{
    return qv::WaitUntil([&] { return s.SeenBoxes().size() >= count; }, timeoutMs);
}

// ---- The program's log ---------------------------------------------------

// A line of the update worker: "[UPDT] routine(<n>): message".
LineMatch Worker(const std::string& routine, const std::string& message)
{
    return qv::Tagged("UPDT", Line(routine, message));
}

LineMatch Agent() { return Worker("GetLatestRelease", "User-Agent: " + AppName()); }
const LineMatch kNoUpdate = Worker("Updater", "No updates is available");
const LineMatch kOffer = Worker("Updater", "An update is available!");
const LineMatch kOpening = Worker("Updater", "Opening download page by default browser");
const LineMatch kRefused = Worker("Updater", "The user refused the update");
const LineMatch kExit = qv::Tagged("UPDT", Line("", "Exit from the Updater() function"));
const LineMatch kQueryFailed = Worker("Updater", "Failed getting releases!");
const LineMatch kSkipped = Worker("Updater", "Another check is still running, this one is skipped");

// The lines of the checks' network-and-answer stretch, from the worker's
// request on: its wait and the window procedure's lines come at the
// ticks, between other checks' lines, and are left out.
qv::Log CheckLines(const qv::Program& p)
{
    return qv::Only(qv::ReadLog(p), [](const qv::LogLine& l) {
        return l.tag == "UPDT" && (l.routine == "GetLatestRelease" || l.routine == "Updater" ||
                                   (l.routine.empty() && l.message == "Exit from the Updater() function"));
    });
}

// One piece per check, each starting at its request's agent line (lines
// before any request make a piece of their own, and so a mismatch).
std::vector<qv::Log> Checks(const qv::Program& p)
{
    return qv::Split(CheckLines(p), Agent());
}

// Every line is one time stamp and one message, and every line of the
// update check has one of its own forms: lines of the worker and of the
// window procedure never run into each other.
void ExpectWellFormedLog(const qv::Program& p)
{
    static const std::regex stamp(std::string(qv::kStampPattern) + R"( \| )");
    static const std::regex update(
        R"(^(Entering the Updater\(\) function|\[UPDT\] Sleeping 10 seconds|)"
        R"(\[UPDT\] Exit from the Updater\(\) function|\[UPDT\] (Updater|GetLatestRelease|QueryRelease)\(\d+\): .+|)"
        R"(WndProc\(\d+\): (Timer successfully created \((50|86400) sec\)|Checking for updates is (enabled|disabled)))$)");
    const qv::Log log = qv::ReadLog(p);
    for (size_t n = 0; n < log.lines.size(); ++n) {
        const qv::LogLine& line = log.lines[n];
        ASSERT_FALSE(line.stamp.empty()) << "line " << n + 1 << ": " << line.raw;
        const std::string& rest = line.body;
        // A time stamp inside a line means two lines ran into each other,
        // unless it follows an escaped line end: then it is a text from
        // the network that tried to look like a line of its own.
        for (std::sregex_iterator it(rest.begin(), rest.end(), stamp), end; it != end; ++it) {
            const std::string before = rest.substr(0, static_cast<size_t>(it->position(0)));
            const bool escaped = before.size() >= 2 && (before.compare(before.size() - 2, 2, "\\n") == 0 ||
                                                        before.compare(before.size() - 2, 2, "\\r") == 0);
            EXPECT_TRUE(escaped) << "two lines in one: " << line.raw;
        }
        if (rest.find("UPDT") != std::string::npos || rest.find("Updater") != std::string::npos ||
            rest.find("Timer") != std::string::npos || rest.find("Checking for") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(rest, update)) << "line " << n + 1 << ": " << line.raw;
        }
    }
    EXPECT_GT(log.lines.size(), 3u);
}

// The time stamp of the first or the last line holding needle, in ms; -1 when none.
long long StampOf(const qv::Program& p, const std::string& needle)
{
    const qv::Log log = qv::ReadLog(p);
    const int i = qv::FindLine(log, qv::Holding(needle));
    return i < 0 ? -1 : qv::StampMs(log.lines[static_cast<size_t>(i)]);
}

long long LastStampOf(const qv::Program& p, const std::string& needle)
{
    const qv::Log log = qv::ReadLog(p);
    const int i = qv::FindLastLine(log, qv::Holding(needle));
    return i < 0 ? -1 : qv::StampMs(log.lines[static_cast<size_t>(i)]);
}

// ---- The program ---------------------------------------------------------

// A session of exeName (QuorvaneLocal.exe unless told) whose update boxes
// get the suite's answers.
qv::SessionOptions Local(const std::wstring& args = L"", std::vector<int> offerAnswers = {},
                         const std::wstring& exeName = L"QuorvaneLocal.exe")
{
    qv::SessionOptions o;
    o.args = args;
    o.exe = exeName;
    o.readyMs = 15000;
    o.answer = AnswerOffers(std::move(offerAnswers));
    return o;
}

// Whether WinINet is loaded in the program.
bool WinInetLoaded(const qv::Program& p)
{
    return qv::ModuleLoaded(p.pid, L"wininet.dll");
}

void Tick()
{
    HWND hwnd = qv::MainWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(PostMessageW(hwnd, WM_TIMER, IDT_UPDATE, 0));
}

std::string Release(const std::string& tag, const std::string& page)
{
    picojson::object o;
    o["url"] = picojson::value("https://api.github.com/repos/Tarnbrook/Quorvane/releases/1");
    o["tag_name"] = picojson::value(tag);
    o["name"] = picojson::value("Quorvane " + tag);
    if (!page.empty())
        o["html_url"] = picojson::value(page);
    o["draft"] = picojson::value(false);
    o["assets"] = picojson::value(picojson::array{});
    return picojson::value(o).serialize();
}

const std::string kPage = "https://github.com/Tarnbrook/Quorvane/releases/tag/";

// The largest answer the program reads.
const size_t kAnswerLimit = 4u * 1024u * 1024u;

// A release of exactly `size` bytes, its notes making up the length.
std::string ReleaseOfSize(size_t size, const std::string& tag)
{
    picojson::object o;
    o["tag_name"] = picojson::value(tag);
    o["html_url"] = picojson::value(kPage + tag);
    o["body"] = picojson::value(std::string());
    const size_t bare = picojson::value(o).serialize().size();
    o["body"] = picojson::value(std::string(size - bare, 'x'));
    const std::string out = picojson::value(o).serialize();
    EXPECT_EQ(out.size(), size);
    return out;
}

// The lines a check writes once it has read a release, up to its end.
std::vector<LineMatch> ReleaseLines(const std::string& gitVersion, const std::vector<LineMatch>& outcome)
{
    std::vector<LineMatch> v = {Agent(), Worker("Updater", "Parsing JSON object"),
                                Worker("Updater", std::string("AppVersion : ") + qv::kVersion),
                                Worker("Updater", "GitVersion : " + gitVersion)};
    v.insert(v.end(), outcome.begin(), outcome.end());
    return v;
}

// The releases are told newer or older than the build's own version, so
// that they stay so when it changes.
std::vector<int> VersionPieces()
{
    std::vector<int> pieces;
    const std::string version = qv::kVersion;
    for (size_t at = 0; at <= version.size();) {
        const size_t dot = std::min(version.find('.', at), version.size());
        pieces.push_back(std::atoi(version.substr(at, dot - at).c_str()));
        at = dot + 1;
    }
    return pieces;
}

// The build's version with its first by.size() pieces moved by `by`
// (1.3.10.179 and {0, 0, 0, 1}: 1.3.10.180).
std::string VersionBy(const std::vector<int>& by)
{
    const std::vector<int> pieces = VersionPieces();
    std::string out;
    for (size_t i = 0; i < by.size(); ++i)
        out += (i ? "." : "") + std::to_string((i < pieces.size() ? pieces[i] : 0) + by[i]);
    return out;
}

// A release newer by the second piece, the third telling releases apart ("1.4.<n>" for 1.3.10.179).
std::string Newer(int n)
{
    return VersionBy({0, 1}) + "." + std::to_string(n);
}

// Older by one of the first three pieces, the last one it can lower,
// while the next ones are larger (1.3.9.200 for 1.3.10.179).
std::string Older()
{
    const std::vector<int> pieces = VersionPieces();
    std::vector<int> by = {0, 0, 0, 21};
    for (size_t i = std::min<size_t>(pieces.size(), 3); i-- > 0;) {
        if (pieces[i] > 0) {
            by[i] = -1;
            break;
        }
    }
    return VersionBy(by);
}

// What a test puts into the network's texts, as if the program had logged it.
const std::string kForged = "2000-01-01 00:00:00.000 | [UPDT] Updater(1): An update is available!";

LineMatch Elsewhere(const std::string& address)
{
    return Worker("GetLatestRelease", "The answer came from another address than the release API: \"" + address + "\"");
}

LineMatch PageRefused(const std::string& page)
{
    return Worker("Updater", "The download page is not an https address on github.com, nothing is opened: \"" +
                                 page + "\"");
}

// ---- Trust in this prefix ------------------------------------------------

std::vector<BYTE> CertificateDer(const std::wstring& pemPath)
{
    const std::string pem = qv::ReadBytes(pemPath);
    DWORD cb = 0;
    if (pem.empty() || !CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                             nullptr, &cb, nullptr, nullptr))
        return {};
    std::vector<BYTE> der(cb);
    CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &cb,
                         nullptr, nullptr);
    der.resize(cb);
    return der;
}

// The server's authority is trusted for the run and forgotten after it;
// the second authority ("untrusted") never is, so certificate checking is
// shown to be real in any test order.
class TrustEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_FALSE(EnvVar(L"QV_HTTPS_RUN_DIR").empty())
            << "QV_HTTPS_RUN_DIR is not set: the suite runs on a desktop whose setup started its server";
        const int port = ServerPort("https");
        ASSERT_GT(port, 0) << "the release server wrote no https port into " << Utf8(RunDir()) << "\\ports";
        // QuorvaneLocal.exe asks the port its environment names; every
        // copy the tests start inherits it from here.
        ASSERT_TRUE(SetEnvironmentVariableW(L"QV_TEST_UPDATE_PORT", std::to_wstring(port).c_str()));
        der = CertificateDer(RunDir() + L"\\ca.crt");
        ASSERT_FALSE(der.empty()) << "no CA certificate in the server's run folder";
        // No context of the store may outlive the close: the registry store
        // writes the certificate out only when it is really closed.
        HCERTSTORE hStore = CertOpenSystemStoreW(0, L"ROOT");
        ASSERT_NE(hStore, nullptr);
        const BOOL fAdded = CertAddEncodedCertificateToStore(hStore, X509_ASN_ENCODING, der.data(),
                                                             static_cast<DWORD>(der.size()),
                                                             CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        const DWORD dwError = GetLastError();
        CertCloseStore(hStore, 0);
        ASSERT_TRUE(fAdded) << dwError;

    }
    void TearDown() override
    {
        if (der.empty())
            return;
        PCCERT_CONTEXT pCa = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
        HCERTSTORE hStore = CertOpenSystemStoreW(0, L"ROOT");
        if (pCa && hStore) {
            PCCERT_CONTEXT pFound = CertFindCertificateInStore(hStore, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, pCa, nullptr);
            if (pFound)
                CertDeleteCertificateFromStore(pFound);  // frees pFound too
        }
        if (hStore)
            CertCloseStore(hStore, 0);
        if (pCa)
            CertFreeCertificateContext(pCa);
    }

private:
    std::vector<BYTE> der;
};

// gtest_main runs the tests; the trust is set up around all of them.
::testing::Environment* const kTrust = ::testing::AddGlobalTestEnvironment(new TrustEnvironment);

// ---- Tests ---------------------------------------------------------------

struct AnswerCase {
    const char* what;
    std::vector<Answer> answers;          // one answer; two where the first redirects
    int offerAnswer;                      // IDYES / IDNO for an offer; 0: no offer expected
    std::vector<LineMatch> lines;         // the check's lines from its request on, and no others
    std::vector<std::string> boxes;       // its boxes, in order, by their texts' names in texts.txt
    std::string opened;                   // the page handed to the browser, if any
};

// Each answer of the service, one check each, all served to one instance.
TEST(UpdateHttps, AnswersOfTheService)
{
    std::string bigBody;
    {
        picojson::object o;
        o["tag_name"] = picojson::value("v" + Newer(12));
        std::string notes;
        for (int i = 0; notes.size() < 6000; ++i)
            notes += "Line " + std::to_string(i) + " of the release notes: \xC3\xA9t\xC3\xA9 fixes.\n";
        o["body"] = picojson::value(notes);
        o["html_url"] = picojson::value(kPage + "v" + Newer(12));
        bigBody = picojson::value(o).serialize();
    }
    const std::vector<std::string> offerBox = {"update_offer"};
    const std::vector<std::string> failBox = {"update_failed"};
    const std::vector<std::string> parseBoxes = {"update_parse_error", "update_failed"};

    std::vector<AnswerCase> cases = {
        {"newer, Yes", {{"newer", Release("v" + Newer(11), kPage + "v" + Newer(11))}}, IDYES,
         ReleaseLines(Newer(11), {kOffer, kOpening, kExit}), offerBox, kPage + "v" + Newer(11)},
        {"newer, No", {{"newer-no", Release(VersionBy({0, 0, 0, 1}), kPage + VersionBy({0, 0, 0, 1}))}}, IDNO,
         ReleaseLines(VersionBy({0, 0, 0, 1}), {kOffer, kRefused, kExit}), offerBox, ""},
        {"equal", {{"equal", Release(qv::kVersion, kPage + "x")}}, 0, ReleaseLines(qv::kVersion, {kNoUpdate, kExit}), {}, ""},
        {"older by an earlier number, a later one larger", {{"older", Release(Older(), kPage + "x")}}, 0,
         ReleaseLines(Older(), {kNoUpdate, kExit}), {}, ""},
        {"V and the major number alone with an http page",
         {{"v2", Release("V" + VersionBy({1}), "http://github.com/Tarnbrook/Quorvane/releases/tag/V2")}}, IDYES,
         ReleaseLines(VersionBy({1}), {kOffer, PageRefused("http://github.com/Tarnbrook/Quorvane/releases/tag/V2"), kExit}),
         offerBox, ""},
        {"V, a beta with a file page", {{"beta", Release("V" + VersionBy({0, 1, 0}) + "-beta", "file:///C:/windows/system32/calc.exe")}},
         IDYES, ReleaseLines(VersionBy({0, 1, 0}) + "-beta", {kOffer, PageRefused("file:///C:/windows/system32/calc.exe"), kExit}),
         offerBox, ""},
        {"fifth piece ignored", {{"five", Release(std::string(qv::kVersion) + ".5", kPage + "x")}}, 0,
         ReleaseLines(std::string(qv::kVersion) + ".5", {kNoUpdate, kExit}), {}, ""},
        {"final dot", {{"dot", Release(std::string(qv::kVersion) + ".", kPage + "x")}}, 0, ReleaseLines(std::string(qv::kVersion) + ".", {kNoUpdate, kExit}),
         {}, ""},
        {"release- prefix with a program as page", {{"prefix", Release("release-" + VersionBy({0, 0, 1}) + ".0", "calc.exe")}}, IDYES,
         ReleaseLines(VersionBy({0, 0, 1}) + ".0", {kOffer, PageRefused("calc.exe"), kExit}), offerBox, ""},
        {"another host", {{"host", Release("v" + VersionBy({0, 1}), "https://github.com.evil.example/Tarnbrook")}}, IDYES,
         ReleaseLines(VersionBy({0, 1}), {kOffer, PageRefused("https://github.com.evil.example/Tarnbrook"), kExit}), offerBox, ""},
        {"no page", {{"nopage", Release("v" + VersionBy({0, 2}), "")}}, IDYES, ReleaseLines(VersionBy({0, 2}), {kOffer, PageRefused(""), kExit}),
         offerBox, ""},
        {"tag without a digit", {{"nodigit", Release("latest", kPage + "latest")}}, 0,
         ReleaseLines("", {Worker("Updater", "The release version cannot be read (no digit in the tag), no update is offered")}),
         {}, ""},
        {"piece beyond 32 bits", {{"huge", Release("v1.4294967296", kPage + "x")}}, 0,
         ReleaseLines("1.4294967296",
                      {Worker("Updater", "The release version cannot be read (a number beyond 32 bits), no update is offered")}),
         {}, ""},
        {"not found", {{"notfound", R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest","status":"404"})", 404}},
         0, {Agent(), Worker("GetLatestRelease", "Error! message: Not Found, status: 404"), kQueryFailed}, failBox, ""},
        {"only message", {{"onlymessage", R"({"message":"API rate limit exceeded for 127.0.0.1."})", 403}}, 0,
         {Agent(), Worker("GetLatestRelease", "Error! message: API rate limit exceeded for 127.0.0.1., "), kQueryFailed},
         failBox, ""},
        {"array", {{"array", R"([{"tag_name":"v9"}])"}}, 0,
         {Agent(), Worker("Updater", "Error! Cannot recognize JSON object!")}, {}, ""},
        {"bare string", {{"string", R"("v9.9.9")"}}, 0, {Agent(), Worker("Updater", "Error! Cannot recognize JSON object!")},
         {}, ""},
        {"empty body", {{"empty", ""}}, 0,
         {Agent(), Worker("GetLatestRelease", "Error while parsing JSON object: syntax error at line 1 near: "),
          kQueryFailed},
         parseBoxes, ""},
        {"html page", {{"html", "<html>\n<head><title>Proxy</title></head>\n</html>\n", 502}}, 0,
         {Agent(), Worker("GetLatestRelease", "Error while parsing JSON object: syntax error at line 1 near: <html>"),
          kQueryFailed},
         parseBoxes, ""},
        {"several kilobytes in chunks", {{"big", bigBody, 200, {}, 0, 700}}, IDYES,
         ReleaseLines(Newer(12), {kOffer, kOpening, kExit}), offerBox, kPage + "v" + Newer(12)},
        {"redirect", {{"redirect", "", 302, {{"Location", HttpsBase() + "/moved/release"}}}}, IDYES,
         ReleaseLines(Newer(13), {kOffer, kOpening, kExit}), offerBox, kPage + "v" + Newer(13)},
        // WinINet follows a redirect anywhere; only the release API's own
        // answer is taken.
        {"redirect to another host", {{"elsewhere", "", 302, {{"Location", OtherHostBase() + "/moved/other-host"}}}}, 0,
         {Agent(), Elsewhere(OtherHostBase() + "/moved/other-host"), kQueryFailed}, failBox, ""},
        {"redirect to plain http", {{"plain", "", 302, {{"Location", HttpBase() + "/moved/plain"}}}}, 0,
         {Agent(), Elsewhere(HttpBase() + "/moved/plain"), kQueryFailed}, failBox, ""},
        // Texts of the answer that would forge a line of the program's own
        // stay inside their line, their control characters escaped.
        {"forged line in the tag", {{"forged-tag", Release(std::string(qv::kVersion) + "\n" + kForged, kPage + "x")}}, 0,
         ReleaseLines(std::string(qv::kVersion) + "\\n" + kForged, {kNoUpdate, kExit}), {}, ""},
        {"forged line in the error message",
         {{"forged-message", picojson::value(picojson::object{{"message", picojson::value("Not Found\n" + kForged)},
                                                              {"status", picojson::value("404")}}).serialize(), 404}},
         0, {Agent(), Worker("GetLatestRelease", "Error! message: Not Found\\n" + kForged + ", status: 404"), kQueryFailed},
         failBox, ""},
        {"an answer just under the size limit", {{"under", ReleaseOfSize(kAnswerLimit - 1, "v" + Newer(18))}}, IDNO,
         ReleaseLines(Newer(18), {kOffer, kRefused, kExit}), offerBox, ""},
        {"an answer just over the size limit", {{"over", ReleaseOfSize(kAnswerLimit + 1, "v" + Newer(19))}}, 0,
         {Agent(), Worker("GetLatestRelease", "The answer is too large (more than " + std::to_string(kAnswerLimit) + " bytes), nothing of it is used"),
          kQueryFailed},
         failBox, ""},
        {"CR LF in the page", {{"forged-page", Release("v" + Newer(20), kPage + "v" + Newer(20) + "\r\n" + kForged)}}, IDYES,
         ReleaseLines(Newer(20), {kOffer, PageRefused(kPage + "v" + Newer(20) + "\\r\\n" + kForged), kExit}), offerBox, ""},
    };

    Scenario s;
    std::vector<int> offerAnswers;
    std::vector<std::string> wantBoxes, wantOpened, wantServed;
    for (const AnswerCase& c : cases) {
        s.answers.insert(s.answers.end(), c.answers.begin(), c.answers.end());
        if (c.offerAnswer)
            offerAnswers.push_back(c.offerAnswer);
        wantBoxes.insert(wantBoxes.end(), c.boxes.begin(), c.boxes.end());
        if (!c.opened.empty())
            wantOpened.push_back(c.opened);
        wantServed.push_back(c.answers.front().name);
        if (c.answers.front().status == 302)
            wantServed.push_back("moved");  // the redirect was followed to its target
    }
    s.routes.push_back({"/moved/release", {"moved", Release("v" + Newer(13), kPage + "v" + Newer(13))}});
    s.routes.push_back({"/moved/other-host", {"moved", Release("v" + Newer(16), kPage + "v" + Newer(16))}});
    s.routes.push_back({"/moved/plain", {"moved", Release("v" + Newer(17), kPage + "v" + Newer(17))}});
    const std::string id = Apply(s);

    qv::BrowserRecorder browser(qv::FreshDir(L"browser"));
    ASSERT_TRUE(browser.Ready());
    qv::Session session(Local(L"", offerAnswers));
    const qv::Program& p = session.program();
    // A check is over in well under a second here; two seconds apart keeps
    // each check's stretch clear of the next one's.
    const DWORD spacingMs = 2000;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (i)
            Sleep(spacingMs);
        Tick();
    }
    ASSERT_TRUE(qv::WaitForLine(p, qv::Holding("GetLatestRelease"), 1, kCheckDelayMs + 5000));
    // The last check has had its request and its boxes.
    qv::WaitUntil([&] { return Checks(p).size() >= cases.size(); }, kCheckDelayMs + 10000);
    WaitBoxes(session, wantBoxes.size(), 5000);
    Sleep(1000);  // the last check's closing lines and the browser
    browser.WaitAddresses(wantOpened.size(), 5000);

    const std::vector<qv::Log> checks = Checks(p);
    ASSERT_EQ(checks.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(qv::WholeLog(checks[i], cases[i].lines)) << "check " << i << ": " << cases[i].what;

    // Every tick started a worker and gave the timer its daily period.
    const qv::Log log = qv::ReadLog(p);
    const int ticks = static_cast<int>(cases.size());
    EXPECT_TRUE(qv::HasLines(log, Line("WndProc", "Timer successfully created (50 sec)"), 1));
    EXPECT_TRUE(qv::HasLines(log, Line("WndProc", "Checking for updates is enabled"), ticks));
    EXPECT_TRUE(qv::HasLines(log, Line("WndProc", "Timer successfully created (86400 sec)"), ticks));
    EXPECT_TRUE(qv::HasLines(log, Line("Entering the Updater() function"), ticks));
    EXPECT_TRUE(qv::HasLines(
        log, qv::Tagged("UPDT", Line("Sleeping " + std::to_string(kCheckDelayMs / 1000) + " seconds")), ticks));

    const std::vector<qv::BoxInfo> seen = session.SeenBoxes();
    ASSERT_EQ(seen.size(), wantBoxes.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(Shows(seen[i], wantBoxes[i].c_str())) << "box " << i << ": " << Utf8(seen[i].text);
        EXPECT_EQ(Utf8(seen[i].caption), AppName()) << "box " << i;
        EXPECT_EQ(seen[i].owner, nullptr) << "box " << i << " has an owner";
        if (wantBoxes[i] == "update_offer") {
            EXPECT_EQ(seen[i].buttons.size(), 2u) << "box " << i;  // Yes and No
        }
    }
    EXPECT_EQ(browser.Addresses(), wantOpened);

    // One request per check, never from a cache, with the program's agent
    // name; the redirect was followed to its target.
    const std::vector<picojson::object> requests = Requests(id);
    std::vector<std::string> served;
    for (const picojson::object& r : requests) {
        served.push_back(Member(r, "answer"));
        EXPECT_EQ(Member(r, "ua"), "User-Agent: " + AppName());
        EXPECT_EQ(Member(r, "method"), "GET");
    }
    EXPECT_EQ(served, wantServed);

    ExpectWellFormedLog(p);
}

// Failures before any answer: an authority nobody trusts, a refused
// connection, a server that never answers; and a check that meets
// another one still in its request.
TEST(UpdateHttps, FailuresOfTheConnectionAndOverlappingChecks)
{
    qv::Session s(Local());
    const qv::Program& p = s.program();
    size_t boxes = 0;

    struct FailureCase {
        const char* what;
        Scenario scenario;
        LineMatch error;  // the HttpSendRequestW line
    };
    Scenario untrusted;
    untrusted.cert = "untrusted";
    untrusted.answers = {{"never", Release("v9", kPage + "v9")}};
    Scenario refused;
    refused.listen = false;
    Scenario stalled;
    stalled.stall = true;
    const FailureCase failures[] = {
        {"untrusted authority", untrusted, Worker("GetLatestRelease", "HttpSendRequestW() error: 12045")},
        {"refused", refused, Worker("GetLatestRelease", "HttpSendRequestW() error: 12029")},
        // The time-out, or the connection's end that Wine reports instead.
        {"stalled", stalled,
         qv::Tagged("UPDT", qv::Matching("GetLatestRelease", R"(HttpSendRequestW\(\) error: (12002|12030))"))},
    };
    for (const FailureCase& f : failures) {
        SCOPED_TRACE(f.what);
        const std::string id = Apply(f.scenario);
        const size_t before = Checks(p).size();
        Tick();
        qv::WaitUntil(
            [&] {
                const std::vector<qv::Log> checks = Checks(p);
                return checks.size() > before && checks.back().lines.size() >= 3;
            },
            kCheckDelayMs + 20000);
        const std::vector<qv::Log> checks = Checks(p);
        ASSERT_EQ(checks.size(), before + 1);
        EXPECT_TRUE(qv::WholeLog(checks.back(), {Agent(), f.error, kQueryFailed}));
        ++boxes;
        ASSERT_TRUE(WaitBoxes(s, boxes, 5000));
        EXPECT_TRUE(Shows(s.SeenBoxes().back(), "update_failed"));
        EXPECT_EQ(s.SeenBoxes().back().owner, nullptr);

        const std::vector<picojson::object> requests = Requests(id);
        if (f.scenario.cert == "untrusted") {
            // The connection was made and given up in the handshake.
            ASSERT_FALSE(requests.empty());
            for (const picojson::object& r : requests)
                EXPECT_EQ(Member(r, "path"), "") << "a request went through the untrusted connection";
        } else if (!f.scenario.listen) {
            EXPECT_TRUE(requests.empty());
        } else if (f.scenario.stall) {
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(Member(requests.front(), "stalled"), "true");
            // Ended by the request's own time-out, not by the server.
            const long long tAgent = LastStampOf(p, "User-Agent: ");
            const long long tError = LastStampOf(p, "HttpSendRequestW() error");
            EXPECT_GE(tError - tAgent, static_cast<long long>(kTimeoutMs) / 2)
                << "the stalled request ended before its time-out";
        }
    }

    // Two ticks at once: the later check finds the earlier one in its slow
    // request and leaves the shared answer to it.
    Scenario slow;
    slow.answers = {{"slow", Release(qv::kVersion, kPage + "x"), 200, {}, 3000}};
    const std::string id = Apply(slow);
    const size_t before = Checks(p).size();
    Tick();
    Sleep(300);
    Tick();
    ASSERT_TRUE(qv::WaitForLine(p, qv::Holding("No updates is available"), 1, kCheckDelayMs + 10000));
    Sleep(500);
    EXPECT_TRUE(qv::HasLines(qv::ReadLog(p), kSkipped, 1));
    const std::vector<qv::Log> checks = Checks(p);
    ASSERT_EQ(checks.size(), before + 1);
    // The skip line is written while the first check waits for its answer.
    std::vector<LineMatch> lines = ReleaseLines(qv::kVersion, {kNoUpdate, kExit});
    lines.insert(lines.begin() + 1, kSkipped);
    EXPECT_TRUE(qv::WholeLog(checks.back(), lines));
    EXPECT_EQ(Requests(id).size(), 1u);

    ExpectWellFormedLog(p);
}

// Servers that hold the query past every time-out: one that trickles its
// answer a byte at a time (each byte starts the receive time-out again)
// and one that accepts and never speaks TLS. The check ends at the
// deadline, the next check runs while the server still holds the first
// one, and the query given up, when it ends at last, does nothing but say
// so: no box, no line of a check, nothing taken from its answer.
TEST(UpdateHttps, SlowServersEndAtTheDeadline)
{
    const LineMatch kTooLong = Worker("GetLatestRelease", "The answer took too long (more than " +
                                                              std::to_string(kDeadlineMs / 1000) +
                                                              " seconds), the query is given up");
    const LineMatch kAbandoned =
        Worker("QueryRelease", "The query given up at its deadline has ended; nothing of it is used");
    qv::Session s(Local());
    const qv::Program& p = s.program();

    struct SlowCase {
        const char* what;
        Scenario scenario;
    };
    Scenario trickle;
    trickle.answers = {{"trickle", Release("v9.9.9", kPage + "v9.9.9"), 200, {}, 0, 0, 1000}};
    Scenario silent;
    silent.silent = true;
    const SlowCase slow[] = {{"trickling", trickle}, {"silent", silent}};
    for (const SlowCase& c : slow) {
        SCOPED_TRACE(c.what);
        const std::string id = Apply(c.scenario);
        const size_t before = Checks(p).size();
        const size_t boxesBefore = s.SeenBoxes().size();
        const int abandonedBefore = qv::CountLines(qv::ReadLog(p), kAbandoned);
        Tick();
        ASSERT_TRUE(qv::WaitUntil(
            [&] {
                const std::vector<qv::Log> checks = Checks(p);
                return checks.size() > before && checks.back().lines.size() >= 3;
            },
            kCheckDelayMs + kDeadlineMs + 15000))
            << qv::ProgramState(p);
        std::vector<qv::Log> checks = Checks(p);
        ASSERT_EQ(checks.size(), before + 1);
        EXPECT_TRUE(qv::WholeLog(checks.back(), {Agent(), kTooLong, kQueryFailed}));
        ASSERT_TRUE(WaitBoxes(s, boxesBefore + 1, 5000));
        EXPECT_TRUE(Shows(s.SeenBoxes().back(), "update_failed"));
        ASSERT_FALSE(Requests(id).empty());
        EXPECT_EQ(Member(Requests(id).front(), c.scenario.silent ? "silent" : "answer"),
                  c.scenario.silent ? "true" : "trickle");

        const long long tTick = LastStampOf(p, "Checking for updates is enabled");
        const long long tAgent = LastStampOf(p, "User-Agent: ");
        const long long tTooLong = LastStampOf(p, "The answer took too long");
        const long long tEnd = LastStampOf(p, "Failed getting releases!");
        EXPECT_GE(tTooLong - tAgent, static_cast<long long>(kDeadlineMs) - 100);
        EXPECT_LE(tTooLong - tAgent, static_cast<long long>(kDeadlineMs) + 2000);
        std::printf("%s server: tick to the end of the check %lld ms (request to deadline %lld ms)\n", c.what,
                    tEnd - tTick, tTooLong - tAgent);

        // The next check runs while the server still holds the first.
        Scenario next;
        next.hold = true;
        next.answers = {{"next", Release(qv::kVersion, kPage + "x")}};
        const std::string nextId = Apply(next);
        Tick();
        ASSERT_TRUE(qv::WaitUntil(
            [&] {
                const std::vector<qv::Log> now = Checks(p);
                return now.size() > before + 1 && now.back().lines.size() >= 6;
            },
            kCheckDelayMs + 10000))
            << qv::ProgramState(p);
        checks = Checks(p);
        ASSERT_EQ(checks.size(), before + 2);
        EXPECT_TRUE(qv::WholeLog(checks.back(), ReleaseLines(qv::kVersion, {kNoUpdate, kExit})));
        EXPECT_EQ(Requests(nextId).size(), 1u);

        // The server lets go: the query given up ends and only says so.
        const std::vector<std::string> settled = CheckLines(p).Bodies();
        Apply(Scenario());
        EXPECT_TRUE(qv::WaitUntil(
            [&] { return qv::CountLines(qv::ReadLog(p), kAbandoned) == abandonedBefore + 1; }, 10000))
            << qv::ProgramState(p);
        Sleep(1500);
        EXPECT_EQ(CheckLines(p).Bodies(), settled);
        EXPECT_EQ(s.SeenBoxes().size(), boxesBefore + 1);
    }

    // A query still held when the program ends does not hold up its end.
    Scenario held;
    held.silent = true;
    Apply(held);
    const int tooLongBefore = qv::CountLines(qv::ReadLog(p), kTooLong);
    const size_t boxesBefore = s.SeenBoxes().size();
    Tick();
    ASSERT_TRUE(qv::WaitUntil([&] { return qv::CountLines(qv::ReadLog(p), kTooLong) > tooLongBefore; },
                              kCheckDelayMs + kDeadlineMs + 15000))
        << qv::ProgramState(p);
    ASSERT_TRUE(WaitBoxes(s, boxesBefore + 1, 5000));
    ExpectWellFormedLog(p);
    // Ended through Exit, which checks the exit code 0 and the last line.
    s.End();
    EXPECT_TRUE(qv::StartsAndStops(s.ReadLog()));
    Apply(Scenario());
}

// The timer itself: 50 s after start the first tick, a 10 s wait, the
// request, and the daily period from then on.
TEST(UpdateHttps, FirstCheckComesFromTheTimer)
{
    Scenario s;
    s.answers = {{"timer", Release(qv::kVersion, kPage + "x")}};
    const std::string id = Apply(s);
    qv::Session session(Local());
    const qv::Program& p = session.program();
    ASSERT_TRUE(qv::WaitForLine(p, qv::Holding("Timer successfully created (50 sec)"), 1, 2000));
    ASSERT_TRUE(qv::WaitForLine(p, qv::Holding("No updates is available"), 1, 50000 + kCheckDelayMs + 15000));
    Sleep(300);

    const long long tArmed = StampOf(p, "Timer successfully created (50 sec)");
    const long long tTick = StampOf(p, "Checking for updates is enabled");
    const long long tRequest = StampOf(p, "User-Agent: ");
    ASSERT_GE(tArmed, 0);
    EXPECT_GE(tTick - tArmed, 49500);
    EXPECT_GE(tRequest - tTick, static_cast<long long>(kCheckDelayMs) - 100);
    EXPECT_TRUE(qv::HasLines(qv::ReadLog(p), Line("WndProc", "Timer successfully created (86400 sec)"), 1));
    const std::vector<qv::Log> checks = Checks(p);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(qv::WholeLog(checks[0], ReleaseLines(qv::kVersion, {kNoUpdate, kExit})));
    EXPECT_EQ(Requests(id).size(), 1u);
    EXPECT_TRUE(session.SeenBoxes().empty());
    // WinINet is there for the query alone.
    EXPECT_TRUE(qv::WaitUntil([&] { return !WinInetLoaded(p); }, 5000)) << "wininet.dll stays loaded after the check";
    ExpectWellFormedLog(p);
}

// "/noupdate": no timer, and not a single line of the update check, even
// when a tick arrives from elsewhere; WinINet is never loaded.
TEST(UpdateHttps, NoUpdateSwitchWritesNoUpdateLine)
{
    Scenario s;
    s.answers = {{"noupdate", Release("v9", kPage + "v9")}};
    const std::string id = Apply(s);
    qv::Session session(Local(L"/noupdate"));
    const qv::Program& p = session.program();
    Sleep(1000);
    for (const char* part : {"Timer", "[UPDT]", "Updater"})
        EXPECT_TRUE(qv::LacksLine(qv::ReadLog(p), qv::Holding(part)));
    Tick();
    ASSERT_TRUE(qv::WaitForLine(p, qv::Holding("Checking for updates is disabled"), 1, 3000));
    Sleep(1500);  // a worker would have written its entry line by now
    EXPECT_TRUE(qv::LacksLine(qv::ReadLog(p), qv::Holding("Updater")));
    EXPECT_TRUE(Requests(id).empty());
    EXPECT_FALSE(WinInetLoaded(p));
    ExpectWellFormedLog(p);
}

// ---- Where a program asks ------------------------------------------------

// A proxy on a free local port that records the first line of each
// request it gets and refuses it: WinINet asks a proxy "CONNECT host:port"
// for an https address, so the line shows where a program was going.
class ProxyRecorder {
public:
    ProxyRecorder()
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof(addr);
        if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port = ntohs(addr.sin_port);
        worker = std::thread([this] { Serve(); });
    }
    ~ProxyRecorder()
    {
        closesocket(listener);  // ends the accept
        if (worker.joinable())
            worker.join();
        WSACleanup();
    }
    int Port() const { return port; }
    // The first request line that arrived, "" when none came in ms.
    std::string WaitFirstLine(DWORD ms)
    {
        std::string line;
        qv::WaitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            if (!lines.empty())
                line = lines.front();
            return !line.empty();
        }, ms);
        return line;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }

private:
    void Serve()
    {
        for (;;) {
            const SOCKET c = accept(listener, nullptr, nullptr);
            if (c == INVALID_SOCKET)
                return;
            std::string got;
            char buf[512];
            int n;
            while (got.find("\r\n") == std::string::npos && (n = recv(c, buf, sizeof(buf), 0)) > 0)
                got.append(buf, n);
            {
                std::lock_guard<std::mutex> lock(mutex);
                lines.push_back(got.substr(0, got.find("\r\n")));
            }
            const char refusal[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(c, refusal, sizeof(refusal) - 1, 0);
            closesocket(c);
        }
    }
    SOCKET listener = INVALID_SOCKET;
    int port = 0;
    std::thread worker;
    std::mutex mutex;
    std::vector<std::string> lines;
};

// The prefix's proxy for as long as it lives (this desktop's prefix alone).
class ProxySetting {
public:
    explicit ProxySetting(int port)
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr);
        const DWORD on = 1;
        const std::wstring server = L"127.0.0.1:" + std::to_wstring(port);
        RegSetValueExW(hKey, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
        RegSetValueExW(hKey, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                       static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
    }
    ~ProxySetting()
    {
        const DWORD off = 0;
        RegSetValueExW(hKey, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
        RegDeleteValueW(hKey, L"ProxyServer");
        RegCloseKey(hKey);
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    HKEY hKey = nullptr;
};

// The test build reads the port of its server from QV_TEST_UPDATE_PORT
// (set for this process and its children by the trust environment); the
// shipped program keeps GitHub's host and port whatever that says. Both
// programs' checks go through a recording proxy, which shows the address
// each one asked for.
TEST(UpdateHttps, OnlyTheTestBuildReadsItsPortFromTheEnvironment)
{
    const std::string port = EnvVar(L"QV_TEST_UPDATE_PORT");
    ASSERT_FALSE(port.empty());
    ProxyRecorder proxy;
    ASSERT_GT(proxy.Port(), 0) << "no local port for the proxy";
    ProxySetting setting(proxy.Port());
    const struct {
        const wchar_t* exe;
        std::string connect;
    } cases[] = {
        {L"Quorvane.exe", "CONNECT api.github.com:443 "},
        {L"QuorvaneLocal.exe", "CONNECT localhost:" + port + " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.exe));
        proxy.Clear();
        qv::Session s(Local(L"", {}, c.exe));
        Tick();
        const std::string line = proxy.WaitFirstLine(kCheckDelayMs + 15000);
        EXPECT_EQ(line.substr(0, c.connect.size()), c.connect) << "the proxy got: \"" << line << "\"";
        // The refused check ends with its boxes; the session ends after them.
        qv::WaitUntil([&] {
            const std::vector<qv::BoxInfo> seen = s.SeenBoxes();
            return std::any_of(seen.begin(), seen.end(), [](const qv::BoxInfo& b) {
                return Shows(b, "update_failed");
            });
        }, kDeadlineMs + 5000);
    }
}

}  // namespace
