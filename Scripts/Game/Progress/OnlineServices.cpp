/*
 * Sends the game's online requests and turns their raw answers into typed callbacks. Each request
 * method wraps the caller's callback in an OnlineRequest, fills a JSON object with named fields
 * and hands both to OnlineSend, together with the OnlineRequest method that will read the answer.
 * OnlineSend passes the encoded body to WebRequestRunner, or to an installed transport, in which
 * case the adapter waits in the shared pending table until Complete is called with its number.
 * Either way the answer arrives as a success flag and a text, which the adapter decodes before it
 * calls the caller's callback.
 */
#include "Scripts/Game/Progress/OnlineServices.h"

#include <ctime>
#include <string>

#include "Platform/corlib/Exceptions.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/Game/Progress/ProgressJson.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/Game/Progress/WebRequestRunner.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
namespace
{
using corlib::JsonArray;
using corlib::JsonObject;

// Null selects WebRequestRunner. SetTransport is the only writer, and OnlineSend looks at it
// afresh for each request.
OnlineServices::Transport s_OnlineTransport = nullptr;

// Null and zero-length strings count as the same thing; a string of blanks does not count as
// empty.
bool OnlineEmpty(const Ref<System::String>& text)
{
    return text.GetObject() == nullptr || text->Length() == 0;
}

void OnlineLogPlain(const std::string& text)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text(text)));
}

// Keeps a number as a boxed int32 in the fields, where OnlineJsonOf would turn it into a string.
Ref<System::Object> OnlineBox(int32_t value)
{
    return Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &value));
}

// A member holding the JSON text of an argument, as a string.
Ref<System::Object> OnlineJsonOf(const Ref<System::Object>& value)
{
    return Ref<System::Object>(Text(corlib::JsonWrite(value.Get())));
}

// The callback is held as a plain object so that one class can serve every delegate type. The
// adapter casts it back, so a request method must pair its callback type with the adapter that
// expects that type.
Ref<OnlineRequest> OnlineClosure(Ref<System::Object> callback)
{
    Ref<OnlineRequest> request = New<OnlineRequest>();
    request->callback = callback;
    return request;
}

// The adapter is picked at compile time and bound to the request object, which gives the sender a
// single callback shape whatever the caller's own delegate looks like.
template <auto Adapter>
Ref<OnlineServices::ResultCallback> OnlineAdapter(const Ref<OnlineRequest>& request)
{
    return OnlineServices::ResultCallback::Create<Adapter>(request);
}

// Encodes the request object and starts it: through the installed transport
// when a test put one in, else on a runner (at once or after its spread).
void OnlineSend(const char* path, const Ref<JsonObject>& fields, Ref<OnlineServices::ResultCallback> adapter, bool now)
{
    // Encoded once, so that the signature below is made over exactly the text that is sent.
    Ref<System::String> body = Text(corlib::JsonWrite(fields.Get()));
    if (s_OnlineTransport != nullptr)
    {
        auto& statics = Statics<OnlineServices>();
        const int32_t requestId = statics.nextRequestId++;
        // The adapter must be in the table before the transport is called: a transport that
        // answers at once calls Complete from inside the call, and Complete drops numbers it
        // cannot find.
        statics.pending->set_Item(requestId, Ref<System::Object>(adapter));
        s_OnlineTransport(requestId, path, Utf8(body), Utf8(RequestSigner::Sign(body)));
        return;
    }
    // Upload and download ask for immediate sending; the other request methods leave the moment to
    // the runner.
    if (now)
        WebRequestRunner::SendNow(Text(path), body, adapter, nullptr);
    else
        WebRequestRunner::Send(Text(path), body, adapter, nullptr);
}

Ref<JsonObject> OnlineFields()
{
    return New<JsonObject>();
}

void OnlineSet(const Ref<JsonObject>& fields, const char* name, Ref<System::Object> value)
{
    fields->set_Item(Text(name), value);
}

