#include "Scripts/Game/Progress/OnlineServices.h"

#include <utility>
#include <vector>

#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/ProgressJson.h"
#include "Scripts/Game/Progress/TextTools.h"

namespace tovanix
{
namespace
{
OnlineServices::Transport s_OnlineTransport = nullptr;
constexpr const char* kOnlineGameName = "tovanix";

bool OnlineEmpty(Ref<System::String> text)
{
    return text.GetObject() == nullptr || text->Length() == 0;
}

// Registers the callback and sends; the answer may come at once (no transport).
void OnlineSend(const char* path, const std::vector<std::pair<std::string, std::string>>& fields,
                Ref<System::Object> callback)
{
    auto& statics = Statics<OnlineServices>();
    const int32_t requestId = statics.nextRequestId++;
    statics.pending->set_Item(requestId, callback);
    const std::string body = JsonFromPairs(fields);
    if (s_OnlineTransport == nullptr)
    {
        OnlineServices::Complete(requestId, false, "");
        return;
    }
    s_OnlineTransport(requestId, path, body, Utf8(RequestSigner::Sign(Text(body))));
}
} // namespace

void OnlineServices::StaticConstructor()
{
    s_Statics.pending = New<System::Collections::Generic::Dictionary<int32_t, System::Object>>();
    s_Statics.nextRequestId = 1;
}

void OnlineServices::UploadData(Ref<System::String> data, Ref<System::String> userId, Ref<UploadCallback> callback)
{
    if (OnlineEmpty(data))
    {
        if (callback.GetObject() != nullptr)
            callback->Invoke(Text(kMissingData));
        return;
    }
    if (OnlineEmpty(userId))
    {
        if (callback.GetObject() != nullptr)
            callback->Invoke(Text(kMissingId));
        return;
    }
    OnlineSend(kUploadPath, {{kDataField, Utf8(data)}, {kGameField, kOnlineGameName}, {kUserField, Utf8(userId)}},
               Ref<System::Object>(callback));
}

void OnlineServices::DownloadData(Ref<System::String> userId, Ref<DownloadCallback> callback)
{
    if (OnlineEmpty(userId))
    {
        if (callback.GetObject() != nullptr)
            callback->Invoke(false, Text(kMissingId));
        return;
    }
    OnlineSend(kDownloadPath, {{kGameField, kOnlineGameName}, {kUserField, Utf8(userId)}},
               Ref<System::Object>(callback));
}

void OnlineServices::SetTransport(Transport transport)
{
    s_OnlineTransport = transport;
}

int32_t OnlineServices::PendingCount()
{
    return Statics<OnlineServices>().pending->Count();
}

void OnlineServices::Complete(int32_t requestId, bool success, const std::string& text)
{
    auto& statics = Statics<OnlineServices>();
    Ref<System::Object> callback;
    if (!statics.pending->TryGetValue(requestId, callback))
        return;
    statics.pending->Remove(requestId);
    if (callback.GetObject() == nullptr)
        return;
    if (Is<UploadCallback>(callback))
    {
        Ref<UploadCallback> upload = As<UploadCallback>(callback);
        upload->Invoke(Text(success ? text : std::string(kRequestFailed)));
        return;
    }
    Ref<DownloadCallback> download = As<DownloadCallback>(callback);
    if (download.GetObject() == nullptr)
        return;
    if (!success)
    {
        download->Invoke(false, Text(kRequestFailed));
        return;
    }
    if (text == kNoData)
    {
        download->Invoke(false, Text(text));
        return;
    }
    std::vector<std::pair<std::string, std::string>> members;
    std::string error;
    if (!JsonToPairs(text, members, &error))
    {
        download->Invoke(false, Text(error.find("not an object") != std::string::npos ? std::string(kNotAnObject)
                                                                                       : "Bad answer: " + error));
        return;
    }
    std::string data;
    for (const auto& member : members)
        if (member.first == kAnswerDataField)
            data = member.second;
    download->Invoke(true, Text(data));
}

void OnlineServices::DescribeClass(ambrel::ClassBuilder<OnlineServices>& c)
{
    c.StaticField("pending", &s_Statics.pending, ambrel::kFieldPrivate)
        .StaticConstructor<&OnlineServices::StaticConstructor>()
        .VELTO_METHOD(OnlineServices, UploadData)
        .VELTO_METHOD(OnlineServices, DownloadData);
}
} // namespace tovanix
