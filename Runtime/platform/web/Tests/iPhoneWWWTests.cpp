/*
 * Runs whole web requests through CreateWWW against a loopback HTTP server and checks both ends:
 * what the request object reports and what the server received. The fixture installs the platform
 * requests before a test, then removes the hooks and requires that no request object is left
 * alive. The usual path is to serve an answer, start the request, WaitUntilDone, copy the results
 * out and Release. Tests that cancel first wait until the server has seen the request, and tests
 * with a stalled answer also wait for the client to leave. The redirect table calls the decision
 * function alone, with no transfer.
 */
#include "Runtime/platform/web/iPhoneWWW.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
std::string KitWebText(const core::string& text)
{
    return std::string(text.data(), text.size());
}

// A transfer thread may still be adding to the data, so pointer and size are read inside one lock
// and the copy is finished before it is given up.
std::string KitWebBody(WWW& www)
{
    www.LockPartialData();
    std::string body(reinterpret_cast<const char*>(www.GetData()), www.GetSize());
    www.UnlockPartialData();
    return body;
}

// Records what a streamed archive receives; lives until the request drops it.
class KitWebRecordingDownload : public IStreamedBundleDownload
{
public:
    // Reaching zero deletes nothing, so a test can read the record after the request has let go.
    // The fixture checks the count and frees the object.
    void Retain() override { ++refs; }
    void Release() override { --refs; }
    void FeedData(const void* data, size_t size, bool isLast) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.append(static_cast<const char*>(data), size);
        // Each call adds one flag, even when it brings no bytes, so the number of flags is the
        // number of calls.
        lastFlags.push_back(isLast);
    }
    bool IsDone() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The empty check comes first because back() on an empty vector is undefined.
        return !lastFlags.empty() && lastFlags.back();
    }
    bool IsCached() override { return false; }
    bool HasFailed() override { return false; }
    core::string GetErrorMessage() override { return core::string(); }
    uint64_t GetExpectedArchiveSize() override { return 0; }
    void SetPriority(int32_t) override {}
    // Does not block; the count shows whether waiting for the request also waited for the archive.
    void WaitUntilCollected() override { ++collectWaits; }

    std::mutex mutex;
    // Starts at one, the reference that goes to the request with the factory's result, so zero at
    // the end means that every reference was given back.
    std::atomic<int> refs{1};
    int collectWaits = 0;
    std::string received;
    std::vector<bool> lastFlags;
};

// The factory's parameters have no room for a test object, so the recorder is passed back through
// this global. It holds one recorder, so a test should start at most one archive request.
KitWebRecordingDownload* g_KitWebDownload = nullptr;

IStreamedBundleDownload* KitWebMakeDownload(const core::string&, const Hash128&, uint32_t, bool)
{
    g_KitWebDownload = new KitWebRecordingDownload();
    return g_KitWebDownload;
}

// Seven letters, four zero bytes and a 6 make 12. The explicit length is needed: built from the
// literal alone, the string would end at the first zero.
const std::string kKitWebArchiveStart("VeltoFS\0\0\0\0\x06", 12);

class iPhoneWWWTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        // A fatal failure in SetUp keeps the test body from running, so no test waits on a server
        // that never started.
        ASSERT_TRUE(server.IsRunning());
        InstallPlatformWebRequests();
        // The previous test's recorder was deleted in TearDown, which leaves the pointer stale
        // until it is cleared here.
        g_KitWebDownload = nullptr;
    }
    void TearDown() override
    {
        // Both hooks outlast a single test, so they are taken out here and do not reach whatever
        // runs next.
        SetCreateWWWFunction(nullptr);
        SetWWWBundleDownloadFactory(nullptr);
        // Catches a test that ended without releasing its request.
        EXPECT_EQ(iPhoneWWW::GetLiveCount(), 0);
        if (g_KitWebDownload != nullptr)
        {
            // Checked once the requests are gone and before the delete, since a reference still
            // held would then dangle.
            EXPECT_EQ(g_KitWebDownload->refs.load(), 0);
            delete g_KitWebDownload;
        }
    }

    // An empty post becomes a null pointer and so a GET. The URL text lives only until CreateWWW
    // returns, and post data given as a literal only to the end of the caller's statement, so the
    // request cannot go on pointing at either.
    WWW* Get(const std::string& path, const WWWRequestHeaders& headers = WWWRequestHeaders(),
             const std::string& post = std::string())
    {
        return CreateWWW(server.Url(path).c_str(), post.empty() ? nullptr : post.data(), post.size(), headers, false,
                         Hash128{}, 0);
    }

    LoopbackHttpServer server;
};

