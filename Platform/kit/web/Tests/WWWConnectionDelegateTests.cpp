#include "Platform/kit/web/WWWConnectionDelegate.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Platform/kit/web/WebTransfer.h"

namespace
{
// The engine side of one transfer, as the reports reach it.
struct RecordedTransfer
{
    std::mutex lock;
    std::vector<std::string> events; // "error <code> <text>", "response <status> <length>", "data", "finished"
    std::string body;
    std::string headerText;
    uint64_t uploadWritten = 0;

    void Add(std::string event)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (event == "data" && !events.empty() && events.back() == "data")
            return; // chunks in a row are one event; their bytes are in body
        events.push_back(std::move(event));
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
};

std::mutex s_LogLock;
std::vector<std::string> s_Log;

void RecordResponse(void* udata, int32_t status, int64_t length, const char* headerText)
{
    auto& transfer = *static_cast<RecordedTransfer*>(udata);
    {
        std::lock_guard<std::mutex> guard(transfer.lock);
        transfer.headerText = headerText != nullptr ? headerText : "(null)";
    }
    transfer.Add("response " + std::to_string(status) + " " + std::to_string(length));
}
void RecordData(void* udata, const void* bytes, int32_t length, int64_t)
{
    auto& transfer = *static_cast<RecordedTransfer*>(udata);
    {
        std::lock_guard<std::mutex> guard(transfer.lock);
        transfer.body.append(static_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    transfer.Add("data");
}
void RecordError(void* udata, int32_t code, const char* message)
{
    static_cast<RecordedTransfer*>(udata)->Add("error " + std::to_string(code) + " " + message);
}
void RecordFinished(void* udata)
{
    static_cast<RecordedTransfer*>(udata)->Add("finished");
}
void RecordUpload(void* udata, uint64_t written, uint64_t)
{
    auto& transfer = *static_cast<RecordedTransfer*>(udata);
    std::lock_guard<std::mutex> guard(transfer.lock);
    transfer.uploadWritten = written;
}
void RecordLog(const char* message)
{
    std::lock_guard<std::mutex> guard(s_LogLock);
    s_Log.emplace_back(message);
}

class WWWConnectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning());
        SetWWWConnectionReports(WWWConnectionReports{&RecordResponse, &RecordData, &RecordError, &RecordFinished,
                                                     &RecordUpload, &RecordLog});
        std::lock_guard<std::mutex> guard(s_LogLock);
        s_Log.clear();
    }

    // Runs one transfer to its end and destroys its delegate.
    void Run(RecordedTransfer& transfer, const std::string& url, const char* method = "GET", bool blocking = false,
             const std::string& body = std::string())
    {
        WWWConnectionDelegate* delegate = CreateWWWConnection(&transfer, method, nullptr, url.c_str());
        StartWWWConnection(delegate, body.empty() ? nullptr : body.data(), body.size(), blocking, UINT64_MAX);
        if (blocking)
        {
            EXPECT_TRUE(IsWWWConnectionDone(delegate));
        }
        WaitForWWWConnection(delegate);
        EXPECT_TRUE(IsWWWConnectionDone(delegate));
        WaitForWWWConnection(delegate); // done already: returns at once
        DestroyWWWConnection(delegate);
    }

    LoopbackHttpServer server;
};

TEST_F(WWWConnectionTest, AnErrorStatusIsReportedBeforeItsResponseThenTheBodyThenTheFinish)
{
    RecordedTransfer transfer;
    Run(transfer, server.Url("/nothing-here"));
    EXPECT_EQ(transfer.Events(),
              (std::vector<std::string>{"error 404 404 Not Found", "response 404 7", "data", "finished"}));
    EXPECT_EQ(transfer.body, "missing");
}

