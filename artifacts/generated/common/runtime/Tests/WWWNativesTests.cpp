// The web-request natives against a platform request the test finishes: the
// wrapper's field, the data before and after completion, the error text, the
// header pairs and disposal.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/platform/web/iPhoneWWW.h"

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/ImageDecoder.h"
#include "Runtime/graphics/Texture2D.h"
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
    int32_t GetKind() override { return m_Kind; }
    bool IsRequestDone() override { return m_Done; }
    using WWW::SetResponseHeaderText;

    std::string m_Url;
    WWWRequestHeaders m_Headers;
    std::string m_Body;
    bool m_Done = false;
    int32_t m_Kind = kPlatformRequest;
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

Ref<VeltoEngine::WWW> WWWNativesPost(std::initializer_list<const char*> headers)
{
    Ref<Array<System::String>> array = Array<System::String>::New(static_cast<int32_t>(headers.size()));
    int32_t i = 0;
    for (const char* text : headers)
        (*array)[i++] = Ref<System::String>(System::String::New(text));
    Ref<Array<uint8_t>> body = Array<uint8_t>::New(1);
    return New<VeltoEngine::WWW>(Ref<System::String>(System::String::New("http://127.0.0.1/post")), body, array);
}

TEST_F(WWWNativesTest, HeaderPairsDropATrailingNameAndKeepTheLaterValueOfARepeatedName)
{
    // Beside the script's headers every http request carries the engine's
    // version header.
    auto scriptHeaders = []
    {
        WWWRequestHeaders headers = s_WWWNativesLast->m_Headers;
        headers.erase(core::string("X-Velto-Version"));
        return headers;
    };
    Ref<VeltoEngine::WWW> odd = WWWNativesPost({"Accept", "text/plain", "X-Dangling"});
    ASSERT_NE(s_WWWNativesLast, nullptr);
    const WWWRequestHeaders sent = scriptHeaders();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.begin()->first, "Accept");
    EXPECT_EQ(sent.begin()->second, "text/plain");

    Ref<VeltoEngine::WWW> repeated = WWWNativesPost({"X-Mode", "first", "X-Other", "1", "X-Mode", "second"});
    const WWWRequestHeaders replaced = scriptHeaders();
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced.find(core::string("X-Mode"))->second, "second");
    odd->Finalize();
    repeated->Finalize();
}

TEST_F(WWWNativesTest, ACachedDownloadRefusesItsBytesAndTextureWithTheError)
{
    Ref<VeltoEngine::WWW> wrapper =
        New<VeltoEngine::WWW>(Ref<System::String>(System::String::New("http://127.0.0.1/level.bundle")));
    s_WWWNativesLast->m_Kind = WWW::kCachedRequest;
    s_WWWNativesLast->m_Body = "bundle";
    s_WWWNativesLast->m_Done = true;
    ScopedLogCapture log;
    EXPECT_EQ(wrapper->get_bytes().Get(), nullptr);
    EXPECT_EQ(wrapper->GetTexture(false).Get(), nullptr);
    ASSERT_EQ(log.Errors().size(), 2u);
    for (const std::string& error : log.Errors())
        EXPECT_EQ(error, "WWWCached data can only be accessed using the assetBundle property!");
    wrapper->Finalize();
}

TEST_F(WWWNativesTest, GetTextureGivesTheDefaultImageWhileRunningThenTheDownloadedPng)
{
    Ref<VeltoEngine::WWW> wrapper =
        New<VeltoEngine::WWW>(Ref<System::String>(System::String::New("http://127.0.0.1/tile.png")));
    WWWNativesRequest* request = s_WWWNativesLast;
    Ref<VeltoEngine::Texture2D> source =
        New<VeltoEngine::Texture2D>(3, 2, static_cast<int32_t>(VeltoEngine::kTextureFormatARGB32), false);
    source->SetPixel(2, 1, VeltoEngine::Color(1.0f, 0.0f, 1.0f, 1.0f));
    Ref<Array<uint8_t>> png = source->EncodeToPNG();
    request->m_Body.assign(reinterpret_cast<const char*>(png->begin()), static_cast<size_t>(png->Count()));

    // Running: a texture in its default state even though the bytes so far
    // would decode.
    Ref<VeltoEngine::Texture2D> early = wrapper->GetTexture(false);
    ASSERT_NE(early.Get(), nullptr);
    EXPECT_EQ(early->get_width(), kFallbackImageSize);
    EXPECT_EQ(early->get_height(), kFallbackImageSize);

    request->m_Done = true;
    Ref<VeltoEngine::Texture2D> readable = wrapper->GetTexture(false);
    ASSERT_NE(readable.Get(), nullptr);
    EXPECT_NE(readable.Get(), early.Get());
    EXPECT_EQ(readable->get_width(), 3);
    EXPECT_EQ(readable->get_height(), 2);
    const VeltoEngine::Color corner = readable->GetPixel(2, 1);
    EXPECT_EQ(corner.r, 1.0f);
    EXPECT_EQ(corner.g, 0.0f);
    EXPECT_EQ(corner.b, 1.0f);

    Ref<VeltoEngine::Texture2D> locked = wrapper->GetTexture(true);
    EXPECT_EQ(locked->get_width(), 3);
    EXPECT_FALSE(static_cast<::Texture2D*>(static_cast<Object*>(locked->m_CachedPtr))->IsReadable());
    wrapper->Finalize();
}

TEST_F(WWWNativesTest, ResponseHeaderTextIsTheRequestsAndGoneAfterDisposal)
{
    Ref<VeltoEngine::WWW> wrapper =
        New<VeltoEngine::WWW>(Ref<System::String>(System::String::New("http://127.0.0.1/a")));
    EXPECT_EQ(wrapper->get_responseHeadersString()->ToUtf8(), "");
    s_WWWNativesLast->SetResponseHeaderText(core::string("Content-Type: text/plain\r\n"));
    EXPECT_EQ(wrapper->get_responseHeadersString()->ToUtf8(), "Content-Type: text/plain\r\n");
    wrapper->Finalize();
    EXPECT_EQ(WWWNativesRaised([&] { wrapper->get_responseHeadersString(); }), "WWW class has already been disposed.");
    EXPECT_EQ(WWWNativesRaised([&] { wrapper->GetTexture(false); }), "WWW class has already been disposed.");
}

// The platform's own requests: over loopback HTTP and from a local file.
TEST(WWWNativesPlatformTest, ScriptRequestsFetchOverLoopbackAndFromLocalFiles)
{
    EnsureIcallWorld();
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    LoopbackResponse response;
    response.body = "bundle bytes";
    response.headers = {{"Content-Type", "application/octet-stream"}};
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
    const std::string headers = served->get_responseHeadersString()->ToUtf8();
    EXPECT_NE(headers.find("Content-Type: application/octet-stream\r\n"), std::string::npos) << headers;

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