TEST_F(iPhoneWWWTest, DownloadsBodyStatusAndHeadersAndSendsTheVersion)
{
    LoopbackResponse response;
    response.headers = {{"X-Test", "a"}, {"x-test", "b"}};
    response.body = "hello world";
    server.Serve("/hello", response);

    WWW* www = Get("/hello");
    ASSERT_NE(www, nullptr);
    www->WaitUntilDone();
    EXPECT_TRUE(www->IsDone());
    EXPECT_TRUE(www->EnsureDataAvailable());
    EXPECT_EQ(KitWebText(www->GetError()), "");
    EXPECT_EQ(KitWebBody(*www), "hello world");
    EXPECT_EQ(www->GetProgress(), 1.0f);
    // A GET has nothing to upload, and that reads as complete rather than as 0.
    EXPECT_EQ(www->GetUploadProgress(), 1.0f);
    EXPECT_EQ(www->GetETA(), 0.0);
    EXPECT_EQ(www->GetKind(), WWW::kPlatformRequest);
    EXPECT_EQ(static_cast<iPhoneWWW*>(www)->GetResponseCode(), 200);
    const std::string headers = KitWebText(www->GetResponseHeaders());
    // The two served names differ only in case, so they come back as one header with both values.
    // The status line is listed among the headers under the name Status.
    EXPECT_NE(headers.find("X-Test: a,b\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Content-Length: 11\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Status: HTTP/1.1 200 OK\r\n"), std::string::npos) << headers;
    www->Release();

    ASSERT_EQ(server.Requests().size(), 1u);
    // The line breaks on both sides tie the match to a whole line, so a longer name or a longer
    // version would not pass.
    EXPECT_NE(server.Requests()[0].find("\r\nX-Velto-Version: 5.6.3f1\r\n"), std::string::npos);
}

struct iPhoneWWWMethodCase
{
    const char* name;
    bool withData;
    size_t length;
    const char* method;        // the request line's start
    const char* contentLength; // the header line sent, or null for none
};
// The last row passes the largest size_t, which is what a signed length of -1 turns into. Taken as
// a real length it would read far beyond the one-byte body, so it has to count as no body.
const iPhoneWWWMethodCase kMethodCases[] = {
    {"NoBody", false, 0, "GET ", nullptr},
    {"OneByte", true, 1, "POST ", "\r\nContent-Length: 1\r\n"},
    {"ZeroLength", true, 0, "GET ", nullptr},
    {"MinusOneLength", true, static_cast<size_t>(-1), "GET ", nullptr},
};
class iPhoneWWWMethodTest : public iPhoneWWWTest, public testing::WithParamInterface<iPhoneWWWMethodCase>
{
};

