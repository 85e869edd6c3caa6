// The runner against the loopback service: the wire form, the offline ring
// and the resending of stored requests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/web/Tests/WebRequestBlockRecorder.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/ProgressSettings.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/WebRequestRunner.h"
#include "Scripts/Game/Tests/Progress/OnlineFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Object.h"

using tovanix::SaveManager;
using tovanix::Text;
using tovanix::Utf8;
using tovanix::WebRequestRunner;

namespace GameTests
{
namespace
{
struct RunnerAnswer
{
    bool called = false;
    bool success = false;
    std::string text;
};
std::vector<RunnerAnswer> s_RunnerAnswers;

// A callback writing into answer slot i.
Ref<WebRequestRunner::ResultCallback> Answering(int32_t index)
{
    if (s_RunnerAnswers.size() <= static_cast<size_t>(index))
        s_RunnerAnswers.resize(static_cast<size_t>(index) + 1);
    return WebRequestRunner::ResultCallback::FromLambda(
        [index](bool success, Ref<System::String> text)
        {
            RunnerAnswer& answer = s_RunnerAnswers[static_cast<size_t>(index)];
            EXPECT_FALSE(answer.called) << "a second answer for request " << index;
            answer = RunnerAnswer{true, success, Utf8(text)};
        });
}

std::string StoredEntry(int32_t slot)
{
    return Utf8(SaveManager::GetString(WebRequestRunner::EntryKey(slot), Text("")));
}

// The runner's time-out clock in these tests: it moves only when a test moves it.
double s_RunnerNow = 0.0;
double RunnerTestClock()
{
    return s_RunnerNow;
}

class WebRequestRunnerTest : public OnlineFixture
{
protected:
    void SetUp() override
    {
        OnlineFixture::SetUp();
        s_RunnerAnswers.clear();
        s_RunnerNow = 0.0;
        WebRequestRunner::SetClock(&RunnerTestClock);
    }
    void TearDown() override
    {
        // Requests a test left hanging end by their time-out.
        EXPECT_TRUE(RunUntil(
            []
            {
                s_RunnerNow += 1.0;
                return RunnerCount() == 0;
            }));
        OnlineFixture::TearDown();
        WebRequestRunner::SetClock(nullptr);
    }
    // Frames until the condition holds, the clock moving by the step each frame.
    static bool RunAdvancing(double step, const std::function<bool()>& done)
    {
        return RunUntil(
            [&]
            {
                s_RunnerNow += step;
                return done();
            });
    }
    static void SetTimeout(float seconds)
    {
        tovanix::ProgressSettings settings = tovanix::ProgressSettings::Current();
        settings.requestTimeout = seconds;
        tovanix::ProgressSettings::Install(settings);
    }
    static void SetAnswerLimit(uint64_t bytes)
    {
        tovanix::ProgressSettings settings = tovanix::ProgressSettings::Current();
        settings.answerLimit = bytes;
        tovanix::ProgressSettings::Install(settings);
    }
};

TEST_F(WebRequestRunnerTest, APostGoesToTheBaseAddressAndPathWithTheBodyAndItsSignature)
{
    LoopbackResponse empty;
    m_Service->Answer("/echo/empty", empty);
    LoopbackResponse hello;
    hello.body = "hello";
    m_Service->Answer("/echo/hello", hello);

    const std::string body = "{\"a\":\"x y&z=é\"}";
    WebRequestRunner::SendNow(Text("echo/hello"), Text(body), Answering(0), nullptr);
    WebRequestRunner::Send(Text("echo/empty"), Text("{}"), Answering(1), nullptr);
    ASSERT_TRUE(RunUntilIdle());

    // The two are in flight together: the service may see either first.
    const std::vector<ServedRequest> requests = m_Service->Requests();
    ASSERT_EQ(requests.size(), 2u);
    const ServedRequest& first = requests[0].path == "/echo/hello" ? requests[0] : requests[1];
    EXPECT_EQ(first.path, "/echo/hello");
    EXPECT_EQ(first.form.size(), 2u);
    EXPECT_EQ(first.form.at("body"), body);
    EXPECT_TRUE(first.signatureGood);
    ASSERT_EQ(s_RunnerAnswers.size(), 2u);
    EXPECT_TRUE(s_RunnerAnswers[0].success);
    EXPECT_EQ(s_RunnerAnswers[0].text, "hello");
    // An empty answer without an error is a success with "".
    EXPECT_TRUE(s_RunnerAnswers[1].called);
    EXPECT_TRUE(s_RunnerAnswers[1].success);
    EXPECT_EQ(s_RunnerAnswers[1].text, "");
}

TEST_F(WebRequestRunnerTest, ARunnerDestroyedBeforeItsAnswerStillAnswersOnceWithAFailure)
{
    // The service never finishes its answers: only the destruction ends them.
    LoopbackResponse stalled;
    stalled.body = "OK";
    stalled.stallAfter = 0;
    m_Service->Answer("/echo", stalled);
    m_Service->Answer(std::string("/") + tovanix::OnlineServices::kUploadPath, stalled);
    WebRequestRunner::Send(Text("echo"), Text("{}"), Answering(0), nullptr);
    // The cloud bridge's upload waits on its flag for the runner's answer.
    tovanix::CloudSave::SetInt(Text("A"), 1);
    tovanix::CloudSave::Upload(Text("player-1"));
    ASSERT_TRUE(tovanix::CloudSaveDevice::State().uploading);
    ASSERT_EQ(RunnerCount(), 2);
    ScopedLogCapture log;
    // The array's element class is the runner's: read it as a plain array.
    auto found = VeltoEngine::Object::FindObjectsOfType(TypeOf<WebRequestRunner>());
    System::Array* runners = reinterpret_cast<System::Array*>(found.GetObject());
    WebRequestRunner** items = reinterpret_cast<WebRequestRunner**>(runners->Data());
    for (int32_t i = 0; i < runners->get_Length(); ++i)
        VeltoEngine::Object::Destroy(Ref<VeltoEngine::Object>(items[i]->get_gameObject()), 0.0f);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_TRUE(s_RunnerAnswers[0].called);
    EXPECT_FALSE(s_RunnerAnswers[0].success);
    EXPECT_EQ(s_RunnerAnswers[0].text, std::string(WebRequestRunner::kErrorPrefix) + WebRequestRunner::kStoppedText);
    EXPECT_FALSE(tovanix::CloudSaveDevice::State().uploading);
    EXPECT_EQ(log.Errors().size(), 1u); // the bridge logs the upload that did not happen
}

TEST_F(WebRequestRunnerTest, ATransportErrorAnswersFailureWithThePrefix)
{
    LoopbackResponse broken;
    broken.status = "500 Internal Server Error";
    broken.body = "the body is dropped";
    m_Service->Answer("/broken", broken);
    WebRequestRunner::SendNow(Text("broken"), Text("{}"), Answering(0), nullptr);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_TRUE(s_RunnerAnswers[0].called);
    EXPECT_FALSE(s_RunnerAnswers[0].success);
    EXPECT_EQ(s_RunnerAnswers[0].text.rfind(WebRequestRunner::kErrorPrefix, 0), 0u) << s_RunnerAnswers[0].text;
    EXPECT_EQ(s_RunnerAnswers[0].text.find("dropped"), std::string::npos);
}

TEST_F(WebRequestRunnerTest, OnlyHttpsOrLoopbackAddressesAreUsed)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://service.example/api/", true},
        {"HTTPS://service.example/", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:9/x", true},
        {"http://service.example/x", false},
        {"http://127.0.0.1.service.example/", false},
        {"http://127.0.0.1@service.example/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& [url, usable] : cases)
        EXPECT_EQ(WebRequestRunner::RefusedAddress(url).empty(), usable) << url;

    // Refused before anything is sent or stored, online or not.
    WebRequestRunner::SendNow(Text("x"), Text("{}"), Answering(0), Text("http://service.example/"));
    SetOnline(false);
    WebRequestRunner::SendNow(Text("x"), Text("{}"), Answering(1), Text("http://service.example/"));
    for (const RunnerAnswer& answer : s_RunnerAnswers)
    {
        EXPECT_TRUE(answer.called);
        EXPECT_FALSE(answer.success);
        EXPECT_NE(answer.text.find("https"), std::string::npos) << answer.text;
    }
    EXPECT_FALSE(SaveManager::HasKey(Text(WebRequestRunner::kCounterKey)));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(m_Service->Requests().empty());
}

TEST_F(WebRequestRunnerTest, OfflineRequestsFillTheRingAndTheHundredAndFirstOverwritesTheOldest)
{
    SetOnline(false);
    ScopedLogCapture log;
    for (int32_t i = 1; i <= 100; ++i)
        WebRequestRunner::SendNow(Text("queued"), Text(std::to_string(i)), Answering(i - 1), nullptr);
    EXPECT_TRUE(log.Warnings().empty());
    // Slots 1..99, then 0.
    EXPECT_NE(StoredEntry(1).find("\"body\":\"1\""), std::string::npos) << StoredEntry(1);
    EXPECT_NE(StoredEntry(99).find("\"body\":\"99\""), std::string::npos);
    EXPECT_NE(StoredEntry(0).find("\"body\":\"100\""), std::string::npos);
    EXPECT_EQ(SaveManager::GetInt(Text(WebRequestRunner::kCounterKey), -1), 0);

    WebRequestRunner::SendNow(Text("queued"), Text("101"), Answering(100), nullptr);
    EXPECT_NE(StoredEntry(1).find("\"body\":\"101\""), std::string::npos) << StoredEntry(1);
    EXPECT_NE(StoredEntry(2).find("\"body\":\"2\""), std::string::npos);
    EXPECT_EQ(log.Warnings().size(), 1u);
    ASSERT_EQ(s_RunnerAnswers.size(), 101u);
    for (const RunnerAnswer& answer : s_RunnerAnswers)
    {
        EXPECT_TRUE(answer.called);
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.text, WebRequestRunner::kQueuedMessage);
    }
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(m_Service->Requests().empty());
}

TEST_F(WebRequestRunnerTest, AReachableRunnerResendsStoredRequestsOnceInOrderBeforeItsOwn)
{
    LoopbackResponse ok;
    ok.body = "OK";
    for (const char* path : {"/q", "/other/q", "/new"})
        m_Service->Answer(path, ok);

    SetOnline(false);
    WebRequestRunner::SendNow(Text("q"), Text("first"), nullptr, nullptr);
    WebRequestRunner::Send(Text("q"), Text("second"), nullptr, Text(m_Service->Url("/other/")));
    WebRequestRunner::SendNow(Text("q"), Text("third"), nullptr, nullptr);
    // A damaged entry among them is dropped, the rest still go.
    SaveManager::SetString(WebRequestRunner::EntryKey(50), Text("{\"path\":\"q\"}"));
    SaveManager::SetString(WebRequestRunner::EntryKey(51), Text("not json"));
    ASSERT_TRUE(RunUntilIdle());

    SetOnline(true);
    ScopedLogCapture log;
    WebRequestRunner::SendNow(Text("new"), Text("newest"), Answering(0), nullptr);
    ASSERT_TRUE(RunUntilIdle());

    std::vector<std::string> sent;
    for (const ServedRequest& request : m_Service->Requests())
        sent.push_back(request.path + " " + request.form.at("body"));
    EXPECT_EQ(sent, (std::vector<std::string>{"/q first", "/other/q second", "/q third", "/new newest"}));
    EXPECT_EQ(log.Warnings().size(), 2u);
    for (int32_t slot = 0; slot < WebRequestRunner::kSlotCount; ++slot)
        EXPECT_FALSE(SaveManager::HasKey(WebRequestRunner::EntryKey(slot))) << slot;
    EXPECT_TRUE(s_RunnerAnswers[0].success);

    // Sent once: a later runner finds nothing to resend.
    WebRequestRunner::SendNow(Text("new"), Text("again"), nullptr, nullptr);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(m_Service->Requests().size(), 5u);
}

TEST_F(WebRequestRunnerTest, ARequestTheServiceNeverAnswersTimesOutAndNoLongerHoldsBackTheNextOne)
{
    // The service takes these requests and never finishes its answer.
    LoopbackResponse stalled;
    stalled.body = "OK";
    stalled.stallAfter = 0;
    m_Service->Answer("/stall", stalled);
    m_Service->Answer(std::string("/") + tovanix::OnlineServices::kUploadPath, stalled);
    LoopbackResponse ok;
    ok.body = "OK";
    m_Service->Answer("/new", ok);
    SetTimeout(2.0f);

    // A direct request: given up after the time-out, with the fixed text.
    WebRequestRunner::SendNow(Text("stall"), Text("{}"), Answering(0), nullptr);
    ASSERT_TRUE(RunAdvancing(0.05, [] { return !s_RunnerAnswers.empty() && s_RunnerAnswers[0].called; }));
    EXPECT_FALSE(s_RunnerAnswers[0].success);
    EXPECT_EQ(s_RunnerAnswers[0].text, std::string(WebRequestRunner::kErrorPrefix) + WebRequestRunner::kTimedOutText);
    EXPECT_GE(s_RunnerNow, 2.0);

    // The cloud bridge's upload flag is lowered by the time-out's answer.
    tovanix::CloudSave::SetInt(Text("A"), 1);
    {
        ScopedLogCapture log; // the bridge logs the upload that did not happen
        tovanix::CloudSave::Upload(Text("player-1"));
        ASSERT_TRUE(tovanix::CloudSaveDevice::State().uploading);
        ASSERT_TRUE(RunAdvancing(0.05, [] { return !tovanix::CloudSaveDevice::State().uploading; }));
    }

    // A resend the service never answers lets the request behind it go after
    // the time-out, and stays stored.
    SetOnline(false);
    WebRequestRunner::SendNow(Text("stall"), Text("held"), nullptr, nullptr);
    ASSERT_TRUE(RunUntilIdle());
    SetOnline(true);
    WebRequestRunner::SendNow(Text("new"), Text("behind"), Answering(1), nullptr);
    ASSERT_EQ(RunnerCount(), 2);
    // The clock runs until the resend is given up; then it stands still, so
    // the request behind it cannot time out while the service (which takes
    // one connection at a time) turns from the stalled one to it.
    ASSERT_TRUE(RunAdvancing(0.05, [] { return RunnerCount() == 1; }));
    ASSERT_TRUE(RunUntil([] { return s_RunnerAnswers[1].called; }));
    EXPECT_TRUE(s_RunnerAnswers[1].success);
    EXPECT_EQ(s_RunnerAnswers[1].text, "OK");
    ASSERT_TRUE(RunAdvancing(0.05, [] { return RunnerCount() == 0; }));
    EXPECT_NE(StoredEntry(1).find("\"body\":\"held\""), std::string::npos) << StoredEntry(1);
}

// Behind a resend that times out, the stored requests and a new one keep
// their order: the new one leaves only once the older ones have ended, not
// when a deadline of its own, which ran out with the time-out, allows it.
TEST_F(WebRequestRunnerTest, ARequestMadeAfterATimeOutLeavesAfterTheOlderStoredOnes)
{
    LoopbackResponse stalled;
    stalled.body = "OK";
    stalled.stallAfter = 0;
    m_Service->Answer("/stall", stalled);
    // Its answer goes out only when the test lets it.
    LoopbackResponse held;
    held.body = "OK";
    held.pieces = {2};
    m_Service->Answer("/held", held);
    LoopbackResponse ok;
    ok.body = "OK";
    m_Service->Answer("/new", ok);
    SetTimeout(2.0f);

    SetOnline(false);
    WebRequestRunner::SendNow(Text("stall"), Text("older"), nullptr, nullptr);
    WebRequestRunner::SendNow(Text("held"), Text("old"), nullptr, nullptr);
    ASSERT_TRUE(RunUntilIdle());
    SetOnline(true);
    Ref<WebRequestRunner> newest = WebRequestRunner::SendNow(Text("new"), Text("newest"), Answering(0), nullptr);
    auto received = [this](const char* path)
    {
        for (const ServedRequest& request : m_Service->Requests())
            if (request.path == path)
                return true;
        return false;
    };
    // The clock moves only while the hanging resend runs out its time-out;
    // it stands still while the service receives.
    ASSERT_TRUE(RunUntil([&] { return received("/stall"); }));
    ASSERT_TRUE(RunAdvancing(0.05, [] { return RunnerCount() == 2; }));
    EXPECT_GE(s_RunnerNow, 2.0);
    ASSERT_TRUE(RunUntil([&] { return received("/held"); }));
    // Past the time-out, the newest request still waits for the held one.
    EXPECT_FALSE(newest->finished);
    EXPECT_TRUE(newest->waitFor.GetObject() != nullptr);
    EXPECT_FALSE(received("/new"));

    m_Service->ReleasePieces(1);
    ASSERT_TRUE(RunUntilIdle());
    std::vector<std::string> order;
    for (const ServedRequest& request : m_Service->Requests())
        order.push_back(request.path);
    EXPECT_EQ(order, (std::vector<std::string>{"/stall", "/held", "/new"}));
    ASSERT_TRUE(s_RunnerAnswers[0].called);
    EXPECT_TRUE(s_RunnerAnswers[0].success);
}

TEST_F(WebRequestRunnerTest, AStoredRequestIsDeletedOnlyOnceItsResendIsAnswered)
{
    struct Case
    {
        const char* path;
        const char* status;
        bool keptAfterFirstRound;
    };
    // A 5xx, or no answer at all, keeps the entry; an answer below 500 ends it.
    const Case cases[] = {
        {"/busy", "500 Internal Server Error", true},
        {"/down", "503 Service Unavailable", true},
        {"/gone", "404 Not Found", false},
        {"/fine", "200 OK", false},
    };
    for (const Case& c : cases)
    {
        LoopbackResponse response;
        response.status = c.status;
        response.body = "answer";
        m_Service->Answer(c.path, response);
    }
    LoopbackResponse ok;
    ok.body = "OK";
    m_Service->Answer("/new", ok);

    SetOnline(false);
    for (const Case& c : cases)
        WebRequestRunner::SendNow(Text(c.path + 1), Text(c.path + 1), nullptr, nullptr);
    SetOnline(true);

    // At every frame each entry is either still stored or was answered.
    auto served = [this](const std::string& body)
    {
        int count = 0;
        for (const ServedRequest& request : m_Service->Requests())
            count += request.form.count("body") != 0 && request.form.at("body") == body;
        return count;
    };
    bool lost = false;
    auto everyEntryStoredOrServed = [&]
    {
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            const bool stored = StoredEntry(static_cast<int32_t>(i + 1)).find(cases[i].path + 1) != std::string::npos;
            if (!stored && served(cases[i].path + 1) == 0)
                lost = true;
        }
        return RunnerCount() == 0;
    };
    WebRequestRunner::SendNow(Text("new"), Text("first round"), Answering(0), nullptr);
    ASSERT_TRUE(RunAdvancing(0.0, everyEntryStoredOrServed));
    EXPECT_FALSE(lost);
    EXPECT_TRUE(s_RunnerAnswers[0].success);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(served(cases[i].path + 1), 1);
        EXPECT_EQ(SaveManager::HasKey(WebRequestRunner::EntryKey(static_cast<int32_t>(i + 1))),
                  cases[i].keptAfterFirstRound);
    }

