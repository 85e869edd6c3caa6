#include "Runtime/platform/web/WWW.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"

namespace
{
std::string WWWTestText(const core::string& text)
{
    return std::string(text.data(), text.size());
}

// A request whose received bytes the test sets directly.
class FakeWWW : public WWW
{
public:
    FakeWWW()
        : WWW(false, Hash128{}, 0)
    {
        ++live;
    }
    ~FakeWWW() override { --live; }

    const uint8_t* GetData() override { return external != nullptr ? external : bytes.data(); }
    size_t GetSize() override { return external != nullptr ? externalSize : bytes.size(); }
    double GetETA() override { return 0.0; }
    void LockPartialData() override { ++locks; }
    void UnlockPartialData() override { --locks; }
    void Cancel() override { ++cancels; }
    float GetProgress() override { return 0.0f; }
    float GetUploadProgress() override { return 1.0f; }
    core::string GetUrl() override { return core::string("http://127.0.0.1/a.bundle"); }
    bool EnsureDataAvailable() override { return requestDone; }
    void WaitUntilDone() override {}
    int32_t GetKind() override { return kPlatformRequest; }
    bool IsRequestDone() override { return requestDone; }

    void Receive(const std::string& piece, bool isLast = false)
    {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        FeedReceivedData(isLast);
    }

    static int live;
    std::vector<uint8_t> bytes;
    const uint8_t* external = nullptr;
    size_t externalSize = 0;
    bool requestDone = false;
    int cancels = 0;
    int locks = 0;
};
int FakeWWW::live = 0;

// A bundle download that records what it is fed.
class RecordingBundleDownload : public IStreamedBundleDownload
{
public:
    void Retain() override { ++refs; }
    void Release() override
    {
        if (--refs == 0)
        {
            released = true;
        }
    }
    void FeedData(const void* data, size_t size, bool isLast) override
    {
        if (keepBytes)
            received.append(static_cast<const char*>(data), size);
        pieceSizes.push_back(size);
        lastFlags.push_back(isLast);
    }
    bool IsDone() override { return failed || done; }
    bool IsCached() override { return cached; }
    bool HasFailed() override { return failed; }
    core::string GetErrorMessage() override { return core::string("CRC Mismatch"); }
    uint64_t GetExpectedArchiveSize() override { return 0; }
    void SetPriority(int32_t value) override { priority = value; }
    void WaitUntilCollected() override {}

    int refs = 1;
    bool released = false;
    bool keepBytes = true;
    bool failed = false;
    bool done = false;
    bool cached = false;
    int32_t priority = -1;
    std::string received;
    std::vector<size_t> pieceSizes;
    std::vector<bool> lastFlags;
    std::string url;
};

RecordingBundleDownload* g_WWWTestDownload = nullptr;
bool g_WWWTestKeepBytes = true;

IStreamedBundleDownload* MakeRecordingDownload(const core::string& url, const Hash128&, uint32_t, bool)
{
    g_WWWTestDownload = new RecordingBundleDownload();
    g_WWWTestDownload->keepBytes = g_WWWTestKeepBytes;
    g_WWWTestDownload->url = WWWTestText(url);
    return g_WWWTestDownload;
}

class WWWFeedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_WWWTestDownload = nullptr;
        SetWWWBundleDownloadFactory(&MakeRecordingDownload);
        www = VELTO_NEW(FakeWWW, kMemWebRequest);
    }
    void TearDown() override
    {
        www->Release();
        EXPECT_EQ(FakeWWW::live, 0);
        SetWWWBundleDownloadFactory(nullptr);
        if (g_WWWTestDownload != nullptr)
        {
            EXPECT_TRUE(g_WWWTestDownload->released);
            delete g_WWWTestDownload;
        }
    }
    FakeWWW* www = nullptr;
};

const std::string kWWWArchiveStart("VeltoFS\0\0\0\0\x06", 12);

