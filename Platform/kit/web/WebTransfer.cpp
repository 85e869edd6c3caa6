/*
 * Carries out one web request at a time through libcurl's multi interface, calling curl through
 * the function table from GetCurlLibrary. Perform sets up an easy handle, drives it in a loop and
 * reports the result to the client. On the way curl calls the static functions below, which find
 * the client through a WebTransferCallbacks on Perform's stack and call it inside
 * WebTransferGuard. Cancel shares just an atomic flag and the multi handle with that loop. The
 * free functions split a URL, read a file and check a method word.
 */
#include "Platform/kit/web/WebTransfer.h"

#include "Platform/kit/web/CurlLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <type_traits>

namespace kit
{
namespace
{
std::once_flag s_WebTransferCurlInit;

constexpr long kWebTransferMaxRedirects = 30;
// Upper bound of one wait in Perform's loop; socket activity or the wake-up from Cancel ends the
// wait sooner.
constexpr int kWebTransferPollMilliseconds = 1000;

// The user pointer of every curl callback here. It lives on Perform's stack, so the easy handle
// must be gone before Perform returns.
struct WebTransferCallbacks
{
    WebTransfer* transfer;
    WebTransferClient* client;
    // The last count given to OnUploadProgress, kept so that a repeated count is not reported
    // twice.
    uint64_t uploadReported = 0;
    // What a client callback threw, when one did: the transfer then fails
    // with it instead of the exception unwinding through the transport's C
    // frames (which would end the process).
    std::string thrown;
};

// Runs one client callback; an exception it throws is kept and answered with
// the value that makes the transport stop.
template <typename Result, typename Call>
Result WebTransferGuard(WebTransferCallbacks& callbacks, Result stop, Call&& call)
{
    // After one exception the client is not called through this guard again, so the first text is
    // the one that is reported.
    if (!callbacks.thrown.empty())
        return stop;
    try
    {
        return call();
    }
    catch (const std::exception& exception)
    {
        callbacks.thrown = exception.what();
    }
    catch (...)
    {
        callbacks.thrown = "an unknown exception";
    }
    // A non-empty text is also the mark that something was thrown, so an exception whose what() is
    // empty needs a text of its own.
    if (callbacks.thrown.empty())
        callbacks.thrown = "an exception without a message";
    return stop;
}

// curl compares the answer with the count it offered: anything less ends the transfer with a write
// error, which is how a client's false stops it.
size_t WebTransferOnBody(char* data, size_t size, size_t count, void* user)
{
    auto& callbacks = *static_cast<WebTransferCallbacks*>(user);
    const size_t bytes = size * count;
    return WebTransferGuard<size_t>(callbacks, 0,
                                    [&] { return callbacks.client->OnBody(data, bytes) ? bytes : size_t{0}; });
}

// Keeps the same contract as WebTransferOnBody. curl calls it for the header blocks of interim
// answers and redirects too, not just for the last one.
size_t WebTransferOnHeaderLine(char* data, size_t size, size_t count, void* user)
{
    auto& callbacks = *static_cast<WebTransferCallbacks*>(user);
    const size_t bytes = size * count;
    return WebTransferGuard<size_t>(callbacks, 0,
                                    [&] { return callbacks.client->OnHeaderLine(data, bytes) ? bytes : size_t{0}; });
}

size_t WebTransferOnUploadRead(char* buffer, size_t size, size_t count, void* user)
{
    auto& callbacks = *static_cast<WebTransferCallbacks*>(user);
    return WebTransferGuard<size_t>(callbacks, CURL_READFUNC_ABORT,
                                    [&]
                                    {
                                        // The client's abort value is translated because the
                                        // client knows nothing of curl's constants; passed on as
                                        // it is, it would be read as an impossible byte count. 0
                                        // passes through and ends the body.
                                        const size_t read = callbacks.client->OnUploadRead(buffer, size * count);
                                        return read == kWebUploadAbort ? size_t{CURL_READFUNC_ABORT} : read;
                                    });
}

// The seek callback's offset is curl_off_t.
static_assert(std::is_same_v<curl_off_t, int64_t>);

int WebTransferOnProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploadNow)
{
    auto& callbacks = *static_cast<WebTransferCallbacks*>(user);
    return WebTransferGuard<int>(callbacks, 1,
                                 [&]
                                 {
                                     // curl calls this often, whether or not bytes moved. Upload
                                     // counts of 0, 4096, 4096 and 8192 reach the client as two
                                     // reports, 4096 and 8192.
                                     if (uploadNow > 0 && static_cast<uint64_t>(uploadNow) != callbacks.uploadReported)
                                     {
                                         callbacks.uploadReported = static_cast<uint64_t>(uploadNow);
                                         callbacks.client->OnUploadProgress(static_cast<uint64_t>(uploadNow),
                                                                            static_cast<uint64_t>(uploadTotal));
                                     }
                                     // A nonzero answer makes curl abort, so a cancel also takes
                                     // effect inside multi_perform and not just between two turns
                                     // of Perform's loop.
                                     return callbacks.transfer->IsCancelled() ? 1 : 0;
                                 });
}

int WebTransferOnUploadSeek(void* user, curl_off_t offset, int origin)
{
    auto& callbacks = *static_cast<WebTransferCallbacks*>(user);
    // The client can only start over, so any other position is declined. CURL_SEEKFUNC_CANTSEEK
    // leaves curl free to find another way, while CURL_SEEKFUNC_FAIL, the answer after an
    // exception, fails the transfer.
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return WebTransferGuard<int>(callbacks, CURL_SEEKFUNC_FAIL,
                                 [&]
                                 {
                                     callbacks.client->OnUploadRewind();
                                     return CURL_SEEKFUNC_OK;
                                 });
}
} // namespace

