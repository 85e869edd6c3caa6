// The web-request natives against a platform request the test finishes: the
// wrapper's field, the data before and after completion, the error text, the
// header pairs and disposal; and the script side over them: forms and their
// escaping, parsed response headers and decoded text.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/platform/web/iPhoneWWW.h"

#include "Platform/corlib/TextCodec.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/assetbundles/BundleCacheHooks.h"
#include "Runtime/graphics/ImageDecoder.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/math/Random.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/web/WWW.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/WWW.h"
#include "Scripts/VeltoEngine/WWWPostForm.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// A request that does no work: its state changes only when a test writes the public fields.
// Progress is 0.5 until m_Done is set and 1 afterwards, and completion never comes by itself.
class WWWNativesRequest final : public WWW
{
public:
    WWWNativesRequest(const char* url, const WWWRequestHeaders& headers)
        : WWW(false, Hash128{}, 0)
        , m_Url(url)
        , m_Headers(headers)
    {
    }
    // The body is handed out whether or not the request is done, so hiding early bytes is left to
    // the code under test. The pointer goes into m_Body and does not outlast a new value for it.
    const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>(m_Body.data()); }
    size_t GetSize() override { return m_Body.size(); }
    double GetETA() override { return 0.0; }
    // The body is written by the test itself and not by a download thread, so there is nothing to
    // lock.
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return m_Done ? 1.0f : 0.5f; }
    float GetUploadProgress() override { return 0.0f; }
    core::string GetUrl() override { return core::string(m_Url.c_str()); }
    bool EnsureDataAvailable() override { return m_Done; }
    // Returns at once without setting m_Done; a test on this class has to set the flag itself
    // before it reads results.
    void WaitUntilDone() override {}
    // Answers from a field so that a test can turn a plain request into a cached one after it was
    // made.
    int32_t GetKind() override { return m_Kind; }
    bool IsRequestDone() override { return m_Done; }
    using WWW::SetResponseHeaderText;

    std::string m_Url;
    WWWRequestHeaders m_Headers;
    // Stays empty both when no post data was given and when the data had length zero.
    std::string m_Posted;
    std::string m_Body;
    bool m_Done = false;
    int32_t m_Kind = kPlatformRequest;
};

// The newest request, held without a reference of its own. It stays valid only while a wrapper or
// the test holds one, and the next request made replaces it.
WWWNativesRequest* s_WWWNativesLast = nullptr;
// The version and checksum the platform was last asked to download with.
Hash128 s_WWWNativesHash;
uint32_t s_WWWNativesCRC = 0;

// The options the platform was last asked to make a request with.
WWWRequestOptions s_WWWNativesOptions;

// Stands in for the platform's request maker while the fixture has it installed. It records what
// it was asked for and returns the new request without keeping a reference, so the wrapper's is
// the only one. The unnamed bool is not recorded.
WWW* WWWNativesCreate(const char* url, const void* postData, size_t postSize, const WWWRequestHeaders& headers, bool,
                      const Hash128& versionHash, uint32_t expectedCRC, const WWWRequestOptions& options)
{
    s_WWWNativesHash = versionHash;
    s_WWWNativesCRC = expectedCRC;
    s_WWWNativesOptions = options;
    s_WWWNativesLast = VELTO_NEW(WWWNativesRequest, kMemWebRequest, url, headers);
    // The size is passed along because a body may contain zero bytes, where a plain C string copy
    // would stop.
    if (postData != nullptr)
        s_WWWNativesLast->m_Posted.assign(static_cast<const char*>(postData), postSize);
    return s_WWWNativesLast;
}

// Gives the message of the managed exception the callable raises, or "" when it raises none. An
// exception with an empty message would look the same as none, and exceptions of other types pass
// through.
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

// Routes every request a test makes through WWWNativesCreate. Tests that want the platform's own
// requests stay off this fixture and install theirs by hand.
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
        // The maker is a global hook, so it is taken out again, and the pointer is cleared so that
        // no later test reads a request that may be gone.
        SetCreateWWWFunction(nullptr);
        s_WWWNativesLast = nullptr;
    }
};