// Decodes the answer; false (and the reason) when it is not JSON.
bool OnlineDecode(const Ref<System::String>& text, Ref<System::Object>& value, std::string& error)
{
    return corlib::JsonRead(Utf8(text), value, &error);
}

// Decodes the answer as a value of T: null, and the failure logged as a plain
// message, when it is not JSON or holds another kind of value.
template <typename T>
Ref<T> OnlineDecodeAs(const Ref<System::String>& text)
{
    Ref<System::Object> value;
    std::string error;
    // On a failed read the reason in error goes to the log, and the caller sees only null.
    if (!OnlineDecode(text, value, error))
    {
        OnlineLogPlain("FormatException: " + error);
        return nullptr;
    }
    // A JSON null passes this test and comes back as null without a log line, so null alone does
    // not tell the caller that decoding failed.
    if (value.GetObject() != nullptr && !Is<T>(value))
    {
        OnlineLogPlain(std::string("InvalidCastException: the answer is a ") + value->GetClass()->m_Name);
        return nullptr;
    }
    return As<T>(value);
}

// The text form of an answer's value: a string as itself, anything else as
// its JSON text.
Ref<System::String> OnlineValueText(const Ref<System::Object>& value)
{
    // Writing a string as JSON would add quotes and escapes. The string abc therefore comes back
    // as abc, while an object or a number comes back as its JSON text.
    if (Is<System::String>(value))
        return As<System::String>(value);
    return Text(corlib::JsonWrite(value.Get()));
}
} // namespace

// Works on s_Statics directly, whereas the request methods reach the same fields through
// Statics<OnlineServices>(). The pending table has to exist before the first request sent through
// a transport. Numbering starts at 1.
void OnlineServices::StaticConstructor()
{
    s_Statics.pending = New<System::Collections::Generic::Dictionary<int32_t, System::Object>>();
    s_Statics.nextRequestId = 1;
}

// The callback takes a single string, so success and failure both arrive as text: the server's
// answer, or one of the fixed messages. Missing arguments are answered at once, without a request,
// and the data is checked first, so kMissingData is reported when both are missing.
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
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    // Covers building, encoding and starting the request. An answer that comes later no longer
    // passes through this handler but reaches the caller through OnUpload.
    Try(
        [&]
        {
            Ref<JsonObject> fields = OnlineFields();
            OnlineSet(fields, kDataField, Ref<System::Object>(data));
            OnlineSet(fields, kGameField, Ref<System::Object>(Text(kGameName)));
            OnlineSet(fields, kUserField, Ref<System::Object>(userId));
            OnlineSend(kUploadPath, fields, OnlineAdapter<&OnlineRequest::OnUpload>(request), true);
        },
        Catch<System::Exception>(
            [&](Ref<System::Exception> exception)
            {
                if (callback.GetObject() != nullptr)
                    callback->Invoke(Text(kUploadErrorPrefix + Utf8(exception->get_Message())));
                VeltoEngine::Debug::LogExceptionObject(exception);
            }));
}

// Without a user id the callback gets false and kMissingId before the method returns, and nothing
// is sent.
void OnlineServices::DownloadData(Ref<System::String> userId, Ref<DownloadCallback> callback)
{
    if (OnlineEmpty(userId))
    {
        if (callback.GetObject() != nullptr)
            callback->Invoke(false, Text(kMissingId));
        return;
    }
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    Ref<JsonObject> fields = OnlineFields();
    OnlineSet(fields, kGameField, Ref<System::Object>(Text(kGameName)));
    OnlineSet(fields, kUserField, Ref<System::Object>(userId));
    OnlineSend(kDownloadPath, fields, OnlineAdapter<&OnlineRequest::OnDownload>(request), true);
}

// The value is encoded twice: first to JSON text, then as a string member of the body. A list of 1
// and 2 travels as the string "[1,2]", not as a nested array.
void OnlineServices::SetValue(Ref<System::String> key, Ref<System::Object> value, Ref<ResultCallback> callback)
{
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    Ref<JsonObject> fields = OnlineFields();
    OnlineSet(fields, kKeyField, Ref<System::Object>(key));
    OnlineSet(fields, kValueField, OnlineJsonOf(value));
    OnlineSend(kSetValuePath, fields, OnlineAdapter<&OnlineRequest::OnResult>(request), false);
}