TEST_F(WWWFeedTest, ArchiveIsFedEveryByteOnceInOrderTheLastWithIsLast)
{
    www->SetThreadPriority(3);
    www->Receive(kWWWArchiveStart + "abc");
    ASSERT_NE(g_WWWTestDownload, nullptr);
    EXPECT_EQ(www->GetBundleDownload(), g_WWWTestDownload);
    EXPECT_EQ(g_WWWTestDownload->priority, 3);
    EXPECT_EQ(g_WWWTestDownload->url, "http://127.0.0.1/a.bundle");
    www->Receive("defg");
    www->Receive("");
    www->Receive("h", true);

    EXPECT_EQ(g_WWWTestDownload->received, kWWWArchiveStart + "abcdefgh");
    EXPECT_EQ(g_WWWTestDownload->pieceSizes, (std::vector<size_t>{15, 4, 0, 1}));
    EXPECT_EQ(g_WWWTestDownload->lastFlags, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(www->GetBytesFed(), 20u);
    EXPECT_EQ(www->locks, 0);
}

// Without a priority of its own a request decodes at the default level, not
// the lowest.
TEST_F(WWWFeedTest, TheDecoderStartsAtTheDefaultThreadPriority)
{
    EXPECT_EQ(www->GetThreadPriority(), 2);
    www->Receive(kWWWArchiveStart, true);
    ASSERT_NE(g_WWWTestDownload, nullptr);
    EXPECT_EQ(g_WWWTestDownload->priority, 2);
}

TEST_F(WWWFeedTest, TheArchiveDecisionIsTakenOnceOnTheFirstPiece)
{
    const struct
    {
        const char* name;
        std::string first;
    } cases[] = {
        {"plain data", "<html>"},
        {"too short to show a signature", "Velto"},
        {"a lookalike signature", std::string("VeltoFSX\0", 9)},
    };
    for (const auto& c : cases)
    {
        FakeWWW* request = VELTO_NEW(FakeWWW, kMemWebRequest);
        request->Receive(c.first);
        request->Receive(kWWWArchiveStart, true);
        EXPECT_EQ(request->GetBundleDownload(), nullptr) << c.name;
        EXPECT_EQ(g_WWWTestDownload, nullptr) << c.name;
        request->Release();
    }
}

TEST_F(WWWFeedTest, AFailedConversionBecomesTheErrorWithTheUrl)
{
    www->Receive(kWWWArchiveStart);
    ASSERT_NE(g_WWWTestDownload, nullptr);
    EXPECT_EQ(WWWTestText(www->GetError()), "");
    EXPECT_FALSE(www->IsDone());
    EXPECT_FALSE(www->IsCached());
    g_WWWTestDownload->cached = true;
    EXPECT_TRUE(www->IsCached());

    g_WWWTestDownload->failed = true;
    EXPECT_TRUE(www->IsDone()); // the download decides, not the transfer
    EXPECT_EQ(WWWTestText(www->GetError()), "CRC Mismatch URL: http://127.0.0.1/a.bundle");
    // An error already set is kept.
    www->SetError(core::string("404 Not Found"));
    EXPECT_EQ(WWWTestText(www->GetError()), "404 Not Found");
}

TEST_F(WWWFeedTest, BytesFedCountPastFourGibibytes)
{
    // Reserved, not committed: only the pages written are backed.
    const size_t total = (size_t(9) << 29); // 4.5 GiB
    void* mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        GTEST_SKIP() << "no address space for the mapping";
    std::memcpy(mapping, kWWWArchiveStart.data(), kWWWArchiveStart.size());
    www->external = static_cast<const uint8_t*>(mapping);

    www->externalSize = (size_t(5) << 29); // 2.5 GiB
    g_WWWTestKeepBytes = false;
    www->FeedReceivedData(false);
    g_WWWTestKeepBytes = true;
    ASSERT_NE(g_WWWTestDownload, nullptr);
    www->externalSize = total;
    www->FeedReceivedData(true);

    EXPECT_EQ(g_WWWTestDownload->pieceSizes, (std::vector<size_t>{size_t(5) << 29, size_t(4) << 29}));
    EXPECT_EQ(www->GetBytesFed(), total);
    munmap(mapping, total);
}

TEST(WWWEstimate, InfiniteBeforeTheFirstByteAndProportionalAfter)
{
    static double now = 0.0;
    SetElapsedRealtimeClock([] { return now; });
    now = 0.0;
    const double start = ElapsedRealtime();
    now = 10.0;
    EXPECT_TRUE(std::isinf(EstimateTimeRemaining(0, 100, start)));
    EXPECT_DOUBLE_EQ(EstimateTimeRemaining(50, 100, start), 10.0);
    EXPECT_DOUBLE_EQ(EstimateTimeRemaining(100, 100, start), 0.0);
    EXPECT_DOUBLE_EQ(EstimateTimeRemaining(120, 100, start), 0.0);
    now = 0.0; // elapsed counts as at least 0.1 s
    EXPECT_DOUBLE_EQ(EstimateTimeRemaining(50, 100, start), 0.1);
    SetElapsedRealtimeClock(nullptr);
}

WWW* g_WWWTestLastCreated = nullptr;
WWWRequestHeaders g_WWWTestLastHeaders;

WWW* RecordingCreateWWW(const char*, const void*, size_t, const WWWRequestHeaders& headers, bool, const Hash128&,
                        uint32_t, const WWWRequestOptions&)
{
    g_WWWTestLastHeaders = headers;
    g_WWWTestLastCreated = VELTO_NEW(FakeWWW, kMemWebRequest);
    return g_WWWTestLastCreated;
}

TEST(CreateWWW, HttpRequestsCarryTheVersionHeader)
{
    {
        ScopedLogCapture capture;
        EXPECT_EQ(CreateWWW("http://127.0.0.1/", nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0), nullptr);
        EXPECT_EQ(capture.Errors(), std::vector<std::string>{"Web requests are not available: no platform request"});
    }
    SetCreateWWWFunction(&RecordingCreateWWW);
    const struct
    {
        const char* url;
        bool versioned;
    } cases[] = {{"http://127.0.0.1/x", true},
                 {"https://example.invalid/", true},
                 {"file:///tmp/x", false},
                 {"HTTP://127.0.0.1/", false},
                 {"htt", false}};
    for (const auto& c : cases)
    {
        WWWRequestHeaders headers;
        headers[core::string("Accept")] = core::string("*/*");
        WWW* www = CreateWWW(c.url, nullptr, 0, headers, false, Hash128{}, 0);
        ASSERT_EQ(www, g_WWWTestLastCreated);
        EXPECT_EQ(g_WWWTestLastHeaders.size(), c.versioned ? 2u : 1u) << c.url;
        auto found = g_WWWTestLastHeaders.find(core::string("X-Velto-Version"));
        if (c.versioned && found != g_WWWTestLastHeaders.end())
        {
            EXPECT_EQ(WWWTestText(found->second), "5.6.3f1");
        }
        www->Release();
    }
    SetCreateWWWFunction(nullptr);
    g_WWWTestLastHeaders.clear();
}

TEST(DestroyWWW, ReleasesAtOnceOrCancelsFirst)
{
    FakeWWW* kept = VELTO_NEW(FakeWWW, kMemWebRequest);
    kept->Retain();
    DestroyWWW(kept, false);
    EXPECT_EQ(kept->cancels, 0);
    EXPECT_EQ(kept->GetRefCount(), 1);
    JobSyncPoint done = DestroyWWW(kept, true); // no job system: runs here
    (void)done;
    EXPECT_EQ(FakeWWW::live, 0);
}

// Coroutine waits, driven by a delayed-call manager in the manager table.
class WWWWaitTest : public testing::Test
{
protected:
    class WaitClock : public GameTimeSource
    {
    public:
        double GetFixedTime() const override { return 0.0; }
        double GetFrameTime() const override { return 0.0; }
        double GetActiveTime() const override { return 0.0; }
        int32_t GetFrameCount() const override { return frame; }
        int32_t frame = 0;
    };

    void SetUp() override
    {
        EnsureObjectModelForTests();
        GameTimeSourceSlot().Register(&clock);
        manager = NewTestObject<DelayedCallManager>();
        SetManagerInTable(kDelayedCallManagerSlot, manager);
        owner = NewTestObject<GameObject>();
        www = VELTO_NEW(FakeWWW, kMemWebRequest);
        resumed.clear();
        cleanups = 0;
    }
    void TearDown() override
    {
        manager->ClearAll();
        www->Release();
        EXPECT_EQ(FakeWWW::live, 0);
        if (owner != nullptr)
            DestroyObject(owner);
        SetManagerInTable(kDelayedCallManagerSlot, nullptr);
        DestroyObject(manager);
        GameTimeSourceSlot().Register(nullptr);
    }
    void NextFrame()
    {
        ++clock.frame;
        manager->Update(kRunFrame);
    }

    static void Resume(Object* behaviour, void* coroutine) { resumed.push_back({behaviour, coroutine}); }
    static void Cleanup(void*) { ++cleanups; }

    static std::vector<std::pair<Object*, void*>> resumed;
    static int cleanups;
    WaitClock clock;
    DelayedCallManager* manager = nullptr;
    GameObject* owner = nullptr;
    FakeWWW* www = nullptr;
    int coroutine = 0;
};
std::vector<std::pair<Object*, void*>> WWWWaitTest::resumed;
int WWWWaitTest::cleanups = 0;

TEST_F(WWWWaitTest, ResumesOnceWhenDone)
{
    ASSERT_TRUE(WWW::CallWhenDone(www, &Resume, owner, &coroutine, &Cleanup));
    EXPECT_EQ(www->GetRefCount(), 2);
    NextFrame();
    NextFrame();
    EXPECT_TRUE(resumed.empty());
    www->requestDone = true;
    NextFrame();
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].first, owner);
    EXPECT_EQ(resumed[0].second, &coroutine);
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(www->GetRefCount(), 1);
    EXPECT_EQ(manager->GetCallCount(), 0u);
    EXPECT_EQ(www->cancels, 0);
}