// Without a disk cache a cached request downloads at once, so the platform's
// download sees the version as the request carries it: the script's version
// number is the last of the hash's four 32-bit words.
TEST_F(WWWNativesTest, ACachedRequestsDownloadCarriesTheVersionAsTheHashsLastWord)
{
    // Whatever cache an earlier case opened is set aside for this one.
    struct NoDiskCache
    {
        // The member initializer runs before the constructor body, so the hooks are copied before
        // the reset. The destructor puts them back even when an ASSERT leaves the test early.
        BundleCacheHooks saved = GetBundleCacheHooks();
        NoDiskCache() { ResetBundleCacheHooks(); }
        ~NoDiskCache() { SetBundleCacheHooks(saved); }
    } noDiskCache;
    ASSERT_FALSE(IsBundleCacheAvailable());
    struct Case
    {
        int32_t version;
        uint32_t crc;
        bool withCRC;
    };
    for (const Case& c : {Case{5, 0u, false}, Case{7, 1234u, true}})
    {
        Ref<System::String> url(System::String::New("http://127.0.0.1/bundle"));
        // Cleared in each round, so a non-null pointer afterwards proves that this round's call
        // made a request.
        s_WWWNativesLast = nullptr;
        Ref<VeltoEngine::WWW> wrapper = c.withCRC ? VeltoEngine::WWW::OpenCached(url, c.version, c.crc)
                                                  : VeltoEngine::WWW::OpenCached(url, c.version);
        ASSERT_NE(s_WWWNativesLast, nullptr) << c.version;
        uint32_t words[4] = {};
        // The hash is read as four 32-bit words through a copy of its bytes. Version 5 has to
        // arrive as 0, 0, 0, 5.
        std::memcpy(words, &s_WWWNativesHash, sizeof(words));
        EXPECT_EQ(words[0], 0u) << c.version;
        EXPECT_EQ(words[1], 0u) << c.version;
        EXPECT_EQ(words[2], 0u) << c.version;
        EXPECT_EQ(words[3], static_cast<uint32_t>(c.version));
        // The form without a checksum has to hand over 0; the other passes 1234 through unchanged.
        EXPECT_EQ(s_WWWNativesCRC, c.crc);
        wrapper->Dispose();
    }
}

TEST_F(WWWNativesTest, ARequestReadsEmptyWhileRunningThenItsDataAndIsGoneAfterDisposal)
{
    Ref<VeltoEngine::WWW> wrapper =
        New<VeltoEngine::WWW>(Ref<System::String>(System::String::New("http://127.0.0.1/a")));
    ASSERT_NE(s_WWWNativesLast, nullptr);
    WWWNativesRequest* request = s_WWWNativesLast;
    // The wrapper's field holds the request as its WWW base, the type it is cast back to
    // elsewhere, so the comparison is made on that type.
    EXPECT_EQ(wrapper->m_Ptr, static_cast<WWW*>(request));
    EXPECT_EQ(request->m_Url, "http://127.0.0.1/a");
    // The bytes are there before completion, so the empty array below comes from the running state
    // and not from an empty body.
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

    // Set after the error was already read as null: the wrapper has to ask the request each time
    // and not keep the first answer.
    request->SetError(core::string("404 Not Found"));
    EXPECT_EQ(wrapper->get_error()->ToUtf8(), "404 Not Found");

    request->Retain();   // the test's own, to see the wrapper's go
    wrapper->Finalize(); // releases at once, without a cancelling job
    EXPECT_EQ(wrapper->m_Ptr, nullptr);
    EXPECT_EQ(request->GetRefCount(), 1);
    EXPECT_EQ(WWWNativesRaised([&] { wrapper->get_isDone(); }), "WWW class has already been disposed.");
    EXPECT_EQ(WWWNativesRaised([&] { wrapper->get_bytes(); }), "WWW class has already been disposed.");
    // A second release here would drop the test's own reference, so the count must still be 1
    // after this call.
    wrapper->Dispose(); // nothing left to dispose
    EXPECT_EQ(request->GetRefCount(), 1);
    // This gives up the last reference; neither request nor s_WWWNativesLast may be used from here
    // on.
    request->Release();
}

