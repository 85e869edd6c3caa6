/*
 * Plays the game's web service for the online tests and drives script frames until its answers
 * arrive. A posted form is decoded, its signature recomputed and its JSON body split into string
 * members; the request is then recorded and answered from a fixed answer or from the uploads kept
 * per user. The fixture points the progress settings at this service, so client code runs
 * unchanged against it. The fixed answers, stored uploads and recorded requests share one lock,
 * because tests touch them while requests may be served.
 */
#include "Scripts/Game/Tests/Progress/OnlineFixture.h"

#include <nettle/sha1.h>

#include <thread>

#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/platform/web/WWW.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/ProgressSettings.h"
#include "Scripts/Game/Progress/WebRequestRunner.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/VeltoEngine/Object.h"

// Declared outside GameTests on purpose: inside the namespace it would name a different function
// and fail to link.
void InstallPlatformWebRequests();

namespace GameTests
{
namespace
{
// Frames a loopback request needs at most; far above what any takes.
constexpr int kOnlineMaxFrames = 200000;

// Gives 40 lowercase hex digits, high half of each byte first, so 0xAF becomes "af". Signatures
// are compared as plain text, so the letter case matters.
std::string OnlineSha1Hex(const std::string& text)
{
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, sizeof(digest), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : digest)
    {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

LoopbackResponse OnlineText(const std::string& body, const std::string& status = "200 OK")
{
    LoopbackResponse response;
    response.status = status;
    response.body = body;
    return response;
}
} // namespace

std::string FormDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size())
        {
            // Two hex digits become one byte: "a+b%26" gives "a b&", since 0x26 is '&'. A '%' with
            // fewer than two characters after it is copied as it stands.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

LoopbackWebService::LoopbackWebService()
{
    m_Server.SetHandler([this](const std::string& path, const std::string& body) { return Handle(path, body); });
}

void LoopbackWebService::Answer(const std::string& path, LoopbackResponse response)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Fixed[path] = std::move(response);
}

std::vector<ServedRequest> LoopbackWebService::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Requests;
}

LoopbackResponse LoopbackWebService::Handle(const std::string& path, const std::string& body)
{
    ServedRequest request;
    request.path = path;
    size_t start = 0;
    // An empty body yields no fields, while a trailing '&' yields one with an empty name, which
    // breaks the count of two checked below.
    while (start <= body.size() && !body.empty())
    {
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const size_t equals = pair.find('=');
        request.form[FormDecode(pair.substr(0, equals))] =
            equals == std::string::npos ? "" : FormDecode(pair.substr(equals + 1));
        start = end + 1;
    }
    const std::string json = request.form.count("body") ? request.form.at("body") : "";
    // The hash covers the secret followed by the decoded body text, so decoding has to come first.
    request.signatureGood = request.form.size() == 2 && request.form.count("signature") != 0 &&
                            request.form.at("signature") == OnlineSha1Hex(kSecret + json);
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    // Members that are not strings are left out of fields; a test that wants a number must look at
    // the raw form text.
    if (!document.HasParseError() && document.IsObject())
        for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
            if (member->value.IsString())
                request.fields[member->name.GetString()] = member->value.GetString();

    // Parsing above used only locals, so the lock starts here. The request is recorded before the
    // signature is judged, which keeps refused requests visible to tests.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Requests.push_back(request);
    if (!request.signatureGood)
        return OnlineText("bad signature", "403 Forbidden");
    // A fixed answer wins over the built-in upload and download, but not over a bad signature.
    auto fixed = m_Fixed.find(path);
    if (fixed != m_Fixed.end())
        return fixed->second;
    const std::string user = request.fields.count("user") ? request.fields.at("user") : "";
    if (path == "/progress/upload")
    {
        m_DataByUser[user] = request.fields.count("data") ? request.fields.at("data") : "";
        return OnlineText("OK");
    }
    if (path == "/progress/download")
    {
        auto found = m_DataByUser.find(user);
        if (found == m_DataByUser.end())
            return OnlineText(tovanix::OnlineServices::kNoData);
        rapidjson::Document answer;
        answer.SetObject();
        answer.AddMember("payload", rapidjson::Value(found->second.c_str(), answer.GetAllocator()),
                         answer.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        answer.Accept(writer);
        return OnlineText(buffer.GetString());
    }
    return OnlineText("missing", "404 Not Found");
}

void OnlineFixture::SetUp()
{
    CloudFixture::SetUp();
    tovanix::OnlineServices::SetTransport(nullptr);
    // The base URL below exists only once the service has been made, so the settings are installed
    // last.
    InstallPlatformWebRequests();
    m_Service = new LoopbackWebService();
    tovanix::ProgressSettings settings = IdentitySettings(0);
    settings.requestSecret = LoopbackWebService::kSecret;
    settings.baseUrl = m_Service->BaseUrl();
    tovanix::ProgressSettings::Install(settings);
}

void OnlineFixture::TearDown()
{
    // Runners must finish while the server still exists. A failed expectation does not return, so
    // the cleanup below runs either way.
    EXPECT_TRUE(RunUntilIdle());
    delete m_Service;
    m_Service = nullptr;
    SetCreateWWWFunction(nullptr);
    CloudFixture::TearDown();
}

int32_t OnlineFixture::RunnerCount()
{
    // The array's element class is the runner's: read it as a plain array.
    System::Array* runners = reinterpret_cast<System::Array*>(
        VeltoEngine::Object::FindObjectsOfType(TypeOf<tovanix::WebRequestRunner>()).GetObject());
    return runners != nullptr ? runners->get_Length() : 0;
}

bool OnlineFixture::RunUntil(const std::function<bool()>& done)
{
    // The condition is tested before each frame, so one that already holds runs no frame, and once
    // more after the last frame. Yielding gives the server's side time to answer.
    for (int frame = 0; frame < kOnlineMaxFrames; ++frame)
    {
        if (done())
            return true;
        RunScriptTestFrame(0);
        std::this_thread::yield();
    }
    return done();
}

bool OnlineFixture::RunUntilIdle()
{
    return RunUntil([] { return RunnerCount() == 0; });
}
} // namespace GameTests
