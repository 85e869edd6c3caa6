// The transport between web objects and the shell's connection delegate:
// progress per chunk, lengths, cancel, the engine time-out, failures, method
// kinds, blocking mode and credentials, against the loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/platform/web/Tests/WebRequestBlockRecorder.h"
#include "Runtime/platform/web/iPhoneWWW.h"

namespace
{
std::string TransportText(const core::string& text)
{
    return std::string(text.data(), text.size());
}

size_t TransportSize(WWW& www)
{
    www.LockPartialData();
    const size_t size = www.GetSize();
    www.UnlockPartialData();
    return size;
}

// Waits, without holding the lock the transfer needs, until the download holds
// length bytes.
void TransportWaitForLength(WWWResponsePart& part, DownloadHandlerBuffer& download, uint64_t length)
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(part.lock);
            if (download.GetLength() == length)
                return;
        }
        std::this_thread::yield();
    }
}

std::atomic<double> s_TransportNow{0.0};
double TransportFakeClock()
{
    return s_TransportNow.load();
}

class WWWTransportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        ASSERT_TRUE(server.IsRunning());
        InstallPlatformWebRequests();
    }
    void TearDown() override
    {
        SetCreateWWWFunction(nullptr);
        EXPECT_EQ(iPhoneWWW::GetLiveCount(), 0);
    }

    WWW* Get(const std::string& url, const std::string& post = std::string())
    {
        return CreateWWW(url.c_str(), post.empty() ? nullptr : post.data(), post.size(), WWWRequestHeaders(), false,
                         Hash128{}, 0);
    }

    LoopbackHttpServer server;
};

// 1000 announced bytes in four pieces of 250, each let go by the test: the
// progress is the share received, the upload reads whole once the answer's
// body has begun, the headers are readable while the body streams, and the
// time left is 0 once done.
TEST_F(WWWTransportTest, ProgressFollowsEachPieceOfTheAnnouncedLength)
{
    LoopbackResponse response;
    response.body = std::string(1000, 'p');
    response.pieces = {250, 250, 250, 250};
    response.headers = {{"X-Stream", "yes"}};
    server.Serve("/paced", response);
    WWW* www = Get(server.Url("/paced"), "form=1");
    for (int piece = 1; piece <= 3; ++piece)
    {
        server.ReleasePieces(1);
        const float share = 0.25f * static_cast<float>(piece);
        while (www->GetProgress() < share && !www->IsRequestDone())
        {
            // Read under the data lock while the transfer writes.
            (void)www->GetResponseHeaders();
            std::this_thread::yield();
        }
        EXPECT_EQ(www->GetProgress(), share);
        EXPECT_NE(TransportText(www->GetResponseHeaders()).find("X-Stream: yes\r\n"), std::string::npos);
        EXPECT_EQ(TransportSize(*www), 250u * static_cast<size_t>(piece));
        EXPECT_EQ(www->GetUploadProgress(), 1.0f);
        EXPECT_GT(www->GetETA(), 0.0);
        EXPECT_FALSE(www->EnsureDataAvailable());
    }
    server.ReleasePieces(1);
    www->WaitUntilDone();
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_EQ(www->GetETA(), 0.0);
    EXPECT_TRUE(www->EnsureDataAvailable());
    EXPECT_EQ(TransportText(www->GetError()), "");
    www->Release();
}

// After a cancel the request is done at once, with no error, not complete,
// and what the server sends later is dropped.
TEST_F(WWWTransportTest, ACancelDropsWhatArrivesLater)
{
    LoopbackResponse response;
    response.body = std::string(1000, 'c');
    response.pieces = {100, 900};
    server.Serve("/two", response);
    WWW* www = Get(server.Url("/two"));
    server.ReleasePieces(1);
    while (TransportSize(*www) < 100)
        std::this_thread::yield();
    www->Cancel();
    EXPECT_TRUE(www->IsRequestDone());
    server.ReleasePieces(1);
    www->WaitUntilDone();
    EXPECT_EQ(TransportSize(*www), 100u);
    EXPECT_FALSE(www->EnsureDataAvailable());
    EXPECT_EQ(TransportText(www->GetError()), "");
    EXPECT_EQ(static_cast<iPhoneWWW*>(www)->GetTransport().GetErrorKind(), 17);
    www->Release();
}

