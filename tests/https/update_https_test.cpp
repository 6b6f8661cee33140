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

using qv::Utf8;
using qv::Wide;

const char kAppName[] = "Quorvane";
const char kAgentLine[] = "[UPDT] GetLatestRelease(#): User-Agent: Quorvane";
const char kOfferText[] = "An update is available!\nDo you want to open the download page?";
const char kFailedBox[] = "Failed getting releases!";
const char kParseBox[] = "Error while parsing JSON object!";
const DWORD kCheckDelayMs = 10000;  // the worker's own wait before its request
const DWORD kDeadlineMs = 8000;     // the whole query's limit in QuorvaneLocal.exe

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
    return [offerAnswers, next](const qv::BoxInfo& b) mutable {
        const std::string text = Utf8(b.text);
        if (text.find(kOfferText) != std::string::npos)
            return next < offerAnswers.size() ? offerAnswers[next++] : IDNO;
        if (text.find(kFailedBox) != std::string::npos || text.find(kParseBox) != std::string::npos)
            return IDOK;
        return 0;
    };
}

// Waits until the session has read at least count boxes.
bool WaitBoxes(const qv::Session& s, size_t count, DWORD timeoutMs)
{
    return qv::WaitUntil([&] { return s.SeenBoxes().size() >= count; }, timeoutMs);
}

// ---- The program's log ---------------------------------------------------

// "Updater(123): " becomes "Updater(#): ": source lines move with edits.
std::string Normalise(const std::string& msg)
{
    static const std::regex lineNo(R"(^((?:\[UPDT\] )?[A-Za-z]+)\(\d+\): )");
    return std::regex_replace(msg, lineNo, "$1(#): ", std::regex_constants::format_first_only);
}

std::vector<std::string> NormalisedMessages(const qv::Program& p)
{
    std::vector<std::string> out;
    for (const std::string& m : qv::ReadLog(p).Bodies())
        out.push_back(Normalise(m));
    return out;
}

// The lines of the checks' network-and-answer stretch, one list per check,
// each starting at its request's agent line. The wait and the window
// procedure's lines are left out: they come at the ticks.
std::vector<std::vector<std::string>> CheckSegments(const std::vector<std::string>& msgs)
{
    std::vector<std::vector<std::string>> out;
    for (const std::string& m : msgs) {
        const bool part = m.rfind("[UPDT] GetLatestRelease(", 0) == 0 || m.rfind("[UPDT] Updater(", 0) == 0 ||
                          m == "[UPDT] Exit from the Updater() function";
        if (!part)
            continue;
        if (m == kAgentLine)
            out.emplace_back();
        if (out.empty())
            out.emplace_back();  // a line before any request: shows up as a mismatch
        out.back().push_back(m);
    }
    return out;
}

size_t CountOf(const std::vector<std::string>& msgs, const std::string& line)
{
    return static_cast<size_t>(std::count(msgs.begin(), msgs.end(), line));
}

// Every line is one time stamp and one message, and every line of the
// update check has one of its own forms: lines of the worker and of the
// window procedure never run into each other.
void ExpectWellFormedLog(const qv::Program& p)
{
    std::string bytes = qv::ReadBytes(p.log);
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    static const std::regex stamp(std::string(qv::kStampPattern) + R"( \| )");
    static const std::regex update(
        R"(^(Entering the Updater\(\) function|\[UPDT\] Sleeping 10 seconds|)"
        R"(\[UPDT\] Exit from the Updater\(\) function|\[UPDT\] (Updater|GetLatestRelease|QueryRelease)\(\d+\): .+|)"
        R"(WndProc\(\d+\): (Timer successfully created \((50|86400) sec\)|Checking for updates is (enabled|disabled)))$)");
    size_t n = 0;
    for (const std::string& line : qv::SplitLines(bytes)) {
        ++n;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, stamp) && m.position(0) == 0) << "line " << n << ": " << line;
        const std::string rest = m.suffix().str();
        // A time stamp inside a line means two lines ran into each other,
        // unless it follows an escaped line end: then it is a text from
        // the network that tried to look like a line of its own.
        for (std::sregex_iterator it(rest.begin(), rest.end(), stamp), end; it != end; ++it) {
            const std::string before = rest.substr(0, static_cast<size_t>(it->position(0)));
            const bool escaped = before.size() >= 2 && (before.compare(before.size() - 2, 2, "\\n") == 0 ||
                                                        before.compare(before.size() - 2, 2, "\\r") == 0);
            EXPECT_TRUE(escaped) << "two lines in one: " << line;
        }
        if (rest.find("UPDT") != std::string::npos || rest.find("Updater") != std::string::npos ||
            rest.find("Timer") != std::string::npos || rest.find("Checking for") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(rest, update)) << "line " << n << ": " << line;
        }
    }
    EXPECT_GT(n, 3u);
}