TEST_P(iPhoneWWWMethodTest, OnlyABodyOfOneByteOrMoreMakesAPost)
{
    const iPhoneWWWMethodCase& c = GetParam();
    // The last value is the number of body bytes after which the server stalls; npos lets it send
    // the whole body.
    server.Serve("/form", LoopbackResponse{"200 OK", {}, "ok", true, std::string::npos});
    static const char kBody[] = "x";
    WWW* www = CreateWWW(server.Url("/form").c_str(), c.withData ? kBody : nullptr, c.length, WWWRequestHeaders(),
                         false, Hash128{}, 0);
    ASSERT_NE(www, nullptr);
    www->WaitUntilDone();
    EXPECT_EQ(KitWebText(www->GetError()), "");
    www->Release();
    // The server hands out a copy of its records: keep it for the checks.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the request line.
    EXPECT_EQ(request.rfind(c.method, 0), 0u) << request;
    // A request without a body must carry no length header at all, not even one that says 0.
    if (c.contentLength != nullptr)
        EXPECT_NE(request.find(c.contentLength), std::string::npos) << request;
    else
        EXPECT_EQ(request.find("Content-Length"), std::string::npos) << request;
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kit, iPhoneWWWMethodTest, testing::ValuesIn(kMethodCases),
                         [](const testing::TestParamInfo<iPhoneWWWMethodCase>& item)
                         { return std::string(item.param.name); });

TEST_F(iPhoneWWWTest, PostsItsDataAndRefusesMultiLineHeaders)
{
    server.Serve("/post", LoopbackResponse{"201 Created", {}, "ok", true, std::string::npos});
    WWWRequestHeaders headers;
    headers[core::string("X-Good")] = core::string("1");
    // Written out as it stands, this value would end its own line and start a second header. The
    // whole header is dropped with one logged error, and the rest of the request still goes out.
    headers[core::string("X-Bad")] = core::string("1\r\nX-Injected: 2");
    // Has to exist before the request is made, because the error may be logged while the headers
    // are being added.
    ScopedLogCapture capture;
    WWW* www = Get("/post", headers, "a=1&b=2");
    www->WaitUntilDone();
    EXPECT_EQ(KitWebBody(*www), "ok");
    EXPECT_EQ(www->GetUploadProgress(), 1.0f);
    www->Release();

    const std::string request = server.Requests().at(0);
    EXPECT_EQ(request.rfind("POST /post ", 0), 0u);
    // The body is 7 characters long and ends the request, so nothing may follow it.
    EXPECT_EQ(request.substr(request.size() - 7), "a=1&b=2");
    EXPECT_NE(request.find("\r\nX-Good: 1\r\n"), std::string::npos);
    EXPECT_EQ(request.find("X-Injected"), std::string::npos);
    EXPECT_EQ(capture.Errors(),
              std::vector<std::string>{"Web request header 'X-Bad' is not sent: names and values are single lines"});
}