// Engine shutdown cuts off a transfer still running and leaves a finished one
// with its result.
TEST_F(WWWTransportTest, ShutdownAbortsOnlyTheRequestsStillRunning)
{
    LoopbackResponse held;
    held.body = std::string(1000, 'h');
    held.pieces = {100, 900};
    server.Serve("/held", held);
    LoopbackResponse whole;
    whole.body = "done";
    server.Serve("/whole", whole);
    WWW* finished = Get(server.Url("/whole"));
    finished->WaitUntilDone();
    WWW* running = Get(server.Url("/held"));
    server.ReleasePieces(1);
    while (TransportSize(*running) < 100)
        std::this_thread::yield();

    GetEngineCallbacks().ShutdownCleanupBegin.Invoke();
    EXPECT_TRUE(running->IsRequestDone());
    EXPECT_EQ(static_cast<iPhoneWWW*>(running)->GetTransport().GetErrorKind(), 17);
    EXPECT_EQ(static_cast<iPhoneWWW*>(finished)->GetTransport().GetErrorKind(), 0);
    EXPECT_TRUE(finished->EnsureDataAvailable());
    server.ReleasePieces(1);
    running->WaitUntilDone();
    EXPECT_FALSE(running->EnsureDataAvailable());
    running->Release();
    finished->Release();
}

// A length past 32 bits is neither cut nor read as negative, and reserves no
// more than the cap.
TEST_F(WWWTransportTest, AnAnnouncedLengthPastThirtyTwoBitsReservesOnlyTheCap)
{
    LoopbackResponse response;
    response.headers = {{"Content-Length", "1099511627776"}};
    response.announceLength = false;
    response.body = std::string(10, 'l');
    response.pieces = {10};
    server.Serve("/huge", response);
    DownloadHandlerBuffer download;
    WWWResponsePart part;
    WWWTransport transport;
    ASSERT_EQ(transport.Start(core::string(server.Url("/huge").c_str()), WWWTransport::kNoTimeout,
                              WWWTransport::kMethodGet, core::string(), nullptr, nullptr, &download, &part, false),
              0);
    server.ReleasePieces(1);
    TransportWaitForLength(part, download, 10);
    {
        std::lock_guard<std::mutex> lock(part.lock);
        EXPECT_EQ(download.GetAnnouncedLength(), uint64_t(1) << 40);
        EXPECT_LE(download.GetReservedLength(), kDownloadReserveLimit);
        EXPECT_GT(download.GetProgress(), 0.0f);
        EXPECT_LT(download.GetProgress(), 1e-6f);
    }
    transport.Abort();
    transport.Wait();
}

// The engine's own time-out, on a fake clock: the next piece after it has
// passed aborts the transfer with the system's timed-out error.
TEST_F(WWWTransportTest, TheEngineTimeOutAbortsWithTheTimedOutError)
{
    SetElapsedRealtimeClock(&TransportFakeClock);
    s_TransportNow = 100.0;
    LoopbackResponse response;
    response.body = std::string(100, 't');
    response.pieces = {50, 50};
    server.Serve("/slow", response);
    DownloadHandlerBuffer download;
    WWWResponsePart part;
    WWWTransport transport;
    ASSERT_EQ(transport.Start(core::string(server.Url("/slow").c_str()), 2000, WWWTransport::kMethodGet, core::string(),
                              nullptr, nullptr, &download, &part, false),
              0);
    server.ReleasePieces(1);
    TransportWaitForLength(part, download, 50);
    s_TransportNow = 102.0;
    server.ReleasePieces(1);
    transport.Wait();
    EXPECT_TRUE(transport.IsAborted());
    EXPECT_EQ(TransportText(transport.ErrorText()), "The connection timed out.");
    EXPECT_EQ(transport.GetErrorKind(), 14);
    EXPECT_EQ(part.status.GetStatus(), -1001);
    EXPECT_EQ(download.GetLength(), 50u);
    EXPECT_FALSE(download.IsContentComplete());
    SetElapsedRealtimeClock(nullptr);
}

