// The web-request natives against a platform request the test finishes: the
// wrapper's field, the data before and after completion, the error text, the
// header pairs and disposal.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/platform/web/iPhoneWWW.h"

#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/web/WWW.h"
#include "Scripts/VeltoEngine/WWW.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
class WWWNativesRequest final : public WWW
{
public:
    WWWNativesRequest(const char* url, const WWWRequestHeaders& headers)
        : WWW(false, Hash128{}, 0)
        , m_Url(url)
        , m_Headers(headers)
    {
    }
    const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>(m_Body.data()); }
    size_t GetSize() override { return m_Body.size(); }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return m_Done ? 1.0f : 0.5f; }
    float GetUploadProgress() override { return 0.0f; }
    core::string GetUrl() override { return core::string(m_Url.c_str()); }
    bool IsDownloadUsable() override { return m_Done; }
    void WaitUntilDone() override {}
    int32_t GetKind() override { return kPlatformRequest; }
    bool IsRequestDone() override { return m_Done; }

    std::string m_Url;
    WWWRequestHeaders m_Headers;
    std::string m_Body;
    bool m_Done = false;
};

WWWNativesRequest* s_WWWNativesLast = nullptr;

WWW* WWWNativesCreate(const char* url, const void*, size_t, const WWWRequestHeaders& headers, bool, const Hash128&,
                      uint32_t)
{
    s_WWWNativesLast = VELTO_NEW(WWWNativesRequest, kMemWebRequest, url, headers);
    return s_WWWNativesLast;
}

template <typename F>
std::string WWWNativesRaised(F&& callable)
{
    try
    {
        callable();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        return thrown.Exception()->get_Message()->ToUtf8();
    }
    return "";
}

class WWWNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        SetCreateWWWFunction(&WWWNativesCreate);
    }
    void TearDown() override
    {
        SetCreateWWWFunction(nullptr);
        s_WWWNativesLast = nullptr;
    }
};

TEST_F(WWWNativesTest, ARequestReadsEmptyWhileRunningThenItsDataAndIsGoneAfterDisposal)
{
    Ref<VeltoEngine::WWW> wrapper =
        New<VeltoEngine::WWW>(Ref<System::String>(System::String::New("http://127.0.0.1/a")));
    ASSERT_NE(s_WWWNativesLast, nullptr);
    WWWNativesRequest* request = s_WWWNativesLast;
    EXPECT_EQ(wrapper->m_Ptr, static_cast<WWW*>(request));
    EXPECT_EQ(request->m_Url, "http://127.0.0.1/a");
    request->m_Body = "abc";

    EXPECT_FALSE(wrapper->get_isDone());
    EXPECT_FLOAT_EQ(wrapper->get_progress(), 0.5f);
    Ref<Array<uint8_t>> running = wrapper->get_bytes();
    ASSERT_NE(running.Get(), nullptr); // empty, not null
    EXPECT_EQ(running->Count(), 0);

    request->m_Done = true;
    EXPECT_TRUE(wrapper->get_isDone());
    EXPECT_EQ(wrapper->get_error().Get(), nullptr);
    Ref<Array<uint8_t>> bytes = wrapper->get_bytes();
    ASSERT_EQ(bytes->Count(), 3);
    EXPECT_EQ((*bytes)[2], 'c');

    request->SetError(core::string("404 Not Found"));
    EXPECT_EQ(wrapper->get_error()->ToUtf8(), "404 Not Found");

    request->Retain();   // the test's own, to see the wrapper's go
    wrapper->Finalize(); // releases at once, without a cancelling job
    EXPECT_EQ(wrapper->m_Ptr, nullptr);
    EXPECT_EQ(request->GetRefCount(), 1);
    EXPECT_EQ(WWWNativesRaised([&] { wrapper->get_isDone(); }), "WWW class has already been disposed.");
    EXPECT_EQ(WWWNativesRaised([&] { wrapper->get_bytes(); }), "WWW class has already been disposed.");
    wrapper->Dispose(); // nothing left to dispose
    EXPECT_EQ(request->GetRefCount(), 1);
    request->Release();
}

// The platform's own requests: over loopback HTTP and from a local file.
TEST(WWWNativesPlatformTest, ScriptRequestsFetchOverLoopbackAndFromLocalFiles)
{
    EnsureIcallWorld();
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    LoopbackResponse response;
    response.body = "bundle bytes";
    server.Serve("/level.bundle", response);
    char path[] = "/tmp/velto-www-natives-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path, std::ios::binary) << "saved bytes";
    InstallPlatformWebRequests();

    auto fetch = [](const std::string& url)
    {
        Ref<VeltoEngine::WWW> wrapper = New<VeltoEngine::WWW>(Ref<System::String>(System::String::New(url.c_str())));
        static_cast<WWW*>(wrapper->m_Ptr)->WaitUntilDone();
        return wrapper;
    };
    auto text = [](Ref<Array<uint8_t>> bytes)
    { return std::string(reinterpret_cast<const char*>(bytes->begin()), static_cast<size_t>(bytes->Count())); };
    Ref<VeltoEngine::WWW> served = fetch(server.Url("/level.bundle"));
    EXPECT_TRUE(served->get_isDone());
    EXPECT_EQ(served->get_error().Get(), nullptr);
    EXPECT_EQ(text(served->get_bytes()), "bundle bytes");
    EXPECT_EQ(served->get_assetBundle().Get(), nullptr); // plain bytes hold no bundle

    Ref<VeltoEngine::WWW> missing = fetch(server.Url("/missing"));
    ASSERT_NE(missing->get_error().Get(), nullptr);

    Ref<VeltoEngine::WWW> local = fetch(std::string("file://") + path);
    EXPECT_EQ(local->get_error().Get(), nullptr);
    EXPECT_EQ(text(local->get_bytes()), "saved bytes");

    for (Ref<VeltoEngine::WWW>* request : {&served, &missing, &local})
        (*request)->Finalize();
    SetCreateWWWFunction(nullptr);
    std::remove(path);
}
} // namespace