TEST_F(WWWConnectionTest, TheHeaderTextIsTheStatusLineAndEachFieldOnALine)
{
    LoopbackResponse response;
    response.headers = {{"X-First", "1"}, {"X-Second", "two words"}};
    response.body = "unannounced";
    response.announceLength = false;
    response.closeHeader = false;
    server.Serve("/fields", response);
    RecordedTransfer transfer;
    Run(transfer, server.Url("/fields"));
    EXPECT_EQ(transfer.headerText, "Status: HTTP/1.1 200 OK\nX-First: 1\nX-Second: two words\n");
    // No length announced: 0, not -1.
    EXPECT_EQ(transfer.Events(), (std::vector<std::string>{"response 200 0", "data", "finished"}));
    EXPECT_EQ(transfer.body, "unannounced");
}

TEST_F(WWWConnectionTest, InterimAnswersAreNotReportedAndChunkedBodiesArriveWhole)
{
    LoopbackResponse response;
    response.interim = {"100 Continue", "102 Processing"};
    response.chunked = true;
    response.body = std::string(3000, 'c') + "end";
    response.pieces = {1000, 1000, 1000};
    server.Serve("/chunked", response);
    server.ReleasePieces(4);
    RecordedTransfer transfer;
    Run(transfer, server.Url("/chunked"));
    EXPECT_EQ(transfer.Events(), (std::vector<std::string>{"response 200 0", "data", "finished"}));
    EXPECT_EQ(transfer.body, response.body);
}

// A folded header line of blanks only adds nothing to the field before it
// (it once threw on the worker thread and ended the process); one with text
// goes on the field.
TEST_F(WWWConnectionTest, FoldedHeaderLinesOfBlanksAddNothing)
{
    struct Case
    {
        const char* name;
        const char* folded; // the lines after "A: b"
        const char* headerText;
    };
    const Case cases[] = {
        {"Space", " \r\n", "Status: HTTP/1.1 200 OK\nA: b\nContent-Length: 2\n"},
        {"Tab", "\t\r\n", "Status: HTTP/1.1 200 OK\nA: b\nContent-Length: 2\n"},
        {"SpaceThenTab", " \r\n\t\r\n", "Status: HTTP/1.1 200 OK\nA: b\nContent-Length: 2\n"},
        {"Text", " \t c\r\n", "Status: HTTP/1.1 200 OK\nA: b c\nContent-Length: 2\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopbackResponse response;
        response.rawHead = std::string("HTTP/1.1 200 OK\r\nA: b\r\n") + c.folded + "Content-Length: 2\r\n\r\n";
        response.body = "ok";
        server.Serve("/folded", response);
        RecordedTransfer transfer;
        Run(transfer, server.Url("/folded"));
        EXPECT_EQ(transfer.Events(), (std::vector<std::string>{"response 200 2", "data", "finished"}));
        EXPECT_EQ(transfer.headerText, c.headerText);
        EXPECT_EQ(transfer.body, "ok");
    }
}

// A server that closes before its header block ended sent no answer, whatever
// the transport makes of it: the connection is lost, and no response is
// reported.
TEST_F(WWWConnectionTest, AnAnswerCutInsideItsHeaderBlockIsALostConnection)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
    for (const size_t sent : {std::string("HTTP/1.1 200 OK\r\nContent-Le").size(), size_t{0}})
    {
        SCOPED_TRACE(sent);
        LoopbackResponse response;
        response.rawHead = head;
        response.body = "ok";
        response.closeAfterHeadBytes = sent;
        server.Serve("/cut", response);
        RecordedTransfer transfer;
        Run(transfer, server.Url("/cut"));
        const std::vector<std::string> events = transfer.Events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].rfind("error -1005 ", 0), 0u) << events[0];
        if (sent != 0)
        {
            EXPECT_EQ(events[0], "error -1005 The network connection was lost.");
        }
        EXPECT_EQ(events[1], "finished");
        EXPECT_TRUE(transfer.body.empty());
    }
}