WebTransfer::WebTransfer()
{
    const CurlLibrary* curl = GetCurlLibrary();
    if (curl == nullptr)
        return; // every Perform ends not started, with the loader's text
    // Constructors running at the same time on other threads wait here until the one global_init
    // has returned, so multi_init comes after it for all of them.
    std::call_once(s_WebTransferCurlInit, [curl] { curl->global_init(CURL_GLOBAL_DEFAULT); });
    m_Multi = curl->multi_init();
}

WebTransfer::~WebTransfer()
{
    // A multi handle exists only once the library is loaded.
    if (m_Multi != nullptr)
        GetCurlLibrary()->multi_cleanup(static_cast<CURLM*>(m_Multi));
}

void WebTransfer::Cancel()
{
    // The flag is stored before the wake-up, so the loop that wakes finds it set. Nothing here
    // clears it again: a cancelled object stays cancelled.
    m_Cancelled.store(true, std::memory_order_release);
    if (m_Multi != nullptr)
        GetCurlLibrary()->multi_wakeup(static_cast<CURLM*>(m_Multi));
}

const char* WebTransfer::GetEffectiveUrl() const
{
    // The text belongs to the easy handle and goes away with it, so a caller that needs it after
    // the callback must copy it.
    char* current = nullptr;
    if (m_Easy == nullptr ||
        GetCurlLibrary()->easy_getinfo(static_cast<CURL*>(m_Easy), CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK)
        return nullptr;
    return current;
}

void WebTransfer::Perform(const WebTransferRequest& request, WebTransferClient& client)
{
    CURLM* multi = static_cast<CURLM*>(m_Multi);
    if (multi == nullptr)
    {
        // The outcome keeps its default, kNotStarted; here and after a failed easy_init the client
        // still gets its OnTransferEnd.
        WebTransferEnd end;
        end.error = GetCurlLibraryError();
        client.OnTransferEnd(end);
        return;
    }
    const CurlLibrary& curl = *GetCurlLibrary();
    CURL* easy = curl.easy_init();
    if (easy == nullptr)
    {
        client.OnTransferEnd(WebTransferEnd{});
        return;
    }

    // curl keeps only pointers to callbacks, errorText and headerList, so all three have to
    // outlive the easy handle, which is cleaned up further down.
    WebTransferCallbacks callbacks{this, &client, 0, {}};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headerList = nullptr;
    for (const std::string& line : request.headerLines)
        headerList = curl.slist_append(headerList, line.c_str());

    // The system's anchors and the named ones, as one list: the transport
    // takes either a file or a list in memory, not both.
    std::string trustAnchors;
    if (!request.trustedCertificates.empty())
    {
        // The list in memory takes the place of curl's default file, so that file's text has to be
        // copied into it. When curl names no file, or it cannot be read, the list holds the
        // request's certificates alone.
        char* systemFile = nullptr;
        if (curl.easy_getinfo(easy, CURLINFO_CAINFO, &systemFile) == CURLE_OK && systemFile != nullptr)
            trustAnchors = ReadWebFile(systemFile);
        // The line break keeps the first named certificate's opening line apart from the file's
        // last line when the file does not end with one.
        trustAnchors += "\n" + request.trustedCertificates;
        curl_blob blob{trustAnchors.data(), trustAnchors.size(), CURL_BLOB_COPY};
        curl.easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // A file address works only as the request's own URL: the redirect list below leaves it out,
    // so a server's answer cannot lead the transfer to a local file.
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(easy, CURLOPT_MAXREDIRS, kWebTransferMaxRedirects);
    // Keeps curl from using signals for its timeouts; signals belong to the whole process and this
    // runs on worker threads.
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, std::max(request.connectSeconds, 1L));
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(request.stallSeconds, 1L));
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebTransferOnBody);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &callbacks);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebTransferOnHeaderLine);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, &callbacks);
    // curl leaves the progress function uncalled by default. Without this line there would be no
    // upload progress and no check for a cancel during multi_perform.
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebTransferOnProgress);
    curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &callbacks);
    if (!request.user.empty())
    {
        // easy_setopt is variadic and reads a long here, while the constant is unsigned; hence the
        // cast.
        curl.easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl.easy_setopt(easy, CURLOPT_USERNAME, request.user.c_str());
        curl.easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
    }
    // The options pick how curl moves the body, and CURLOPT_CUSTOMREQUEST then replaces just the
    // method word. A PUT with a body becomes an upload, a PATCH with a body a post renamed to
    // PATCH, and a DELETE without one a plain get renamed to DELETE.
    const bool post = request.method == "POST";
    if (request.method == "HEAD")
        curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else if (request.method == "PUT" && request.hasBody)
        curl.easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    else if (post || request.hasBody)
        curl.easy_setopt(easy, CURLOPT_POST, 1L);
    if (request.method != "GET" && request.method != "HEAD" && !post && !(request.method == "PUT" && request.hasBody))
        curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // The length is announced before the body is read. A POST without a body must say 0: left
    // unset, curl would try to fetch a body through a read function that is not installed in that
    // case.
    if (request.method == "PUT" && request.hasBody)
        curl.easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.uploadLength));
    else if (post || request.hasBody)
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.hasBody ? request.uploadLength : 0));
    if (request.hasBody)
    {
        curl.easy_setopt(easy, CURLOPT_READFUNCTION, &WebTransferOnUploadRead);
        curl.easy_setopt(easy, CURLOPT_READDATA, &callbacks);
        // A followed redirect sends the body again from its start.
        curl.easy_setopt(easy, CURLOPT_SEEKFUNCTION, &WebTransferOnUploadSeek);
        curl.easy_setopt(easy, CURLOPT_SEEKDATA, &callbacks);
        // A post stays a post with its body through 301, 302 and 303 too:
        // turned into a bare GET it would lose the form and the target's answer
        // to the GET would pass for the post's. Where it may go is the client's
        // to decide, at the header block that asks for the redirect.
        curl.easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    }

    // Set before the loop because GetEffectiveUrl, called from the client's callbacks, reads it.
    m_Easy = easy;
    curl.multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    bool finished = false;
    // The flag is tested before the first multi_perform, so an object that was already cancelled
    // sends nothing.
    while (!finished && !IsCancelled())
    {
        int running = 0;
        if (curl.multi_perform(multi, &running) != CURLM_OK)
        {
            // A failure of the multi handle brings no CURLcode of its own, so this one is reported
            // for it.
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl.multi_info_read(multi, &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            {
                // Taken out of the message at once: the message does not outlive
                // multi_remove_handle.
                result = message->data.result;
                finished = true;
            }
        }
        if (!finished && running == 0)
            finished = true; // ended without a message: treat as done with the last result
        if (!finished)
            curl.multi_poll(multi, nullptr, 0, kWebTransferPollMilliseconds, nullptr);
    }
    // The order matters: the handle leaves the multi handle before it is destroyed, and the header
    // list is freed only when no handle refers to it.
    curl.multi_remove_handle(multi, easy);
    curl.easy_cleanup(easy);
    m_Easy = nullptr;
    curl.slist_free_all(headerList);

    WebTransferEnd end;
    // Tested first, because curl's own result would only say that a callback stopped the transfer.
    if (!callbacks.thrown.empty())
    {
        end.outcome = WebTransferEnd::kFailed;
        end.error = "The web request failed while handling what it received: " + callbacks.thrown;
        end.code = static_cast<int32_t>(CURLE_ABORTED_BY_CALLBACK);
    }
    else if (finished && result == CURLE_OK)
    {
        end.outcome = WebTransferEnd::kCompleted;
    }
    else
    {
        // A cancel seen by the loop's condition arrives here with result still CURLE_OK, so a
        // failed end can carry code 0. Success is told by the outcome, not by the code.
        end.outcome = WebTransferEnd::kFailed;
        end.error = errorText[0] != '\0' ? std::string(errorText) : std::string(curl.easy_strerror(result));
        end.code = static_cast<int32_t>(result);
    }
    // Called outside the guard and after the cleanup: an exception from here reaches Perform's
    // caller, and GetEffectiveUrl already answers null.
    client.OnTransferEnd(end);
}