// Takes headers as one flat run of name, value, name, value, just as the script constructor does,
// and passes an odd count on unchanged so that a dangling name can be tested.
Ref<VeltoEngine::WWW> WWWNativesPost(std::initializer_list<const char*> headers)
{
    Ref<Array<System::String>> array = Array<System::String>::New(static_cast<int32_t>(headers.size()));
    int32_t i = 0;
    for (const char* text : headers)
        (*array)[i++] = Ref<System::String>(System::String::New(text));
    Ref<Array<uint8_t>> body = Array<uint8_t>::New(1);
    return New<VeltoEngine::WWW>(Ref<System::String>(System::String::New("http://127.0.0.1/post")), body, array);
}

// The constructor with options hands them to the platform request with the
// same URL, body and headers as the plain one; a limit of 0 or less is none.
TEST_F(WWWNativesTest, TheRedirectChoiceAndTheBodyLimitReachThePlatformRequest)
{
    struct Case
    {
        bool follow;
        int64_t limit;
        uint64_t expectedLimit;
    };
    // 4096 passes through as it is, while 0 and -5 both become 0. Merely converting -5 to the
    // unsigned type would give 18446744073709551611, a limit where none was meant.
    for (const Case& c : {Case{false, 4096, 4096}, Case{true, 0, 0}, Case{false, -5, 0}})
    {
        Ref<Array<System::String>> headers = Array<System::String>::New(2);
        (*headers)[0] = Ref<System::String>(System::String::New("Content-Type"));
        (*headers)[1] = Ref<System::String>(System::String::New("text/plain"));
        Ref<Array<uint8_t>> body = Array<uint8_t>::New(2);
        (*body)[0] = 'o';
        (*body)[1] = 'k';
        Ref<VeltoEngine::WWW> wrapper = New<VeltoEngine::WWW>(
            Ref<System::String>(System::String::New("http://127.0.0.1/opt")), body, headers, c.follow, c.limit);
        ASSERT_NE(s_WWWNativesLast, nullptr);
        EXPECT_EQ(s_WWWNativesOptions.followRedirects, c.follow);
        EXPECT_EQ(s_WWWNativesOptions.bodyLimit, c.expectedLimit);
        EXPECT_EQ(s_WWWNativesLast->m_Url, "http://127.0.0.1/opt");
        EXPECT_EQ(s_WWWNativesLast->m_Posted, "ok");
        // Indexing adds an empty value when the name is missing, so a lost header shows up here as
        // a failed comparison and not as a crash.
        EXPECT_EQ(s_WWWNativesLast->m_Headers[core::string("Content-Type")], core::string("text/plain"));
        wrapper->Finalize();
    }
    // The plain constructor asks for the defaults.
    Ref<VeltoEngine::WWW> plain = New<VeltoEngine::WWW>(Ref<System::String>(System::String::New("http://127.0.0.1/")));
    // The last case above left followRedirects false, so true here can only have been set by the
    // plain constructor's own request.
    EXPECT_TRUE(s_WWWNativesOptions.followRedirects);
    EXPECT_EQ(s_WWWNativesOptions.bodyLimit, 0u);
    plain->Finalize();
}