// A client callback that throws fails its transfer, with what it threw, and
// the exception goes no further than the transport's callback.
class ThrowingTransferClient final : public kit::WebTransferClient
{
public:
    enum Where
    {
        kHeader,
        kBody,
        kUpload,
    };
    explicit ThrowingTransferClient(Where where)
        : m_Where(where)
    {
    }

    bool OnHeaderLine(const char*, size_t) override
    {
        if (m_Where == kHeader)
            throw std::out_of_range("header line");
        return true;
    }
    bool OnBody(const char*, size_t) override
    {
        ++bodyCalls;
        if (m_Where == kBody)
            throw std::runtime_error("body piece");
        return true;
    }
    size_t OnUploadRead(char*, size_t) override
    {
        if (m_Where == kUpload)
            throw std::bad_alloc();
        return 0;
    }
    void OnUploadRewind() override {}
    void OnUploadProgress(uint64_t, uint64_t) override {}
    void OnTransferEnd(const kit::WebTransferEnd& transferEnd) override
    {
        ++ends;
        end = transferEnd;
    }

    int ends = 0;
    int bodyCalls = 0;
    kit::WebTransferEnd end;

private:
    Where m_Where;
};

TEST_F(WWWConnectionTest, AnExceptionInATransferCallbackFailsTheTransferOnly)
{
    server.Serve("/thrown", LoopbackResponse{"200 OK", {}, std::string(200000, 'x')});
    struct Case
    {
        ThrowingTransferClient::Where where;
        const char* what;
    };
    for (const Case& c :
         {Case{ThrowingTransferClient::kHeader, "header line"}, Case{ThrowingTransferClient::kBody, "body piece"},
          Case{ThrowingTransferClient::kUpload, "bad_alloc"}})
    {
        SCOPED_TRACE(c.what);
        ThrowingTransferClient client(c.where);
        kit::WebTransfer transfer;
        kit::WebTransferRequest request;
        request.url = server.Url("/thrown");
        if (c.where == ThrowingTransferClient::kUpload)
        {
            request.method = "POST";
            request.hasBody = true;
            request.uploadLength = 10;
        }
        transfer.Perform(request, client);
        EXPECT_EQ(client.ends, 1);
        EXPECT_EQ(client.end.outcome, kit::WebTransferEnd::kFailed);
        EXPECT_NE(client.end.error.find(c.what), std::string::npos) << client.end.error;
        // Once a callback threw, no other is asked for more.
        EXPECT_LE(client.bodyCalls, 1);
    }
}

// In blocking mode a redirect ends the transfer: its response carries the
// absolute target in "Location", announces no length, and the target is never
// asked for.
TEST_F(WWWConnectionTest, BlockingModeEndsAtARedirectWithItsTarget)
{
    server.Serve("/moved", LoopbackResponse{"301 Moved Permanently", {{"Location", "/target?x=1"}}, "see there"});
    server.Serve("/target", LoopbackResponse{"200 OK", {}, "target"});
    RecordedTransfer transfer;
    Run(transfer, server.Url("/moved"), "GET", true);
    EXPECT_EQ(transfer.Events(), (std::vector<std::string>{"response 301 0", "finished"}));
    EXPECT_NE(transfer.headerText.find("\nLocation: " + server.Url("/target?x=1") + "\n"), std::string::npos)
        << transfer.headerText;
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(WWWConnectionTest, ABodyIsSentWithItsLengthAndItsUploadProgress)
{
    server.Serve("/upload", LoopbackResponse{"200 OK", {}, "ok"});
    RecordedTransfer transfer;
    const std::string body(100000, 'u');
    Run(transfer, server.Url("/upload"), "PUT", false, body);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("PUT /upload ", 0), 0u);
    EXPECT_NE(requests[0].find("\r\nContent-Length: 100000\r\n"), std::string::npos);
    EXPECT_EQ(transfer.uploadWritten, body.size());
}

