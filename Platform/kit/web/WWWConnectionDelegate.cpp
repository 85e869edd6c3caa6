#include "Platform/kit/web/WWWConnectionDelegate.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "Platform/kit/web/CurlLibrary.h"
#include "Platform/kit/web/OperationQueue.h"
#include "Platform/kit/web/WebTransfer.h"

namespace
{
const char kPlainHttpWarning[] =
    "You are using download over http. Currently velto adds NSAllowsArbitraryLoads to Info.plist to simplify "
    "transition, but it will be removed soon. Please consider updating to https.";

// The system's URL error codes the engine sorts failures by.
constexpr int32_t kURLErrorUnknown = -1;
constexpr int32_t kURLErrorBadURL = -1000;
constexpr int32_t kURLErrorTimedOut = -1001;
constexpr int32_t kURLErrorUnsupportedURL = -1002;
constexpr int32_t kURLErrorCannotFindHost = -1003;
constexpr int32_t kURLErrorCannotConnectToHost = -1004;
constexpr int32_t kURLErrorNetworkConnectionLost = -1005;
constexpr int32_t kURLErrorHTTPTooManyRedirects = -1007;
constexpr int32_t kURLErrorUserCancelledAuthentication = -1012;
constexpr int32_t kURLErrorCannotDecodeContentData = -1016;
constexpr int32_t kURLErrorSecureConnectionRequired = -1022;
constexpr int32_t kURLErrorFileDoesNotExist = -1100;
constexpr int32_t kURLErrorNoPermissionsToReadFile = -1102;
constexpr int32_t kURLErrorSecureConnectionFailed = -1200;
constexpr int32_t kURLErrorServerCertificateUntrusted = -1202;
constexpr int32_t kURLErrorClientCertificateRejected = -1205;

int32_t WWWConnectionErrorCode(int32_t curlCode)
{
    switch (static_cast<CURLcode>(curlCode))
    {
    case CURLE_OPERATION_TIMEDOUT:
        return kURLErrorTimedOut;
    case CURLE_URL_MALFORMAT:
        return kURLErrorBadURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kURLErrorUnsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return kURLErrorCannotConnectToHost;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return kURLErrorNetworkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
        return kURLErrorHTTPTooManyRedirects;
    case CURLE_BAD_CONTENT_ENCODING:
        return kURLErrorCannotDecodeContentData;
    case CURLE_FILE_COULDNT_READ_FILE:
        return kURLErrorFileDoesNotExist;
    case CURLE_REMOTE_ACCESS_DENIED:
        return kURLErrorNoPermissionsToReadFile;
    case CURLE_SSL_CONNECT_ERROR:
        return kURLErrorSecureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
        return kURLErrorServerCertificateUntrusted;
    case CURLE_SSL_CERTPROBLEM:
        return kURLErrorClientCertificateRejected;
    default:
        return kURLErrorUnknown;
    }
}

std::mutex s_ReportsLock;
WWWConnectionReports s_Reports{};

// The classes the settings may name, by name.
std::mutex s_ClassesLock;
std::vector<const WWWConnectionDelegateClass*> s_DelegateClasses;
std::vector<const WWWRequestProviderClass*> s_ProviderClasses;

template <typename Class>
void WWWConnectionRegisterClass(std::vector<const Class*>& classes, const Class* added)
{
    if (added == nullptr || added->name == nullptr)
        return;
    std::lock_guard<std::mutex> guard(s_ClassesLock);
    for (const Class*& known : classes)
    {
        if (std::strcmp(known->name, added->name) == 0)
        {
            known = added;
            return;
        }
    }
    classes.push_back(added);
}

template <typename Class>
const Class* WWWConnectionFindClass(std::vector<const Class*>& classes, std::initializer_list<const Class*> builtIn,
                                    const char* name)
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(s_ClassesLock);
    for (const Class* known : classes)
    {
        if (std::strcmp(known->name, name) == 0)
            return known;
    }
    for (const Class* known : builtIn)
    {
        if (std::strcmp(known->name, name) == 0)
            return known;
    }
    return nullptr;
}

// A build's configuration fault, not outside input: no connection can be made
// as the build asks, in any build type.
[[noreturn]] void WWWConnectionFatal(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::abort();
}