TEST_F(WWWNativesTest, HeaderPairsDropATrailingNameAndKeepTheLaterValueOfARepeatedName)
{
    // Beside the script's headers every http request carries the engine's
    // version header.
    auto scriptHeaders = []
    {
        // Works on a copy, so the request keeps its version header. The newest request is looked
        // up at each call, which is why the result is taken before the next post.
        WWWRequestHeaders headers = s_WWWNativesLast->m_Headers;
        headers.erase(core::string("X-Velto-Version"));
        return headers;
    };
    // Three strings make one full pair and a name without a value; the pair is sent and
    // "X-Dangling" is dropped.
    Ref<VeltoEngine::WWW> odd = WWWNativesPost({"Accept", "text/plain", "X-Dangling"});
    ASSERT_NE(s_WWWNativesLast, nullptr);
    const WWWRequestHeaders sent = scriptHeaders();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.begin()->first, "Accept");
    EXPECT_EQ(sent.begin()->second, "text/plain");

    // Three pairs but two distinct names: the second X-Mode replaces the first, leaving two
    // headers.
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
    // Body and completion are set as well, so the null results below come from the request's kind
    // alone and not from a download still running.
    s_WWWNativesLast->m_Kind = WWW::kCachedRequest;
    s_WWWNativesLast->m_Body = "bundle";
    s_WWWNativesLast->m_Done = true;
    ScopedLogCapture log;
    EXPECT_EQ(wrapper->get_bytes().Get(), nullptr);
    EXPECT_EQ(wrapper->GetTexture(false).Get(), nullptr);
    // One message for each refused access: the bytes and the texture.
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
    // Only this pixel is written, so it is the only one whose colour is checked after the round
    // trip.
    source->SetPixel(2, 1, VeltoEngine::Color(1.0f, 0.0f, 1.0f, 1.0f));
    Ref<Array<uint8_t>> png = source->EncodeToPNG();
    // Assigned with its length, since PNG data contains zero bytes.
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
    // Each call makes a new texture; the one handed out while the download ran is not filled in
    // later.
    EXPECT_NE(readable.Get(), early.Get());
    EXPECT_EQ(readable->get_width(), 3);
    EXPECT_EQ(readable->get_height(), 2);
    const VeltoEngine::Color corner = readable->GetPixel(2, 1);
    EXPECT_EQ(corner.r, 1.0f);
    EXPECT_EQ(corner.g, 0.0f);
    EXPECT_EQ(corner.b, 1.0f);

    Ref<VeltoEngine::Texture2D> locked = wrapper->GetTexture(true);
    EXPECT_EQ(locked->get_width(), 3);
    // Asked of the engine object, because reading a pixel through the script side would raise on a
    // non-readable texture.
    EXPECT_FALSE(static_cast<::Texture2D*>(static_cast<Object*>(locked->m_CachedPtr))->IsReadable());
    wrapper->Finalize();
}

TEST_F(WWWNativesTest, ResponseHeaderTextIsTheRequestsAndGoneAfterDisposal)
{
    Ref<VeltoEngine::WWW> wrapper =
        New<VeltoEngine::WWW>(Ref<System::String>(System::String::New("http://127.0.0.1/a")));
    // Before any header has arrived the text is empty, not null, so callers can parse it without a
    // null check.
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
    // mkstemp creates the file and writes the chosen name over the X's, so path has to be a
    // writable array. The descriptor is not needed, as the file is opened again by name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the request reads it.
    std::ofstream(path, std::ios::binary) << "saved bytes";
    InstallPlatformWebRequests();

    // Makes a request and blocks until it has finished, so the checks below need no polling.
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
    // Searched for and not compared whole, as the server may send other headers too.
    EXPECT_NE(headers.find("Content-Type: application/octet-stream\r\n"), std::string::npos) << headers;

    Ref<VeltoEngine::WWW> missing = fetch(server.Url("/missing"));
    ASSERT_NE(missing->get_error().Get(), nullptr);

    Ref<VeltoEngine::WWW> local = fetch(std::string("file://") + path);
    EXPECT_EQ(local->get_error().Get(), nullptr);
    EXPECT_EQ(text(local->get_bytes()), "saved bytes");

    for (Ref<VeltoEngine::WWW>* request : {&served, &missing, &local})
        (*request)->Finalize();
    // There is no fixture here to take the platform's maker out again, so the test does it.
    SetCreateWWWFunction(nullptr);
    std::remove(path);
}