// The URL's user information answers the first challenge once, then the
// second challenge is cancelled and the transfer fails; the request itself
// goes to the URL without it.
TEST_F(WWWConnectionTest, CredentialsFromTheUrlAnswerOneChallenge)
{
    struct Case
    {
        const char* user; // before the host, or null for none
        bool acceptCredentials;
        size_t requests;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"player:s%40fe", true, 2, {"response 200 6", "data", "finished"}},
        {"player:wrong",
         false,
         2,
         {"error -1012 The server asked for credentials the request could not give.", "finished"}},
        {nullptr, true, 1, {"error -1012 The server asked for credentials the request could not give.", "finished"}},
    };
    for (const Case& c : cases)
    {
        LoopbackHttpServer challenger;
        LoopbackHttpServer* target = &challenger;
        const bool accept = c.acceptCredentials;
        challenger.SetHandler(
            [target, accept](const std::string&, const std::string&)
            {
                // "player:s@fe" in base64.
                const bool answered = target->Requests().back().find("\r\nAuthorization: Basic cGxheWVyOnNAZmU=\r\n") !=
                                      std::string::npos;
                if (accept && answered)
                    return LoopbackResponse{"200 OK", {}, "secret"};
                return LoopbackResponse{"401 Unauthorized", {{"WWW-Authenticate", "Basic realm=\"save\""}}, "no"};
            });
        std::string url = challenger.Url("/save?slot=2");
        if (c.user != nullptr)
            url.insert(url.find("127.0.0.1"), std::string(c.user) + "@");
        RecordedTransfer transfer;
        Run(transfer, url);
        SCOPED_TRACE(url);
        EXPECT_EQ(transfer.Events(), c.events);
        const auto requests = challenger.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[0].rfind("GET /save?slot=2 HTTP/1.1\r\n", 0), 0u) << requests[0];
        EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
        EXPECT_EQ(requests[0].find("player"), std::string::npos);
    }
}

TEST_F(WWWConnectionTest, PlainHttpIsWarnedAboutOncePerDelegate)
{
    const char kWarning[] = "You are using download over http. Currently velto adds NSAllowsArbitraryLoads to "
                            "Info.plist to simplify transition, but it will be removed soon. Please consider "
                            "updating to https.";
    const std::pair<const char*, size_t> cases[] = {
        {"http://example.com/a", 1}, {"HTTP://example.com/a", 1}, {"https://example.com/a", 0}, {"not a url", 0}};
    for (const auto& [url, warnings] : cases)
    {
        {
            std::lock_guard<std::mutex> guard(s_LogLock);
            s_Log.clear();
        }
        RecordedTransfer transfer;
        DestroyWWWConnection(CreateWWWConnection(&transfer, "GET", nullptr, url));
        std::lock_guard<std::mutex> guard(s_LogLock);
        EXPECT_EQ(s_Log, std::vector<std::string>(warnings, kWarning)) << url;
        EXPECT_TRUE(transfer.Events().empty()); // never started: no report
    }
}

TEST_F(WWWConnectionTest, TheUserInformationIsTakenOffTheUrlAndTheRestKept)
{
    struct Case
    {
        const char* url;
        const char* cleaned; // null: does not parse
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"http://u:p@host:8080/a/b?q=1&r=2#part", "http://host:8080/a/b?q=1&r=2#part", "u", "p"},
        {"https://name%40mail:p%3Ass@host/x", "https://host/x", "name@mail", "p:ss"},
        {"http://only@host/", "http://host/", "only", ""},
        {"http://host/path?q", "http://host/path?q", "", ""},
        {"no scheme here", nullptr, "", ""},
    };
    for (const Case& c : cases)
    {
        std::string cleaned = "untouched";
        std::string user;
        std::string password;
        EXPECT_EQ(SplitWWWUserInformation(c.url, cleaned, user, password), c.cleaned != nullptr) << c.url;
        EXPECT_EQ(cleaned, c.cleaned != nullptr ? c.cleaned : "untouched");
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
    }
}