const WWWConnectionDelegateClass* WWWConnectionDelegateClassNamed(const char* name)
{
    const WWWConnectionDelegateClass* found = WWWConnectionFindClass(
        s_DelegateClasses, {&kWWWConnectionDelegateClass, &kWWWConnectionSelfSignedCertDelegateClass}, name);
    for (const WWWConnectionDelegateClass* at = found; at != nullptr; at = at->superclass)
    {
        if (at == &kWWWConnectionDelegateClass)
            return found;
    }
    WWWConnectionFatal("You MUST subclass VeltoWWWConnectionDelegate");
}

const WWWRequestProviderClass* WWWRequestProviderClassNamed(const char* name)
{
    const WWWRequestProviderClass* found =
        WWWConnectionFindClass(s_ProviderClasses, {&kWWWRequestDefaultProviderClass}, name);
    if (found == nullptr || found->allocRequest == nullptr)
        WWWConnectionFatal("You MUST implement VeltoWWWRequestProvider protocol");
    return found;
}

// The first hook up the class chain; false when no class has one.
bool WWWConnectionAskHook(const WWWConnectionDelegateClass* delegateClass, WWWAuthenticationChallenge& challenge)
{
    for (const WWWConnectionDelegateClass* at = delegateClass; at != nullptr; at = at->superclass)
    {
        if (at->handleAuthenticationChallenge != nullptr)
            return at->handleAuthenticationChallenge(challenge);
    }
    return false;
}

bool WWWConnectionBaseHook(WWWAuthenticationChallenge&)
{
    return false;
}