// ---- The script side ----

Ref<System::String> WWWScriptText(const char* text)
{
    // The text is read up to its first zero byte; data that may contain one goes through
    // WWWScriptArray.
    return Ref<System::String>(System::String::New(text));
}

std::string WWWScriptBytes(const Ref<Array<uint8_t>>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes->begin()), static_cast<size_t>(bytes->Count()));
}

// Takes the length from the string, so zero bytes inside the data are kept.
Ref<Array<uint8_t>> WWWScriptArray(const std::string& bytes)
{
    Ref<Array<uint8_t>> array = Array<uint8_t>::New(static_cast<int32_t>(bytes.size()));
    std::memcpy(array->begin(), bytes.data(), bytes.size());
    return array;
}

TEST_F(WWWNativesTest, AFormPostsItsPartsUrlEncodedWithItsContentType)
{
    Ref<VeltoEngine::WWWPostForm> form = New<VeltoEngine::WWWPostForm>();
    form->AddText(WWWScriptText("a"), WWWScriptText("1"));
    form->AddText(WWWScriptText("b"), WWWScriptText("x y"));
    // The accented letters are two UTF-8 bytes each and become %C3%A9. In the value, & and =
    // become %26 and %3D; left as they are, they would split the pair in two when the body is
    // parsed.
    form->AddText(WWWScriptText("\xC3\xA9t\xC3\xA9"), WWWScriptText("a&b=c"));
    // The control bytes 0x01 and 0x7F are written as hex, while ~ is printable and stays.
    form->AddTextWithEncoding(WWWScriptText("raw"), WWWScriptText(std::string("\x01\x7F~", 3).c_str()),
                              System::Text::Encoding::get_ASCII());
    const std::string expected = "a=1&b=x+y&%C3%A9t%C3%A9=a%26b%3Dc&raw=%01%7F~";
    EXPECT_EQ(WWWScriptBytes(form->GetBody()), expected);
    // The type list runs in the order the parts were added: 1 is "b" and 3 is "raw", the part
    // given its own encoding.
    EXPECT_EQ(form->partTypes->get_Item(1)->ToUtf8(), "text/plain; charset=utf-8");
    EXPECT_EQ(form->partTypes->get_Item(3)->ToUtf8(), "text/plain; charset=us-ascii");

    Ref<VeltoEngine::WWW> wrapper = New<VeltoEngine::WWW>(WWWScriptText("http://127.0.0.1/form"), form);
    ASSERT_NE(s_WWWNativesLast, nullptr);
    EXPECT_EQ(s_WWWNativesLast->m_Posted, expected);
    EXPECT_EQ(s_WWWNativesLast->m_Headers.find(core::string("Content-Type"))->second,
              "application/x-www-form-urlencoded");
    wrapper->Finalize();

    // A null form raises with the parameter's name as the message.
    EXPECT_EQ(WWWNativesRaised(
                  [] { New<VeltoEngine::WWW>(WWWScriptText("http://127.0.0.1/"), Ref<VeltoEngine::WWWPostForm>()); }),
              "form");
}

TEST_F(WWWNativesTest, AFormsBoundaryTakesFortyDrawsFromTheSharedRandomState)
{
    // First pass: forty draws are made and thrown away, and the value after them is kept as the
    // mark to compare with.
    GetGlobalRandomState().Seed(11);
    for (int i = 0; i < 40; ++i)
        VeltoEngine::Random::RangeInt(48, 110);
    const int32_t afterForty = VeltoEngine::Random::RangeInt(0, 1000000);
    // The same seed starts the same sequence again, so nothing may draw between this line and the
    // form's construction.
    GetGlobalRandomState().Seed(11);
    Ref<VeltoEngine::WWWPostForm> form = New<VeltoEngine::WWWPostForm>();
    // One draw more or fewer in the constructor would shift the sequence, and this value would
    // almost surely differ.
    EXPECT_EQ(VeltoEngine::Random::RangeInt(0, 1000000), afterForty);
    ASSERT_EQ(form->boundary->Count(), 40);
    for (int i = 0; i < 40; ++i)
    {
        const uint8_t c = (*form->boundary)[i];
        // Letters and digits only, so the boundary can stand in a header without quoting.
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << int(c);
    }
}

