#pragma once
// The online client and its runner against the game's web service played by
// an HTTP server on loopback: requests are posted through the platform's real
// web request. The service checks every form (exactly the body and signature
// fields, the signature the shared secret's), stores uploads per user id and
// answers downloads with the stored data or the no-data text; a test may give
// any path a fixed answer instead.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Scripts/Game/Tests/Progress/CloudFixture.h"

namespace GameTests
{
struct ServedRequest
{
    std::string path;                          // as requested, e.g. "/progress/upload"
    std::map<std::string, std::string> form;   // decoded form fields
    std::map<std::string, std::string> fields; // the body's string members
    bool signatureGood = false;
};

class LoopbackWebService
{
public:
    static constexpr const char* kSecret = "loopback-secret";

    LoopbackWebService();
    std::string BaseUrl() const { return m_Server.Url("/"); }
    std::string Url(const std::string& path) const { return m_Server.Url(path); }
    void Answer(const std::string& path, LoopbackResponse response);
    std::vector<ServedRequest> Requests() const;
    // Lets count more held body pieces go out (see LoopbackHttpServer).
    void ReleasePieces(int count) { m_Server.ReleasePieces(count); }

private:
    LoopbackResponse Handle(const std::string& path, const std::string& body);

    mutable std::mutex m_Lock;
    std::map<std::string, LoopbackResponse> m_Fixed;
    std::map<std::string, std::string> m_DataByUser;
    std::vector<ServedRequest> m_Requests;
    LoopbackHttpServer m_Server; // last: stops before the state it reads goes
};

class OnlineFixture : public CloudFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs frames until the condition holds (every runner answers within a
    // bounded number of frames on loopback); false when it never did.
    static bool RunUntil(const std::function<bool()>& done);
    // Frames until no runner is left.
    static bool RunUntilIdle();
    static int32_t RunnerCount();

    LoopbackWebService* m_Service = nullptr;
};

std::string FormDecode(const std::string& text);
} // namespace GameTests