// Server trust: the named certificates beside the system's. Anything else, and
// server trust without a named file, is left to the superclass's handling.
bool WWWConnectionSelfSignedHook(WWWAuthenticationChallenge& challenge)
{
    if (challenge.method != WWWAuthenticationChallenge::kServerTrust || WWWSelfSignedCertificateFile == nullptr ||
        WWWSelfSignedCertificateFile[0] == '\0')
        return false;
    std::string certificates = kit::ReadWebFile(WWWSelfSignedCertificateFile);
    if (certificates.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        return false;
    challenge.trustedCertificates = std::move(certificates);
    return true;
}

bool WWWConnectionTextIsLine(const std::string& text);

kit::WebTransferRequest WWWConnectionDefaultRequest(const std::string& method, const std::string& url,
                                                    const WWWHeaderDictionary& headers)
{
    kit::WebTransferRequest request;
    request.url = url;
    request.method = method;
    for (const auto& [name, value] : headers)
    {
        // Every header is one line: the engine refuses others before here.
        if (name.empty() || name.find(':') != std::string::npos || !WWWConnectionTextIsLine(name) ||
            !WWWConnectionTextIsLine(value))
            continue;
        request.headerLines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    return request;
}

std::atomic<int32_t> s_ProcessorCount{0};
std::atomic<long> s_ConnectSeconds{60};
std::atomic<long> s_StallSeconds{120};

std::once_flag s_QueuesMade;
kit::OperationQueue* s_WebQueue = nullptr;
kit::OperationQueue* s_FileQueue = nullptr;

int32_t WWWConnectionProcessorCount()
{
    const int32_t injected = s_ProcessorCount.load(std::memory_order_relaxed);
    if (injected > 0)
        return injected;
    return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

// Made once, never destroyed: transfers may still run while the process ends.
void WWWConnectionMakeQueues()
{
    std::call_once(s_QueuesMade,
                   []
                   {
                       const int32_t processors = WWWConnectionProcessorCount();
                       s_WebQueue = new kit::OperationQueue("org.velto3d.WebOperationQueue", processors * 5);
                       s_FileQueue = new kit::OperationQueue("org.velto3d.FileOperationQueue", processors);
                   });
}

std::string WWWConnectionLower(std::string text)
{
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

bool WWWConnectionTextIsLine(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// 127.0.0.0/8 written as a dotted quad, "localhost" or [::1]; the host as the
// URL parser gives it (IPv6 in brackets).
bool WWWConnectionIsLoopbackHost(const std::string& host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    int parts = 0;
    int value = -1;
    int first = -1;
    for (size_t i = 0; i <= host.size(); ++i)
    {
        const char c = i < host.size() ? host[i] : '.';
        if (c == '.')
        {
            if (value < 0 || ++parts > 4)
                return false;
            if (parts == 1)
                first = value;
            value = -1;
        }
        else if (c >= '0' && c <= '9')
        {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 255)
                return false;
        }
        else
        {
            return false;
        }
    }
    return parts == 4 && first == 127;
}

// The URL's scheme in lower case; empty when it does not parse.
std::string WWWConnectionScheme(const std::string& url)
{
    std::string scheme;
    const kit::CurlLibrary* library = kit::GetCurlLibrary();
    if (library == nullptr)
        return scheme;
    const kit::CurlLibrary& curl = *library;
    CURLU* handle = curl.url();
    char* text = nullptr;
    if (handle != nullptr && curl.url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl.url_get(handle, CURLUPART_SCHEME, &text, 0) == CURLUE_OK)
        scheme = WWWConnectionLower(text);
    curl.free(text);
    curl.url_cleanup(handle);
    return scheme;
}

// location resolved against base; empty when either does not parse.
std::string WWWConnectionResolve(const char* base, const char* location)
{
    std::string resolved;
    const kit::CurlLibrary* library = kit::GetCurlLibrary();
    if (library == nullptr)
        return resolved;
    const kit::CurlLibrary& curl = *library;
    CURLU* handle = curl.url();
    char* text = nullptr;
    if (handle != nullptr && curl.url_set(handle, CURLUPART_URL, base, 0) == CURLUE_OK &&
        curl.url_set(handle, CURLUPART_URL, location, 0) == CURLUE_OK &&
        curl.url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK)
        resolved = text;
    curl.free(text);
    curl.url_cleanup(handle);
    return resolved;
}

// Whether location, resolved against base, names a user or a password. The
// transport would send them to the target on its own; true too when either
// does not parse, so that nothing unread is followed.
bool WWWConnectionHasUserInformation(const char* base, const char* location)
{
    const kit::CurlLibrary* library = kit::GetCurlLibrary();
    if (library == nullptr)
        return true;
    const kit::CurlLibrary& curl = *library;
    CURLU* handle = curl.url();
    if (handle == nullptr)
        return true;
    bool found = curl.url_set(handle, CURLUPART_URL, base, 0) != CURLUE_OK ||
                 curl.url_set(handle, CURLUPART_URL, location, 0) != CURLUE_OK;
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD})
    {
        char* text = nullptr;
        if (!found && curl.url_get(handle, part, &text, 0) == CURLUE_OK)
            found = true;
        curl.free(text);
    }
    curl.url_cleanup(handle);
    return found;
}

// A Content-Length value: digits only, no overflow; 0 when it is not one.
int64_t WWWConnectionParseLength(const std::string& text)
{
    int64_t value = 0;
    if (text.empty())
        return 0;
    for (char c : text)
    {
        if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10)
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

struct WWWResponseBlock
{
    int32_t status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> fields;

    const std::string* Find(const char* name) const
    {
        const std::string lower = WWWConnectionLower(name);
        for (const auto& [fieldName, value] : fields)
        {
            if (WWWConnectionLower(fieldName) == lower)
                return &value;
        }
        return nullptr;
    }
};
} // namespace

struct WWWConnectionDelegate final : private kit::WebTransferClient
{
    enum State
    {
        kCreated,
        kQueued,
        kRunning,
        kFinished,
    };
    // How the header callback ended a transfer attempt.
    enum Stop
    {
        kNoStop,
        kRetryWithCredentials,
        kManualRedirect,
        kRedirectRefused,
        kChallengeCancelled,
    };

    std::atomic<int32_t> references{1};
    void* udata = nullptr;
    WWWConnectionReports reports{};
    const WWWConnectionDelegateClass* delegateClass = &kWWWConnectionDelegateClass;
    std::string method;
    kit::WebTransferRequest providedRequest;
    std::string trustedCertificates;
    bool urlParsed = false;
    bool isHttp = false;
    std::string url; // without user information
    std::string user;
    std::string password;
    std::string body;
    size_t bodyPosition = 0;
    bool hasBody = false;
    uint64_t timeoutSeconds = UINT64_MAX;
    bool manuallyHandleRedirect = false;
    std::string queueName;

    // The running transfer's, on its queue thread.
    std::string headerText;
    bool hasHeaderText = false;
    int64_t estimatedLength = 0;
    int32_t retryCount = 0;
    bool answerWithCredentials = false;
    bool responseReported = false;
    bool inBlock = false;
    WWWResponseBlock block;
    bool redirectPending = false;
    WWWResponseBlock pendingRedirect;
    Stop stop = kNoStop;
    std::string refusal;
    kit::WebTransferEnd end;

    // The done state: one mutex, one condition, one flag, which abort, the
    // operation's end and destruction all go through.
    std::mutex lock;
    std::condition_variable signal;
    State state = kCreated;
    bool done = false;
    std::thread::id runner;

    kit::WebTransfer transfer;

    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    ~WWWConnectionDelegate() override
    {
        // What the URL held stays no longer than the request.
        std::fill(password.begin(), password.end(), '\0');
        std::fill(user.begin(), user.end(), '\0');
    }

    void SignalWWWConnectionDone()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            state = kFinished;
            done = true;
        }
        signal.notify_all();
    }

    void ReportError(int32_t code, const std::string& message)
    {
        if (udata != nullptr && reports.error != nullptr)
            reports.error(udata, code, message.c_str());
    }

    void HandleResponse(const WWWResponseBlock& response)
    {
        const int32_t status = response.status;
        headerText = "Status: HTTP/1.1 " + std::to_string(status) + " " + response.reason + "\n";
        for (const auto& [name, value] : response.fields)
            headerText += name + ": " + value + "\n";
        hasHeaderText = true;
        const std::string* length = response.Find("Content-Length");
        const int64_t announced = length != nullptr ? WWWConnectionParseLength(*length) : 0;
        estimatedLength = announced > 0 && (status < 300 || status > 399) ? announced : 0;
        responseReported = true;
        if (status >= 400)
            ReportError(status, std::to_string(status) + (response.reason.empty() ? "" : " " + response.reason));
        if (udata != nullptr && reports.response != nullptr)
            reports.response(udata, status, estimatedLength, headerText.c_str());
    }

    // A file (or other non-HTTP) answer: status 200, the last length kept.
    void HandlePlainResponse()
    {
        responseReported = true;
        if (udata != nullptr && reports.response != nullptr)
            reports.response(udata, 200, estimatedLength, hasHeaderText ? headerText.c_str() : nullptr);
    }

    // A 3xx the transport did not follow after all is the final answer.
    void FlushPendingRedirect()
    {
        if (!redirectPending)
            return;
        redirectPending = false;
        HandleResponse(pendingRedirect);
    }

    bool OnHeaderLine(const char* data, size_t size) override
    {
        if (transfer.IsCancelled())
            return false;
        std::string line(data, size);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        int32_t status = 0;
        std::string reason;
        if (ReadWWWStatusLine(line, status, reason))
        {
            redirectPending = false; // the transport followed it
            inBlock = true;
            block = WWWResponseBlock{};
            block.status = status;
            block.reason = std::move(reason);
            return true;
        }
        if (!inBlock)
            return true; // a transport's own lines outside an HTTP answer
        if (!line.empty())
        {
            if (line[0] == ' ' || line[0] == '\t')
            {
                // A folded line goes on the field before it; one of blanks
                // only (or with no field before it) adds nothing.
                const size_t text = line.find_first_not_of(" \t");
                if (text != std::string::npos && !block.fields.empty())
                    block.fields.back().second += " " + line.substr(text);
                return true;
            }
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0)
                return true;
            std::string value = line.substr(colon + 1);
            value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            block.fields.emplace_back(line.substr(0, colon), value);
            return true;
        }
        inBlock = false;
        return OnBlockEnd();
    }

    bool OnBlockEnd()
    {
        const int32_t status = block.status;
        if (status >= 100 && status < 200)
            return true; // interim: the final answer follows
        if (status == 401 && block.Find("WWW-Authenticate") != nullptr)
            return OnChallenge();
        const std::string* location = block.Find("Location");
        const bool redirect = status >= 300 && status <= 308 && status != 304 && status != 306 && location != nullptr;
        if (!redirect)
        {
            HandleResponse(block);
            return true;
        }
        const char* current = transfer.GetEffectiveUrl();
        const std::string from = current != nullptr ? current : url;
        if (manuallyHandleRedirect)
        {
            WWWResponseBlock response = block;
            const std::string target = WWWConnectionResolve(from.c_str(), location->c_str());
            for (auto& field : response.fields)
            {
                if (WWWConnectionLower(field.first) == "location")
                    field.second = target.empty() ? *location : target;
            }
            HandleResponse(response);
            stop = kManualRedirect;
            return false;
        }
        if (!IsWWWRedirectFollowed(from.c_str(), location->c_str(), &refusal))
        {
            stop = kRedirectRefused;
            return false;
        }
        redirectPending = true;
        pendingRedirect = block;
        return true;
    }

    // Credentials from the URL answer the first challenge of the URL's own
    // host; every other challenge is cancelled, which fails the transfer.
    bool OnChallenge()
    {
        ++retryCount;
        std::string scheme;
        std::string host;
        std::string ownScheme;
        std::string ownHost;
        const char* current = transfer.GetEffectiveUrl();
        const bool sameHost = current != nullptr && kit::SplitWebUrl(nullptr, current, scheme, host) &&
                              kit::SplitWebUrl(nullptr, url.c_str(), ownScheme, ownHost) && scheme == ownScheme &&
                              host == ownHost;
        WWWAuthenticationChallenge challenge;
        challenge.method = WWWAuthenticationChallenge::kHTTPAuth;
        challenge.host = host;
        if (WWWConnectionAskHook(delegateClass, challenge))
        {
            // Settled by the class: its credentials, at most once a transfer
            // as the URL's, or a cancel.
            const bool answered = retryCount <= 1 && !challenge.user.empty() && !answerWithCredentials;
            if (answered)
            {
                user = std::move(challenge.user);
                password = std::move(challenge.password);
            }
            std::fill(challenge.password.begin(), challenge.password.end(), '\0');
            stop = answered ? kRetryWithCredentials : kChallengeCancelled;
            return false;
        }
        if (retryCount <= 1 && !user.empty() && !password.empty() && sameHost && !answerWithCredentials)
            stop = kRetryWithCredentials;
        else
            stop = kChallengeCancelled;
        return false;
    }

    bool OnBody(const char* data, size_t size) override
    {
        if (transfer.IsCancelled())
            return false;
        FlushPendingRedirect();
        if (!responseReported && !isHttp)
            HandlePlainResponse();
        // The transport hands at most its buffer size at once.
        if (udata != nullptr && reports.data != nullptr)
            reports.data(udata, data, static_cast<int32_t>(size), estimatedLength);
        return true;
    }

    size_t OnUploadRead(char* buffer, size_t size) override
    {
        if (transfer.IsCancelled())
            return kit::kWebUploadAbort;
        const size_t count = std::min(size, body.size() - bodyPosition);
        std::memcpy(buffer, body.data() + bodyPosition, count);
        bodyPosition += count;
        return count;
    }

    void OnUploadRewind() override { bodyPosition = 0; }

    void OnUploadProgress(uint64_t sent, uint64_t expected) override
    {
        if (udata != nullptr && reports.uploadProgress != nullptr && !transfer.IsCancelled())
            reports.uploadProgress(udata, sent, expected);
    }

    void OnTransferEnd(const kit::WebTransferEnd& transferEnd) override { end = transferEnd; }

    kit::WebTransferRequest MakeRequest() const
    {
        kit::WebTransferRequest request = providedRequest;
        // Whatever the provider made, a line it gives stays one header line.
        std::erase_if(request.headerLines, [](const std::string& line) { return !WWWConnectionTextIsLine(line); });
        request.trustedCertificates = trustedCertificates;
        if (hasBody)
        {
            request.hasBody = true;
            request.uploadLength = body.size(); // the transport sends it as "Content-Length"
            // The body goes at once, without waiting for an interim answer.
            request.headerLines.push_back("Expect:");
        }
        request.connectSeconds = s_ConnectSeconds.load(std::memory_order_relaxed);
        request.stallSeconds = s_StallSeconds.load(std::memory_order_relaxed);
        if (timeoutSeconds != UINT64_MAX)
        {
            const long limit = static_cast<long>(std::clamp<uint64_t>(timeoutSeconds, 1, 1u << 30));
            request.connectSeconds = std::min(request.connectSeconds, limit);
            request.stallSeconds = std::min(request.stallSeconds, limit);
        }
        // Credentials go only in answer to a challenge, whatever a provider set.
        request.user = answerWithCredentials ? user : std::string();
        request.password = answerWithCredentials ? password : std::string();
        return request;
    }

    void Run()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (state == kFinished)
                return; // aborted before it ran
            state = kRunning;
            runner = std::this_thread::get_id();
        }
        if (!urlParsed || !kit::IsWebMethodToken(providedRequest.method))
        {
            ReportError(kURLErrorBadURL, urlParsed ? "The request method is not a single token." : "bad URL");
        }
        else
        {
            for (;;)
            {
                stop = kNoStop;
                end = kit::WebTransferEnd{};
                transfer.Perform(MakeRequest(), *this);
                if (stop != kRetryWithCredentials || transfer.IsCancelled())
                    break;
                answerWithCredentials = true;
                redirectPending = false;
                bodyPosition = 0;
            }
            if (transfer.IsCancelled())
            {
                // Asked for: no failure of the request.
            }
            else if (stop == kRedirectRefused)
                ReportError(kURLErrorSecureConnectionRequired, refusal);
            else if (stop == kChallengeCancelled)
                ReportError(kURLErrorUserCancelledAuthentication, "The server asked for credentials the request "
                                                                  "could not give.");
            else if (stop == kNoStop && end.outcome != kit::WebTransferEnd::kCompleted)
                ReportError(end.outcome == kit::WebTransferEnd::kNotStarted ? kURLErrorUnknown
                                                                            : WWWConnectionErrorCode(end.code),
                            end.outcome == kit::WebTransferEnd::kNotStarted ? "Could not start the web request"
                                                                            : end.error);
            else if (stop == kNoStop)
            {
                FlushPendingRedirect();
                if (!responseReported && !isHttp)
                    HandlePlainResponse();
                else if (!responseReported)
                {
                    // The transport may call a transfer complete when the
                    // server closed before its header block ended; without a
                    // whole answer that is a lost connection, never a success.
                    ReportError(kURLErrorNetworkConnectionLost, "The network connection was lost.");
                }
            }
        }
        if (udata != nullptr && reports.finished != nullptr)
            reports.finished(udata);
        SignalWWWConnectionDone();
    }
};