TEST_F(WWWNativesTest, EscapingKeepsPrintableBytesAndWritesTheRestAsHex)
{
    using VeltoEngine::WWWEscaper;
    // The length 5 is given because the data begins with a zero byte. Byte by byte: 0 gives %00,
    // the space +, A stays, 0x7F gives %7F and the slash %2F.
    EXPECT_EQ(WWWScriptBytes(WWWEscaper::EscapeUrl(WWWScriptArray(std::string("\0 A\x7F/", 5)))), "%00+A%7F%2F");
    // A table too short for the byte's digit.
    Ref<Array<uint8_t>> shortTable = WWWScriptArray("01");
    // 0xAB needs the digits at places 10 and 11, but the table has only 0 and 1, so the lookup has
    // to raise and not read past the array. Only the raising is checked, not the wording.
    EXPECT_FALSE(WWWNativesRaised([&] { WWWEscaper::ByteToHex(0xAB, shortTable); }).empty());
}

// Responses: a status line, a content type with a quoted charset, a repeated
// header; the dictionary finds names in any letter case.
TEST_F(WWWNativesTest, HeadersAndTextAreReadFromADoneResponse)
{
    Ref<VeltoEngine::WWW> wrapper = New<VeltoEngine::WWW>(WWWScriptText("http://127.0.0.1/page"));
    WWWNativesRequest* request = s_WWWNativesLast;
    request->SetResponseHeaderText(core::string("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset='ISO-8859-1'\r\n"
                                                "Set-Cookie: a=1\r\nno separator here\r\nset-cookie: b=2\r\n"));
    // 0xE9 is an accented e in ISO-8859-1 but a broken sequence in UTF-8, so the text comes out
    // right only if the charset from the header is used.
    request->m_Body = "caf\xE9";

    // Not done: headers and text raise; the state members answer.
    EXPECT_EQ(WWWNativesRaised([&] { wrapper->GetResponseHeaders(); }), "WWW is not finished downloading yet");
    // The two messages differ, "finished" for headers and "ready" for text, and both are compared
    // word for word.
    EXPECT_EQ(WWWNativesRaised([&] { wrapper->get_text(); }), "WWW is not ready downloading yet");
    EXPECT_EQ(WWWNativesRaised(
                  [&]
                  {
                      wrapper->get_isDone();
                      wrapper->get_progress();
                      wrapper->get_error();
                  }),
              "");

    request->m_Done = true;
    Ref<VeltoEngine::WWW::HeaderDictionary> headers = wrapper->GetResponseHeaders();
    // Five lines give three entries: the status line under STATUS, the content type, and one entry
    // for both cookies. The line without a separator is skipped.
    EXPECT_EQ(headers->Count(), 3);
    EXPECT_EQ(headers->get_Item(WWWScriptText("STATUS"))->ToUtf8(), "HTTP/1.1 200 OK");
    EXPECT_EQ(headers->get_Item(WWWScriptText("content-type"))->ToUtf8(), "text/html; charset='ISO-8859-1'");
    // The names differ only in case, so the values share one entry, joined by a comma and a space
    // in the order they arrived.
    EXPECT_EQ(headers->get_Item(WWWScriptText("SET-COOKIE"))->ToUtf8(), "a=1, b=2");
    bool upperKey = false;
    // Lookups ignore case and would succeed for any stored spelling; only walking the entries
    // shows that the key is kept in capitals.
    for (auto entry : *headers)
        upperKey = upperKey || entry.key->ToUtf8() == "CONTENT-TYPE";
    EXPECT_TRUE(upperKey);
    // The quotes around the charset are removed and its name comes back in the lower-case web
    // form.
    EXPECT_EQ(wrapper->GetTextEncoding()->get_WebName()->ToUtf8(), "iso-8859-1");
    EXPECT_EQ(wrapper->get_text()->ToUtf8(), "caf\xC3\xA9");

    // A charset this library lacks is logged and read as UTF-8.
    request->SetResponseHeaderText(core::string("Content-Type: text/plain; charset=\"koi8-r\"\r\n"));
    // Read as ISO-8859-1 these two bytes would be two characters, so getting one accented e back
    // shows UTF-8 was used. It also shows that the encoding found for the earlier headers is not
    // kept.
    request->m_Body = "\xC3\xA9";
    ScopedLogCapture log;
    EXPECT_EQ(wrapper->get_text()->ToUtf8(), "\xC3\xA9");
    EXPECT_NE(log.ConsoleText().find("Unsupported encoding: 'koi8-r'"), std::string::npos);

    EXPECT_FALSE(WWWNativesRaised([] { VeltoEngine::WWW::ParseHeaderText(Ref<System::String>()); }).empty());
    wrapper->Dispose();
    EXPECT_EQ(WWWNativesRaised([&] { wrapper->get_text(); }), "WWW class has already been disposed.");
}

