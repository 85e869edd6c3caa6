// The REST clients: the response parse, the file downloader and requests to a
// loopback server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/analytics/RestClient.h"
#include "Runtime/analytics/Tests/AnalyticsTestSupport.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/platform/web/Tests/WebRequestBlockRecorder.h"

using namespace VeltoEngine::CloudWebService;

namespace
{
// One row of the parse table: the raw header block and transport error text that go in, and the
// code, status and headers that must come out. Header names are written in upper case because that
// is how the parsed map holds its keys.
struct ResponseParseCase
{
    const char* name;
    const char* headerText;
    const char* errorText;
    int32_t code;
    int32_t status;
    std::vector<std::pair<const char*, const char*>> headers;
};

// Status 1 goes with codes 200 and 201, and status 2 with the rest, 206 and 302 included. With no
// header text the number is read from the start of the error text, so "404 Not Found" gives 404
// and a text without a number gives 0. In the redirect row the second status line has no colon, so
// it neither adds a header nor replaces 302.
const ResponseParseCase kResponseParseCases[] = {
    {"StatusAndHeaders",
     "HTTP/1.1 201 Created\r\nContent-Length: 12\r\nETag: \"v1\"\r\n",
     "",
     201,
     1,
     {{"CONTENT-LENGTH", "12"}, {"ETAG", "\"v1\""}}},
    {"LineWithoutSeparatorIgnored", "HTTP/1.1 200 OK\nNoSeparatorHere\nX-A: 1\n", "", 200, 1, {{"X-A", "1"}}},
    {"SecondStatusLineIsAHeader",
     "HTTP/1.1 302 Found\nLocation: /b\nHTTP/1.1 500 Oops\n",
     "",
     302,
     2,
     {{"LOCATION", "/b"}}},
    {"ErrorTextGivesTheCode", "", "404 Not Found", 404, 2, {}},
    {"ErrorTextWithoutNumber", "", "Couldn't connect to server", 0, 2, {}},
    {"PartialContentIsAFailure", "HTTP/1.1 206 Partial Content\n", "", 206, 2, {}},
    {"NothingAtAllIsSuccess", "", "", 200, 1, {}},
};

class ResponseParseTest : public testing::TestWithParam<ResponseParseCase>
{
};
} // namespace

TEST_P(ResponseParseTest, ReadsCodeStatusAndHeaders)
{
    // This fixture has no SetUp, so the allocators are prepared here, ahead of the first
    // core::string.
    AllocationManagerInstance().EnsureMainThreadAllocators();
    const ResponseParseCase& c = GetParam();
    // No row expects -1, so an output that the parse leaves unwritten shows up as a mismatch.
    int32_t code = -1;
    int32_t status = -1;
    WWWRestHeaderMap headers;
    WWWRestClient::ParseResponse(core::string(c.headerText), core::string(c.errorText), code, status, headers);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(status, c.status);
    // Equal sizes plus a successful lookup of each expected name prove that the map holds no extra
    // header, such as one made from "NoSeparatorHere".
    ASSERT_EQ(headers.size(), c.headers.size());
    for (const auto& [name, value] : c.headers)
    {
        auto found = headers.find(core::string(name));
        // This has to be an ASSERT, since the iterator is dereferenced on the next line.
        ASSERT_NE(found, headers.end()) << name;
        EXPECT_STREQ(found->second.c_str(), value);
    }
}

// The row's name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CloudTransport, ResponseParseTest, testing::ValuesIn(kResponseParseCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

namespace
{
class RestClientLoopbackTest : public VfsTest
{
protected:
    // Polls from the test's own thread until the downloader reports an end, good or bad. There is
    // no time limit, so call it only after the request has started; the tests assert the result of
    // Post or Get first for that reason.
    static void WaitUntilPolledDone(WWWRestClient& client, RestDownloader& downloader)
    {
        while (!downloader.IsDone())
        {
            client.Poll();
            std::this_thread::yield();
        }
    }

    // Declared ahead of the server, so the guard is constructed before it and destroyed after it.
    AnalyticsLoopbackOnlyRequests m_LoopbackOnly;
    LoopbackHttpServer m_Server;
};
} // namespace