TEST_F(WWWConnectionTest, FileUrlsRunOnTheFileQueueAndOthersOnTheWebQueue)
{
    char pattern[] = "/tmp/velto-web-queue-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "on disk", 7), 7);
    ::close(fd);
    server.Serve("/net", LoopbackResponse{"200 OK", {}, "on the net"});
    const std::pair<std::string, const char*> cases[] = {
        {std::string("file://") + pattern, "org.velto3d.FileOperationQueue"},
        {server.Url("/net"), "org.velto3d.WebOperationQueue"},
    };
    for (const auto& [url, queue] : cases)
    {
        RecordedTransfer transfer;
        WWWConnectionDelegate* delegate = CreateWWWConnection(&transfer, "GET", nullptr, url.c_str());
        StartWWWConnection(delegate, nullptr, 0, false, UINT64_MAX);
        EXPECT_EQ(GetWWWConnectionQueueName(delegate), queue);
        WaitForWWWConnection(delegate);
        DestroyWWWConnection(delegate);
        // A file answer is no HTTP response: status 200, no header text.
        EXPECT_EQ(transfer.Events().front(), url.rfind("file:", 0) == 0 ? "response 200 0" : "response 200 10");
        EXPECT_EQ(transfer.body, url.rfind("file:", 0) == 0 ? "on disk" : "on the net");
    }
    ::unlink(pattern);
}

// Two processors: the web queue runs ten transfers at once, never more. The
// server holds every request until ten are in; a wider queue would show an
// eleventh in the pause before they are let go.
TEST_F(WWWConnectionTest, TheWebQueueRunsFiveTransfersPerProcessorAtOnce)
{
    SetWWWConnectionProcessorCount(2);
    LoopbackHttpServer wide;
    wide.SetConcurrent(true);
    std::mutex gateLock;
    std::condition_variable gate;
    bool open = false;
    wide.SetHandler(
        [&](const std::string&, const std::string&)
        {
            std::unique_lock<std::mutex> guard(gateLock);
            gate.wait(guard, [&] { return open; });
            return LoopbackResponse{"200 OK", {}, "held"};
        });
    std::vector<RecordedTransfer> transfers(25);
    std::vector<WWWConnectionDelegate*> delegates;
    for (RecordedTransfer& transfer : transfers)
    {
        delegates.push_back(CreateWWWConnection(&transfer, "GET", nullptr, wide.Url("/held").c_str()));
        StartWWWConnection(delegates.back(), nullptr, 0, false, UINT64_MAX);
    }
    wide.WaitForRequests(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // only lets a wrong width show
    // Read while every request is held: once they are let go, a finished
    // transfer's connection may still be closing on the server's side when
    // the next one opens.
    const int heldPeak = wide.PeakConcurrentConnections();
    {
        std::lock_guard<std::mutex> guard(gateLock);
        open = true;
    }
    gate.notify_all();
    for (WWWConnectionDelegate* delegate : delegates)
    {
        WaitForWWWConnection(delegate);
        DestroyWWWConnection(delegate);
    }
    EXPECT_EQ(heldPeak, 10);
    EXPECT_EQ(wide.Requests().size(), transfers.size());
    for (RecordedTransfer& transfer : transfers)
        EXPECT_EQ(transfer.body, "held");
    SetWWWConnectionProcessorCount(0);
}

TEST_F(WWWConnectionTest, AbortEndsATransferAndDestroyingWaitsForItsLastReport)
{
    // Aborted before its operation runs: done at once, nothing reported.
    {
        RecordedTransfer transfer;
        WWWConnectionDelegate* delegate = CreateWWWConnection(&transfer, "GET", nullptr, server.Url("/x").c_str());
        AbortWWWConnection(delegate);
        EXPECT_TRUE(IsWWWConnectionDone(delegate));
        StartWWWConnection(delegate, nullptr, 0, false, UINT64_MAX);
        DestroyWWWConnection(delegate);
        EXPECT_TRUE(transfer.Events().empty());
    }
    // Aborted while the server stalls: the finish is the last report, no error.
    server.Serve("/stall", LoopbackResponse{"200 OK", {}, std::string(1000, 's'), true, 10});
    RecordedTransfer transfer;
    WWWConnectionDelegate* delegate = CreateWWWConnection(&transfer, "GET", nullptr, server.Url("/stall").c_str());
    StartWWWConnection(delegate, nullptr, 0, false, UINT64_MAX);
    server.WaitForRequests(1);
    AbortWWWConnection(delegate);
    DestroyWWWConnection(delegate);
    const auto events = transfer.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "finished");
    for (const std::string& event : events)
        EXPECT_EQ(event.rfind("error", 0), std::string::npos) << event;
    server.WaitForStalledClientToLeave();
}
} // namespace

