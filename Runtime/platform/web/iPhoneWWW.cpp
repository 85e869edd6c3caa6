#include "Runtime/platform/web/iPhoneWWW.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/web/iPhoneWWWHandlers.h"

namespace
{
std::atomic<int32_t> s_iPhoneWWWLive{0};
std::atomic<long> s_iPhoneWWWConnectSeconds{60};
std::atomic<long> s_iPhoneWWWStallSeconds{120};

bool iPhoneWWWHeaderTextIsSafe(const core::string& text)
{
    for (char c : text)
    {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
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

struct iPhoneWWWUrlParts
{
    std::string scheme;
    std::string host;
};

bool iPhoneWWWSplitUrl(const char* base, const char* url, iPhoneWWWUrlParts& parts)
{
    return kit::SplitWebUrl(base, url, parts.scheme, parts.host);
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

// The request's header lines; one with a line break would start a header (or
// a request) of its own and is left out with an error.
std::vector<std::string> iPhoneWWWHeaderLines(const WWWRequestHeaders& headers)
{
    std::vector<std::string> lines;
    for (const auto& [name, value] : headers)
    {
        if (name.empty() || name.Find(":") != core::string::npos || !iPhoneWWWHeaderTextIsSafe(name) ||
            !iPhoneWWWHeaderTextIsSafe(value))
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Web request header '%s' is not sent: names and values are single lines", name.c_str());
            continue;
        }
        // "Name;" sends a header with an empty value ("Name:" would remove it).
        const core::string line = value.empty() ? name + ";" : name + ": " + value;
        lines.emplace_back(line.c_str(), line.size());
    }
    return lines;
}
} // namespace

iPhoneWWW::iPhoneWWW(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers,
                     bool useCache, const Hash128& versionHash, uint32_t expectedCRC)
    : WWW(useCache, versionHash, expectedCRC)
    , m_Url(url, kMemWebRequest)
    , m_StatusText(kMemWebRequest)
    , m_TransferError(kMemWebRequest)
    , m_RedirectRefusal(kMemWebRequest)
{
    s_iPhoneWWWLive.fetch_add(1);
    // Callers pass -1 as the length of "no body" (the signed length of the
    // request interface); read as a size it would copy past any buffer.
    if (postData != nullptr && postLength != 0 && postLength != static_cast<size_t>(-1))
        m_Upload = VELTO_NEW(iPhoneWWWUploadHandler, kMemWebRequest, postData, postLength);
    m_Download = VELTO_NEW(iPhoneWWWDownloadBuffer, kMemWebRequest, ElapsedRealtime());
    kit::WebTransferRequest request;
    request.url.assign(m_Url.c_str(), m_Url.size());
    request.headerLines = iPhoneWWWHeaderLines(headers);
    request.connectSeconds = s_iPhoneWWWConnectSeconds.load(std::memory_order_relaxed);
    request.stallSeconds = s_iPhoneWWWStallSeconds.load(std::memory_order_relaxed);
    if (m_Upload != nullptr)
    {
        request.post = true;
        request.uploadLength = m_Upload->GetRemaining();
    }
    m_Transfer.Start(request, *this);
}

iPhoneWWW::~iPhoneWWW()
{
    m_Transfer.Stop();
    if (m_Upload != nullptr)
        m_Upload->Release();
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

void iPhoneWWW::SetTransferTimeLimits(long connectSeconds, long stallSeconds)
{
    s_iPhoneWWWConnectSeconds.store(std::max(connectSeconds, 1L), std::memory_order_relaxed);
    s_iPhoneWWWStallSeconds.store(std::max(stallSeconds, 1L), std::memory_order_relaxed);
}

bool iPhoneWWW::IsRedirectFollowed(const char* fromUrl, const char* location, core::string* refusal)
{
    iPhoneWWWUrlParts from;
    iPhoneWWWUrlParts to;
    const bool fromParsed = iPhoneWWWSplitUrl(nullptr, fromUrl, from);
    const bool toParsed = fromParsed && iPhoneWWWSplitUrl(fromUrl, location, to);
    bool followed = false;
    if (toParsed && to.scheme == "https")
        followed = true;
    else if (toParsed && to.scheme == "http" && from.scheme == "http")
        followed = !iPhoneWWWIsLoopbackHost(from.host) || iPhoneWWWIsLoopbackHost(to.host);
    if (!followed && refusal != nullptr)
    {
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

void iPhoneWWW::OnTransferEnd(const kit::WebTransferEnd& end)
{
    core::string error(kMemWebRequest);
    bool complete = false;
    // A cancel may also end the transfer through a refused piece of the body.
    if (end.outcome == kit::WebTransferEnd::kNotStarted)
        error = "Could not start the web request";
    else if (m_Transfer.IsCancelled() && end.outcome != kit::WebTransferEnd::kCompleted)
        error.clear(); // the caller asked for the end: it is no failure of the request
    else if (end.outcome == kit::WebTransferEnd::kFailed && !m_RedirectRefusal.empty())
        error = m_RedirectRefusal;
    else if (end.outcome == kit::WebTransferEnd::kFailed)
        error = core::string(end.error.c_str());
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

bool iPhoneWWW::OnBody(const char* data, size_t size)
{
    if (m_Transfer.IsCancelled())
        return false;
    // The transport hands at most a few kilobytes at once; the cast cannot cut.
    uint32_t accepted = 0;
    {
        std::lock_guard<std::mutex> lock(m_DataLock);
        accepted = m_Download->ReceiveData(data, static_cast<uint32_t>(size));
    }
    if (accepted != size)
        return false; // out of memory: the transfer fails
    FeedReceivedData(false);
    const uint64_t archiveSize = GetExpectedArchiveSize();
    if (archiveSize != 0)
    {
        std::lock_guard<std::mutex> lock(m_DataLock);
        m_Download->ReserveForArchive(archiveSize);
    }
    return true;
}

bool iPhoneWWW::OnHeaderLine(const char* data, size_t size)
{
    core::string line(kMemWebRequest);
    line.Append(data, size);
    std::lock_guard<std::mutex> lock(m_DataLock);
    if (size >= 5 && std::strncmp(data, "HTTP/", 5) == 0)
    {
        // A new response (after a redirect or an interim 1xx) starts afresh.
        m_ResponseHeaders.Clear();
        const char* space = static_cast<const char*>(std::memchr(data, ' ', size));
        const int64_t code = space != nullptr ? std::strtoll(space + 1, nullptr, 10) : 0;
        m_Status.SetStatus(code);
        size_t end = size;
        while (end > 0 && (data[end - 1] == '\r' || data[end - 1] == '\n'))
            --end;
        m_StatusText.clear();
        if (space != nullptr && static_cast<size_t>(space + 1 - data) < end)
            m_StatusText.Append(space + 1, end - static_cast<size_t>(space + 1 - data));
        // The status line is one of the response's fields, so the header text
        // a script reads tells which answer the other fields came with.
        m_ResponseHeaders.SetHeader(core::string("Status"), core::string("HTTP/1.1 ") + m_StatusText, true);
        return true;
    }
    if (line == "\r\n" || line == "\n")
    {
        // End of a header block. The transport follows the Location of any 3xx
        // answer once this block is read: a refused target ends the transfer
        // here, before anything is sent to it.
        const int64_t status = m_Status.GetStatus();
        const core::string* location =
            status >= 300 && status < 400 ? m_ResponseHeaders.Find(core::string("Location")) : nullptr;
        if (location != nullptr)
        {
            const char* current = m_Transfer.GetEffectiveUrl();
            if (!IsRedirectFollowed(current != nullptr ? current : m_Url.c_str(), location->c_str(),
                                    &m_RedirectRefusal))
                return false;
        }
        // A final response announces its body's length.
        if (m_Status.IsFinalResponse())
        {
            const core::string* length = m_ResponseHeaders.Find(core::string("Content-Length"));
            const uint64_t announced = length != nullptr ? iPhoneWWWParseLength(*length) : 0;
            if (announced != 0)
                m_Download->ReserveForContentLength(announced);
        }
        return true;
    }
    m_ResponseHeaders.ParseHeaders(line);
    return true;
}

size_t iPhoneWWW::OnUploadRead(char* buffer, size_t size)
{
    if (m_Transfer.IsCancelled())
        return kit::kWebUploadAbort;
    const uint64_t wanted = std::min<uint64_t>(size, UINT32_MAX - 1);
    std::lock_guard<std::mutex> lock(m_DataLock);
    const uint32_t read = m_Upload->ReadData(buffer, 1, static_cast<uint32_t>(wanted));
    return read == kUploadNoData ? 0 : read;
}

void iPhoneWWW::OnUploadRewind()
{
    std::lock_guard<std::mutex> lock(m_DataLock);
    m_Upload->Reset();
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
    m_Transfer.Cancel();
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