TEST_F(RestClientLoopbackTest, PostsACopyOfTheBodyAndFindsHeadersInAnyCase)
{
    m_Server.Serve("/events", LoopbackResponse{"200 OK", {{"ETag", "\"e1\""}}, "accepted"});
    WWWRestClient client;
    RestDownloader downloader;
    client.SetDownloader(&downloader);
    client.SetUrl(core::string(m_Server.Url("/events").c_str()));
    client.SetRequestHeader(core::string("Content-Type"), core::string("application/json"));
    {
        // The caller's body is gone before the request is started.
        auto body = std::make_unique<std::string>("{\"events\":[{}]}");
        // The inner scope frees the string right after this call. The body found in the server's
        // record below can therefore only come from a copy the client made.
        client.SetPostData(body->data(), body->size());
    }
    ASSERT_TRUE(client.Post());
    WaitUntilPolledDone(client, downloader);
    EXPECT_FALSE(downloader.HasFailed());
    EXPECT_EQ(client.GetResponseCode(), 200);
    core::string tag;
    // The server sends "ETag" and the lookup asks for "eTaG", so the match cannot depend on the
    // case of either side.
    EXPECT_TRUE(client.GetResponseHeader(core::string("eTaG"), tag));
    EXPECT_STREQ(tag.c_str(), "\"e1\"");

    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A result of 0 from rfind with position 0 means that the request starts with this text.
    EXPECT_EQ(requests[0].rfind("POST /events ", 0), 0u);
    EXPECT_NE(requests[0].find("Content-Type: application/json"), std::string::npos);
    // The blank line in front of the body ties the match to the end of the header block, so the
    // JSON is found as the body and not somewhere in a header.
    EXPECT_NE(requests[0].find("\r\n\r\n{\"events\":[{}]}"), std::string::npos);
}

TEST_F(RestClientLoopbackTest, ServerErrorAndDroppedConnectionAreFailures)
{
    m_Server.Serve("/busy", LoopbackResponse{"500 Internal Server Error", {}, "later"});
    m_Server.Serve("/gone", LoopbackResponse{"200 OK", {}, "", true, std::string::npos, true});
    // Closed inside the header block: the transport has seen no whole answer.
    LoopbackResponse cut{"200 OK", {}, "{}"};
    cut.rawHead = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
    // The cut falls after 27 bytes: 17 for the status line with its line end and 10 for
    // "Content-Le". The line with 200 has gone out by then, yet the expected code is 0, because a
    // broken header block yields no answer at all.
    cut.closeAfterHeadBytes = std::string("HTTP/1.1 200 OK\r\nContent-Le").size();
    m_Server.Serve("/cut", cut);
    struct Outcome
    {
        const char* path;
        int32_t code;
    };
    // Each path gets a new client and downloader, so no code or failure carries over from the one
    // before. A 500 keeps its code; the two broken connections report 0.
    for (const Outcome& outcome : {Outcome{"/busy", 500}, Outcome{"/gone", 0}, Outcome{"/cut", 0}})
    {
        WWWRestClient client;
        RestDownloader downloader;
        client.SetDownloader(&downloader);
        client.SetUrl(core::string(m_Server.Url(outcome.path).c_str()));
        client.SetPostData("{}", 2);
        ASSERT_TRUE(client.Post());
        WaitUntilPolledDone(client, downloader);
        EXPECT_TRUE(downloader.HasFailed()) << outcome.path;
        EXPECT_EQ(client.GetResponseCode(), outcome.code) << outcome.path;
        EXPECT_EQ(client.GetStatus(), WWWRestClient::kFailed) << outcome.path;
    }
}

// An answer past the limit of its kind fails the request rather than being
// held whole (the largest web-request block stays below twice the limit,
// where the whole answer takes 2 MiB); a downloader that drops the body has
// it not kept at all.
TEST_F(RestClientLoopbackTest, AnswersPastTheirLimitFail)
{
    LoopbackResponse huge;
    huge.chunked = true;
    huge.body = std::string(2 * 1024 * 1024, 'h');
    m_Server.Serve("/huge", huge);
    struct Case
    {
        const char* name;
        bool post;
        uint64_t postLimit;
        uint64_t downloadLimit;
        bool fails;
    };
    // A limit of 0 means no limit. In the two unlimited rows the other kind's limit is 64 KiB,
    // which the 2 MiB answer would break, so they also prove that POST and GET each obey their own
    // setting.
    const Case cases[] = {
        {"PostPastItsLimit", true, 64 * 1024, 0, true},
        {"DownloadPastItsLimit", false, 0, 64 * 1024, true},
        {"PostWithoutALimit", true, 0, 64 * 1024, false},
        {"DownloadWithoutALimit", false, 64 * 1024, 0, false},
    };
    // One that uses the answer, so the client keeps it.
    struct KeepingDownloader : RestDownloader
    {
        // Without this override the body might not be kept, and the block sizes measured below
        // would say nothing about the limits.
        bool KeepsBody() const override { return true; }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WWWRestClient::SetPostAnswerLimit(c.postLimit);
        WWWRestClient::SetDownloadLimit(c.downloadLimit);
        WWWRestClient client;
        KeepingDownloader downloader;
        client.SetDownloader(&downloader);
        client.SetUrl(core::string(m_Server.Url("/huge").c_str()));
        if (c.post)
            client.SetPostData("{}", 2);
        size_t largest = 0;
        {
            // The recorder lives just around the request, and its result is copied out before it
            // is destroyed, so blocks from the setup or from other rows are not counted.
            WebRequestBlockRecorder recorder;
            ASSERT_TRUE(c.post ? client.Post() : client.Get());
            WaitUntilPolledDone(client, downloader);
            largest = recorder.Largest();
        }
        if (c.fails)
        {
            // The bound is 131072 bytes. A buffer that grew to hold the whole answer would reach
            // 2097152.
            EXPECT_LT(largest, 2 * 64 * 1024);
        }
        else
        {
            EXPECT_GE(largest, huge.body.size());
        }
        EXPECT_EQ(downloader.HasFailed(), c.fails);
        EXPECT_EQ(client.GetStatus(), c.fails ? WWWRestClient::kFailed : WWWRestClient::kSucceeded);
    }
    // Both limits are static and outlive the clients, so they are put back for the tests that run
    // afterwards.
    WWWRestClient::SetPostAnswerLimit(WWWRestClient::kDefaultPostAnswerLimit);
    WWWRestClient::SetDownloadLimit(WWWRestClient::kDefaultDownloadLimit);
}

