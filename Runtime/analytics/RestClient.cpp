/*
 * Runs one web request at a time and passes its result to a downloader. StartRequest clears the
 * former answer and creates the request; Poll then watches for its end, has ParseOnce turn headers
 * and error text into a code and a status, and on success gives the body to the downloader before
 * the listener is told. The file downloader opens its target only when a body is handed over, so a
 * failed request leaves the old content alone. Client state is guarded by one recursive lock,
 * since locked methods call each other.
 */
#include "Runtime/analytics/RestClient.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/platform/web/WWW.h"
#include "Runtime/platform/web/iPhoneWWW.h"

namespace VeltoEngine::CloudWebService
{
namespace
{
// Keeps downloaded service files out of device backups where that exists.
constexpr uint32_t kDownloadFileAttributes = 10;

std::atomic<uint64_t> s_PostAnswerLimit{WWWRestClient::kDefaultPostAnswerLimit};
std::atomic<uint64_t> s_DownloadLimit{WWWRestClient::kDefaultDownloadLimit};

core::string UpperCased(const core::string& text)
{
    core::string upper(text);
    char* data = upper.MutableData();
    for (size_t i = 0; i < upper.size(); ++i)
        if (data[i] >= 'a' && data[i] <= 'z')
            data[i] = static_cast<char>(data[i] - 'a' + 'A');
    return upper;
}

bool StartsWith(const char* text, size_t length, const char* prefix)
{
    const size_t prefixLength = std::strlen(prefix);
    return length >= prefixLength && std::memcmp(text, prefix, prefixLength) == 0;
}
} // namespace

// ---- Downloaders ----------------------------------------------------------------

size_t RestDownloader::OnDataReceived(const uint8_t*, size_t length)
{
    return length;
}

void RestDownloader::SetContext(void*) {}

void RestDownloader::Finish(bool failed)
{
    // The flags are set before the call so that the listener already sees IsDone and HasFailed in
    // their final state.
    m_Done = true;
    m_Failed = failed;
    if (m_Listener != nullptr)
        m_Listener->OnDownloadComplete(*this);
}

void RestDownloader::OnSuccess()
{
    Finish(false);
}

void RestDownloader::OnFailure()
{
    Finish(true);
}

RestFileDownloader::~RestFileDownloader()
{
    CloseFile();
}

void RestFileDownloader::CloseFile()
{
    if (m_File != nullptr)
    {
        std::fclose(m_File);
        m_File = nullptr;
    }
}

bool RestFileDownloader::SetDestinationPath(const core::string& path)
{
    // Ends the use of a former target first, so one downloader can serve several files in turn.
    // m_Ready stays false on the early return below, which makes OnDataReceived refuse bytes.
    CloseFile();
    m_Ready = m_Opened = m_OpenFailed = false;
    m_BytesWritten = 0;
    m_Path = path;
    const core::string folder = DeleteLastPathComponent(path);
    if (!folder.empty() && !DirectoryExists(folder) && !MakeDirectoryWithParents(folder))
        return false;
    m_Ready = EnsureFileExists(path.c_str());
    return m_Ready;
}

size_t RestFileDownloader::OnDataReceived(const uint8_t* data, size_t length)
{
    if (m_OpenFailed || !m_Ready)
        return 0;
    // Opening waits for the first call because "wb" empties the file. The length test comes only
    // after the open, so a successful but empty answer empties the file too.
    if (!m_Opened)
    {
        ApplyFileAttributes(m_Path, kDownloadFileAttributes, kDownloadFileAttributes);
        m_File = std::fopen(m_Path.c_str(), "wb");
        m_Opened = m_File != nullptr;
        m_OpenFailed = !m_Opened;
        if (!m_Opened)
            return 0;
    }
    if (length == 0)
        return 0;
    const size_t written = std::fwrite(data, 1, length, m_File);
    m_BytesWritten += written;
    return written;
}

void RestFileDownloader::OnSuccess()
{
    // Closing flushes the buffered bytes, so the listener told next can read what was written.
    CloseFile();
    RestDownloader::OnSuccess();
}

void RestFileDownloader::OnFailure()
{
    CloseFile();
    RestDownloader::OnFailure();
}

template <typename ClientType, typename HeaderMapType>
bool WebFileDownloader<ClientType, HeaderMapType>::Start(const core::string& serviceFolder,
                                                         const core::string& relativePath, const core::string& url)
{
    // The client is set up even when the destination then fails, so the result speaks for the
    // folder and file alone. The client is a member of this downloader, so both live equally long
    // and the raw pointer holds.
    m_Client.SetUrl(url);
    m_Client.SetDownloader(this);
    m_RelativePath = relativePath;
    return SetDestinationPath(AppendPathComponent(serviceFolder, relativePath));
}

template class WebFileDownloader<WWWRestClient, WWWRestHeaderMap>;

// ---- Clients --------------------------------------------------------------------

template <typename HeaderMapType>
bool RestClient<HeaderMapType>::GetResponseHeader(const core::string& name, core::string& value)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto found = m_ResponseHeaders.find(name);
    // Parsed names are stored upper-cased, so "Content-Length" misses on the first lookup and is
    // found as "CONTENT-LENGTH" on the second.
    if (found == m_ResponseHeaders.end())
        found = m_ResponseHeaders.find(UpperCased(name));
    if (found == m_ResponseHeaders.end())
        return false;
    value = found->second;
    return true;
}

