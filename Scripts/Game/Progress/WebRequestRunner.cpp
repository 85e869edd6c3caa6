/*
 * Posts one signed form per game object and reports the outcome to a callback at most once,
 * keeping requests made while offline in a ring of save-data slots for later. Sending creates a
 * runner and begins it: a refused address or a missing network ends it there, otherwise stored
 * requests are started first and a coroutine waits for them, posts the form and checks each
 * redirect itself. Runners share the saved entries, the saved counter and an in-memory set of
 * slots being resent. A resent entry's slot is settled before its result is reported, and
 * destruction releases whatever is still unsettled.
 */
#include "Scripts/Game/Progress/WebRequestRunner.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/Guid.h"
#include "Platform/corlib/Json.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/ProgressSettings.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/WWW.h"
#include "Scripts/VeltoEngine/YieldInstruction.h"

namespace tovanix
{
namespace
{
// Seconds of random delay before a request starts, used by Send and for resent entries, so that
// requests made together do not all start at the same moment.
constexpr float kRunnerSpreadMin = 0.01f;
constexpr float kRunnerSpreadMax = 0.05f;

WebRequestRunner::Clock s_RunnerClock = nullptr;

// The slots whose entries a runner is sending again now.
std::set<int32_t>& RunnerSlotsInFlight()
{
    // ResendQueued adds a slot and SettleQueued removes it. A slot left in the set would be
    // skipped by later resends for as long as the process runs.
    static std::set<int32_t> s_Slots;
    return s_Slots;
}

bool RunnerEmpty(const Ref<System::String>& text)
{
    return text.GetObject() == nullptr || text->Length() == 0;
}

void RunnerWarn(const std::string& text)
{
    VeltoEngine::Debug::LogAsWarning(Ref<System::Object>(Text(text)));
}

std::string RunnerLower(std::string text)
{
    // Only ASCII letters change, whatever the locale, which is enough for comparing schemes and
    // host names.
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return text;
}

void RunnerPercentEncode(std::string& out, const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The bytes are read as unsigned because a negative char would index outside the hex table.
    // UTF-8 text is encoded byte by byte: "é" is C3 A9 and becomes "%C3%A9".
    for (unsigned char c : text)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '*';
        if (plain)
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

// The member's text, or null when the entry lacks it or holds another kind.
Ref<System::String> RunnerEntryText(const Ref<corlib::JsonObject>& entry, const char* name)
{
    Ref<System::Object> value;
    if (!entry->TryGetValue(Text(name), value) || !Is<System::String>(value))
        return nullptr;
    return As<System::String>(value);
}
} // namespace

void WebRequestRunner::SetClock(Clock clock)
{
    s_RunnerClock = clock;
}

double WebRequestRunner::Now()
{
    // An installed clock replaces engine time for the request deadline only; the start delay still
    // runs on WaitForSeconds.
    return s_RunnerClock != nullptr ? s_RunnerClock() : VeltoEngine::Time::get_realtimeSinceStartup();
}

// True when sending again would not help, so that a stored entry can be deleted. "404 Not Found"
// is final; "503 Service Unavailable" and transport errors are not, and "4040" fails because its
// fourth character is not a blank.
bool WebRequestRunner::IsFinalAnswer(const std::string& error)
{
    // The platform request reports an HTTP error status as its status line
    // ("404 Not Found"); transport failures are texts of their own.
    if (error.size() < 3 || (error.size() > 3 && error[3] != ' '))
        return false;
    for (size_t i = 0; i < 3; ++i)
        if (error[i] < '0' || error[i] > '9')
            return false;
    // The three characters are known to be digits here, so the conversion cannot throw.
    const int status = std::stoi(error.substr(0, 3));
    return status >= 100 && status < 500;
}

Ref<System::String> WebRequestRunner::get_DefaultBaseUrl()
{
    return Text(ProgressSettings::Current().baseUrl);
}

Ref<System::String> WebRequestRunner::EntryKey(int32_t slot)
{
    return Text(kEntryKeyPrefix + std::to_string(slot));
}

// Returns "" for an acceptable address and otherwise the reason for the refusal. It expects the
// whole address, base and path joined, because the path could otherwise change what the host part
// is.
std::string WebRequestRunner::RefusedAddress(const std::string& url)
{
    const std::string lower = RunnerLower(url);
    if (lower.empty())
        return "no service address is set";
    if (lower.rfind("https://", 0) == 0)
        return "";
    if (lower.rfind("http://", 0) != 0)
        return "the service address must be https";
    // Plain http only to this machine: the authority up to the path, without
    // user information (which would let the host part say anything).
    const std::string rest = lower.substr(7);
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string::npos)
        return "the service address must be https";
    std::string host = authority;
    // A bracketed IPv6 host contains colons itself, so it is cut after the bracket: "[::1]:8080"
    // gives "[::1]", where cutting at the first colon would leave "[". Other hosts lose their port
    // at the colon.
    if (!host.empty() && host[0] == '[')
        host = host.substr(0, host.find(']') == std::string::npos ? host.size() : host.find(']') + 1);
    else
        host = host.substr(0, host.find(':'));
    // The whole host must match; a prefix test would also accept a longer name that merely begins
    // with "localhost".
    if (host == "127.0.0.1" || host == "localhost" || host == "[::1]")
        return "";
    return "the service address must be https";
}

// Names and values are both encoded, so a body of "a=1&b" becomes "a%3D1%26b" and cannot end its
// field early. The signature passed in covers the body before this encoding.
std::string WebRequestRunner::FormText(const std::string& bodyText, const std::string& signature)
{
    std::string form;
    RunnerPercentEncode(form, kBodyField);
    form += '=';
    RunnerPercentEncode(form, bodyText);
    form += '&';
    RunnerPercentEncode(form, kSignatureField);
    form += '=';
    RunnerPercentEncode(form, signature);
    return form;
}

bool WebRequestRunner::IsReachable()
{
    return VeltoEngine::Application::get_internetReachability() != 0;
}

Ref<WebRequestRunner> WebRequestRunner::Create(Ref<System::String> requestPath, Ref<System::String> requestBody,
                                               Ref<ResultCallback> resultCallback, Ref<System::String> address)
{
    // Create only fills in the runner; nothing is sent until Begin is called on it.
    Ref<System::String> id = System::Guid::NewGuid().ToString();
    Ref<VeltoEngine::GameObject> gameObject = New<VeltoEngine::GameObject>();
    gameObject->set_name(Text(kObjectPrefix + Utf8(id)));
    Ref<WebRequestRunner> runner = gameObject->AddComponent<WebRequestRunner>();
    // Nulls are replaced here because a queued entry needs all three texts: ReadStoredEntry
    // rejects one that lacks any of them.
    runner->baseUrl = address.GetObject() != nullptr ? address : get_DefaultBaseUrl();
    runner->path = requestPath.GetObject() != nullptr ? requestPath : Text("");
    runner->body = requestBody.GetObject() != nullptr ? requestBody : Text("");
    runner->requestId = id;
    runner->callback = resultCallback;
    return runner;
}

Ref<WebRequestRunner> WebRequestRunner::Send(Ref<System::String> requestPath, Ref<System::String> requestBody,
                                             Ref<ResultCallback> resultCallback, Ref<System::String> address)
{
    // When the address is refused or there is no network, the callback runs inside Begin, before
    // this method returns, and the returned runner is already finished.
    Ref<WebRequestRunner> runner = Create(requestPath, requestBody, resultCallback, address);
    runner->Begin(VeltoEngine::Random::Range(kRunnerSpreadMin, kRunnerSpreadMax));
    return runner;
}

Ref<WebRequestRunner> WebRequestRunner::SendNow(Ref<System::String> requestPath, Ref<System::String> requestBody,
                                                Ref<ResultCallback> resultCallback, Ref<System::String> address)
{
    Ref<WebRequestRunner> runner = Create(requestPath, requestBody, resultCallback, address);
    // A zero delay skips only the random pause; the request still waits for stored requests that
    // Begin starts ahead of it.
    runner->Begin(0.0f);
    return runner;
}

void WebRequestRunner::Begin(float delay)
{
    Ref<WebRequestRunner> self(this);
    // Checked before queueing too: an entry that could never be sent is not kept.
    const std::string refused = RefusedAddress(Utf8(baseUrl) + Utf8(path));
    if (!refused.empty())
    {
        Report(false, Text(kErrorPrefix + refused));
        return;
    }
    // Offline, the callback gets a failure carrying the queued message even though the request is
    // kept, and it does not hear of the later resend. A resent entry's slot is released when its
    // object is destroyed.
    if (!IsReachable())
    {
        // A resent entry is still in its slot: storing it again would send it twice.
        if (self->queuedSlot >= 0)
            self->Report(false, Text(kQueuedMessage));
        else
            Queue();
        return;
    }
    // Older stored requests go first; this one waits for the last of them.
    if (self->queuedSlot < 0)
    {
        // Resent runners already have a slot number when they begin, so they skip this branch and
        // the call does not recurse.
        Ref<WebRequestRunner> earlier = ResendQueued();
        if (earlier.GetObject() != nullptr)
            self->waitFor = earlier;
    }
    if (!self->finished)
        self->StartCoroutineFromEnumerator(Run(self, delay));
}

void WebRequestRunner::Queue()
{
    int32_t last = 0;
    Try([&] { last = SaveManager::ReadIntOrReset(Text(kCounterKey), 0); },
        Catch<System::Exception>([&] { last = 0; })); // a damaged counter restarts the ring
    // The remainder of a negative number is negative in C++, so the slot count is added before the
    // second remainder. With ten slots, a last slot of 9 gives 20 % 10 = 0, and a stored -3 gives
    // 8 % 10 = 8.
    const int32_t slot = ((last % kSlotCount) + kSlotCount + 1) % kSlotCount;
    Ref<System::String> key = EntryKey(slot);
    // The ring is filled in order, so an entry found in the next slot is the oldest one stored.
    if (SaveManager::HasKey(key))
        RunnerWarn("WebRequestRunner: the offline queue is full; the request stored in slot " + std::to_string(slot) +
                   " was dropped for a newer one.");
    // The signature is not stored, since Run signs the body anew for each sending.
    Ref<corlib::JsonObject> entry = New<corlib::JsonObject>();
    entry->set_Item(Text(kPathField), Ref<System::Object>(path));
    entry->set_Item(Text(kBodyField), Ref<System::Object>(body));
    entry->set_Item(Text(kAddressField), Ref<System::Object>(baseUrl));
    SaveManager::SetString(key, Text(corlib::JsonWrite(entry.Get())));
    SaveManager::SetInt(Text(kCounterKey), slot);
    Report(false, Text(kQueuedMessage));
}

bool WebRequestRunner::ReadStoredEntry(Ref<System::String> text, Ref<System::String>& entryPath,
                                       Ref<System::String>& entryBody, Ref<System::String>& entryAddress)
{
    // Clearing the outputs first keeps a failed read from leaving a caller's old values in place.
    // On failure some of them may still be set, so only the return value tells whether the entry
    // is usable.
    entryPath = entryBody = entryAddress = nullptr;
    Ref<System::Object> decoded;
    if (text.GetObject() == nullptr || !corlib::JsonRead(Utf8(text), decoded, nullptr) ||
        !Is<corlib::JsonObject>(decoded))
        return false;
    Ref<corlib::JsonObject> entry = As<corlib::JsonObject>(decoded);
    entryPath = RunnerEntryText(entry, kPathField);
    entryBody = RunnerEntryText(entry, kBodyField);
    entryAddress = RunnerEntryText(entry, kAddressField);
    // Empty texts count as present; only a missing member or one of another kind makes the entry
    // unusable.
    return entryPath.GetObject() != nullptr && entryBody.GetObject() != nullptr && entryAddress.GetObject() != nullptr;
}

Ref<WebRequestRunner> WebRequestRunner::ResendQueued()
{
    if (!IsReachable())
        return nullptr;
    int32_t last = 0;
    Try([&] { last = SaveManager::ReadIntOrReset(Text(kCounterKey), 0); }, Catch<System::Exception>([&] { last = 0; }));
    // Every slot once, oldest first: the one after the slot written last.
    // Each entry stays in its slot until its resend is answered, so nothing
    // is lost to a failed resend or a crash in between.
    // The texts are kept as plain bytes: a managed reference in a std::
    // container is out of the collector's sight.
    struct Stored
    {
        int32_t slot;
        std::optional<std::string> text;
    };
    // All slots are read before the first runner begins, so nothing a runner does can change which
    // entries are collected.
    std::vector<Stored> stored;
    for (int32_t step = 1; step <= kSlotCount; ++step)
    {
        // With ten slots and 3 written last, the steps visit 4, 5 and so on up to 9, then 0 to 3.
        // The last step lands on the newest entry.
        const int32_t slot = ((last % kSlotCount) + kSlotCount + step) % kSlotCount;
        Ref<System::String> key = EntryKey(slot);
        if (RunnerSlotsInFlight().count(slot) != 0 || !SaveManager::HasKey(key))
            continue;
        Ref<System::String> text;
        Try([&] { text = SaveManager::GetString(key, Text("")); }, Catch<System::Exception>([&] { text = nullptr; }));
        // A read that raised is kept as an empty optional, which the second pass treats as damaged
        // and deletes.
        stored.push_back(
            Stored{slot, text.GetObject() != nullptr ? std::optional<std::string>(Utf8(text)) : std::nullopt});
    }
    Ref<WebRequestRunner> previous;
    for (const Stored& entry : stored)
    {
        Ref<System::String> text = entry.text ? Text(*entry.text) : Ref<System::String>();
        Ref<System::String> entryPath, entryBody, entryAddress;
        // The address rule is applied again because the entry comes from save data; an entry that
        // fails it is dropped just like an unreadable one.
        if (!ReadStoredEntry(text, entryPath, entryBody, entryAddress) ||
            !RefusedAddress(Utf8(entryAddress) + Utf8(entryPath)).empty())
        {
            RunnerWarn("WebRequestRunner: a stored request was damaged and is dropped.");
            SaveManager::DeleteKey(EntryKey(entry.slot));
            continue;
        }
        // No callback is passed, as the original caller was already told that its request was
        // queued.
        Ref<WebRequestRunner> runner = Create(entryPath, entryBody, nullptr, entryAddress);
        // The slot must be set before Begin. Without it, Begin would treat the entry as a new
        // request, start another resend pass and, when offline, store a second copy.
        runner->queuedSlot = entry.slot;
        runner->queuedText = text;
        runner->waitFor = previous;
        RunnerSlotsInFlight().insert(entry.slot);
        runner->Begin(VeltoEngine::Random::Range(kRunnerSpreadMin, kRunnerSpreadMax));
        previous = runner;
    }
    // Each runner waits for the one before it, so waiting for this last one means waiting for the
    // whole chain. The result is null when nothing was started.
    return previous;
}

Ref<System::Collections::IEnumerator> WebRequestRunner::Run(Ref<WebRequestRunner> self, float delay)
{
    if (delay > 0.0f)
        co_yield New<VeltoEngine::WaitForSeconds>(delay);
    const double timeout = ProgressSettings::Current().requestTimeout;
    // Each waits until the one before it has ended: answered, given up after
    // its own time-out, or stopped. A deadline of its own would run out at
    // the same moment for every request behind a hanging resend, and they
    // would all leave at once, a newer one perhaps before the older ones.
    while (self->waitFor.GetObject() != nullptr && self->waitFor && !self->waitFor->finished)
        co_yield nullptr;
    // Dropping the reference lets finished runners be collected instead of being held through the
    // chain.
    self->waitFor = nullptr;

    const std::string bodyText = Utf8(self->body);
    const std::string form = FormText(bodyText, Utf8(RequestSigner::Sign(self->body)));
    // The same bytes are posted again at every redirect hop, so the body and signature do not
    // change on the way.
    Ref<Array<uint8_t>> postData = Array<uint8_t>::New(static_cast<int32_t>(form.size()));
    for (size_t i = 0; i < form.size(); ++i)
        (*postData)[static_cast<int32_t>(i)] = static_cast<uint8_t>(form[i]);
    // Names and values alternate in one flat array.
    Ref<Array<System::String>> headers = Array<System::String>::New(2);
    (*headers)[0] = Text("Content-Type");
    (*headers)[1] = Text("application/x-www-form-urlencoded");
    const uint64_t answerLimit = ProgressSettings::Current().answerLimit;
    // The settings file refuses a larger limit; one installed otherwise is
    // held at the largest the request takes, never read as another.
    const int64_t bodyLimit = static_cast<int64_t>(std::min<uint64_t>(answerLimit, INT64_MAX));
    // The deadline starts after the waiting above and covers all hops together: with 30 seconds, a
    // first hop that takes 20 leaves 10 for the rest.
    const double giveUpAt = Now() + timeout;
    std::string url = Utf8(self->baseUrl) + Utf8(self->path);
    for (int32_t redirects = 0;; ++redirects)
    {
        // The request stops at a redirect instead of following it: the signed
        // form goes on only to a target that passes this runner's own address
        // rule, checked here for every hop.
        Ref<VeltoEngine::WWW> request = New<VeltoEngine::WWW>(Text(url), postData, headers, false, bodyLimit);
        while (!request->get_isDone())
        {
            if (Now() >= giveUpAt)
            {
                request->Dispose();
                // A timed-out request may never have reached the service, so a resent entry stays
                // stored for a later attempt.
                self->SettleQueued(false);
                self->Report(false, Text(std::string(kErrorPrefix) + kTimedOutText));
                co_return;
            }
            co_yield nullptr;
        }

        Ref<System::String> error = request->get_error();
        if (!RunnerEmpty(error))
        {
            request->Dispose();
            const std::string errorText = Utf8(error);
            // The slot is settled before the callback runs, since the callback may send another
            // request, whose resend pass must see the final state of this slot.
            self->SettleQueued(IsFinalAnswer(errorText));
            self->Report(false, Text(kErrorPrefix + errorText));
            co_return;
        }
        const std::string target = RedirectTarget(request);
        if (target.empty())
        {
            // The answer is copied out before Dispose releases the request. A null body is still a
            // success, with an empty text.
            Ref<Array<uint8_t>> bytes = request->get_bytes();
            std::string text;
            if (bytes.GetObject() != nullptr)
                text.assign(reinterpret_cast<const char*>(bytes->begin()), static_cast<size_t>(bytes->Count()));
            request->Dispose();
            self->SettleQueued(true);
            self->Report(true, Text(text));
            co_return;
        }
        request->Dispose();
        const std::string refused = RefusedAddress(target);
        if (!refused.empty())
        {
            // The service answered; sent again, it would answer the same.
            self->SettleQueued(true);
            self->Report(false, Text(std::string(kErrorPrefix) + kRedirectRefusedText + refused));
            co_return;
        }
        // With a limit of 3, three redirects are followed and the fourth ends the request. Unlike
        // a refused target, this keeps a resent entry in its slot.
        if (redirects >= kRedirectLimit)
        {
            self->SettleQueued(false);
            self->Report(false, Text(std::string(kErrorPrefix) + kTooManyRedirectsText));
            co_return;
        }
        url = target;
    }
}

std::string WebRequestRunner::RedirectTarget(Ref<VeltoEngine::WWW> request)
{
    Ref<VeltoEngine::WWW::HeaderDictionary> fields = request->GetResponseHeaders();
    Ref<System::String> status;
    Ref<System::String> location;
    // An empty result tells Run to take the response as the final answer, so a redirect status
    // without a location counts as one.
    if (!fields->TryGetValue(Text("STATUS"), status) || !fields->TryGetValue(Text("LOCATION"), location) ||
        status.GetObject() == nullptr || location.GetObject() == nullptr)
        return "";
    // "HTTP/1.1 302 Found": the code after the first blank.
    const std::string line = Utf8(status);
    const size_t blank = line.find(' ');
    int code = 0;
    // Without a blank the loop starts at the end and the code stays 0. "302" builds up as 3, 30,
    // 302, and the bound of 1000 stops a long run of digits before it can overflow.
    for (size_t i = blank == std::string::npos ? line.size() : blank + 1; i < line.size() && code < 1000; ++i)
    {
        if (line[i] < '0' || line[i] > '9')
            break;
        code = code * 10 + (line[i] - '0');
    }
    // The codes the request treats as redirects.
    const bool redirect = code >= 300 && code <= 308 && code != 304 && code != 306;
    return redirect ? Utf8(location) : std::string();
}

void WebRequestRunner::SettleQueued(bool answered)
{
    if (queuedSlot < 0)
        return;
    const int32_t slot = queuedSlot;
    // Resetting the number first makes a second call do nothing, which matters because OnDestroy
    // settles again after Run has.
    queuedSlot = -1;
    RunnerSlotsInFlight().erase(slot);
    if (!answered)
        return;
    // Only the entry this runner sent: a newer request may have taken the slot meanwhile.
    Ref<System::String> key = EntryKey(slot);
    Ref<System::String> current;
    Try([&] { current = SaveManager::GetString(key, Text("")); }, Catch<System::Exception>([&] { current = nullptr; }));
    // An entry that can no longer be read is left alone here; the next resend pass drops it as
    // damaged.
    if (current.GetObject() != nullptr && queuedText.GetObject() != nullptr && Utf8(current) == Utf8(queuedText))
        SaveManager::DeleteKey(key);
}

void WebRequestRunner::Report(bool success, Ref<System::String> text)
{
    Ref<WebRequestRunner> self(this);
    if (self->finished)
        return;
    // The flag is set and the callback detached before the call, so a callback that leads back
    // here cannot cause a second report. Runners waiting for this one go on once they see the
    // flag.
    self->finished = true;
    Ref<ResultCallback> answer = self->callback;
    self->callback = nullptr;
    // An exception from the callback is logged rather than passed on, so the object is still
    // destroyed below.
    if (answer.GetObject() != nullptr)
        Try([&] { answer->Invoke(success, text); },
            Catch<System::Exception>([&](Ref<System::Exception> exception)
                                     { VeltoEngine::Debug::LogExceptionObject(exception); }));
    self->DestroySelf();
}

void WebRequestRunner::Awake()
{
    // Without this, a scene load would destroy the object in mid-request and OnDestroy would
    // report it as stopped.
    VeltoEngine::Object::DontDestroyOnLoad(Ref<VeltoEngine::Object>(get_gameObject()));
}

void WebRequestRunner::OnDestroy()
{
    Ref<WebRequestRunner> self(this);
    // Stopped before its answer, a resent entry stays stored for a later runner.
    self->SettleQueued(false);
    // After a normal Report there is nothing left to tell. Otherwise the object was destroyed from
    // outside, and the callback still gets a failure.
    if (self->finished)
        return;
    self->finished = true;
    Ref<ResultCallback> answer = self->callback;
    self->callback = nullptr;
    if (answer.GetObject() != nullptr)
        Try([&] { answer->Invoke(false, Text(std::string(kErrorPrefix) + kStoppedText)); },
            Catch<System::Exception>([&](Ref<System::Exception> exception)
                                     { VeltoEngine::Debug::LogExceptionObject(exception); }));
}

void WebRequestRunner::DestroySelf()
{
    // Set here as well so that OnDestroy stays silent: calling this method without a Report ends
    // the runner without invoking its callback.
    finished = true;
    VeltoEngine::Object::Destroy(Ref<VeltoEngine::Object>(get_gameObject()), 0.0f);
}

void WebRequestRunner::DescribeClass(ambrel::ClassBuilder<WebRequestRunner>& c)
{
    // These fields describe a single request and are filled in at run time by Create, ResendQueued
    // and Begin, so they are marked as not serialized.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(WebRequestRunner, baseUrl, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(WebRequestRunner, path, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(WebRequestRunner, body, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(WebRequestRunner, requestId, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(WebRequestRunner, callback, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(WebRequestRunner, waitFor, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(WebRequestRunner, queuedSlot, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(WebRequestRunner, queuedText, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(WebRequestRunner, Send)
        .VELTO_METHOD(WebRequestRunner, SendNow)
        .VELTO_METHOD(WebRequestRunner, ResendQueued)
        .VELTO_METHOD(WebRequestRunner, Begin)
        .VELTO_METHOD(WebRequestRunner, DestroySelf);
}
} // namespace tovanix