const WWWConnectionDelegateClass kWWWConnectionDelegateClass{"VeltoWWWConnectionDelegate", nullptr,
                                                             &WWWConnectionBaseHook};
const WWWConnectionDelegateClass kWWWConnectionSelfSignedCertDelegateClass{
    "VeltoWWWConnectionSelfSignedCertDelegate", &kWWWConnectionDelegateClass, &WWWConnectionSelfSignedHook};
const WWWRequestProviderClass kWWWRequestDefaultProviderClass{"VeltoWWWRequestDefaultProvider",
                                                              &WWWConnectionDefaultRequest};

const char* WWWDelegateClassName = "VeltoWWWConnectionDelegate";
const char* WWWRequestProviderClassName = "VeltoWWWRequestDefaultProvider";
const char* WWWSelfSignedCertificateFile = nullptr;

void RegisterWWWConnectionDelegateClass(const WWWConnectionDelegateClass* delegateClass)
{
    WWWConnectionRegisterClass(s_DelegateClasses, delegateClass);
}

void RegisterWWWRequestProviderClass(const WWWRequestProviderClass* providerClass)
{
    WWWConnectionRegisterClass(s_ProviderClasses, providerClass);
}

void SetWWWConnectionReports(const WWWConnectionReports& reports)
{
    std::lock_guard<std::mutex> guard(s_ReportsLock);
    s_Reports = reports;
}

