/*
 * Runs one WWW request with libcurl on a thread of its own. The constructor prepares the handlers
 * and starts RunTransfer, and curl's callbacks on that thread fill the download buffer, status and
 * headers under m_DataLock, the lock that the progress, error and header getters take too. Body
 * pieces also go on through FeedReceivedData. Each way out of RunTransfer passes through
 * FinishTransfer, which stores the error, marks the request done and wakes WaitUntilDone. Cancel
 * sets a flag that the loop and the callbacks test.
 */
#include "Platform/kit/web/iPhoneWWW.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "Platform/kit/web/iPhoneWWWHandlers.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Raised in the constructor and lowered at the end of the destructor, so it counts the objects
// that exist, not the transfers that run.
std::atomic<int32_t> s_iPhoneWWWLive{0};
std::once_flag s_iPhoneWWWCurlInit;

constexpr long kiPhoneWWWMaxRedirects = 30;
constexpr int kiPhoneWWWPollMilliseconds = 1000;

// The zero character is refused as well, because the line goes to curl as a C string and would be
// cut there.
bool iPhoneWWWHeaderTextIsSafe(const core::string& text)
{
    for (char c : text)
    {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

std::string iPhoneWWWLower(const char* text)
{
    // A null text becomes an empty string; building a std::string from null is undefined. The loop
    // below changes ASCII letters only, whatever the locale.
    std::string lower(text != nullptr ? text : "");
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

// 127.0.0.0/8 written as a dotted quad, "localhost" or [::1]; the host as the
// URL parser gives it (IPv6 in brackets).
bool iPhoneWWWIsLoopbackHost(const std::string& host)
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
            // A value of -1 means no digit since the last dot, so "127..0.1" and a trailing dot
            // are refused, as is a fifth number.
            if (value < 0 || ++parts > 4)
                return false;
            if (parts == 1)
                first = value;
            value = -1;
        }
        else if (c >= '0' && c <= '9')
        {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            // Tested after each digit, so a long run of digits is refused before value could
            // overflow.
            if (value > 255)
                return false;
        }
        else
        {
            return false;
        }
    }
    // All four numbers are required: "127.1" ends with two parts and is not taken for loopback.
    return parts == 4 && first == 127;
}

struct iPhoneWWWUrlParts
{
    std::string scheme;
    std::string host;
};