// Header names are upper-cased by the ASCII letters whatever the locale or
// the class library's culture: a Turkish locale turns no "i" into a dotted
// capital.
TEST_F(WWWNativesTest, HeaderNamesAreUpperCasedTheSameInEveryLocale)
{
    // Copied into a string because the returned pointer is to storage that a later setlocale call
    // may overwrite.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed call returns null and leaves the locale as it was, so the test can go on without
    // it.
    const bool turkish = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    if (!turkish)
        std::printf("the tr_TR.UTF-8 locale is not installed: the class library's culture is checked alone\n");
    corlib::SetCurrentCulture(corlib::CultureKind::DecimalComma);
    Ref<VeltoEngine::WWW::HeaderDictionary> headers =
        VeltoEngine::WWW::ParseHeaderText(WWWScriptText("x-limit: 1.5\r\nset-cookie: id=7\r\n"));
    // Culture and locale are put back as soon as parsing is over, so the checks below and later
    // tests run under the usual settings.
    corlib::SetCurrentCulture(corlib::CultureKind::Invariant);
    std::setlocale(LC_ALL, previous.c_str());
    std::vector<std::string> keys;
    for (auto entry : *headers)
        keys.push_back(entry.key->ToUtf8());
    // The entries are walked in the order the headers came; sorted by name, SET-COOKIE would be
    // first.
    EXPECT_EQ(keys, (std::vector<std::string>{"X-LIMIT", "SET-COOKIE"}));
    EXPECT_EQ(headers->get_Item(WWWScriptText("X-Limit"))->ToUtf8(), "1.5");
}

TEST_F(WWWNativesTest, DictionaryHeadersFlattenInOrderAndGoOutWithThePost)
{
    Ref<VeltoEngine::WWW::HeaderDictionary> headers = New<VeltoEngine::WWW::HeaderDictionary>();
    headers->set_Item(WWWScriptText("X-One"), WWWScriptText("1"));
    headers->set_Item(WWWScriptText("X-Two"), WWWScriptText("2"));
    Ref<Array<System::String>> flat = VeltoEngine::WWW::FlattenHeaders(headers);
    // Two entries become four strings, each name followed by its value: index 0 is the first name
    // and index 3 the second value.
    ASSERT_EQ(flat->Count(), 4);
    EXPECT_EQ((*flat)[0]->ToUtf8(), "X-One");
    EXPECT_EQ((*flat)[3]->ToUtf8(), "2");
    // A null dictionary gives a null array, neither an empty one nor an exception.
    EXPECT_EQ(VeltoEngine::WWW::FlattenHeaders(Ref<VeltoEngine::WWW::HeaderDictionary>()).Get(), nullptr);

    Ref<VeltoEngine::WWW> posted =
        New<VeltoEngine::WWW>(WWWScriptText("http://127.0.0.1/post"), WWWScriptArray("body"), headers);
    EXPECT_EQ(s_WWWNativesLast->m_Posted, "body");
    EXPECT_EQ(s_WWWNativesLast->m_Headers.find(core::string("X-Two"))->second, "2");
    posted->Finalize();
}