void OnlineServices::GetValues(Ref<System::String> key, Ref<NameList> names, Ref<ValuesCallback> callback)
{
    // There is nothing to ask for, so the callback gets false and a null table at once.
    if (names.GetObject() == nullptr || names->Count() == 0)
    {
        if (callback.GetObject() != nullptr)
            callback->Invoke(false, nullptr);
        return;
    }
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    // The answer is matched to the names by position, so the list is kept until then. It is the
    // caller's own list: changing it while the request is under way changes what OnValues pairs
    // up.
    request->names = names;
    Ref<JsonArray> list = New<JsonArray>();
    for (int32_t i = 0; i < names->Count(); ++i)
        list->Add(Ref<System::Object>(names->get_Item(i)));
    Ref<JsonObject> fields = OnlineFields();
    OnlineSet(fields, kKeyField, Ref<System::Object>(key));
    OnlineSet(fields, kValueField, OnlineJsonOf(Ref<System::Object>(list)));
    OnlineSend(kGetValuesPath, fields, OnlineAdapter<&OnlineRequest::OnValues>(request), false);
}

void OnlineServices::GetServerTime(Ref<TimeCallback> callback)
{
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    // Sends an object without members, as the path alone states the request.
    OnlineSend(kServerTimePath, OnlineFields(), OnlineAdapter<&OnlineRequest::OnServerTime>(request), false);
}

void OnlineServices::QueryFlag(Ref<System::Object> query, Ref<FlagCallback> callback)
{
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    Ref<JsonObject> fields = OnlineFields();
    OnlineSet(fields, kQueryField, OnlineJsonOf(query));
    OnlineSend(kQueryFlagPath, fields, OnlineAdapter<&OnlineRequest::OnFlag>(request), false);
}

void OnlineServices::FetchTable(Ref<System::Object> query, Ref<TableCallback> callback)
{
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    Ref<JsonObject> fields = OnlineFields();
    // Uses the same field as FetchList; the path and the adapter make the difference between a
    // table and a list.
    OnlineSet(fields, kObjectField, OnlineJsonOf(query));
    OnlineSend(kFetchTablePath, fields, OnlineAdapter<&OnlineRequest::OnTable>(request), false);
}

void OnlineServices::FetchList(Ref<System::Object> query, Ref<ListCallback> callback)
{
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    Ref<JsonObject> fields = OnlineFields();
    OnlineSet(fields, kObjectField, OnlineJsonOf(query));
    OnlineSend(kFetchListPath, fields, OnlineAdapter<&OnlineRequest::OnList>(request), false);
}

void OnlineServices::SendRecord(Ref<System::Object> first, Ref<System::Object> second, int32_t number,
                                Ref<DoneCallback> callback)
{
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    Ref<JsonObject> fields = OnlineFields();
    // Both objects travel as JSON text inside string members, while the number stays a number.
    OnlineSet(fields, kFirstField, OnlineJsonOf(first));
    OnlineSet(fields, kSecondField, OnlineJsonOf(second));
    OnlineSet(fields, kNumberField, OnlineBox(number));
    OnlineSend(kSendRecordPath, fields, OnlineAdapter<&OnlineRequest::OnRecord>(request), false);
}

void OnlineServices::RequestText(Ref<System::String> text, Ref<ResultCallback> callback)
{
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    Ref<JsonObject> fields = OnlineFields();
    OnlineSet(fields, kEntryField, Ref<System::Object>(text));
    // Shares OnResult with SetValue, so the caller gets the flag and the answer's text undecoded.
    OnlineSend(kRequestTextPath, fields, OnlineAdapter<&OnlineRequest::OnResult>(request), false);
}