    // Once the service is back, a later runner sends each kept entry once more.
    m_Service->Answer("/busy", ok);
    m_Service->Answer("/down", ok);
    WebRequestRunner::SendNow(Text("new"), Text("second round"), Answering(1), nullptr);
    ASSERT_TRUE(RunAdvancing(0.0, everyEntryStoredOrServed));
    EXPECT_FALSE(lost);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(served(cases[i].path + 1), cases[i].keptAfterFirstRound ? 2 : 1);
        EXPECT_FALSE(SaveManager::HasKey(WebRequestRunner::EntryKey(static_cast<int32_t>(i + 1))));
    }
}

TEST_F(WebRequestRunnerTest, ARedirectedPostIsPostedAgainWithItsSignedForm)
{
    LoopbackResponse landing;
    landing.body = "landed";
    m_Service->Answer("/landing", landing);
    const char* statuses[] = {"301 Moved Permanently", "302 Found", "303 See Other"};
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(statuses[i]);
        const std::string from = "/moved" + std::to_string(i);
        LoopbackResponse moved;
        moved.status = statuses[i];
        moved.headers = {{"Location", m_Service->Url("/landing")}};
        m_Service->Answer(from, moved);
        const size_t before = m_Service->Requests().size();
        WebRequestRunner::SendNow(Text(from.substr(1)), Text("{\"n\":1}"), Answering(i), nullptr);
        ASSERT_TRUE(RunUntilIdle());
        const std::vector<ServedRequest> requests = m_Service->Requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests[before + 1].path, "/landing");
        EXPECT_TRUE(requests[before + 1].signatureGood);
        EXPECT_EQ(requests[before + 1].form.count("body") ? requests[before + 1].form.at("body") : "", "{\"n\":1}");
        EXPECT_TRUE(s_RunnerAnswers[static_cast<size_t>(i)].success);
        EXPECT_EQ(s_RunnerAnswers[static_cast<size_t>(i)].text, "landed");
    }
}
// The runner follows redirects itself: a target its own address rule refuses
// gets nothing, although the platform request would have gone to some of
// them (user information, or another loopback address, in the clear). A
// stored request that meets such a redirect is not kept: the service answered.
TEST_F(WebRequestRunnerTest, ARedirectToAnAddressTheRunnerRefusesIsNotFollowed)
{
    LoopbackResponse landing;
    landing.body = "landed";
    m_Service->Answer("/landing", landing);
    const std::string allowed = m_Service->Url("/landing");
    auto hostAs = [&](const std::string& host)
    {
        std::string url = allowed;
        url.replace(url.find("127.0.0.1"), 9, host);
        return url;
    };
    // "elsewhere.localhost" is another host by name that curl keeps on
    // loopback, so a wrong follow would show as a request here.
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"user information", hostAs("someone@127.0.0.1")},
        {"another loopback address", hostAs("127.0.0.2")},
        {"another host", hostAs("elsewhere.localhost")},
    };
    const std::string refused = std::string(WebRequestRunner::kErrorPrefix) + WebRequestRunner::kRedirectRefusedText +
                                WebRequestRunner::RefusedAddress("http://elsewhere.localhost/");
    auto landed = [this](const std::string& body)
    {
        int count = 0;
        for (const ServedRequest& request : m_Service->Requests())
            count += request.path == "/landing" && request.form.count("body") != 0 && request.form.at("body") == body;
        return count;
    };
    for (size_t i = 0; i < targets.size(); ++i)
    {
        SCOPED_TRACE(targets[i].first);
        LoopbackResponse moved;
        moved.status = "302 Found";
        moved.headers = {{"Location", targets[i].second}};
        m_Service->Answer("/moved" + std::to_string(i), moved);
        WebRequestRunner::SendNow(Text("moved" + std::to_string(i)), Text("direct"), Answering(static_cast<int32_t>(i)),
                                  nullptr);
        ASSERT_TRUE(RunUntilIdle());
        const RunnerAnswer& answer = s_RunnerAnswers[i];
        ASSERT_TRUE(answer.called);
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.text, refused);
    }
    EXPECT_EQ(landed("direct"), 0);

    // Stored while offline, resent behind a new request: dropped, not kept
    // for a later runner to send to the same refusal.
    SetOnline(false);
    WebRequestRunner::SendNow(Text("moved0"), Text("stored"), nullptr, nullptr);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_TRUE(SaveManager::HasKey(WebRequestRunner::EntryKey(1)));
    SetOnline(true);
    WebRequestRunner::SendNow(Text("landing"), Text("newest"), Answering(3), nullptr);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_FALSE(SaveManager::HasKey(WebRequestRunner::EntryKey(1)));
    EXPECT_EQ(landed("stored"), 0);
    EXPECT_EQ(landed("newest"), 1);
    EXPECT_TRUE(s_RunnerAnswers[3].success);
    EXPECT_EQ(s_RunnerAnswers[3].text, "landed");
}