TEST(WWWScriptEncodingTest, EncodingsAreFoundByWebNameAndRoundTrip)
{
    EnsureIcallWorld();
    using System::Text::Encoding;
    // Lookup takes any letter case and the spelling without a hyphen, but the web name is always
    // the one canonical lower-case form.
    const struct
    {
        const char* name;
        const char* webName;
    } names[] = {{"UTF8", "utf-8"}, {"utf-8", "utf-8"}, {"US-ASCII", "us-ascii"}, {"ISO-8859-1", "iso-8859-1"}};
    for (const auto& entry : names)
        EXPECT_EQ(Encoding::GetEncoding(WWWScriptText(entry.name))->get_WebName()->ToUtf8(), entry.webName);
    // Asked for directly, an unknown encoding raises; a response's text instead logs the name and
    // falls back to UTF-8.
    EXPECT_EQ(WWWNativesRaised([] { Encoding::GetEncoding(WWWScriptText("koi8-r")); }),
              "'koi8-r' is not a supported encoding name.");
    Ref<Encoding> latin1 = Encoding::GetEncoding(WWWScriptText("iso-8859-1"));
    Ref<Array<uint8_t>> bytes = latin1->GetBytes(WWWScriptText("\xC3\xA9\xE2\x82\xAC"));
    // The accented e is U+00E9 and fits in one byte. The euro sign is U+20AC, beyond the 256 codes
    // of ISO-8859-1, and becomes a question mark, so decoding cannot bring it back.
    EXPECT_EQ(WWWScriptBytes(bytes), "\xE9?");
    EXPECT_EQ(latin1->GetString(bytes)->ToUtf8(), "\xC3\xA9?");
    // ASCII ends at 0x7F, so the byte 0xE9 decodes to a question mark.
    EXPECT_EQ(Encoding::get_ASCII()->GetString(WWWScriptArray("a\xE9"))->ToUtf8(), "a?");
}

// A form posted through the platform's own requests reaches the server byte
// for byte.
TEST(WWWNativesPlatformTest, AFormPostReachesTheServerByteForByte)
{
    EnsureIcallWorld();
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    std::string received;
    std::mutex lock;
    server.SetHandler(
        [&](const std::string&, const std::string& body)
        {
            // The handler may run on a server thread, so the body is written here and read below
            // under the same lock.
            std::lock_guard<std::mutex> guard(lock);
            received = body;
            LoopbackResponse response;
            response.body = "ok";
            return response;
        });
    InstallPlatformWebRequests();
    Ref<VeltoEngine::WWWPostForm> form = New<VeltoEngine::WWWPostForm>();
    form->AddText(WWWScriptText("name"), WWWScriptText("Ada L"));
    form->AddText(WWWScriptText("score"), WWWScriptText("1322"));
    Ref<VeltoEngine::WWW> wrapper = New<VeltoEngine::WWW>(WWWScriptText(server.Url("/score").c_str()), form);
    // The form's text is asked for below, which would raise while the request is still running.
    static_cast<WWW*>(wrapper->m_Ptr)->WaitUntilDone();
    EXPECT_EQ(wrapper->get_error().Get(), nullptr);
    EXPECT_EQ(wrapper->get_text()->ToUtf8(), "ok");
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(received, "name=Ada+L&score=1322");
    }
    const std::vector<std::string> requests = server.Requests();
    // Exactly one request: the post was neither repeated nor preceded by another. The assertion
    // also guards the index in the next check.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("Content-Type: application/x-www-form-urlencoded"), std::string::npos) << requests[0];
    wrapper->Finalize();
    SetCreateWWWFunction(nullptr);
}
} // namespace