TEST(WWWTransportErrorKinds, SystemCodesAndStatusesSortIntoKinds)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {-999, 17}, {-1001, 14}, {-1003, 7}, {-1004, 8}, {-1007, 18}, {-1201, 23}, {-1206, 23},
        {-1207, 2}, {300, 20},   {303, 32},  {404, 2},   {500, 2},    {-1005, 2},  {0, 2},
    };
    for (const auto& [code, kind] : cases)
        EXPECT_EQ(WWWTransport::ErrorKindFor(code), kind) << code;
}

// A server that closes mid-body: the failure is the error, the part that came
// stays, and the download is not complete.
TEST_F(WWWTransportTest, AFailureAfterPartOfTheBodyKeepsThatPart)
{
    LoopbackResponse response;
    response.body = std::string(1000, 'd');
    response.dropAfter = 300;
    server.Serve("/dropped", response);
    WWW* www = Get(server.Url("/dropped"));
    www->WaitUntilDone();
    EXPECT_TRUE(www->IsDone());
    EXPECT_FALSE(TransportText(www->GetError()).empty());
    EXPECT_EQ(TransportSize(*www), 300u);
    EXPECT_FALSE(www->EnsureDataAvailable());
    EXPECT_EQ(static_cast<iPhoneWWW*>(www)->GetResponseCode(), -1005);
    www->Release();
}