// A request that went over https, or to a service on this machine, carries
// what the game signed: a redirect never sends it on in the clear to another
// host.
struct RedirectCase
{
    const char* name;
    const char* from;
    // The value as a server sends it: absolute, relative to the path, or relative to the scheme.
    const char* location;
    bool followed;
};
const RedirectCase kRedirectCases[] = {
    {"HttpsToHttps", "https://api.example.com/save", "https://cdn.example.com/save", true},
    {"HttpsToRelativeStaysHttps", "https://api.example.com/save", "/v2/save", true},
    {"HttpsToHttpOnTheSameHost", "https://api.example.com/save", "http://api.example.com/save", false},
    {"HttpsToHttpOnLoopback", "https://api.example.com/save", "http://127.0.0.1/save", false},
    {"LoopbackToLoopback", "http://127.0.0.1:8080/save", "http://localhost:9090/save", true},
    {"LoopbackToOtherLoopbackAddress", "http://localhost/save", "http://127.4.5.6/save", true},
    {"LoopbackToIpv6Loopback", "http://127.0.0.1:8080/save", "http://[::1]:9090/save", true},
    {"LoopbackToRelative", "http://[::1]:8080/save", "/v2/save", true},
    {"LoopbackToHttps", "http://127.0.0.1/save", "https://api.example.com/save", true},
    {"LoopbackToAnotherHost", "http://127.0.0.1:8080/save", "http://api.example.com/save", false},
    {"LoopbackToANameStartingLikeLoopback", "http://localhost/save", "http://127.0.0.1.example.com/save", false},
    {"LoopbackToUserInformationBeforeAnotherHost", "http://localhost/save", "http://127.0.0.1@example.com/save", false},
    {"LoopbackToALocalhostSubdomain", "http://localhost/save", "http://api.localhost/save", false},
    {"LoopbackToAFile", "http://127.0.0.1/save", "file:///etc/passwd", false},
    // Credentials in a target's address would be sent there unasked.
    {"HttpsToHttpsWithUserAndPassword", "https://api.example.com/save", "https://u:p@cdn.example.com/save", false},
    {"LoopbackToLoopbackWithAUserOnly", "http://127.0.0.1/save", "http://u@127.0.0.1:9090/save", false},
    {"HttpsToSchemeRelativeWithCredentials", "https://api.example.com/save", "//u:p@api.example.com/save", false},
    {"LoopbackToAnUnreadableAddress", "http://127.0.0.1/save", "http://[bad/save", false},
    // Already in the clear: plain http elsewhere goes on as before.
    {"OtherHostHttpToHttp", "http://example.com/page", "http://www.example.com/page", true},
};
class iPhoneWWWRedirectTest : public testing::TestWithParam<RedirectCase>
{
};
TEST_P(iPhoneWWWRedirectTest, FollowsOnlyWhereNothingSignedGoesOutInTheClear)
{
    core::string refusal;
    EXPECT_EQ(iPhoneWWW::IsRedirectFollowed(GetParam().from, GetParam().location, &refusal), GetParam().followed);
    // The reason is filled in exactly when the redirect is refused, so the caller can use it as
    // the error text.
    EXPECT_EQ(refusal.empty(), GetParam().followed);
}
INSTANTIATE_TEST_SUITE_P(Kit, iPhoneWWWRedirectTest, testing::ValuesIn(kRedirectCases),
                         [](const testing::TestParamInfo<RedirectCase>& caseInfo)
                         { return std::string(caseInfo.param.name); });

// The fake service runs on this machine. A post it redirects with 307 (which
// keeps the method and the body) goes on to this machine; a redirect to
// another host in plain http ends the transfer before anything is sent there.
// That host is "elsewhere.localhost": another host by name, but curl keeps
// *.localhost names on loopback, so even a wrong follow stays on this machine
// (and shows as a request to this server).
TEST_F(iPhoneWWWTest, APostIsRedirectedOnThisMachineButNotToAnotherHostInTheClear)
{
    const std::string landing = server.Url("/landing");
    std::string elsewhere = landing;
    // Nine is the length of 127.0.0.1. The port and path stay, so both addresses lead to this
    // server; if the address were not found, replace would throw.
    elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "elsewhere.localhost");
    server.Serve("/near",
                 LoopbackResponse{"307 Temporary Redirect", {{"Location", landing}}, "", true, std::string::npos});
    server.Serve("/far",
                 LoopbackResponse{"307 Temporary Redirect", {{"Location", elsewhere}}, "", true, std::string::npos});
    server.Serve("/landing", LoopbackResponse{"200 OK", {}, "landed", true, std::string::npos});

    WWW* near = Get("/near", WWWRequestHeaders(), "signed=1");
    near->WaitUntilDone();
    EXPECT_EQ(KitWebText(near->GetError()), "");
    EXPECT_EQ(KitWebBody(*near), "landed");
    EXPECT_EQ(static_cast<iPhoneWWW*>(near)->GetResponseCode(), 200);
    near->Release();
    // One request for /near and one for /landing, where the redirect led.
    ASSERT_EQ(server.Requests().size(), 2u);
    const std::string followed = server.Requests()[1];
    EXPECT_EQ(followed.rfind("POST /landing ", 0), 0u) << followed;
    EXPECT_EQ(followed.substr(followed.size() - 8), "signed=1");

    WWW* far = Get("/far", WWWRequestHeaders(), "signed=1");
    far->WaitUntilDone();
    EXPECT_EQ(KitWebText(far->GetError()),
              "Redirect to http://elsewhere.localhost refused: a web request is redirected to https, or to plain "
              "http only when it was already sent in the clear to another machine");
    EXPECT_EQ(KitWebBody(*far), "");
    far->Release();
    // Two requests from the first post and one for /far. A fourth would mean that the refused
    // redirect had been followed.
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(iPhoneWWWTest, FailuresBecomeTheError)
{
    WWW* missing = Get("/nothing-here");
    missing->WaitUntilDone();
    // A 404 is a finished transfer with an answer: the status becomes the error, while body and
    // headers stay readable.
    EXPECT_EQ(KitWebText(missing->GetError()), "404 Not Found");
    EXPECT_EQ(KitWebBody(*missing), "missing");
    const std::string missingHeaders = KitWebText(missing->GetResponseHeaders());
    EXPECT_NE(missingHeaders.find("Status: HTTP/1.1 404 Not Found\r\n"), std::string::npos) << missingHeaders;
    missing->Release();

    // A port held by a socket that does not listen refuses connections.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so bind picks a free one and getsockname reads it back. The socket
    // stays open until the request has failed, so no other program can take the port and answer.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
    WWW* refused = CreateWWW(url.c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0);
    refused->WaitUntilDone();
    EXPECT_FALSE(refused->EnsureDataAvailable());
    EXPECT_FALSE(KitWebText(refused->GetError()).empty());
    refused->Release();
    ::close(holder);
}