template class RestClient<WWWRestHeaderMap>;

WWWRestClient::~WWWRestClient()
{
    ReleaseRequest();
}

void WWWRestClient::ReleaseRequest()
{
    if (m_Request != nullptr)
    {
        m_Request->Release();
        m_Request = nullptr;
    }
}

void WWWRestClient::SetPostData(const void* data, size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Copied: a body set up by one job may be gone before the driver starts or
    // re-sends the request.
    m_HasPostData = data != nullptr && length != 0;
    // A null or empty body drops the former one; the next request then carries no body and runs
    // under the download limit.
    if (m_HasPostData)
        m_PostData.Assign(static_cast<const char*>(data), length);
    else
        m_PostData.clear();
}

void WWWRestClient::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Only the answer side is cleared. URL, request headers and body stay, as StartRequest calls
    // this just before it uses them.
    m_ResponseCode = 0;
    m_Status = kNotParsed;
    m_ResponseHeaders.clear();
    ReleaseRequest();
    if (m_Downloader != nullptr)
        m_Downloader->ResetStatus();
}

void WWWRestClient::SetPostAnswerLimit(uint64_t bytes)
{
    s_PostAnswerLimit.store(bytes, std::memory_order_relaxed);
}

uint64_t WWWRestClient::GetPostAnswerLimit()
{
    return s_PostAnswerLimit.load(std::memory_order_relaxed);
}

void WWWRestClient::SetDownloadLimit(uint64_t bytes)
{
    s_DownloadLimit.store(bytes, std::memory_order_relaxed);
}

uint64_t WWWRestClient::GetDownloadLimit()
{
    return s_DownloadLimit.load(std::memory_order_relaxed);
}

bool WWWRestClient::StartRequest()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    Reset();
    // The limit holds from the transfer's first report.
    WWWRequestOptions options;
    // Get and Post both end up here, so the stored body and not the method called decides the
    // request: with a body the default limit is 1048576 bytes, without one 16777216.
    options.bodyLimit = m_HasPostData ? GetPostAnswerLimit() : GetDownloadLimit();
    m_Request = CreateWWW(m_Url.c_str(), m_HasPostData ? m_PostData.data() : nullptr,
                          m_HasPostData ? m_PostData.size() : 0, m_RequestHeaders, false, Hash128(), 0, options);
    if (m_Request != nullptr && m_Request->GetKind() == WWW::kPlatformRequest)
    {
        // Set before the first piece can have grown the buffer far: the
        // transfer runs on a queue thread and applies it from its next piece.
        static_cast<iPhoneWWW*>(m_Request)->SetKeepBody(m_Downloader != nullptr && m_Downloader->KeepsBody());
    }
    return m_Request != nullptr;
}

bool WWWRestClient::IsDone()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Request != nullptr && m_Request->IsDone();
}

bool WWWRestClient::HasRequest()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Request != nullptr;
}