WWWConnectionDelegate* CreateWWWConnection(void* udata, const char* method, const WWWHeaderDictionary* headers,
                                           const char* url)
{
    const WWWConnectionDelegateClass* delegateClass = WWWConnectionDelegateClassNamed(WWWDelegateClassName);
    const WWWRequestProviderClass* providerClass = WWWRequestProviderClassNamed(WWWRequestProviderClassName);
    auto* delegate = new WWWConnectionDelegate();
    delegate->delegateClass = delegateClass;
    delegate->udata = udata;
    {
        std::lock_guard<std::mutex> guard(s_ReportsLock);
        delegate->reports = s_Reports;
    }
    delegate->method = method != nullptr ? method : "GET";
    if (url != nullptr)
        delegate->urlParsed = SplitWWWUserInformation(url, delegate->url, delegate->user, delegate->password);
    const std::string scheme = delegate->urlParsed ? WWWConnectionScheme(delegate->url) : std::string();
    delegate->isHttp = scheme == "http" || scheme == "https";
    delegate->providedRequest = providerClass->allocRequest(delegate->method, delegate->url,
                                                            headers != nullptr ? *headers : WWWHeaderDictionary());
    delegate->providedRequest.url = delegate->url; // the request goes where the delegate reports from
    if (delegate->isHttp)
    {
        // How the server's certificate is judged, for the whole transfer (a
        // plain-http request may be redirected to https).
        WWWAuthenticationChallenge trust;
        trust.method = WWWAuthenticationChallenge::kServerTrust;
        std::string ignoredScheme;
        kit::SplitWebUrl(nullptr, delegate->url.c_str(), ignoredScheme, trust.host);
        if (WWWConnectionAskHook(delegateClass, trust))
            delegate->trustedCertificates = std::move(trust.trustedCertificates);
    }
    if (scheme == "http")
    {
        if (delegate->reports.log != nullptr)
            delegate->reports.log(kPlainHttpWarning);
        else
            std::fprintf(stderr, "%s\n", kPlainHttpWarning);
    }
    return delegate;
}