void OnlineServices::SubmitEntry(Ref<System::String> text, Ref<System::String> second, int32_t count,
                                 Ref<FlagCallback> callback)
{
    Ref<OnlineRequest> request = OnlineClosure(Ref<System::Object>(callback));
    Ref<JsonObject> fields = OnlineFields();
    OnlineSet(fields, kEntryField, Ref<System::Object>(text));
    OnlineSet(fields, kCountField, OnlineBox(count));
    // Holds the plain string here, while SendRecord puts JSON text under the same field name.
    OnlineSet(fields, kSecondField, Ref<System::Object>(second));
    OnlineSend(kSubmitEntryPath, fields, OnlineAdapter<&OnlineRequest::OnSubmit>(request), false);
}

// Creates the game object and its component on first use, so callers need not place one in a
// scene.
Ref<OnlineServices> OnlineServices::get_Instance()
{
    auto& statics = Statics<OnlineServices>();
    if (!statics.instance)
    {
        Ref<VeltoEngine::GameObject> gameObject = New<VeltoEngine::GameObject>();
        gameObject->set_name(Text(kObjectName));
        // Awake stores the new component.
        Ref<OnlineServices> added = gameObject->AddComponent<OnlineServices>();
        // Stored here as well, so the getter's result does not depend on when Awake runs.
        statics.instance = added;
    }
    return statics.instance;
}

void OnlineServices::set_Instance(Ref<OnlineServices> instance)
{
    Statics<OnlineServices>().instance = instance;
}

// Takes over as the instance whatever was stored before, and keeps the game object alive across
// scene loads.
void OnlineServices::Awake()
{
    Statics<OnlineServices>().instance = Ref<OnlineServices>(this);
    VeltoEngine::Object::DontDestroyOnLoad(Ref<VeltoEngine::Object>(get_gameObject()));
}

// Goes through the value's text form, so a boxed number and a numeric string are read alike. Null
// and unreadable text both give 0, which a caller cannot tell from a real 0.
int32_t OnlineServices::ParseIntOrZero(Ref<System::Object> value)
{
    if (value.GetObject() == nullptr)
        return 0;
    int32_t number = 0;
    return TryParseIntText(value->ToString(), number) ? number : 0;
}

void OnlineServices::Log(Ref<System::String> message)
{
    OnlineLogPlain(kLogPrefix + Utf8(message));
}

// Null switches back to the runner. Requests already in the pending table stay there and can still
// be completed by number.
void OnlineServices::SetTransport(Transport transport)
{
    s_OnlineTransport = transport;
}

// Counts requests sent through a transport only, because those given to the runner never enter the
// table.
int32_t OnlineServices::PendingCount()
{
    return Statics<OnlineServices>().pending->Count();
}

void OnlineServices::Complete(int32_t requestId, bool success, const std::string& text)
{
    auto& statics = Statics<OnlineServices>();
    Ref<System::Object> adapter;
    // An unknown number is ignored. That includes a second Complete for the same request, as the
    // entry is removed on the first.
    if (!statics.pending->TryGetValue(requestId, adapter))
        return;
    // Removed before the adapter is invoked, so a callback that reads PendingCount or completes
    // the same number again finds the request already gone.
    statics.pending->Remove(requestId);
    if (Is<ResultCallback>(adapter))
        As<ResultCallback>(adapter)->Invoke(success, Text(text));
}

// A failure replaces the received text with kRequestFailed; on success the text is passed on
// unread.
void OnlineRequest::OnUpload(bool success, Ref<System::String> text)
{
    Ref<OnlineServices::UploadCallback> answer = As<OnlineServices::UploadCallback>(callback);
    if (answer.GetObject() != nullptr)
        answer->Invoke(success ? text : Text(OnlineServices::kRequestFailed));
}