TEST_F(iPhoneWWWTest, FileUrlsReadLocalFiles)
{
    // mkstemp writes the real name over the X characters, so this must be a writable array. The
    // path begins with a slash, which gives the URL below three slashes and an empty host.
    char pattern[] = "/tmp/velto-web-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "local bytes", 11), 11);
    ::close(fd);
    const std::string url = std::string("file://") + pattern;
    WWW* www = CreateWWW(url.c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0);
    www->WaitUntilDone();
    EXPECT_EQ(KitWebText(www->GetError()), "");
    EXPECT_EQ(KitWebBody(*www), "local bytes");
    www->Release();
    ::unlink(pattern);
}

TEST_F(iPhoneWWWTest, AnArchiveIsStreamedToTheBundleDownloadEveryByteOnce)
{
    SetWWWBundleDownloadFactory(&KitWebMakeDownload);
    std::string body = kKitWebArchiveStart;
    // The step of 7 is odd, so the filler runs through all 256 byte values, zero included, before
    // it repeats. Code that treated the body as text ending at a zero would fail the comparison.
    for (int i = 0; body.size() < 600000; ++i)
        body += static_cast<char>(i * 7);
    server.Serve("/a.bundle", LoopbackResponse{"200 OK", {}, body, true, std::string::npos});

    WWW* www = Get("/a.bundle");
    www->WaitUntilDone();
    ASSERT_NE(g_KitWebDownload, nullptr);
    // WaitUntilDone covers the archive as well: it waits for the bundle download to be collected,
    // and does so once.
    EXPECT_EQ(g_KitWebDownload->collectWaits, 1);
    EXPECT_TRUE(www->IsDone());
    EXPECT_EQ(g_KitWebDownload->received, body);
    // The body must come in at least two calls with only the final one marked as last; an earlier
    // mark would end the archive before all its bytes had arrived.
    ASSERT_GE(g_KitWebDownload->lastFlags.size(), 2u);
    EXPECT_TRUE(g_KitWebDownload->lastFlags.back());
    for (size_t i = 0; i + 1 < g_KitWebDownload->lastFlags.size(); ++i)
        EXPECT_FALSE(g_KitWebDownload->lastFlags[i]);
    EXPECT_EQ(www->GetBytesFed(), body.size());
    www->Release();
}

