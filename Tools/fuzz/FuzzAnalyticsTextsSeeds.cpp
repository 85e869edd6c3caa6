/*
 * Builds seed inputs for the analytics texts target, whose first byte modulo 2 picks the reader.
 * Answers get a leading 0 and go to the response parser, while connect headers turned to JSON get
 * a leading 1 and are read as the values file.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>
#include <vector>

#include "Runtime/analytics/VeltoConnectClient.h"
#include "Runtime/platform/web/HeaderMap.h"

namespace fuzzseeds
{
// The REST client's answers as the platform request hands them (its status
// line in front of the header map's own text, and an error text after a NUL),
// and legacy values files as the connect client's header writer makes them.
void AnalyticsTextSeeds()
{
    struct Answer
    {
        const char* name;
        int status;
        std::vector<std::pair<const char*, const char*>> headers;
        const char* error;
    };
    // Of these statuses, 201 lies in the 200 to 204 range the target counts as success, while 304
    // and 302 lie outside it.
    const Answer answers[] = {
        {"created", 201, {{"Content-Type", "application/json"}, {"Location", "/events/7"}}, ""},
        {"not-modified", 304, {{"ETag", "\"a1\""}, {"Cache-Control", "max-age=60"}}, ""},
        {"no-status", 0, {{"Content-Length", "0"}}, ""},
        {"refused", 0, {}, "503 Service Unavailable"},
        {"redirect-then-ok", 302, {{"Location", "https://localhost/config"}, {"Set-Cookie", "a=1"}}, ""},
    };
    for (const Answer& answer : answers)
    {
        HeaderMap map;
        for (const auto& [name, value] : answer.headers)
            map.SetHeader(core::string(name), core::string(value), false);
        std::string text;
        // A status of 0 writes no status line, so the text of "no-status" starts with the header
        // map's output.
        if (answer.status > 0)
            text = "HTTP/1.1 " + std::to_string(answer.status) + "\n";
        text += map.ToText().c_str();
        Bytes bytes = Prefixed({0}, Bytes(text.begin(), text.end()));
        if (answer.error[0] != '\0')
        {
            // The target cuts at the first NUL; with no error text none is added here.
            bytes.push_back(0);
            const Bytes error = Text(answer.error);
            bytes.insert(bytes.end(), error.begin(), error.end());
        }
        WriteSeed("analytics_texts", std::string("answer-") + answer.name, bytes);
    }
    VeltoEngine::Connect::CommonHeader header;
    header.appId = "tovanix";
    header.userId = "3f2a9c1e5b7d4e60a1b2c3d4e5f60718";
    header.sessionId = 1234567890123ULL;
    header.platform = "LinuxPlayer";
    header.platformId = 13;
    header.sdkVersion = "1.0.0";
    WriteSeed("analytics_texts", "values-header", Prefixed({1}, Text(header.ToJson().c_str())));
    // The same header is reused, so the app, session and platform fields carry over into the
    // second file.
    header.cloudUserId = "cloud-7";
    header.cloudProjectId = "b5c2";
    header.userId.clear();
    WriteSeed("analytics_texts", "values-empty-userid", Prefixed({1}, Text(header.ToJson().c_str())));
}
} // namespace fuzzseeds