bool SplitWebUrl(const char* base, const char* url, std::string& scheme, std::string& host)
{
    const CurlLibrary* library = GetCurlLibrary();
    if (library == nullptr)
        return false;
    const CurlLibrary& curl = *library;
    CURLU* handle = curl.url();
    if (handle == nullptr)
        return false;
    // Setting the whole URL a second time resolves it against the first: a url of "/next" keeps
    // the base's scheme and host, while an absolute one replaces them.
    bool parsed = (base == nullptr || curl.url_set(handle, CURLUPART_URL, base, 0) == CURLUE_OK) &&
                  curl.url_set(handle, CURLUPART_URL, url, 0) == CURLUE_OK;
    char* schemePart = nullptr;
    char* hostPart = nullptr;
    parsed = parsed && curl.url_get(handle, CURLUPART_SCHEME, &schemePart, 0) == CURLUE_OK &&
             curl.url_get(handle, CURLUPART_HOST, &hostPart, 0) == CURLUE_OK;
    // The outputs are written only when both parts were found; on false the caller's strings keep
    // their old values.
    if (parsed)
    {
        scheme = schemePart;
        host = hostPart;
        for (std::string* part : {&scheme, &host})
        {
            for (char& c : *part)
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    // Both pointers start as null, so the failed paths can share this cleanup.
    curl.free(schemePart);
    curl.free(hostPart);
    curl.url_cleanup(handle);
    return parsed;
}
} // namespace kit

namespace kit
{
std::string ReadWebFile(const char* path)
{
    std::string bytes;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return bytes;
    char buffer[65536];
    size_t got = 0;
    // A file of 150000 bytes takes appends of 65536, 65536 and 18928 bytes, then a read of 0 ends
    // the loop.
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

bool IsWebMethodToken(const std::string& method)
{
    if (method.empty())
        return false;
    for (char c : method)
    {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // strchr also finds the terminator of its string, so a zero character would pass without
        // its own test. "PATCH" is accepted; "GET /x" fails at the space.
        if (!alnum && (c == '\0' || std::strchr("!#$%&'*+-.^_`|~", c) == nullptr))
            return false;
    }
    return true;
}
} // namespace kit