void WWWRestClient::ParseResponse(const core::string& headerText, const core::string& errorText, int32_t& code,
                                  int32_t& status, WWWRestHeaderMap& headers)
{
    code = 0;
    bool readingHeaders = false;
    const char* text = headerText.c_str();
    const size_t size = headerText.size();
    size_t start = 0;
    while (start < size)
    {
        const void* feed = std::memchr(text + start, '\n', size - start);
        size_t end = feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - text) : size;
        const size_t next = end + 1;
        // Lines may end in CR LF.
        if (end > start && text[end - 1] == '\r')
            --end;
        const char* line = text + start;
        const size_t length = end - start;
        start = next;
        // A blank line does not end the parse. Of "HTTP/1.1 100 Continue", a blank line and
        // "HTTP/1.1 200 OK" the last status line wins, and the code is 200.
        if (length == 0)
            continue;
        // Once a header has been read, a line that begins with HTTP counts as a header too, so a
        // header name with these letters is not taken for a status.
        if (!StartsWith(line, length, "HTTP") || readingHeaders)
        {
            core::string lineText(kMemCloudService);
            lineText.Append(line, length);
            const size_t separator = lineText.Find(": ");
            if (separator == core::string::npos)
                continue;
            // For "Age: 5" the separator is at 3 and the value length is 6 - 3 - 2 = 1. A repeated
            // name keeps its last value.
            const core::string name = UpperCased(lineText.substr(0, separator));
            headers[name] = lineText.substr(separator + 2, length - separator - 2);
            readingHeaders = true;
            continue;
        }
        // A status line: its second blank-separated part is the code.
        size_t at = 0;
        // In "HTTP/1.1 204 No Content" the first loop stops at 8 and the second at 9, where strtol
        // reads 204 and stops at the blank.
        while (at < length && line[at] != ' ')
            ++at;
        while (at < length && line[at] == ' ')
            ++at;
        if (at < length)
            code = static_cast<int32_t>(std::strtol(line + at, nullptr, 10));
        readingHeaders = false;
    }
    // An error text overrides the status line: "404 Not Found" gives 404, and a text without a
    // leading number gives 0, which counts as failed below.
    if (!errorText.empty())
        code = static_cast<int32_t>(std::strtol(errorText.c_str(), nullptr, 10));
    else if (code == 0)
        code = 200;
    status = code >= 200 && code <= 204 ? kSucceeded : kFailed;
}

void WWWRestClient::ParseOnce()
{
    // m_Status doubles as the mark for "already parsed", so the getters can call this freely and
    // still answer after the request has been released.
    if (m_Status != kNotParsed || m_Request == nullptr)
        return;
    const bool done = m_Request->IsDone();
    const core::string error = m_Request->GetError();
    // Still running: the status stays kNotParsed and a later call tries again. An error text
    // counts as an end even before IsDone.
    if (!done && error.empty())
        return;
    // The platform request keeps its status line apart from the header
    // lines; it goes back in front, so that codes such as 201 or 304 are read
    // as sent rather than taken for a plain success.
    core::string headerText(kMemCloudService);
    if (m_Request->GetKind() == WWW::kPlatformRequest)
    {
        const int64_t status = static_cast<iPhoneWWW*>(m_Request)->GetResponseCode();
        if (status > 0)
        {
            char statusLine[48];
            std::snprintf(statusLine, sizeof(statusLine), "HTTP/1.1 %lld\n", static_cast<long long>(status));
            headerText = statusLine;
        }
        else if (error.empty())
        {
            // Done without any answer and without an error (a cancel, or a
            // transfer that ended before its response): nothing says the
            // service took the request, so it is no success.
            m_ResponseCode = 0;
            m_Status = kFailed;
            m_ResponseHeaders.clear();
            return;
        }
    }
    headerText.Append(m_Request->GetResponseHeaders());
    WWWRestHeaderMap headers;
    ParseResponse(headerText, error, m_ResponseCode, m_Status, headers);
    m_ResponseHeaders = headers;
}

int32_t WWWRestClient::GetResponseCode()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ParseOnce();
    return m_ResponseCode;
}

int32_t WWWRestClient::GetStatus()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ParseOnce();
    return m_Status;
}

bool WWWRestClient::GetResponseHeader(const core::string& name, core::string& value)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ParseOnce();
    return RestClient<WWWRestHeaderMap>::GetResponseHeader(name, value);
}

void WWWRestClient::SetRequestHeaders(const WWWRestHeaderMap& headers)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (&headers != &m_RequestHeaders)
        m_RequestHeaders = headers;
}

WWWRestHeaderMap WWWRestClient::RequestHeaders()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_RequestHeaders;
}

WWWRestHeaderMap WWWRestClient::ResponseHeaders()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ParseOnce();
    return m_ResponseHeaders;
}

void WWWRestClient::Poll()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Without a request there is nothing to report, so polling on after the end does not notify
    // the downloader twice.
    if (m_Downloader == nullptr || m_Request == nullptr)
        return;
    if (!m_Request->IsDone() && m_Request->GetError().empty())
        return;
    ParseOnce();
    RestDownloader* downloader = m_Downloader;
    if (m_Status == kSucceeded)
    {
        downloader->OnDataReceived(m_Request->GetData(), m_Request->GetSize());
        // The body has been handed over, so the request can go. It goes before the callback
        // because a listener may start the next request on this client from there, and a release
        // afterwards would drop that new one.
        ReleaseRequest();
        downloader->OnSuccess();
    }
    else
    {
        ReleaseRequest();
        downloader->OnFailure();
    }
}
} // namespace VeltoEngine::CloudWebService