namespace
{
// Sets the class-name settings for one test and puts the defaults back.
class WWWConnectionClassTest : public WWWConnectionTest
{
protected:
    void TearDown() override
    {
        WWWDelegateClassName = "VeltoWWWConnectionDelegate";
        WWWRequestProviderClassName = "VeltoWWWRequestDefaultProvider";
        WWWSelfSignedCertificateFile = nullptr;
    }
};

kit::WebTransferRequest ProvideTaggedRequest(const std::string& method, const std::string& url,
                                             const WWWHeaderDictionary& headers)
{
    kit::WebTransferRequest request = kWWWRequestDefaultProviderClass.allocRequest(method, url, headers);
    request.headerLines.push_back("X-Provider: tagged");
    request.headerLines.push_back("X-Split: one\r\nX-Injected: two"); // two lines: never sent
    request.user = "provider";                                        // credentials only ever answer a challenge
    request.password = "secret";
    return request;
}

bool AnswerWithBuildCredentials(WWWAuthenticationChallenge& challenge)
{
    if (challenge.method != WWWAuthenticationChallenge::kHTTPAuth)
        return false;
    challenge.user = "build";
    challenge.password = "key";
    return true;
}

const WWWRequestProviderClass kTaggedProvider{"TaggedProvider", &ProvideTaggedRequest};
const WWWConnectionDelegateClass kBuildCredentialsDelegate{
    "BuildCredentialsDelegate", &kWWWConnectionSelfSignedCertDelegateClass, &AnswerWithBuildCredentials};
const WWWConnectionDelegateClass kUnrelatedClass{"UnrelatedClass", nullptr, &AnswerWithBuildCredentials};

// The settings pick the classes connections are made with: a substituted
// provider's request goes out (one line per header still), and a subclass's
// hook answers a challenge before the URL's credentials would.
TEST_F(WWWConnectionClassTest, TheClassNameSettingsChooseTheDelegateAndTheRequestProvider)
{
    RegisterWWWRequestProviderClass(&kTaggedProvider);
    RegisterWWWConnectionDelegateClass(&kBuildCredentialsDelegate);
    WWWRequestProviderClassName = "TaggedProvider";
    WWWDelegateClassName = "BuildCredentialsDelegate";
    LoopbackHttpServer* target = &server;
    server.SetHandler(
        [target](const std::string&, const std::string&)
        {
            // "build:key" in base64.
            if (target->Requests().back().find("\r\nAuthorization: Basic YnVpbGQ6a2V5\r\n") != std::string::npos)
                return LoopbackResponse{"200 OK", {}, "in"};
            return LoopbackResponse{"401 Unauthorized", {{"WWW-Authenticate", "Basic realm=\"b\""}}, "no"};
        });
    RecordedTransfer transfer;
    Run(transfer, server.Url("/build"));
    EXPECT_EQ(transfer.Events(), (std::vector<std::string>{"response 200 2", "data", "finished"}));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("\r\nX-Provider: tagged\r\n"), std::string::npos) << requests[0];
    EXPECT_EQ(requests[0].find("X-Injected"), std::string::npos) << requests[0];
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos) << requests[0];
}

