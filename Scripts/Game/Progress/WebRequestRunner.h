#pragma once
// tovanix.WebRequestRunner: the transport of the online client. One runner
// per request, on a game object of its own that survives scene loads: it
// posts the request's JSON text and its signature as a form to base address +
// path, calls back once with (success, text) and destroys its game object.
//
// Offline, the request goes into a ring of 100 stored slots (through the save
// manager) and the caller hears (false, kQueuedMessage) at once; the 101st
// request overwrites the oldest entry, and says so in the log. The next
// runner that begins while the network is reachable sends every stored entry
// again first, oldest slot first, one after the other, and its own request
// waits until each has answered or been given up after its own time-out, so
// an older upload never lands after a newer one. A stored entry stays stored until its
// resend gets an answer from the service below 500: a 5xx, a connection error,
// a time-out or a stop leaves it in its slot for a later runner, and a crash
// at any moment leaves each entry stored or served. An entry being resent is
// not resent again meanwhile. A stored entry that does not decode to a
// complete entry is dropped with a warning and the rest are sent.
//
// Every request is given up after the settings' request time-out (real time,
// 30 s by default): its web request is disposed and the caller hears
// (false, kErrorPrefix + kTimedOutText).
//
// A runner whose game object other code destroys before it has answered
// still answers once, with (false, kErrorPrefix + kStoppedText), so a caller
// waiting for the answer (the cloud bridge's upload and download flags) is
// not left waiting for good.
//
// Addresses: a base address that is not https must be a loopback one
// (127.0.0.1, localhost, [::1]) over http; anything else is refused before a
// byte is sent, as is a request with no address at all. The runner follows
// redirects itself (at most kRedirectLimit), posting the signed form again to
// each target only when the same rule allows it; a redirect elsewhere ends
// the request with (false, kErrorPrefix + kRedirectRefusedText + why), and a
// resent entry that met it is not kept (the service answered). An answer
// longer than the settings' answer limit fails without being held whole. Certificates are
// checked by the platform request. The signature is a prefix-secret SHA-1
// over the body: it tells the service the text came from a game build, it
// does not authenticate a player. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Coroutine.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace VeltoEngine
{
class WWW;
}

namespace tovanix
{
class WebRequestRunner : public VeltoEngine::MonoBehaviour
{
public:
    using ResultCallback = System::Action<bool, Ref<System::String>>;

    static constexpr int32_t kSlotCount = 100;
    static constexpr const char* kObjectPrefix = "WebRequest ";
    static constexpr const char* kQueuedMessage = "Offline: the request was stored and will be sent later.";
    static constexpr const char* kErrorPrefix = "Request error: ";
    static constexpr const char* kStoppedText = "the request was stopped before it was answered";
    static constexpr const char* kTimedOutText = "timed out";
    static constexpr const char* kRedirectRefusedText = "the redirect was not followed: ";
    static constexpr const char* kTooManyRedirectsText = "too many redirects";
    // Redirects followed for one request at most, as the platform request would.
    static constexpr int32_t kRedirectLimit = 30;
    static constexpr const char* kEntryKeyPrefix = "WebRequestQueue.";
    static constexpr const char* kCounterKey = "WebRequestQueue.Last";
    // Form and stored-entry fields; the form's body field is the entry's.
    static constexpr const char* kPathField = "path";
    static constexpr const char* kBodyField = "body";
    static constexpr const char* kAddressField = "baseUrl";
    static constexpr const char* kSignatureField = "signature";

    Ref<System::String> baseUrl;
    Ref<System::String> path;
    Ref<System::String> body;
    Ref<System::String> requestId;
    Ref<ResultCallback> callback;
    // The runner this one waits for before it posts (a resent older request).
    Ref<WebRequestRunner> waitFor;
    bool finished = false;
    // For a resent entry: its slot and the stored text it was read from; -1 otherwise.
    int32_t queuedSlot = -1;
    Ref<System::String> queuedText;

    // The seconds the time-out is counted in: the engine's real time unless a
    // test installs its own clock (null restores the engine's).
    using Clock = double (*)();
    static void SetClock(Clock clock);
    static double Now();
    // Whether an error text is an HTTP status answer below 500 (the service
    // saw the request and answered it; sending it again would not change that).
    static bool IsFinalAnswer(const std::string& error);

    static Ref<WebRequestRunner> Send(Ref<System::String> path, Ref<System::String> body, Ref<ResultCallback> callback,
                                      Ref<System::String> baseUrl);
    static Ref<WebRequestRunner> SendNow(Ref<System::String> path, Ref<System::String> body,
                                         Ref<ResultCallback> callback, Ref<System::String> baseUrl);
    // The service's address from the game's settings ("" when none is set).
    static Ref<System::String> get_DefaultBaseUrl();

    void Begin(float delay);
    // Sends every stored entry again (when reachable); answers the last runner
    // it started, which ran after all the others, or null.
    static Ref<WebRequestRunner> ResendQueued();
    static Ref<System::Collections::IEnumerator> Run(Ref<WebRequestRunner> self, float delay);
    void Awake();
    void OnDestroy();
    void DestroySelf();

    // Reads a stored entry (outside input: the preference file can hold
    // anything); false unless it is a JSON object with the three text fields.
    static bool ReadStoredEntry(Ref<System::String> text, Ref<System::String>& entryPath,
                                Ref<System::String>& entryBody, Ref<System::String>& entryAddress);
    // The stored entry's key for a slot.
    static Ref<System::String> EntryKey(int32_t slot);
    // Why the address may not be used, or "" when it may.
    static std::string RefusedAddress(const std::string& url);
    // The absolute target of a done request that ended at a redirect, or "".
    static std::string RedirectTarget(Ref<VeltoEngine::WWW> request);
    // application/x-www-form-urlencoded text of the two form fields.
    static std::string FormText(const std::string& body, const std::string& signature);

    static void DescribeClass(ambrel::ClassBuilder<WebRequestRunner>& c);

private:
    static Ref<WebRequestRunner> Create(Ref<System::String> path, Ref<System::String> body,
                                        Ref<ResultCallback> callback, Ref<System::String> baseUrl);
    static bool IsReachable();
    void Queue();
    void Report(bool success, Ref<System::String> text);
    // A resent entry's end: deleted from its slot once answered, kept otherwise.
    void SettleQueued(bool answered);
};
} // namespace tovanix