// A redirect loop on the service ends after the runner's limit of hops.
TEST_F(WebRequestRunnerTest, ARedirectLoopEndsAfterTheRedirectLimit)
{
    LoopbackResponse loop;
    loop.status = "307 Temporary Redirect";
    loop.headers = {{"Location", m_Service->Url("/loop")}};
    m_Service->Answer("/loop", loop);
    WebRequestRunner::SendNow(Text("loop"), Text("{}"), Answering(0), nullptr);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_TRUE(s_RunnerAnswers[0].called);
    EXPECT_FALSE(s_RunnerAnswers[0].success);
    EXPECT_EQ(s_RunnerAnswers[0].text,
              std::string(WebRequestRunner::kErrorPrefix) + WebRequestRunner::kTooManyRedirectsText);
    EXPECT_EQ(m_Service->Requests().size(), static_cast<size_t>(WebRequestRunner::kRedirectLimit) + 1);
}

// An answer longer than the settings' limit (chunked, so no length warns of
// it) fails with the limit's text; the request never held more than about
// the limit, measured as the largest block asked for under the web-request
// label, where the whole answer would have taken one of 8 MiB.
TEST_F(WebRequestRunnerTest, AnAnswerPastTheLimitFailsWithoutBeingHeldWhole)
{
    constexpr uint64_t kLimit = 256 * 1024;
    SetAnswerLimit(kLimit);
    LoopbackResponse huge;
    huge.chunked = true;
    huge.body = std::string(8 * 1024 * 1024, 'h');
    m_Service->Answer("/huge", huge);
    LoopbackResponse small;
    small.chunked = true;
    small.body = std::string(kLimit, 's');
    m_Service->Answer("/small", small);
    {
        WebRequestBlockRecorder recorder;
        WebRequestRunner::SendNow(Text("huge"), Text("{}"), Answering(0), nullptr);
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_LT(recorder.Largest(), 2 * kLimit);
    }
    ASSERT_TRUE(s_RunnerAnswers[0].called);
    EXPECT_FALSE(s_RunnerAnswers[0].success);
    EXPECT_EQ(s_RunnerAnswers[0].text,
              std::string(WebRequestRunner::kErrorPrefix) + "The answer is larger than the limit of 262144 bytes.");
    // An answer of exactly the limit still arrives whole.
    WebRequestRunner::SendNow(Text("small"), Text("{}"), Answering(1), nullptr);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(s_RunnerAnswers[1].success);
    EXPECT_EQ(s_RunnerAnswers[1].text.size(), kLimit);
}
} // namespace
} // namespace GameTests