// Each early return calls the callback once with false and a text saying why. The checks run from
// the outside in: request, marker text, JSON, object, data member.
void OnlineRequest::OnDownload(bool success, Ref<System::String> text)
{
    Ref<OnlineServices::DownloadCallback> answer = As<OnlineServices::DownloadCallback>(callback);
    if (answer.GetObject() == nullptr)
        return;
    if (!success)
    {
        answer->Invoke(false, Text(OnlineServices::kRequestFailed));
        return;
    }
    // This marker is compared before decoding, so that it reaches the caller as it is and not as a
    // bad-answer message.
    if (Utf8(text) == OnlineServices::kNoData)
    {
        answer->Invoke(false, text);
        return;
    }
    Ref<System::Object> value;
    std::string error;
    if (!OnlineDecode(text, value, error))
    {
        answer->Invoke(false, Text(OnlineServices::kBadAnswerPrefix + error));
        return;
    }
    if (!Is<JsonObject>(value))
    {
        answer->Invoke(false, Text(OnlineServices::kNotAnObject));
        return;
    }
    // An object without the data member, or with null there, is a failure
    // like any other bad answer, not an error out of the adapter.
    Ref<System::Object> data;
    if (!As<JsonObject>(value)->TryGetValue(Text(OnlineServices::kAnswerDataField), data) ||
        data.GetObject() == nullptr)
    {
        answer->Invoke(false, Text(OnlineServices::kMissingAnswerData));
        return;
    }
    // If the data member holds a string, the caller gets that string itself, which is the form
    // UploadData puts into its data field.
    answer->Invoke(true, OnlineValueText(data));
}

// A plain pass-through: on failure the caller sees the received text too.
void OnlineRequest::OnResult(bool success, Ref<System::String> text)
{
    Ref<OnlineServices::ResultCallback> answer = As<OnlineServices::ResultCallback>(callback);
    if (answer.GetObject() != nullptr)
        answer->Invoke(success, text);
}

// A true flag means that the request succeeded, not that values were found: an undecodable answer
// or one of the wrong length still gives true, with an empty table.
void OnlineRequest::OnValues(bool success, Ref<System::String> text)
{
    Ref<OnlineServices::ValuesCallback> answer = As<OnlineServices::ValuesCallback>(callback);
    if (!success)
    {
        if (answer.GetObject() != nullptr)
            answer->Invoke(false, nullptr);
        return;
    }
    Ref<JsonObject> table = New<JsonObject>();
    Ref<JsonArray> list = OnlineDecodeAs<JsonArray>(text);
    // The counts must agree, or values could land under the wrong names. Names a and b with the
    // answer [1,2] give a = 1 and b = 2, while the answer [1] leaves the table empty. A repeated
    // name keeps its last value.
    if (list.GetObject() != nullptr && names.GetObject() != nullptr && list->Count() == names->Count())
        for (int32_t i = 0; i < names->Count(); ++i)
            table->set_Item(names->get_Item(i), list->get_Item(i));
    if (answer.GetObject() != nullptr)
        answer->Invoke(true, table);
}

// Ignores the success flag: whether the text can be read as a date decides the outcome, and on
// failure the time is 0.
void OnlineRequest::OnServerTime(bool, Ref<System::String> text)
{
    Ref<OnlineServices::TimeCallback> answer = As<OnlineServices::TimeCallback>(callback);
    if (answer.GetObject() == nullptr)
        return;
    std::time_t time = 0;
    if (DatedPrefs::ParseDate(Utf8(text), time))
        answer->Invoke(true, static_cast<int64_t>(time));
    else
        answer->Invoke(false, 0);
}

// Only the exact text true gives true. "True", "1" and an error text all give false, so a failed
// request looks like a negative answer.
void OnlineRequest::OnFlag(bool, Ref<System::String> text)
{
    Ref<OnlineServices::FlagCallback> answer = As<OnlineServices::FlagCallback>(callback);
    if (answer.GetObject() != nullptr)
        answer->Invoke(Utf8(text) == "true");
}