void StartWWWConnection(WWWConnectionDelegate* delegate, const void* body, uint64_t length, bool blocking,
                        uint64_t timeoutSeconds)
{
    if (delegate == nullptr)
        return;
    if (body != nullptr && length != 0)
    {
        delegate->body.assign(static_cast<const char*>(body), static_cast<size_t>(length));
        delegate->hasBody = true;
    }
    delegate->timeoutSeconds = timeoutSeconds;
    delegate->manuallyHandleRedirect = delegate->manuallyHandleRedirect || blocking;
    WWWConnectionMakeQueues();
    const bool isFile = delegate->urlParsed && WWWConnectionScheme(delegate->url) == "file";
    kit::OperationQueue* queue = isFile ? s_FileQueue : s_WebQueue;
    {
        std::lock_guard<std::mutex> guard(delegate->lock);
        if (delegate->state != WWWConnectionDelegate::kCreated)
            return; // started before, or aborted
        delegate->state = WWWConnectionDelegate::kQueued;
        delegate->queueName = queue->GetName();
    }
    delegate->Retain(); // the operation's
    queue->AddOperation(
        [delegate]
        {
            delegate->Run();
            delegate->Release();
        });
    if (blocking)
        WaitForWWWConnection(delegate);
}

void SetWWWConnectionManuallyHandleRedirect(WWWConnectionDelegate* delegate, bool manual)
{
    if (delegate == nullptr)
        return;
    std::lock_guard<std::mutex> guard(delegate->lock);
    if (delegate->state == WWWConnectionDelegate::kCreated)
        delegate->manuallyHandleRedirect = manual; // the running transfer reads it without a lock
}

