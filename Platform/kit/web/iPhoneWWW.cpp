#include "Platform/kit/web/iPhoneWWW.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/kit/web/iPhoneWWWHandlers.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
std::atomic<int32_t> s_iPhoneWWWLive{0};
std::once_flag s_iPhoneWWWCurlInit;

constexpr long kiPhoneWWWMaxRedirects = 30;
constexpr int kiPhoneWWWPollMilliseconds = 1000;

bool iPhoneWWWHeaderTextIsSafe(const core::string& text)
{
    for (char c : text)
    {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

// A Content-Length value: digits only, no overflow; 0 when it is not one.
uint64_t iPhoneWWWParseLength(const core::string& text)
{
    uint64_t value = 0;
    if (text.empty())
        return 0;
    for (char c : text)
    {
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
{
    s_iPhoneWWWLive.fetch_add(1);
    std::call_once(s_iPhoneWWWCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (postData != nullptr && postLength != 0)
        m_Upload = VELTO_NEW(iPhoneWWWUploadHandler, kMemWebRequest, postData, postLength);
    m_Download = VELTO_NEW(iPhoneWWWDownloadBuffer, kMemWebRequest, ElapsedRealtime());
    m_Multi = curl_multi_init();
    m_Thread = std::thread([this] { RunTransfer(); });
}

iPhoneWWW::~iPhoneWWW()
{
    Cancel();
    if (m_Thread.joinable())
    {
        if (m_Thread.get_id() == std::this_thread::get_id())
            m_Thread.detach(); // released from its own callback: the thread ends right after
        else
            m_Thread.join();
    }
    if (m_Multi != nullptr)
        curl_multi_cleanup(static_cast<CURLM*>(m_Multi));
    if (m_Upload != nullptr)
        m_Upload->Release();
    m_Download->Release();
    s_iPhoneWWWLive.fetch_sub(1);
}

WWW* iPhoneWWW::Create(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers,
                       bool useCache, const Hash128& versionHash, uint32_t expectedCRC)
{
    return VELTO_NEW(iPhoneWWW, kMemWebRequest, url, postData, postLength, headers, useCache, versionHash,
                     expectedCRC);
}

int32_t iPhoneWWW::GetLiveCount()
{
    return s_iPhoneWWWLive.load();
}

void InstallPlatformWebRequests()
{
    SetCreateWWWFunction(&iPhoneWWW::Create);
}

void iPhoneWWW::RunTransfer()
{
    CURLM* multi = static_cast<CURLM*>(m_Multi);
    CURL* easy = curl_easy_init();
    if (multi == nullptr || easy == nullptr)
    {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        FinishTransfer(core::string("Could not start the web request"), false);
        return;
    }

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
        headerList = curl_slist_append(headerList, line.c_str());
    }

    curl_easy_setopt(easy, CURLOPT_URL, m_Url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kiPhoneWWWMaxRedirects);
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
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_Upload->GetRemaining()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &iPhoneWWW::OnUploadRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
    }

    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished && !m_Cancelled.load(std::memory_order_acquire))
    {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
        {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            {
                result = message->data.result;
                finished = true;
            }
        }
        if (!finished && running == 0)
            finished = true; // ended without a message: treat as done with the last result
        if (!finished)
            curl_multi_poll(multi, nullptr, 0, kiPhoneWWWPollMilliseconds, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);

    core::string error(kMemWebRequest);
    bool complete = false;
    // A cancel may also end the transfer through a refused piece of the body.
    if (m_Cancelled.load(std::memory_order_acquire) && !(finished && result == CURLE_OK))
        error = "The web request was cancelled";
    else if (result != CURLE_OK)
        error = errorText[0] != '\0' ? core::string(errorText) : core::string(curl_easy_strerror(result));
    else
    {
        complete = true;
        std::lock_guard<std::mutex> lock(m_DataLock);
        if (m_Status.IsError())
            error = m_StatusText;
    }
    FinishTransfer(error, complete);
}

void iPhoneWWW::FinishTransfer(const core::string& error, bool complete)
{
    {
        std::lock_guard<std::mutex> lock(m_DataLock);
        m_TransferError = error;
        if (complete)
            m_Download->OnCompleteContent();
    }
    // The end reaches the bundle download whatever happened, so it can finish.
    FeedReceivedData(true);
    {
        std::lock_guard<std::mutex> lock(m_DoneLock);
        m_RequestDone.store(true, std::memory_order_release);
    }
    m_DoneSignal.notify_all();
}

size_t iPhoneWWW::OnBody(char* data, size_t size, size_t count, void* self)
{
    iPhoneWWW& www = *static_cast<iPhoneWWW*>(self);
    const size_t bytes = size * count;
    if (www.m_Cancelled.load(std::memory_order_acquire))
        return 0;
    // curl hands at most CURL_MAX_WRITE_SIZE at once; the cast cannot cut.
    uint32_t accepted = 0;
    {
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

size_t iPhoneWWW::OnHeaderLine(char* data, size_t size, size_t count, void* self)
{
    iPhoneWWW& www = *static_cast<iPhoneWWW*>(self);
    const size_t bytes = size * count;
    core::string line(kMemWebRequest);
    line.Append(data, bytes);
    std::lock_guard<std::mutex> lock(www.m_DataLock);
    if (bytes >= 5 && std::strncmp(data, "HTTP/", 5) == 0)
    {
        // A new response (after a redirect or an interim 1xx) starts afresh.
        www.m_ResponseHeaders.Clear();
        const char* space = static_cast<const char*>(std::memchr(data, ' ', bytes));
        const int64_t code = space != nullptr ? std::strtoll(space + 1, nullptr, 10) : 0;
        www.m_Status.SetStatus(code);
        size_t end = bytes;
        while (end > 0 && (data[end - 1] == '\r' || data[end - 1] == '\n'))
            --end;
        www.m_StatusText.clear();
        if (space != nullptr && static_cast<size_t>(space + 1 - data) < end)
            www.m_StatusText.Append(space + 1, end - static_cast<size_t>(space + 1 - data));
        return bytes;
    }
    if (line == "\r\n" || line == "\n")
    {
        // End of a header block: a final response announces its body's length.
        if (www.m_Status.IsFinalResponse())
        {
            const core::string* length = www.m_ResponseHeaders.Find(core::string("Content-Length"));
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
    const uint64_t wanted = std::min<uint64_t>(static_cast<uint64_t>(size) * count, UINT32_MAX - 1);
    std::lock_guard<std::mutex> lock(www.m_DataLock);
    const uint32_t read = www.m_Upload->ReadData(buffer, 1, static_cast<uint32_t>(wanted));
    return read == kUploadNoData ? 0 : read;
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
    return m_Download->IsContentComplete() ? 0.0 : m_Download->GetStoredEstimate();
}

void iPhoneWWW::Cancel()
{
    m_Cancelled.store(true, std::memory_order_release);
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
    if (m_Upload == nullptr)
        return 1.0f;
    std::lock_guard<std::mutex> lock(m_DataLock);
    return m_Upload->GetProgress();
}

core::string iPhoneWWW::GetError()
{
    {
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
    return m_Download->IsContentComplete();
}

void iPhoneWWW::WaitUntilDone()
{
    {
        std::unique_lock<std::mutex> lock(m_DoneLock);
        m_DoneSignal.wait(lock, [this] { return m_RequestDone.load(std::memory_order_acquire); });
    }
    if (IStreamedBundleDownload* download = GetBundleDownload())
        download->WaitUntilCollected();
}

int64_t iPhoneWWW::GetResponseCode()
{
    std::lock_guard<std::mutex> lock(m_DataLock);
    return m_Status.GetStatus();
}