// Connections that end before a whole answer: each is the lost connection
// (-1005) with its kind, and no download is usable. The one cut inside its
// header block once came through as a done request with code 0.
TEST_F(WWWTransportTest, AnswersCutShortAreALostConnection)
{
    struct Case
    {
        const char* path;
        size_t headBytes; // of "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n"
        size_t bodyBytes;
    };
    const Case cases[] = {
        {"/inside-the-head", 27, 0},
        {"/after-the-status-line", 17, 0},
        {"/nothing", 0, 0},
        {"/inside-the-body", std::string::npos, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        LoopbackResponse response;
        response.body = "body";
        response.rawHead = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";
        response.closeAfterHeadBytes = c.headBytes;
        if (c.headBytes == std::string::npos)
            response.dropAfter = c.bodyBytes;
        server.Serve(c.path, response);
        WWW* www = Get(server.Url(c.path));
        www->WaitUntilDone();
        EXPECT_TRUE(www->IsDone());
        EXPECT_FALSE(TransportText(www->GetError()).empty());
        EXPECT_FALSE(www->EnsureDataAvailable());
        auto* request = static_cast<iPhoneWWW*>(www);
        EXPECT_EQ(request->GetResponseCode(), -1005);
        EXPECT_EQ(request->GetTransport().GetErrorKind(), WWWTransport::ErrorKindFor(-1005));
        if (c.headBytes != 0 && c.headBytes != std::string::npos)
        {
            EXPECT_EQ(TransportText(www->GetError()), "The network connection was lost.");
        }
        www->Release();
    }
}

// A chunked answer (no length announced) past the body limit fails with
// -1103 once the next piece would pass it: the buffer never held more than
// the limit. Without keeping the body (and without a limit) the same answer
// is a success that holds nothing.
TEST_F(WWWTransportTest, ABodyLimitEndsALongerAnswerAndADroppedBodyIsNotKept)
{
    constexpr uint64_t kLimit = 256 * 1024;
    LoopbackResponse response;
    response.chunked = true;
    response.body = std::string(4 * 1024 * 1024, 'b');
    response.pieces = std::vector<size_t>(64, 64 * 1024);
    server.Serve("/long", response);

    // The pieces go once the request is set up.
    WWW* limited = Get(server.Url("/long"));
    static_cast<iPhoneWWW*>(limited)->SetBodyLimit(kLimit);
    server.ReleasePieces(1000);
    limited->WaitUntilDone();
    EXPECT_EQ(TransportText(limited->GetError()), "The answer is larger than the limit of 262144 bytes.");
    EXPECT_EQ(static_cast<iPhoneWWW*>(limited)->GetResponseCode(), -1103);
    EXPECT_FALSE(limited->EnsureDataAvailable());
    EXPECT_LE(TransportSize(*limited), kLimit);
    limited->Release();

    // From a server of its own: the first one's pieces are let go over all
    // its answers, so some would already be free before the body is dropped.
    LoopbackHttpServer second;
    ASSERT_TRUE(second.IsRunning());
    second.Serve("/long", response);
    WWW* dropped = Get(second.Url("/long"));
    static_cast<iPhoneWWW*>(dropped)->SetKeepBody(false);
    second.ReleasePieces(1000);
    dropped->WaitUntilDone();
    EXPECT_EQ(TransportText(dropped->GetError()), "");
    EXPECT_EQ(static_cast<iPhoneWWW*>(dropped)->GetResponseCode(), 200);
    EXPECT_EQ(TransportSize(*dropped), 0u);
    dropped->Release();
}

TEST_F(WWWTransportTest, AnUploadHandlerWithoutDataStartsNothing)
{
    UploadHandlerRaw empty(nullptr, 0);
    DownloadHandlerBuffer download;
    WWWTransport transport;
    EXPECT_EQ(transport.Start(core::string(server.Url("/never").c_str()), WWWTransport::kNoTimeout,
                              WWWTransport::kMethodPost, core::string(), nullptr, &empty, &download, nullptr, false),
              17);
    transport.Wait(); // returns: nothing is running
    EXPECT_TRUE(transport.IsDone());
    EXPECT_EQ(TransportText(transport.GetQueueName()), ""); // never queued
}

struct TransportMethodCase
{
    const char* name;
    int32_t kind;
    const char* custom;
    bool withBody;
    const char* requestStart; // null: refused before anything is sent
};
const TransportMethodCase kTransportMethods[] = {
    {"Put", WWWTransport::kMethodPut, "", true, "PUT /m HTTP/1.1\r\n"},
    {"Head", WWWTransport::kMethodHead, "", false, "HEAD /m HTTP/1.1\r\n"},
    {"Custom", WWWTransport::kMethodCustom, "PATCH", true, "PATCH /m HTTP/1.1\r\n"},
    {"Unknown", 9, "", false, "unknown /m HTTP/1.1\r\n"},
    {"CustomThatIsNoToken", WWWTransport::kMethodCustom, "GET /other HTTP/1.1\r\nX-A: b\r\n", false, nullptr},
};
class WWWTransportMethodTest : public WWWTransportTest, public testing::WithParamInterface<TransportMethodCase>
{
};
TEST_P(WWWTransportMethodTest, TheMethodKindNamesTheRequest)
{
    const TransportMethodCase& c = GetParam();
    server.Serve("/m", LoopbackResponse{"200 OK", {}, "m"});
    UploadHandlerRaw body("abc", 3);
    DownloadHandlerBuffer download;
    WWWResponsePart part;
    WWWTransport transport;
    transport.Start(core::string(server.Url("/m").c_str()), WWWTransport::kNoTimeout, c.kind, core::string(c.custom),
                    nullptr, c.withBody ? &body : nullptr, &download, &part, false);
    transport.Wait();
    const auto requests = server.Requests();
    if (c.requestStart == nullptr)
    {
        EXPECT_TRUE(requests.empty());
        EXPECT_FALSE(TransportText(transport.ErrorText()).empty());
        return;
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind(c.requestStart, 0), 0u) << requests[0];
    if (c.withBody)
    {
        EXPECT_EQ(requests[0].substr(requests[0].size() - 3), "abc");
    }
}
INSTANTIATE_TEST_SUITE_P(Transport, WWWTransportMethodTest, testing::ValuesIn(kTransportMethods),
                         [](const testing::TestParamInfo<TransportMethodCase>& item)
                         { return std::string(item.param.name); });

// In blocking mode Start returns once done; a 302 ends the transfer with its
// response, "Location" the target, and the target is never asked for.
TEST_F(WWWTransportTest, BlockingModeStopsAtARedirect)
{
    server.Serve("/found", LoopbackResponse{"302 Found", {{"Location", "/elsewhere"}}, ""});
    server.Serve("/elsewhere", LoopbackResponse{"200 OK", {}, "not fetched"});
    DownloadHandlerBuffer download;
    WWWResponsePart part;
    WWWTransport transport;
    EXPECT_EQ(transport.Start(core::string(server.Url("/found").c_str()), WWWTransport::kNoTimeout,
                              WWWTransport::kMethodGet, core::string(), nullptr, nullptr, &download, &part, true),
              0);
    EXPECT_TRUE(transport.IsDone());
    EXPECT_EQ(part.status.GetStatus(), 302);
    const core::string* location = part.headers.Find(core::string("Location"));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(TransportText(*location), server.Url("/elsewhere"));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(download.GetLength(), 0u);
}

// A transfer started without a response part still hands the body over.
TEST_F(WWWTransportTest, ABodyReachesTheDownloadWithoutAResponsePart)
{
    server.Serve("/plain", LoopbackResponse{"200 OK", {}, "hello"});
    DownloadHandlerBuffer download;
    WWWTransport transport;
    EXPECT_EQ(transport.Start(core::string(server.Url("/plain").c_str()), WWWTransport::kNoTimeout,
                              WWWTransport::kMethodGet, core::string(), nullptr, nullptr, &download, nullptr, true),
              0);
    EXPECT_TRUE(transport.IsDone());
    EXPECT_EQ(download.GetLength(), 5u);
}

// Asked not to follow redirects, a request that runs on its own ends at the
// first one as a blocking one does: its status, "Location" the absolute
// target, no body, and the target is never asked for.
TEST_F(WWWTransportTest, ARequestThatDoesNotFollowRedirectsEndsAtTheFirst)
{
    server.Serve("/found", LoopbackResponse{"302 Found", {{"Location", "/elsewhere"}}, "moved"});
    server.Serve("/elsewhere", LoopbackResponse{"200 OK", {}, "not fetched"});
    WWWRequestOptions options;
    options.followRedirects = false;
    const std::string form = "signed=1";
    WWW* www = CreateWWW(server.Url("/found").c_str(), form.data(), form.size(), WWWRequestHeaders(), false, Hash128{},
                         0, options);
    www->WaitUntilDone();
    EXPECT_EQ(TransportText(www->GetError()), "");
    EXPECT_EQ(static_cast<iPhoneWWW*>(www)->GetResponseCode(), 302);
    EXPECT_NE(TransportText(www->GetResponseHeaders()).find("Location: " + server.Url("/elsewhere") + "\r\n"),
              std::string::npos)
        << TransportText(www->GetResponseHeaders());
    EXPECT_EQ(TransportSize(*www), 0u);
    EXPECT_EQ(server.Requests().size(), 1u);
    www->Release();
}

// A followed redirect to an address with user information would take the
// credentials to the target unasked: the redirect is refused with the
// refusal text (naming no credential), and the target is never reached.
TEST_F(WWWTransportTest, ARedirectToAnAddressWithCredentialsIsRefused)
{
    LoopbackHttpServer target;
    ASSERT_TRUE(target.IsRunning());
    target.Serve("/", LoopbackResponse{"200 OK", {}, "reached"});
    std::string location = target.Url("/");
    location.insert(location.find("127.0.0.1"), "u:p@");
    server.Serve("/moved", LoopbackResponse{"302 Found", {{"Location", location}}, ""});
    WWW* www = Get(server.Url("/moved"));
    www->WaitUntilDone();
    EXPECT_EQ(TransportText(www->GetError()),
              "Redirect to http://127.0.0.1 refused: a redirect target may not carry a user name or password");
    EXPECT_FALSE(www->EnsureDataAvailable());
    EXPECT_EQ(TransportSize(*www), 0u);
    www->Release();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(target.Requests().empty());
}

// A request that sets no limit has the default one: an endless chunked answer
// (here one past a small default) fails with -1103 and its text and keeps no
// more than the limit, while a request's own larger limit still takes it.
TEST_F(WWWTransportTest, ARequestWithoutALimitOfItsOwnHasTheDefaultOne)
{
    constexpr uint64_t kDefault = 64 * 1024;
    struct DefaultBodyLimitScope
    {
        DefaultBodyLimitScope() { SetDefaultWWWBodyLimit(kDefault); }
        ~DefaultBodyLimitScope() { SetDefaultWWWBodyLimit(0); }
    } scope;
    LoopbackResponse response;
    response.chunked = true;
    response.body = std::string(1024 * 1024, 'c');
    response.pieces = std::vector<size_t>(64, 16 * 1024);
    server.Serve("/endless", response);

    WWW* plain = Get(server.Url("/endless"));
    server.ReleasePieces(1000);
    plain->WaitUntilDone();
    EXPECT_EQ(TransportText(plain->GetError()), "The answer is larger than the limit of 65536 bytes.");
    EXPECT_EQ(static_cast<iPhoneWWW*>(plain)->GetResponseCode(), -1103);
    EXPECT_FALSE(plain->EnsureDataAvailable());
    EXPECT_LE(TransportSize(*plain), kDefault);
    plain->Release();

    WWWRequestOptions options;
    options.bodyLimit = 2 * 1024 * 1024;
    WWW* own = CreateWWW(server.Url("/endless").c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0, options);
    server.ReleasePieces(1000);
    own->WaitUntilDone();
    EXPECT_EQ(TransportText(own->GetError()), "");
    EXPECT_TRUE(own->EnsureDataAvailable());
    EXPECT_EQ(TransportSize(*own), response.body.size());
    own->Release();

    SetDefaultWWWBodyLimit(0);
    EXPECT_EQ(GetDefaultWWWBodyLimit(), kDefaultWWWBodyLimit);
}

// An answer announced longer than the body limit fails at its response:
// nothing is reserved for the announced length, which would otherwise take
// up to the reservation cap at once.
TEST_F(WWWTransportTest, AnAnswerAnnouncedPastTheBodyLimitFailsBeforeAnythingIsReserved)
{
    constexpr uint64_t kLimit = 256 * 1024;
    LoopbackResponse response;
    response.body = std::string(4 * 1024 * 1024, 'a');
    server.Serve("/announced", response);
    WWWRequestOptions options;
    options.bodyLimit = kLimit;
    WWW* www = nullptr;
    size_t largest = 0;
    {
        WebRequestBlockRecorder recorder;
        www =
            CreateWWW(server.Url("/announced").c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0, options);
        www->WaitUntilDone();
        largest = recorder.Largest();
    }
    EXPECT_EQ(TransportText(www->GetError()), "The answer is larger than the limit of 262144 bytes.");
    EXPECT_EQ(static_cast<iPhoneWWW*>(www)->GetResponseCode(), -1103);
    EXPECT_FALSE(www->EnsureDataAvailable());
    EXPECT_EQ(TransportSize(*www), 0u);
    EXPECT_LT(largest, kLimit);
    www->Release();
}

// The URL's user information answers the server's challenge; the password is
// never logged.
TEST_F(WWWTransportTest, CredentialsInTheUrlAnswerTheChallengeAndAreNeverLogged)
{
    LoopbackHttpServer* target = &server;
    server.SetHandler(
        [target](const std::string&, const std::string&)
        {
            // "keeper:s3cret" in base64.
            if (target->Requests().back().find("\r\nAuthorization: Basic a2VlcGVyOnMzY3JldA==\r\n") !=
                std::string::npos)
                return LoopbackResponse{"200 OK", {}, "the save"};
            return LoopbackResponse{"401 Unauthorized", {{"WWW-Authenticate", "Basic realm=\"saves\""}}, "no"};
        });
    std::string url = server.Url("/save");
    url.insert(url.find("127.0.0.1"), "keeper:s3cret@");
    ScopedLogCapture capture;
    WWW* www = Get(url);
    www->WaitUntilDone();
    EXPECT_EQ(TransportText(www->GetError()), "");
    EXPECT_TRUE(www->EnsureDataAvailable());
    www->LockPartialData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(www->GetData()), www->GetSize()), "the save");
    www->UnlockPartialData();
    www->Release();
    EXPECT_EQ(server.Requests().size(), 2u);
    for (const auto& lines : {capture.Errors(), capture.Warnings(), capture.Messages()})
    {
        for (const std::string& line : lines)
        {
            EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        }
    }
}
} // namespace