TEST_F(iPhoneWWWTest, ACancelledTransferStillFeedsTheEnd)
{
    SetWWWBundleDownloadFactory(&KitWebMakeDownload);
    std::string body = kKitWebArchiveStart + std::string(1000, 'x');
    // The server sends 100 of the 1012 bytes and then stalls, so the request cannot complete on
    // its own before the cancel.
    server.Serve("/stall", LoopbackResponse{"200 OK", {}, body, true, 100});

    WWW* www = Get("/stall");
    // Makes sure the cancel meets a request that has reached the server, not one that has yet to
    // start.
    server.WaitForRequests(1);
    www->Cancel();
    // Done at once, before the transfer thread has seen the cancel; a cancel
    // is no error.
    EXPECT_TRUE(www->IsRequestDone());
    www->WaitUntilDone();
    EXPECT_FALSE(www->EnsureDataAvailable());
    EXPECT_EQ(KitWebText(www->GetError()), "");
    if (g_KitWebDownload != nullptr) // the first piece may not have arrived before the cancel
    {
        // How many bytes arrived depends on timing, so only a prefix of the body is required. The
        // closing mark is required in any case: without it the recorder's IsDone would stay false.
        EXPECT_TRUE(g_KitWebDownload->lastFlags.back());
        EXPECT_EQ(g_KitWebDownload->received, body.substr(0, g_KitWebDownload->received.size()));
    }
    www->Release();
    // Returns once the server has seen the connection close, which shows that the cancel ended the
    // transfer itself and not just the request object.
    server.WaitForStalledClientToLeave();
}

// A server that sends part of the body and then nothing: without a stall limit
// the wait would never end. The partial body stays readable.
TEST_F(iPhoneWWWTest, ATransferWhoseServerFallsSilentEndsWithAFailureAndKeepsItsPartialData)
{
    // Short limits keep the test quick. They are set before the request starts, so that it runs
    // under them.
    iPhoneWWW::SetTransferTimeLimits(5, 1);
    server.Serve("/silent", LoopbackResponse{"200 OK", {}, std::string(1000, 'x'), true, 3});
    WWW* www = Get("/silent");
    www->WaitUntilDone();
    EXPECT_TRUE(www->IsDone());
    EXPECT_FALSE(www->EnsureDataAvailable());
    EXPECT_FALSE(KitWebText(www->GetError()).empty());
    EXPECT_EQ(KitWebBody(*www), "xxx");
    www->Release();
    // The limits belong to the class and not to one request, so without this call later tests
    // would run with the short ones.
    iPhoneWWW::SetTransferTimeLimits(60, 120);
    server.WaitForStalledClientToLeave();
}

TEST_F(iPhoneWWWTest, DisposingWithCancelAbortsOnAWorkerAndFrees)
{
    // The workers must be running before DestroyWWW, which hands them the abort so that the caller
    // does not have to wait for it.
    ASSERT_TRUE(CreateJobSystemQueue(2));
    server.Serve("/stall", LoopbackResponse{"200 OK", {}, std::string(1000, 'x'), true, 10});
    WWW* www = Get("/stall");
    server.WaitForRequests(1);
    // The server stalls after 10 of 1000 bytes, so the transfer is still open and there is
    // something to abort.
    EXPECT_FALSE(www->IsRequestDone());

    // Takes over the caller's reference: there is no Release here, and the pointer must not be
    // used afterwards.
    JobSyncPoint disposed = DestroyWWW(www, true);
    EXPECT_NE(disposed.group, nullptr); // handed to a worker
    // The worker frees the request in its own time, so the live count means something only after
    // this wait.
    WaitJobSyncPoint(disposed);
    EXPECT_EQ(iPhoneWWW::GetLiveCount(), 0);
    server.WaitForStalledClientToLeave();
    // Stopped last, when the job that needed a worker has finished.
    DestroyJobSystemQueue();
}
} // namespace