// The caller gets a new table, never null. The success flag is not consulted, so a failure's text
// is decoded like any other and, if it is not a JSON object, ends as a log line and an empty
// table.
void OnlineRequest::OnTable(bool, Ref<System::String> text)
{
    Ref<OnlineServices::TableCallback> answer = As<OnlineServices::TableCallback>(callback);
    Ref<JsonObject> table = New<JsonObject>();
    Ref<JsonObject> decoded = OnlineDecodeAs<JsonObject>(text);
    if (decoded.GetObject() != nullptr)
        for (auto entry : *decoded)
            table->set_Item(entry.key, entry.value);
    if (answer.GetObject() != nullptr)
        answer->Invoke(table);
}

void OnlineRequest::OnList(bool success, Ref<System::String> text)
{
    Ref<OnlineServices::ListCallback> answer = As<OnlineServices::ListCallback>(callback);
    Ref<JsonArray> list;
    // A failed request and the kNoList marker skip decoding, so they give a null list without a
    // log line. An empty JSON array gives an empty list instead, which lets the caller tell the
    // two apart.
    if (success && Utf8(text) != OnlineServices::kNoList)
        list = OnlineDecodeAs<JsonArray>(text);
    if (answer.GetObject() != nullptr)
        answer->Invoke(list);
}

// Signals only that the request is over; success and failure look the same to the caller.
void OnlineRequest::OnRecord(bool, Ref<System::String>)
{
    Ref<OnlineServices::DoneCallback> answer = As<OnlineServices::DoneCallback>(callback);
    if (answer.GetObject() != nullptr)
        answer->Invoke();
}

// Here the flag alone is the answer, unlike OnFlag, which reads the text and ignores the flag.
void OnlineRequest::OnSubmit(bool success, Ref<System::String>)
{
    Ref<OnlineServices::FlagCallback> answer = As<OnlineServices::FlagCallback>(callback);
    if (answer.GetObject() != nullptr)
        answer->Invoke(success);
}

// Registers the two static references and the static constructor along with the methods. The
// request counter, a plain number, is not listed.
void OnlineServices::DescribeClass(ambrel::ClassBuilder<OnlineServices>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .StaticField("pending", &s_Statics.pending, ambrel::kFieldPrivate)
        .StaticField("Instance", &s_Statics.instance, ambrel::kFieldPrivate)
        .StaticConstructor<&OnlineServices::StaticConstructor>()
        .VELTO_METHOD(OnlineServices, UploadData)
        .VELTO_METHOD(OnlineServices, DownloadData)
        .VELTO_METHOD(OnlineServices, SetValue)
        .VELTO_METHOD(OnlineServices, GetValues)
        .VELTO_METHOD(OnlineServices, GetServerTime)
        .VELTO_METHOD(OnlineServices, QueryFlag)
        .VELTO_METHOD(OnlineServices, FetchTable)
        .VELTO_METHOD(OnlineServices, FetchList)
        .VELTO_METHOD(OnlineServices, SendRecord)
        .VELTO_METHOD(OnlineServices, RequestText)
        .VELTO_METHOD(OnlineServices, SubmitEntry)
        .VELTO_METHOD(OnlineServices, ParseIntOrZero)
        .VELTO_METHOD(OnlineServices, Log);
}

// Both fields belong to a single request under way, hence the not-serialized mark. An adapter
// added to the class needs its own entry here to be part of the description.
void OnlineRequest::DescribeClass(ambrel::ClassBuilder<OnlineRequest>& c)
{
    c.VELTO_FIELD(OnlineRequest, callback, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(OnlineRequest, names, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(OnlineRequest, OnUpload)
        .VELTO_METHOD(OnlineRequest, OnDownload)
        .VELTO_METHOD(OnlineRequest, OnResult)
        .VELTO_METHOD(OnlineRequest, OnValues)
        .VELTO_METHOD(OnlineRequest, OnServerTime)
        .VELTO_METHOD(OnlineRequest, OnFlag)
        .VELTO_METHOD(OnlineRequest, OnTable)
        .VELTO_METHOD(OnlineRequest, OnList)
        .VELTO_METHOD(OnlineRequest, OnRecord)
        .VELTO_METHOD(OnlineRequest, OnSubmit);
}
} // namespace tovanix
