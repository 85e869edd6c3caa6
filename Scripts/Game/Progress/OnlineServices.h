#pragma once
// tovanix.OnlineServices: the client of the game's own web service, as far
// as the progress layer needs it: uploading the player's packed data and
// downloading it again. A request is a JSON object posted with its signature
// to an operation's path through the installed transport; the transport
// answers once, later, through Complete. Without a transport (no service
// configured) every request fails at once with the request-failed message.
// Every request calls its callback exactly once. Main thread only.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Dictionary.h"

namespace tovanix
{
class OnlineServices : public System::Object
{
public:
    using UploadCallback = System::Action<Ref<System::String>>;
    using DownloadCallback = System::Action<bool, Ref<System::String>>;

    static constexpr const char* kUploadPath = "progress/upload";
    static constexpr const char* kDownloadPath = "progress/download";
    static constexpr const char* kMissingData = "No data to upload.";
    static constexpr const char* kMissingId = "No player id: sign in first.";
    static constexpr const char* kRequestFailed = "The request failed.";
    static constexpr const char* kNoData = "NO_DATA";
    static constexpr const char* kNotAnObject = "The answer is not an object.";
    // Request members; the answer's data member differs from the upload's.
    static constexpr const char* kDataField = "data";
    static constexpr const char* kGameField = "game";
    static constexpr const char* kUserField = "user";
    static constexpr const char* kAnswerDataField = "payload";

    // Sends (requestId, path, JSON body, signature); answers with Complete.
    using Transport = void (*)(int32_t requestId, const std::string& path, const std::string& body,
                               const std::string& signature);

    static void UploadData(Ref<System::String> data, Ref<System::String> userId, Ref<UploadCallback> callback);
    static void DownloadData(Ref<System::String> userId, Ref<DownloadCallback> callback);

    static void SetTransport(Transport transport);
    // The transport's answer; an unknown or finished request id is ignored.
    static void Complete(int32_t requestId, bool success, const std::string& text);
    // Requests sent and not yet answered.
    static int32_t PendingCount();

    struct StaticFields
    {
        // request id → the caller's callback (an upload or download delegate, or null)
        Ref<System::Collections::Generic::Dictionary<int32_t, System::Object>> pending;
        int32_t nextRequestId;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();
    static void DescribeClass(ambrel::ClassBuilder<OnlineServices>& c);
};
} // namespace tovanix