TEST_F(WWWWaitTest, AnOwnerThatDiesCancelsTheRequestAndNeverResumes)
{
    ASSERT_TRUE(WWW::CallWhenDone(www, &Resume, owner, &coroutine, &Cleanup));
    NextFrame();
    DestroyObject(owner);
    owner = nullptr;
    NextFrame();
    www->requestDone = true;
    NextFrame();
    EXPECT_TRUE(resumed.empty());
    EXPECT_EQ(www->cancels, 1);
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(www->GetRefCount(), 1);
}

TEST(WWWWait, WithoutADelayedCallManagerNothingWaits)
{
    FakeWWW* www = VELTO_NEW(FakeWWW, kMemWebRequest);
    // The clean-up callback captures nothing, so it counts in a static, set
    // afresh for every run of the test (--gtest_repeat).
    static int cleaned;
    cleaned = 0;
    ScopedLogCapture capture;
    EXPECT_FALSE(WWW::CallWhenDone(www, nullptr, nullptr, nullptr, [](void*) { ++cleaned; }));
    EXPECT_EQ(cleaned, 1);
    EXPECT_EQ(capture.Errors(),
              std::vector<std::string>{"A coroutine cannot wait for a web request without a delayed call manager"});
    EXPECT_EQ(www->GetRefCount(), 1);
    www->Release();
}
} // namespace