// Resolves url against base (when given) with curl's own parser, the one the
// transfer follows; false when it does not parse.
bool iPhoneWWWSplitUrl(const char* base, const char* url, iPhoneWWWUrlParts& parts)
{
    CURLU* handle = curl_url();
    if (handle == nullptr)
        return false;
    // The second call resolves url against what the first one set, so a relative Location such as
    // "/next" takes its scheme and host from base.
    bool parsed = (base == nullptr || curl_url_set(handle, CURLUPART_URL, base, 0) == CURLUE_OK) &&
                  curl_url_set(handle, CURLUPART_URL, url, 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    parsed = parsed && curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
             curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    // parts is written only on success. The pointers start as null, which curl_free accepts, so
    // all paths share the cleanup below.
    if (parsed)
    {
        parts.scheme = iPhoneWWWLower(scheme);
        parts.host = iPhoneWWWLower(host);
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(handle);
    return parsed;
}

// A Content-Length value: digits only, no overflow; 0 when it is not one.
uint64_t iPhoneWWWParseLength(const core::string& text)
{
    uint64_t value = 0;
    if (text.empty())
        return 0;
    for (char c : text)
    {
        // The limit is 1844674407370955160: up to there, ten times the value plus a 9 still fits
        // in 64 bits. The test is made before the digit is added and refuses a few of the very
        // largest numbers too.
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10)
            return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}
} // namespace

iPhoneWWW::iPhoneWWW(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers,
                     bool useCache, const Hash128& versionHash, uint32_t expectedCRC)
    : WWW(useCache, versionHash, expectedCRC)
    , m_Url(url, kMemWebRequest)
    , m_RequestHeaders(headers)
    , m_StatusText(kMemWebRequest)
    , m_TransferError(kMemWebRequest)
    , m_RedirectRefusal(kMemWebRequest)
{
    s_iPhoneWWWLive.fetch_add(1);
    std::call_once(s_iPhoneWWWCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Without a body m_Upload stays null, and that alone makes RunTransfer send a GET instead of a
    // POST.
    if (postData != nullptr && postLength != 0)
        m_Upload = VELTO_NEW(iPhoneWWWUploadHandler, kMemWebRequest, postData, postLength);
    m_Download = VELTO_NEW(iPhoneWWWDownloadBuffer, kMemWebRequest, ElapsedRealtime());
    // Made here and not on the new thread, so that Cancel has a handle to wake as soon as the
    // object exists. RunTransfer deals with a null.
    m_Multi = curl_multi_init();
    // Comes last: the thread uses the handlers, the headers and m_Multi right away.
    m_Thread = std::thread([this] { RunTransfer(); });
}

iPhoneWWW::~iPhoneWWW()
{
    // Cancelling first means the join below waits for the loop to notice the flag and not for the
    // rest of the server's answer.
    Cancel();
    if (m_Thread.joinable())
    {
        // A thread cannot join itself; std::thread::join would throw.
        if (m_Thread.get_id() == std::this_thread::get_id())
            m_Thread.detach(); // released from its own callback: the thread ends right after
        else
            m_Thread.join();
    }
    if (m_Multi != nullptr)
        curl_multi_cleanup(static_cast<CURLM*>(m_Multi));
    if (m_Upload != nullptr)
        m_Upload->Release();
    // Needs no null test, unlike m_Upload: the constructor creates a download buffer for every
    // request.
    m_Download->Release();
    s_iPhoneWWWLive.fetch_sub(1);
}

WWW* iPhoneWWW::Create(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers,
                       bool useCache, const Hash128& versionHash, uint32_t expectedCRC)
{
    return VELTO_NEW(iPhoneWWW, kMemWebRequest, url, postData, postLength, headers, useCache, versionHash, expectedCRC);
}

int32_t iPhoneWWW::GetLiveCount()
{
    return s_iPhoneWWWLive.load();
}

// Decides from the two addresses alone. https is followed from anywhere; http is followed only
// from http, and from a loopback host only to another loopback host. So https to http is refused,
// as are http from "localhost" to another machine, any other scheme and an address that does not
// parse.
bool iPhoneWWW::IsRedirectFollowed(const char* fromUrl, const char* location, core::string* refusal)
{
    iPhoneWWWUrlParts from;
    iPhoneWWWUrlParts to;
    const bool fromParsed = iPhoneWWWSplitUrl(nullptr, fromUrl, from);
    // The target is resolved only against a source that parsed; if either fails, followed stays
    // false.
    const bool toParsed = fromParsed && iPhoneWWWSplitUrl(fromUrl, location, to);
    bool followed = false;
    if (toParsed && to.scheme == "https")
        followed = true;
    else if (toParsed && to.scheme == "http" && from.scheme == "http")
        followed = !iPhoneWWWIsLoopbackHost(from.host) || iPhoneWWWIsLoopbackHost(to.host);
    if (!followed && refusal != nullptr)
    {
        // Names just scheme and host, so the path and query of the target stay out of the error
        // text.
        const std::string target = toParsed ? to.scheme + "://" + to.host : std::string("an unreadable address");
        *refusal = core::string(("Redirect to " + target +
                                 " refused: a web request is redirected to https, or to plain http only when it "
                                 "was already sent in the clear to another machine")
                                    .c_str());
    }
    return followed;
}

void InstallPlatformWebRequests()
{
    SetCreateWWWFunction(&iPhoneWWW::Create);
}

// Body of the request's thread: builds the easy handle, drives it until it ends or is cancelled,
// frees it, then picks the error to report.
void iPhoneWWW::RunTransfer()
{
    CURLM* multi = static_cast<CURLM*>(m_Multi);
    CURL* easy = curl_easy_init();
    if (multi == nullptr || easy == nullptr)
    {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        // Also called when nothing was started, since WaitUntilDone would otherwise wait without
        // end.
        FinishTransfer(core::string("Could not start the web request"), false);
        return;
    }

    // curl writes into this buffer and keeps a pointer to headerList, so both must last until the
    // easy handle is cleaned up.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headerList = nullptr;
    for (const auto& [name, value] : m_RequestHeaders)
    {
        // A line break in a header would start a header (or a request) of its own.
        if (name.empty() || name.Find(":") != core::string::npos || !iPhoneWWWHeaderTextIsSafe(name) ||
            !iPhoneWWWHeaderTextIsSafe(value))
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Web request header '%s' is not sent: names and values are single lines", name.c_str());
            continue;
        }
        // "Name;" sends a header with an empty value ("Name:" would remove it).
        const core::string line = value.empty() ? name + ";" : name + ": " + value;
        // curl copies the text, so line may go out of scope.
        headerList = curl_slist_append(headerList, line.c_str());
    }

    curl_easy_setopt(easy, CURLOPT_URL, m_Url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // "file" is missing here on purpose of the rule that a redirect never leads from a server to a
    // local file; it is accepted only as the request's first address.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kiPhoneWWWMaxRedirects);
    // Keeps curl from using process-wide signals for its timeouts, which do not go together with a
    // transfer on a separate thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &iPhoneWWW::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &iPhoneWWW::OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (m_Upload != nullptr)
    {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // Nothing has been read from the upload yet, so what remains is the whole body and curl
        // can announce its length.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_Upload->GetRemaining()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &iPhoneWWW::OnUploadRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        // A followed redirect sends the body again from its start.
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &iPhoneWWW::OnUploadSeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
        // A post stays a post with its body through 301, 302 and 303 too: turned
        // into a bare GET it would lose the form and the target's answer to the
        // GET would pass for the post's. Where it may go is decided as for any
        // redirect (IsRedirectFollowed).
        curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    }

    // Set before the loop because OnHeaderLine asks this handle which address is answering.
    m_Easy = easy;
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    bool finished = false;
    // The flag is tested before the first turn too, so a request cancelled early sends nothing.
    while (!finished && !m_Cancelled.load(std::memory_order_acquire))
    {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
        {
            // The multi handle's failure has no CURLcode of its own; finished stays false, and the
            // text is picked from this code below.
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            {
                // Read at once, because the message does not outlive curl_multi_remove_handle.
                result = message->data.result;
                finished = true;
            }
        }
        if (!finished && running == 0)
            finished = true; // ended without a message: treat as done with the last result
        if (!finished)
            curl_multi_poll(multi, nullptr, 0, kiPhoneWWWPollMilliseconds, nullptr);
    }
    // The handle leaves the multi handle before it is destroyed, and the header list is freed
    // after the handle that points to it.
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    m_Easy = nullptr;
    curl_slist_free_all(headerList);

    // The order of the tests picks the most telling text. A cancel or a refused redirect reaches
    // curl as a callback that stopped, so its own message would only report a write error. A
    // cancel that comes after a clean finish changes nothing.
    core::string error(kMemWebRequest);
    bool complete = false;
    // A cancel may also end the transfer through a refused piece of the body.
    if (m_Cancelled.load(std::memory_order_acquire) && !(finished && result == CURLE_OK))
        error = "The web request was cancelled";
    else if (result != CURLE_OK && !m_RedirectRefusal.empty())
        error = m_RedirectRefusal;
    else if (result != CURLE_OK)
        error = errorText[0] != '\0' ? core::string(errorText) : core::string(curl_easy_strerror(result));
    else
    {
        // The answer arrived whole even when its status counts as an error: the body stays usable
        // and the status text becomes the error.
        complete = true;
        // Released at the end of this block, before FinishTransfer takes the same mutex; holding
        // it longer would lock the thread against itself.
        std::lock_guard<std::mutex> lock(m_DataLock);
        if (m_Status.IsError())
            error = m_StatusText;
    }
    FinishTransfer(error, complete);
}

void iPhoneWWW::FinishTransfer(const core::string& error, bool complete)
{
    {
        // The error and the completed content are stored before m_RequestDone is set, so whoever
        // sees the request done finds both in place.
        std::lock_guard<std::mutex> lock(m_DataLock);
        m_TransferError = error;
        if (complete)
            m_Download->OnCompleteContent();
    }
    // The end reaches the bundle download whatever happened, so it can finish.
    FeedReceivedData(true);
    {
        // Setting the flag under the waiter's mutex closes the gap between its test and its sleep,
        // in which the notification would be lost.
        std::lock_guard<std::mutex> lock(m_DoneLock);
        m_RequestDone.store(true, std::memory_order_release);
    }
    m_DoneSignal.notify_all();
}

size_t iPhoneWWW::OnBody(char* data, size_t size, size_t count, void* self)
{
    iPhoneWWW& www = *static_cast<iPhoneWWW*>(self);
    const size_t bytes = size * count;
    // Any answer other than the offered count makes curl fail the transfer, so 0 ends it after a
    // cancel.
    if (www.m_Cancelled.load(std::memory_order_acquire))
        return 0;
    // curl hands at most CURL_MAX_WRITE_SIZE at once; the cast cannot cut.
    uint32_t accepted = 0;
    {
        // Held only while the buffer takes the piece; FeedReceivedData below runs without the
        // lock, as it does in FinishTransfer.
        std::lock_guard<std::mutex> lock(www.m_DataLock);
        accepted = www.m_Download->ReceiveData(data, static_cast<uint32_t>(bytes));
    }
    if (accepted != bytes)
        return 0; // out of memory: the transfer fails
    www.FeedReceivedData(false);
    const uint64_t archiveSize = www.GetExpectedArchiveSize();
    if (archiveSize != 0)
    {
        std::lock_guard<std::mutex> lock(www.m_DataLock);
        www.m_Download->ReserveForArchive(archiveSize);
    }
    return bytes;
}

// curl hands over one line per call. A status line resets the stored answer, an empty line ends
// the block and triggers the redirect check, and any other line is added to the headers.
size_t iPhoneWWW::OnHeaderLine(char* data, size_t size, size_t count, void* self)
{
    iPhoneWWW& www = *static_cast<iPhoneWWW*>(self);
    const size_t bytes = size * count;
    core::string line(kMemWebRequest);
    // data has no terminator, so the text is taken by its length.
    line.Append(data, bytes);
    std::lock_guard<std::mutex> lock(www.m_DataLock);
    if (bytes >= 5 && std::strncmp(data, "HTTP/", 5) == 0)
    {
        // A new response (after a redirect or an interim 1xx) starts afresh.
        www.m_ResponseHeaders.Clear();
        // Without a space the code is 0 and the status text stays empty.
        const char* space = static_cast<const char*>(std::memchr(data, ' ', bytes));
        const int64_t code = space != nullptr ? std::strtoll(space + 1, nullptr, 10) : 0;
        www.m_Status.SetStatus(code);
        size_t end = bytes;
        while (end > 0 && (data[end - 1] == '\r' || data[end - 1] == '\n'))
            --end;
        www.m_StatusText.clear();
        // For "HTTP/1.1 404 Not Found" with its line break, bytes is 24, end is 22 and the space
        // is at 8, so the 13 characters of "404 Not Found" are kept.
        if (space != nullptr && static_cast<size_t>(space + 1 - data) < end)
            www.m_StatusText.Append(space + 1, end - static_cast<size_t>(space + 1 - data));
        return bytes;
    }
    if (line == "\r\n" || line == "\n")
    {
        // End of a header block. curl follows the Location of any 3xx answer
        // once this block is read: a refused target ends the transfer here,
        // before anything is sent to it.
        const int64_t status = www.m_Status.GetStatus();
        // Location counts only in a 3xx answer; a 201 may carry one as well, and curl does not
        // follow that.
        const core::string* location =
            status >= 300 && status < 400 ? www.m_ResponseHeaders.Find(core::string("Location")) : nullptr;
        if (location != nullptr)
        {
            // After earlier redirects the answer comes from another address than m_Url. That
            // address decides whether the next step is allowed and is the base of a relative
            // Location; m_Url serves only when curl has none to give.
            char* current = nullptr;
            if (www.m_Easy == nullptr ||
                curl_easy_getinfo(static_cast<CURL*>(www.m_Easy), CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK ||
                current == nullptr)
                current = const_cast<char*>(www.m_Url.c_str());
            // The reason is left in m_RedirectRefusal, which RunTransfer prefers to curl's own
            // text.
            if (!IsRedirectFollowed(current, location->c_str(), &www.m_RedirectRefusal))
                return 0;
        }
        // A final response announces its body's length.
        if (www.m_Status.IsFinalResponse())
        {
            const core::string* length = www.m_ResponseHeaders.Find(core::string("Content-Length"));
            // A missing or malformed length gives 0, and then nothing is reserved ahead; the body
            // is still received piece by piece.
            const uint64_t announced = length != nullptr ? iPhoneWWWParseLength(*length) : 0;
            if (announced != 0)
                www.m_Download->ReserveForContentLength(announced);
        }
        return bytes;
    }
    www.m_ResponseHeaders.ParseHeaders(line);
    return bytes;
}

size_t iPhoneWWW::OnUploadRead(char* buffer, size_t size, size_t count, void* self)
{
    iPhoneWWW& www = *static_cast<iPhoneWWW*>(self);
    if (www.m_Cancelled.load(std::memory_order_acquire))
        return CURL_READFUNC_ABORT;
    // The cap makes the cast to 32 bits exact; curl calls again for whatever is left.
    const uint64_t wanted = std::min<uint64_t>(static_cast<uint64_t>(size) * count, UINT32_MAX - 1);
    std::lock_guard<std::mutex> lock(www.m_DataLock);
    const uint32_t read = www.m_Upload->ReadData(buffer, 1, static_cast<uint32_t>(wanted));
    // The handler's mark for no more data becomes 0, which curl takes as the end of the body.
    return read == kUploadNoData ? 0 : read;
}

// The header keeps curl out; the seek callback's offset is curl_off_t.
static_assert(std::is_same_v<curl_off_t, int64_t>);

int iPhoneWWW::OnUploadSeek(void* self, int64_t offset, int origin)
{
    iPhoneWWW& www = *static_cast<iPhoneWWW*>(self);
    // The upload can only go back to its start, so every other position is declined.
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    std::lock_guard<std::mutex> lock(www.m_DataLock);
    www.m_Upload->Reset();
    return CURL_SEEKFUNC_OK;
}

const uint8_t* iPhoneWWW::GetData()
{
    return m_Download->GetData();
}

size_t iPhoneWWW::GetSize()
{
    return m_Download->GetLength();
}

double iPhoneWWW::GetETA()
{
    std::lock_guard<std::mutex> lock(m_DataLock);
    // A complete download has nothing left to wait for, whatever estimate was stored last.
    return m_Download->IsContentComplete() ? 0.0 : m_Download->GetStoredEstimate();
}

void iPhoneWWW::Cancel()
{
    m_Cancelled.store(true, std::memory_order_release);
    // Ends a wait in curl_multi_poll at once; without it the loop would notice the flag only after
    // socket activity or the one-second limit.
    if (m_Multi != nullptr)
        curl_multi_wakeup(static_cast<CURLM*>(m_Multi));
}

float iPhoneWWW::GetProgress()
{
    std::lock_guard<std::mutex> lock(m_DataLock);
    return m_Download->GetProgress();
}

float iPhoneWWW::GetUploadProgress()
{
    // A request without a body has nothing to send and counts as fully uploaded.
    if (m_Upload == nullptr)
        return 1.0f;
    std::lock_guard<std::mutex> lock(m_DataLock);
    return m_Upload->GetProgress();
}

core::string iPhoneWWW::GetError()
{
    {
        // The lock is dropped before the base class is asked: m_DataLock is not recursive, and a
        // base method calling a locking getter of this class would hang.
        std::lock_guard<std::mutex> lock(m_DataLock);
        if (!m_TransferError.empty())
            return m_TransferError;
    }
    return WWW::GetError();
}

core::string iPhoneWWW::GetResponseHeaders()
{
    std::lock_guard<std::mutex> lock(m_DataLock);
    return m_ResponseHeaders.ToText();
}

bool iPhoneWWW::IsDownloadUsable()
{
    // Content is marked complete only in FinishTransfer after a whole answer, so a failed or
    // cancelled transfer is not usable even if part of the body arrived.
    return m_Download->IsContentComplete();
}

void iPhoneWWW::WaitUntilDone()
{
    {
        std::unique_lock<std::mutex> lock(m_DoneLock);
        // The condition is tested before sleeping and after each wake-up, so a request that ended
        // earlier returns at once and a stray wake-up does no harm.
        m_DoneSignal.wait(lock, [this] { return m_RequestDone.load(std::memory_order_acquire); });
    }
    // Waited for after m_DoneLock is released; the end of the transfer alone does not mean the
    // bundle download has been collected.
    if (IStreamedBundleDownload* download = GetBundleDownload())
        download->WaitUntilCollected();
}

int64_t iPhoneWWW::GetResponseCode()
{
    std::lock_guard<std::mutex> lock(m_DataLock);
    // The code of the latest status line, so while a redirect is being followed it can be the 3xx
    // of the answer before.
    return m_Status.GetStatus();
}
