#pragma once
// tovanix.OnlineServices: the client of the game's own web service. Every
// request operation packs its arguments into one JSON object, hands the text
// to a fresh WebRequestRunner (which signs and posts it, or stores it while
// offline) and turns the runner's (success, text) into the shape its caller
// expects, through an adapter on a small closure object. Uploads and
// downloads start at once; the other operations after the runner's short
// random delay. Every adapter runs at most once.
//
// Answers are outside input: text that does not decode, or decodes to
// another kind of value than expected, is logged or reported as a failure,
// never raised out of an adapter.
//
// Tests may install a transport instead of the runner; it answers through
// Complete. Main thread only.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/Json.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
// A data-less tag on members of a few game classes; nothing reads it while
// the game runs.
class MemberMarkerAttribute : public System::Attribute
{
public:
    static void DescribeClass(ambrel::ClassBuilder<MemberMarkerAttribute>& c) { c.Parent<System::Attribute>(); }
};

class OnlineServices : public VeltoEngine::MonoBehaviour
{
public:
    using UploadCallback = System::Action<Ref<System::String>>;
    using DownloadCallback = System::Action<bool, Ref<System::String>>;
    using ResultCallback = System::Action<bool, Ref<System::String>>;
    using ValuesCallback = System::Action<bool, Ref<corlib::JsonObject>>;
    using TimeCallback = System::Action<bool, int64_t>; // seconds since 1970 (UTC)
    using FlagCallback = System::Action<bool>;
    using TableCallback = System::Action<Ref<corlib::JsonObject>>;
    using ListCallback = System::Action<Ref<corlib::JsonArray>>;
    using DoneCallback = System::Action<>;
    using NameList = System::Collections::Generic::List<System::String>;

    static constexpr const char* kUploadPath = "progress/upload";
    static constexpr const char* kDownloadPath = "progress/download";
    static constexpr const char* kSetValuePath = "values/set";
    static constexpr const char* kGetValuesPath = "values/get";
    static constexpr const char* kServerTimePath = "time";
    static constexpr const char* kQueryFlagPath = "flag";
    static constexpr const char* kFetchTablePath = "table";
    static constexpr const char* kFetchListPath = "list";
    static constexpr const char* kSendRecordPath = "record";
    static constexpr const char* kRequestTextPath = "text";
    static constexpr const char* kSubmitEntryPath = "entry";

    static constexpr const char* kMissingData = "No data to upload.";
    static constexpr const char* kMissingId = "No player id: sign in first.";
    static constexpr const char* kRequestFailed = "The request failed.";
    static constexpr const char* kNoData = "NO_DATA";
    static constexpr const char* kNoList = "NO_LIST";
    static constexpr const char* kNotAnObject = "The answer is not an object.";
    static constexpr const char* kMissingAnswerData = "The answer holds no data.";
    static constexpr const char* kBadAnswerPrefix = "Bad answer: ";
    static constexpr const char* kUploadErrorPrefix = "The upload could not start: ";
    static constexpr const char* kLogPrefix = "OnlineServices: ";
    static constexpr const char* kObjectName = "OnlineServices";
    // Request members; the answer's data member differs from the upload's.
    static constexpr const char* kDataField = "data";
    static constexpr const char* kGameField = "game";
    static constexpr const char* kUserField = "user";
    static constexpr const char* kKeyField = "key";
    static constexpr const char* kValueField = "value";
    static constexpr const char* kQueryField = "query";
    static constexpr const char* kObjectField = "object";
    static constexpr const char* kFirstField = "first";
    static constexpr const char* kSecondField = "second";
    static constexpr const char* kNumberField = "number";
    static constexpr const char* kEntryField = "entry";
    static constexpr const char* kCountField = "count";
    static constexpr const char* kAnswerDataField = "payload";
    static constexpr const char* kGameName = "tovanix";

    static void UploadData(Ref<System::String> data, Ref<System::String> userId, Ref<UploadCallback> callback);
    static void DownloadData(Ref<System::String> userId, Ref<DownloadCallback> callback);
    static void SetValue(Ref<System::String> key, Ref<System::Object> value, Ref<ResultCallback> callback);
    static void GetValues(Ref<System::String> key, Ref<NameList> names, Ref<ValuesCallback> callback);
    static void GetServerTime(Ref<TimeCallback> callback);
    static void QueryFlag(Ref<System::Object> query, Ref<FlagCallback> callback);
    static void FetchTable(Ref<System::Object> query, Ref<TableCallback> callback);
    static void FetchList(Ref<System::Object> query, Ref<ListCallback> callback);
    static void SendRecord(Ref<System::Object> first, Ref<System::Object> second, int32_t number,
                           Ref<DoneCallback> callback);
    static void RequestText(Ref<System::String> text, Ref<ResultCallback> callback);
    static void SubmitEntry(Ref<System::String> text, Ref<System::String> second, int32_t count,
                            Ref<FlagCallback> callback);

    static Ref<OnlineServices> get_Instance();
    static void set_Instance(Ref<OnlineServices> instance);
    void Awake();
    static int32_t ParseIntOrZero(Ref<System::Object> value);
    static void Log(Ref<System::String> message);

    // Sends (requestId, path, JSON body, signature); answers with Complete.
    using Transport = void (*)(int32_t requestId, const std::string& path, const std::string& body,
                               const std::string& signature);
    // Null (the default) sends through WebRequestRunner.
    static void SetTransport(Transport transport);
    // The transport's answer; an unknown or finished request id is ignored.
    static void Complete(int32_t requestId, bool success, const std::string& text);
    // Requests given to the installed transport and not yet answered.
    static int32_t PendingCount();

    struct StaticFields
    {
        // request id → the request's adapter (a ResultCallback)
        Ref<System::Collections::Generic::Dictionary<int32_t, System::Object>> pending;
        int32_t nextRequestId;
        Ref<OnlineServices> instance;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();
    static void DescribeClass(ambrel::ClassBuilder<OnlineServices>& c);
};

// One request's closure: the caller's callback and what its adapter needs.
class OnlineRequest : public System::Object
{
public:
    Ref<System::Object> callback;
    Ref<OnlineServices::NameList> names;

    void OnUpload(bool success, Ref<System::String> text);
    void OnDownload(bool success, Ref<System::String> text);
    void OnResult(bool success, Ref<System::String> text);
    void OnValues(bool success, Ref<System::String> text);
    void OnServerTime(bool success, Ref<System::String> text);
    void OnFlag(bool success, Ref<System::String> text);
    void OnTable(bool success, Ref<System::String> text);
    void OnList(bool success, Ref<System::String> text);
    void OnRecord(bool success, Ref<System::String> text);
    void OnSubmit(bool success, Ref<System::String> text);

    static void DescribeClass(ambrel::ClassBuilder<OnlineRequest>& c);
};
} // namespace tovanix