void WaitForWWWConnection(WWWConnectionDelegate* delegate)
{
    if (delegate == nullptr)
        return;
    std::unique_lock<std::mutex> guard(delegate->lock);
    delegate->signal.wait(guard, [delegate] { return delegate->done; });
}

bool IsWWWConnectionDone(WWWConnectionDelegate* delegate)
{
    if (delegate == nullptr)
        return true;
    std::lock_guard<std::mutex> guard(delegate->lock);
    return delegate->done;
}

void AbortWWWConnection(WWWConnectionDelegate* delegate)
{
    if (delegate == nullptr)
        return;
    // Cancel first, then signal, under the one lock the waiters sleep on.
    delegate->transfer.Cancel();
    bool signalled = false;
    {
        std::lock_guard<std::mutex> guard(delegate->lock);
        if (delegate->state == WWWConnectionDelegate::kCreated || delegate->state == WWWConnectionDelegate::kQueued)
        {
            delegate->state = WWWConnectionDelegate::kFinished;
            delegate->done = true;
            signalled = true;
        }
    }
    if (signalled)
        delegate->signal.notify_all();
}

void DestroyWWWConnection(WWWConnectionDelegate* delegate)
{
    if (delegate == nullptr)
        return;
    AbortWWWConnection(delegate);
    {
        std::unique_lock<std::mutex> guard(delegate->lock);
        // A running operation still reports to udata: wait for its end, unless
        // this is that operation's own report.
        if (delegate->runner != std::this_thread::get_id())
            delegate->signal.wait(guard, [delegate] { return delegate->done; });
        delegate->udata = nullptr;
    }
    delegate->Release();
}