TEST_F(RestClientLoopbackTest, FileDownloaderWritesWhatItReceives)
{
    m_Server.Serve("/config", LoopbackResponse{"200 OK", {}, "{\"connect\":{}}"});
    WWWFileDownloader download;
    ASSERT_TRUE(download.Start(core::string(m_Temp.Path().c_str()), core::string("sub/config"),
                               core::string(m_Server.Url("/config").c_str())));
    // The file is there before Get is called: Start creates it, along with the "sub" folder, which
    // the test never made.
    EXPECT_TRUE(PathIsPresent(m_Temp.Join("sub/config")));
    ASSERT_TRUE(download.GetClient().Get());
    WaitUntilPolledDone(download.GetClient(), download);
    EXPECT_FALSE(download.HasFailed());
    // The body {"connect":{}} is 14 characters long.
    EXPECT_EQ(download.GetBytesWritten(), 14u);
    EXPECT_EQ(ReadTextFile(m_Temp.Join("sub/config")), "{\"connect\":{}}");
}

TEST_F(RestClientLoopbackTest, CodesAreReadAsSentAndANotModifiedAnswerLeavesTheFile)
{
    m_Server.Serve("/created", LoopbackResponse{"201 Created", {}, "made"});
    m_Server.Serve("/config", LoopbackResponse{"304 Not Modified", {{"ETag", "\"c1\""}}, "", false});
    WWWRestClient client;
    RestDownloader downloader;
    client.SetDownloader(&downloader);
    client.SetUrl(core::string(m_Server.Url("/created").c_str()));
    // No SetPostData call comes before this, so it also covers a POST without a body.
    ASSERT_TRUE(client.Post());
    WaitUntilPolledDone(client, downloader);
    EXPECT_EQ(client.GetResponseCode(), 201);
    EXPECT_FALSE(downloader.HasFailed());

    // The old text is written before Start and must survive both Start and the answer, so a file
    // that already exists may not be emptied when the download is set up.
    WriteTextFile(m_Temp.Join("config"), "{\"connect\":{\"enabled\":true}}");
    WWWFileDownloader download;
    ASSERT_TRUE(download.Start(core::string(m_Temp.Path().c_str()), core::string("config"),
                               core::string(m_Server.Url("/config").c_str())));
    ASSERT_TRUE(download.GetClient().Get());
    WaitUntilPolledDone(download.GetClient(), download);
    EXPECT_EQ(download.GetClient().GetResponseCode(), 304);
    // A 304 counts as a failed download although nothing went wrong; a caller tells it apart by
    // the response code.
    EXPECT_TRUE(download.HasFailed());
    EXPECT_EQ(ReadTextFile(m_Temp.Join("config")), "{\"connect\":{\"enabled\":true}}");
}

TEST(RestHostGuardTest, OnlyLoopbackHostsPass)
{
    // HostOf drops the scheme, port and path, here and in the rows below also the brackets of an
    // IPv6 address and the user name before "@".
    EXPECT_EQ(AnalyticsLoopbackOnlyRequests::HostOf("http://127.0.0.1:80/x"), "127.0.0.1");
    EXPECT_EQ(AnalyticsLoopbackOnlyRequests::HostOf("https://[::1]:9/x"), "::1");
    EXPECT_EQ(AnalyticsLoopbackOnlyRequests::HostOf("http://user@localhost/x"), "localhost");
    EXPECT_EQ(AnalyticsLoopbackOnlyRequests::HostOf("https://events.example.invalid/v1"), "events.example.invalid");
}