// A build naming a class that is missing or not a delegate, or a provider
// that is missing, cannot make any connection: the process ends, saying why.
TEST_F(WWWConnectionClassTest, NamingAClassThatCannotServeEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegisterWWWConnectionDelegateClass(&kUnrelatedClass);
    const struct
    {
        const char* delegateClass;
        const char* providerClass;
        const char* message;
    } cases[] = {
        {"NoSuchDelegate", "VeltoWWWRequestDefaultProvider", "You MUST subclass VeltoWWWConnectionDelegate"},
        {"UnrelatedClass", "VeltoWWWRequestDefaultProvider", "You MUST subclass VeltoWWWConnectionDelegate"},
        {nullptr, "VeltoWWWRequestDefaultProvider", "You MUST subclass VeltoWWWConnectionDelegate"},
        {"VeltoWWWConnectionDelegate", "VeltoWWWConnectionDelegate",
         "You MUST implement VeltoWWWRequestProvider protocol"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_DEATH(
            {
                WWWDelegateClassName = c.delegateClass;
                WWWRequestProviderClassName = c.providerClass;
                RecordedTransfer transfer;
                CreateWWWConnection(&transfer, "GET", nullptr, "http://127.0.0.1:1/");
            },
            c.message);
    }
}

// A certificate that signs itself is trusted only by the self-signed class,
// and only when the setting names that very certificate; every other case
// fails as an untrusted server before any request is sent.
TEST_F(WWWConnectionClassTest, ASelfSignedCertificateIsAcceptedOnlyWhereASettingNamesIt)
{
    LoopbackHttpServer secure;
    LoopbackHttpServer other;
    const std::string certificate = secure.EnableTls();
    const std::string otherCertificate = other.EnableTls();
    if (certificate.empty() || otherCertificate.empty())
        GTEST_SKIP() << "built without OpenSSL's headers: the loopback server cannot speak https";
    secure.Serve("/save", LoopbackResponse{"200 OK", {}, "trusted"});
    char directory[] = "/tmp/velto-www-certXXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string named = std::string(directory) + "/named.pem";
    const std::string wrong = std::string(directory) + "/other.pem";
    for (const auto& [path, text] : {std::pair{named, certificate}, std::pair{wrong, otherCertificate}})
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    const std::vector<std::string> refused{"error -1202", "finished"};
    const std::vector<std::string> accepted{"response 200 7", "data", "finished"};
    const struct
    {
        const char* delegateClass;
        const char* certificateFile;
        const std::vector<std::string>& events;
    } cases[] = {
        {"VeltoWWWConnectionDelegate", nullptr, refused},
        {"VeltoWWWConnectionDelegate", named.c_str(), refused},
        {"VeltoWWWConnectionSelfSignedCertDelegate", nullptr, refused},
        {"VeltoWWWConnectionSelfSignedCertDelegate", "", refused},
        {"VeltoWWWConnectionSelfSignedCertDelegate", wrong.c_str(), refused},
        {"VeltoWWWConnectionSelfSignedCertDelegate", named.c_str(), accepted},
    };
    size_t sent = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.delegateClass) + " " + (c.certificateFile != nullptr ? c.certificateFile : "none"));
        WWWDelegateClassName = c.delegateClass;
        WWWSelfSignedCertificateFile = c.certificateFile;
        RecordedTransfer transfer;
        Run(transfer, secure.Url("/save"));
        std::vector<std::string> events = transfer.Events();
        if (!events.empty() && events[0].rfind("error ", 0) == 0)
            events[0] = events[0].substr(0, events[0].find(' ', 6)); // the code, not the transport's text
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(transfer.body, &c.events == &accepted ? "trusted" : "");
        sent += &c.events == &accepted ? 1 : 0;
        EXPECT_EQ(secure.Requests().size(), sent);
    }
    unlink(named.c_str());
    unlink(wrong.c_str());
    rmdir(directory);
}
} // namespace