std::string GetWWWConnectionQueueName(WWWConnectionDelegate* delegate)
{
    if (delegate == nullptr)
        return std::string();
    std::lock_guard<std::mutex> guard(delegate->lock);
    return delegate->queueName;
}

void SetWWWConnectionProcessorCount(int32_t count)
{
    s_ProcessorCount.store(count, std::memory_order_relaxed);
    WWWConnectionMakeQueues();
    const int32_t processors = WWWConnectionProcessorCount();
    s_WebQueue->SetMaxConcurrentOperationCount(processors * 5);
    s_FileQueue->SetMaxConcurrentOperationCount(processors);
}

void SetWWWConnectionTimeLimits(long connectSeconds, long stallSeconds)
{
    s_ConnectSeconds.store(std::max(connectSeconds, 1L), std::memory_order_relaxed);
    s_StallSeconds.store(std::max(stallSeconds, 1L), std::memory_order_relaxed);
}

bool SplitWWWUserInformation(const char* url, std::string& cleanedUrl, std::string& user, std::string& password)
{
    const kit::CurlLibrary* library = kit::GetCurlLibrary();
    if (library == nullptr)
        return false;
    const kit::CurlLibrary& curl = *library;
    CURLU* handle = curl.url();
    if (handle == nullptr)
        return false;
    bool parsed = curl.url_set(handle, CURLUPART_URL, url, 0) == CURLUE_OK;
    std::string userPart;
    std::string passwordPart;
    char* text = nullptr;
    if (parsed && curl.url_get(handle, CURLUPART_USER, &text, CURLU_URLDECODE) == CURLUE_OK)
        userPart = text;
    curl.free(text);
    text = nullptr;
    if (parsed && curl.url_get(handle, CURLUPART_PASSWORD, &text, CURLU_URLDECODE) == CURLUE_OK)
        passwordPart = text;
    curl.free(text);
    text = nullptr;
    parsed = parsed && curl.url_set(handle, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
             curl.url_set(handle, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
             curl.url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK;
    if (parsed)
    {
        cleanedUrl = text;
        user = std::move(userPart);
        password = std::move(passwordPart);
    }
    std::fill(passwordPart.begin(), passwordPart.end(), '\0');
    curl.free(text);
    curl.url_cleanup(handle);
    return parsed;
}

bool ReadWWWStatusLine(const std::string& text, int32_t& status, std::string& reason)
{
    if (text.compare(0, 5, "HTTP/") != 0)
        return false;
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    const size_t space = text.find(' ');
    size_t at = space == std::string::npos || space >= end ? end : space + 1;
    int32_t code = 0;
    for (int digits = 0; at < end && digits < 3 && text[at] >= '0' && text[at] <= '9'; ++digits, ++at)
        code = code * 10 + (text[at] - '0');
    status = code;
    reason = at < end && text[at] == ' ' ? text.substr(at + 1, end - at - 1) : std::string();
    return true;
}

bool IsWWWRedirectFollowed(const char* fromUrl, const char* location, std::string* refusal)
{
    std::string fromScheme;
    std::string fromHost;
    std::string toScheme;
    std::string toHost;
    const bool fromParsed = kit::SplitWebUrl(nullptr, fromUrl, fromScheme, fromHost);
    const bool toParsed = fromParsed && kit::SplitWebUrl(fromUrl, location, toScheme, toHost);
    bool followed = false;
    if (toParsed && toScheme == "https")
        followed = true;
    else if (toParsed && toScheme == "http" && fromScheme == "http")
        followed = !WWWConnectionIsLoopbackHost(fromHost) || WWWConnectionIsLoopbackHost(toHost);
    const std::string target = toParsed ? toScheme + "://" + toHost : std::string("an unreadable address");
    if (!followed && refusal != nullptr)
    {
        *refusal = "Redirect to " + target +
                   " refused: a web request is redirected to https, or to plain http only when it was already sent "
                   "in the clear to another machine";
    }
    // Credentials in a target's address would go to it unasked. The text
    // names the scheme and host only: the credentials are never shown.
    if (followed && WWWConnectionHasUserInformation(fromUrl, location))
    {
        followed = false;
        if (refusal != nullptr)
            *refusal = "Redirect to " + target + " refused: a redirect target may not carry a user name or password";
    }
    return followed;
}