// Milliseconds since midnight of a line's time stamp, -1 if it has none.
long long StampMs(const qv::LogLine& line)
{
    SYSTEMTIME t = {};
    if (!qv::ParseStamp(line.stamp, &t))
        return -1;
    return ((t.wHour * 60LL + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

// Time stamp of the first line holding needle.
long long StampOf(const qv::Program& p, const std::string& needle)
{
    const qv::Log log = qv::ReadLog(p);
    const int i = qv::FindLine(log, qv::Holding(needle));
    return i < 0 ? -1 : StampMs(log.lines[static_cast<size_t>(i)]);
}

// Time stamp of the last line holding needle.
long long LastStampOf(const qv::Program& p, const std::string& needle)
{
    const qv::Log log = qv::ReadLog(p);
    const qv::LineMatch holding = qv::Holding(needle);
    for (auto it = log.lines.rbegin(); it != log.lines.rend(); ++it)
        if (holding(*it))
            return StampMs(*it);
    return -1;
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
    ASSERT_TRUE(PostMessageW(hwnd, WM_TIMER, 121, 0));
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
std::vector<std::string> ReleaseLines(const std::string& gitVersion, const std::vector<std::string>& outcome)
{
    std::vector<std::string> v = {kAgentLine, "[UPDT] Updater(#): Parsing JSON object",
                                  "[UPDT] Updater(#): AppVersion : 1.3.10.179",
                                  "[UPDT] Updater(#): GitVersion : " + gitVersion};
    v.insert(v.end(), outcome.begin(), outcome.end());
    return v;
}

const std::string kNoUpdate = "[UPDT] Updater(#): No updates is available";
const std::string kOffer = "[UPDT] Updater(#): An update is available!";
const std::string kOpening = "[UPDT] Updater(#): Opening download page by default browser";
const std::string kRefused = "[UPDT] Updater(#): The user refused the update";
const std::string kExit = "[UPDT] Exit from the Updater() function";
const std::string kQueryFailed = "[UPDT] Updater(#): Failed getting releases!";

// What a test puts into the network's texts, as if the program had logged it.
const std::string kForged = "2000-01-01 00:00:00.000 | [UPDT] Updater(1): An update is available!";

std::string Elsewhere(const std::string& address)
{
    return "[UPDT] GetLatestRelease(#): The answer came from another address than the release API: \"" + address +
           "\"";
}

std::string PageRefused(const std::string& page)
{
    return "[UPDT] Updater(#): The download page is not an https address on github.com, nothing is opened: \"" +
           page + "\"";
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
    std::vector<std::string> lines;       // the check's lines from its request on
    std::vector<std::string> boxes;       // texts of its boxes, in order
    std::string opened;                   // the page handed to the browser, if any
};

// Each answer of the service, one check each, all served to one instance.
TEST(UpdateHttps, AnswersOfTheService)
{
    std::string bigBody;
    {
        picojson::object o;
        o["tag_name"] = picojson::value("v1.3.12");
        std::string notes;
        for (int i = 0; notes.size() < 6000; ++i)
            notes += "Line " + std::to_string(i) + " of the release notes: \xC3\xA9t\xC3\xA9 fixes.\n";
        o["body"] = picojson::value(notes);
        o["html_url"] = picojson::value(kPage + "v1.3.12");
        bigBody = picojson::value(o).serialize();
    }
    const std::vector<std::string> offerBox = {kOfferText};
    const std::vector<std::string> failBox = {kFailedBox};
    const std::vector<std::string> parseBoxes = {kParseBox, kFailedBox};

    std::vector<AnswerCase> cases = {
        {"newer, Yes", {{"newer", Release("v1.3.11", kPage + "v1.3.11")}}, IDYES,
         ReleaseLines("1.3.11", {kOffer, kOpening, kExit}), offerBox, kPage + "v1.3.11"},
        {"newer, No", {{"newer-no", Release("1.3.10.180", kPage + "1.3.10.180")}}, IDNO,
         ReleaseLines("1.3.10.180", {kOffer, kRefused, kExit}), offerBox, ""},
        {"equal", {{"equal", Release("1.3.10.179", kPage + "x")}}, 0, ReleaseLines("1.3.10.179", {kNoUpdate, kExit}), {}, ""},
        {"older by the third number", {{"older", Release("1.3.9.200", kPage + "x")}}, 0,
         ReleaseLines("1.3.9.200", {kNoUpdate, kExit}), {}, ""},
        {"V2 with an http page", {{"v2", Release("V2", "http://github.com/Tarnbrook/Quorvane/releases/tag/V2")}}, IDYES,
         ReleaseLines("2", {kOffer, PageRefused("http://github.com/Tarnbrook/Quorvane/releases/tag/V2"), kExit}),
         offerBox, ""},
        {"V1.4.0-beta with a file page", {{"beta", Release("V1.4.0-beta", "file:///C:/windows/system32/calc.exe")}},
         IDYES, ReleaseLines("1.4.0-beta", {kOffer, PageRefused("file:///C:/windows/system32/calc.exe"), kExit}),
         offerBox, ""},
        {"fifth piece ignored", {{"five", Release("1.3.10.179.5", kPage + "x")}}, 0,
         ReleaseLines("1.3.10.179.5", {kNoUpdate, kExit}), {}, ""},
        {"final dot", {{"dot", Release("1.3.10.179.", kPage + "x")}}, 0, ReleaseLines("1.3.10.179.", {kNoUpdate, kExit}),
         {}, ""},
        {"release- prefix with a program as page", {{"prefix", Release("release-1.3.11.0", "calc.exe")}}, IDYES,
         ReleaseLines("1.3.11.0", {kOffer, PageRefused("calc.exe"), kExit}), offerBox, ""},
        {"another host", {{"host", Release("v1.4", "https://github.com.evil.example/Tarnbrook")}}, IDYES,
         ReleaseLines("1.4", {kOffer, PageRefused("https://github.com.evil.example/Tarnbrook"), kExit}), offerBox, ""},
        {"no page", {{"nopage", Release("v1.5", "")}}, IDYES, ReleaseLines("1.5", {kOffer, PageRefused(""), kExit}),
         offerBox, ""},
        {"tag without a digit", {{"nodigit", Release("latest", kPage + "latest")}}, 0,
         ReleaseLines("", {"[UPDT] Updater(#): The release version cannot be read (no digit in the tag), no update is offered"}),
         {}, ""},
        {"piece beyond 32 bits", {{"huge", Release("v1.4294967296", kPage + "x")}}, 0,
         ReleaseLines("1.4294967296",
                      {"[UPDT] Updater(#): The release version cannot be read (a number beyond 32 bits), no update is offered"}),
         {}, ""},
        {"not found", {{"notfound", R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest","status":"404"})", 404}},
         0, {kAgentLine, "[UPDT] GetLatestRelease(#): Error! message: Not Found, status: 404", kQueryFailed}, failBox, ""},
        {"only message", {{"onlymessage", R"({"message":"API rate limit exceeded for 127.0.0.1."})", 403}}, 0,
         {kAgentLine, "[UPDT] GetLatestRelease(#): Error! message: API rate limit exceeded for 127.0.0.1., ", kQueryFailed},
         failBox, ""},
        {"array", {{"array", R"([{"tag_name":"v9"}])"}}, 0,
         {kAgentLine, "[UPDT] Updater(#): Error! Cannot recognize JSON object!"}, {}, ""},
        {"bare string", {{"string", R"("v9.9.9")"}}, 0, {kAgentLine, "[UPDT] Updater(#): Error! Cannot recognize JSON object!"},
         {}, ""},
        {"empty body", {{"empty", ""}}, 0,
         {kAgentLine, "[UPDT] GetLatestRelease(#): Error while parsing JSON object: syntax error at line 1 near: ",
          kQueryFailed},
         parseBoxes, ""},
        {"html page", {{"html", "<html>\n<head><title>Proxy</title></head>\n</html>\n", 502}}, 0,
         {kAgentLine, "[UPDT] GetLatestRelease(#): Error while parsing JSON object: syntax error at line 1 near: <html>",
          kQueryFailed},
         parseBoxes, ""},
        {"several kilobytes in chunks", {{"big", bigBody, 200, {}, 0, 700}}, IDYES,
         ReleaseLines("1.3.12", {kOffer, kOpening, kExit}), offerBox, kPage + "v1.3.12"},
        {"redirect", {{"redirect", "", 302, {{"Location", HttpsBase() + "/moved/release"}}}}, IDYES,
         ReleaseLines("1.3.13", {kOffer, kOpening, kExit}), offerBox, kPage + "v1.3.13"},
        // WinINet follows a redirect anywhere; only the release API's own
        // answer is taken.
        {"redirect to another host", {{"elsewhere", "", 302, {{"Location", OtherHostBase() + "/moved/other-host"}}}}, 0,
         {kAgentLine, Elsewhere(OtherHostBase() + "/moved/other-host"), kQueryFailed}, failBox, ""},
        {"redirect to plain http", {{"plain", "", 302, {{"Location", HttpBase() + "/moved/plain"}}}}, 0,
         {kAgentLine, Elsewhere(HttpBase() + "/moved/plain"), kQueryFailed}, failBox, ""},
        // Texts of the answer that would forge a line of the program's own
        // stay inside their line, their control characters escaped.
        {"forged line in the tag", {{"forged-tag", Release("1.3.10.179\n" + kForged, kPage + "x")}}, 0,
         ReleaseLines("1.3.10.179\\n" + kForged, {kNoUpdate, kExit}), {}, ""},
        {"forged line in the error message",
         {{"forged-message", picojson::value(picojson::object{{"message", picojson::value("Not Found\n" + kForged)},
                                                              {"status", picojson::value("404")}}).serialize(), 404}},
         0, {kAgentLine, "[UPDT] GetLatestRelease(#): Error! message: Not Found\\n" + kForged + ", status: 404", kQueryFailed},
         failBox, ""},
        {"an answer just under the size limit", {{"under", ReleaseOfSize(kAnswerLimit - 1, "v1.3.18")}}, IDNO,
         ReleaseLines("1.3.18", {kOffer, kRefused, kExit}), offerBox, ""},
        {"an answer just over the size limit", {{"over", ReleaseOfSize(kAnswerLimit + 1, "v1.3.19")}}, 0,
         {kAgentLine, "[UPDT] GetLatestRelease(#): The answer is too large (more than 4194304 bytes), nothing of it is used",
          kQueryFailed},
         failBox, ""},
        {"CR LF in the page", {{"forged-page", Release("v1.5.1", kPage + "v1.5.1\r\n" + kForged)}}, IDYES,
         ReleaseLines("1.5.1", {kOffer, PageRefused(kPage + "v1.5.1\\r\\n" + kForged), kExit}), offerBox, ""},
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
    s.routes.push_back({"/moved/release", {"moved", Release("v1.3.13", kPage + "v1.3.13")}});
    s.routes.push_back({"/moved/other-host", {"moved", Release("v1.3.16", kPage + "v1.3.16")}});
    s.routes.push_back({"/moved/plain", {"moved", Release("v1.3.17", kPage + "v1.3.17")}});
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
    qv::WaitUntil([&] { return CheckSegments(NormalisedMessages(p)).size() >= cases.size(); }, kCheckDelayMs + 10000);
    WaitBoxes(session, wantBoxes.size(), 5000);
    Sleep(1000);  // the last check's closing lines and the browser
    browser.WaitAddresses(wantOpened.size(), 5000);

    const std::vector<std::string> msgs = NormalisedMessages(p);
    const std::vector<std::vector<std::string>> segments = CheckSegments(msgs);
    ASSERT_EQ(segments.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(segments[i], cases[i].lines) << "check " << i << ": " << cases[i].what;

    // Every tick started a worker and gave the timer its daily period.
    EXPECT_EQ(CountOf(msgs, "WndProc(#): Timer successfully created (50 sec)"), 1u);
    EXPECT_EQ(CountOf(msgs, "WndProc(#): Checking for updates is enabled"), cases.size());
    EXPECT_EQ(CountOf(msgs, "WndProc(#): Timer successfully created (86400 sec)"), cases.size());
    EXPECT_EQ(CountOf(msgs, "Entering the Updater() function"), cases.size());
    EXPECT_EQ(CountOf(msgs, "[UPDT] Sleeping 10 seconds"), cases.size());

    const std::vector<qv::BoxInfo> seen = session.SeenBoxes();
    ASSERT_EQ(seen.size(), wantBoxes.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        const std::string text = Utf8(seen[i].text);
        EXPECT_NE(text.find(wantBoxes[i]), std::string::npos) << "box " << i << ": " << text;
        EXPECT_EQ(Utf8(seen[i].caption), kAppName) << "box " << i;
        EXPECT_EQ(seen[i].owner, nullptr) << "box " << i << " has an owner";
        if (wantBoxes[i] == kOfferText) {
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
        EXPECT_EQ(Member(r, "ua"), std::string("User-Agent: ") + kAppName);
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
        std::vector<std::string> errors;  // the HttpSendRequestW line, one of these
    };
    Scenario untrusted;
    untrusted.cert = "untrusted";
    untrusted.answers = {{"never", Release("v9", kPage + "v9")}};
    Scenario refused;
    refused.listen = false;
    Scenario stalled;
    stalled.stall = true;
    const FailureCase failures[] = {
        {"untrusted authority", untrusted, {"[UPDT] GetLatestRelease(#): HttpSendRequestW() error: 12045"}},
        {"refused", refused, {"[UPDT] GetLatestRelease(#): HttpSendRequestW() error: 12029"}},
        {"stalled", stalled,
         {"[UPDT] GetLatestRelease(#): HttpSendRequestW() error: 12002",
          "[UPDT] GetLatestRelease(#): HttpSendRequestW() error: 12030"}},
    };
    for (const FailureCase& f : failures) {
        SCOPED_TRACE(f.what);
        const std::string id = Apply(f.scenario);
        const size_t before = CheckSegments(NormalisedMessages(p)).size();
        Tick();
        qv::WaitUntil(
            [&] {
                const auto segs = CheckSegments(NormalisedMessages(p));
                return segs.size() > before && segs.back().size() >= 3;
            },
            kCheckDelayMs + 20000);
        const std::vector<std::vector<std::string>> segs = CheckSegments(NormalisedMessages(p));
        ASSERT_EQ(segs.size(), before + 1);
        const std::vector<std::string>& seg = segs.back();
        ASSERT_EQ(seg.size(), 3u);
        EXPECT_EQ(seg[0], kAgentLine);
        EXPECT_NE(std::find(f.errors.begin(), f.errors.end(), seg[1]), f.errors.end()) << seg[1];
        EXPECT_EQ(seg[2], kQueryFailed);
        ++boxes;
        ASSERT_TRUE(WaitBoxes(s, boxes, 5000));
        EXPECT_NE(Utf8(s.SeenBoxes().back().text).find(kFailedBox), std::string::npos);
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
            EXPECT_GE(tError - tAgent, 2000) << "the stalled request ended before its time-out";
        }
    }

    // Two ticks at once: the later check finds the earlier one in its slow
    // request and leaves the shared answer to it.
    Scenario slow;
    slow.answers = {{"slow", Release("1.3.10.179", kPage + "x"), 200, {}, 3000}};
    const std::string id = Apply(slow);
    const size_t before = CheckSegments(NormalisedMessages(p)).size();
    Tick();
    Sleep(300);
    Tick();
    ASSERT_TRUE(qv::WaitForLine(p, qv::Holding("No updates is available"), 1, kCheckDelayMs + 10000));
    Sleep(500);
    const std::vector<std::string> msgs = NormalisedMessages(p);
    EXPECT_EQ(CountOf(msgs, "[UPDT] Updater(#): Another check is still running, this one is skipped"), 1u);
    const std::vector<std::vector<std::string>> segs = CheckSegments(msgs);
    ASSERT_EQ(segs.size(), before + 1);
    // The skip line is written while the first check waits for its answer.
    EXPECT_EQ(segs.back(), (std::vector<std::string>{kAgentLine,
                                                     "[UPDT] Updater(#): Another check is still running, this one is skipped",
                                                     "[UPDT] Updater(#): Parsing JSON object",
                                                     "[UPDT] Updater(#): AppVersion : 1.3.10.179",
                                                     "[UPDT] Updater(#): GitVersion : 1.3.10.179", kNoUpdate, kExit}));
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
    const std::string kTooLong =
        "[UPDT] GetLatestRelease(#): The answer took too long (more than 8 seconds), the query is given up";
    const std::string kAbandoned =
        "[UPDT] QueryRelease(#): The query given up at its deadline has ended; nothing of it is used";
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
        const size_t before = CheckSegments(NormalisedMessages(p)).size();
        const size_t boxesBefore = s.SeenBoxes().size();
        const size_t abandonedBefore = CountOf(NormalisedMessages(p), kAbandoned);
        Tick();
        ASSERT_TRUE(qv::WaitUntil(
            [&] {
                const auto segs = CheckSegments(NormalisedMessages(p));
                return segs.size() > before && segs.back().size() >= 3;
            },
            kCheckDelayMs + kDeadlineMs + 15000))
            << qv::ProgramState(p);
        std::vector<std::vector<std::string>> segs = CheckSegments(NormalisedMessages(p));
        ASSERT_EQ(segs.size(), before + 1);
        EXPECT_EQ(segs.back(), (std::vector<std::string>{kAgentLine, kTooLong, kQueryFailed}));
        ASSERT_TRUE(WaitBoxes(s, boxesBefore + 1, 5000));
        EXPECT_NE(Utf8(s.SeenBoxes().back().text).find(kFailedBox), std::string::npos);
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
        next.answers = {{"next", Release("1.3.10.179", kPage + "x")}};
        const std::string nextId = Apply(next);
        Tick();
        ASSERT_TRUE(qv::WaitUntil(
            [&] {
                const auto now = CheckSegments(NormalisedMessages(p));
                return now.size() > before + 1 && now.back().size() >= 6;
            },
            kCheckDelayMs + 10000))
            << qv::ProgramState(p);
        segs = CheckSegments(NormalisedMessages(p));
        ASSERT_EQ(segs.size(), before + 2);
        EXPECT_EQ(segs.back(), ReleaseLines("1.3.10.179", {kNoUpdate, kExit}));
        EXPECT_EQ(Requests(nextId).size(), 1u);

        // The server lets go: the query given up ends and only says so.
        Apply(Scenario());
        EXPECT_TRUE(qv::WaitUntil(
            [&] { return CountOf(NormalisedMessages(p), kAbandoned) == abandonedBefore + 1; }, 10000))
            << qv::ProgramState(p);
        Sleep(1500);
        EXPECT_EQ(CheckSegments(NormalisedMessages(p)), segs);
        EXPECT_EQ(s.SeenBoxes().size(), boxesBefore + 1);
    }

    // A query still held when the program ends does not hold up its end.
    Scenario held;
    held.silent = true;
    Apply(held);
    const size_t tooLongBefore = CountOf(NormalisedMessages(p), kTooLong);
    const size_t boxesBefore = s.SeenBoxes().size();
    Tick();
    ASSERT_TRUE(qv::WaitUntil([&] { return CountOf(NormalisedMessages(p), kTooLong) > tooLongBefore; },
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
    s.answers = {{"timer", Release("1.3.10.179", kPage + "x")}};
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
    EXPECT_GE(tRequest - tTick, 9900);
    const std::vector<std::string> msgs = NormalisedMessages(p);
    EXPECT_EQ(CountOf(msgs, "WndProc(#): Timer successfully created (86400 sec)"), 1u);
    const std::vector<std::vector<std::string>> segs = CheckSegments(msgs);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0], ReleaseLines("1.3.10.179", {kNoUpdate, kExit}));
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
    for (const std::string& m : NormalisedMessages(p)) {
        EXPECT_EQ(m.find("Timer"), std::string::npos) << m;
        EXPECT_EQ(m.find("[UPDT]"), std::string::npos) << m;
        EXPECT_EQ(m.find("Updater"), std::string::npos) << m;
    }
    Tick();
    ASSERT_TRUE(qv::WaitForLine(p, qv::Holding("Checking for updates is disabled"), 1, 3000));
    Sleep(1500);  // a worker would have written its entry line by now
    for (const std::string& m : NormalisedMessages(p))
        EXPECT_EQ(m.find("Updater"), std::string::npos) << m;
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
                return Utf8(b.text).find(kFailedBox) != std::string::npos;
            });
        }, kDeadlineMs + 5000);
    }
}

}  // namespace
