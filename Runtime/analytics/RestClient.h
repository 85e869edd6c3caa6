#pragma once
// HTTP for the cloud transport: one request at a time per client. A client
// holds the URL, the request headers (kept from request to request until
// overwritten) and a copy of the body; Get and Post start a WWW request;
// whoever drives the client calls Poll until its downloader reports done,
// which hands the received bytes to the downloader and then tells its
// listener. Response header names are stored upper-cased.
//
// The response is parsed once the request is done: "Name: value" lines after
// any status line, the code from the status line (the platform request's own
// status goes in front of its header lines), or from the leading number of
// the request's error text when it has one, else 200. Codes 200 to 204 are
// success, so a 304 leaves a downloaded file as it was. A request that ends
// without any response carries the transport's error text, so it is a
// failure, never an empty success; a platform request done with neither a
// status nor an error (code 0) is a failure too.
//
// Threading: a client's requests are set up by its handler's worker jobs and
// polled on the driving thread; the client's own lock serialises the two, and
// the downloader's notifications run inside Poll on the driving thread.
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/platform/web/HeaderMap.h"

class WWW;

namespace VeltoEngine::CloudWebService
{
using WWWRestHeaderMap = WWWRequestHeaders;

class RestDownloader;

class IRestDownloaderListener
{
public:
    virtual void OnDownloadComplete(RestDownloader& downloader) = 0;

protected:
    ~IRestDownloaderListener() = default;
};

// Receives what a client fetched. The base accepts and drops the bytes.
class RestDownloader
{
public:
    RestDownloader() = default;
    virtual ~RestDownloader() = default;
    RestDownloader(const RestDownloader&) = delete;
    RestDownloader& operator=(const RestDownloader&) = delete;

    // Answers the bytes accepted.
    virtual size_t OnDataReceived(const uint8_t* data, size_t length);
    // Whether it uses the bytes it is handed; a client does not keep the
    // answer of a downloader that would drop it. The base drops them.
    virtual bool KeepsBody() const { return false; }
    virtual void SetContext(void* context);
    virtual void OnSuccess();
    virtual void OnFailure();
    bool IsDone() const { return m_Done; }
    bool HasFailed() const { return m_Failed; }
    void ResetStatus() { m_Done = m_Failed = false; }
    void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }

private:
    void Finish(bool failed);

    bool m_Done = false;
    bool m_Failed = false;
    IRestDownloaderListener* m_Listener = nullptr;
};

// Writes the received bytes to a file, replacing what it held.
class RestFileDownloader : public RestDownloader
{
public:
    ~RestFileDownloader() override;

    size_t OnDataReceived(const uint8_t* data, size_t length) override;
    bool KeepsBody() const override { return true; }
    void SetContext(void* context) override { m_Context = context; }
    void OnSuccess() override;
    void OnFailure() override;
    // Creates the folders and an empty file when missing; false when either
    // cannot be made.
    virtual bool SetDestinationPath(const core::string& path);

    const core::string& GetDestinationPath() const { return m_Path; }
    uint64_t GetBytesWritten() const { return m_BytesWritten; }
    bool IsReady() const { return m_Ready; }

private:
    void CloseFile();

    bool m_Ready = false;
    bool m_Opened = false;
    bool m_OpenFailed = false;
    core::string m_Path;
    std::FILE* m_File = nullptr;
    uint64_t m_BytesWritten = 0;
    void* m_Context = nullptr;
};

class IRestClient
{
public:
    virtual void SetUrl(const core::string& url) = 0;
    // The bytes are copied: the caller's buffer may go right after the call.
    virtual void SetPostData(const void* data, size_t length) = 0;
    virtual void Reset() = 0;
    virtual bool Get() = 0;
    virtual bool Post() = 0;
    virtual bool IsDone() = 0;
    virtual void Cancel() = 0;
    virtual bool Capability() { return false; }
    virtual void Poll() {}
    virtual int32_t GetResponseCode() = 0;
    virtual void SetDownloader(RestDownloader* downloader) = 0;
    virtual void SetRequestHeader(const core::string& name, const core::string& value) = 0;
    // Copies, so that a value read on one thread does not change under it.
    virtual bool GetRequestHeader(const core::string& name, core::string& value) = 0;
    // Looks the name up as given, then upper-cased.
    virtual bool GetResponseHeader(const core::string& name, core::string& value) = 0;
    virtual ~IRestClient() = default;
};

// The request and response state shared by the clients.
template <typename HeaderMapType>
class RestClient : public IRestClient
{
public:
    void SetUrl(const core::string& url) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_Url = url;
    }
    void SetDownloader(RestDownloader* downloader) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_Downloader = downloader;
    }
    void SetRequestHeader(const core::string& name, const core::string& value) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_RequestHeaders[name] = value;
    }
    bool GetRequestHeader(const core::string& name, core::string& value) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        auto found = m_RequestHeaders.find(name);
        if (found == m_RequestHeaders.end())
            return false;
        value = found->second;
        return true;
    }
    bool GetResponseHeader(const core::string& name, core::string& value) override;
    const core::string& GetUrl() const { return m_Url; }

protected:
    std::recursive_mutex m_Lock;
    core::string m_Url;
    RestDownloader* m_Downloader = nullptr;
    HeaderMapType m_RequestHeaders;
    HeaderMapType m_ResponseHeaders;
};

class WWWRestClient final : public RestClient<WWWRestHeaderMap>
{
public:
    enum Status : int32_t
    {
        kNotParsed = 0,
        kSucceeded = 1,
        kFailed = 2,
    };

    WWWRestClient() = default;
    ~WWWRestClient() override;

    void SetPostData(const void* data, size_t length) override;
    void Reset() override;
    bool Get() override { return StartRequest(); }
    bool Post() override { return StartRequest(); }
    bool IsDone() override;
    void Cancel() override {}
    bool Capability() override { return true; }
    void Poll() override;
    int32_t GetResponseCode() override;
    bool GetResponseHeader(const core::string& name, core::string& value) override;

    // Replaces the request headers, unless given the client's own map.
    void SetRequestHeaders(const WWWRestHeaderMap& headers);
    WWWRestHeaderMap RequestHeaders();
    WWWRestHeaderMap ResponseHeaders();
    int32_t GetStatus();
    bool HasRequest();

    // The most answer bytes a request keeps: a longer answer fails the
    // request ("The answer is larger than the limit of N bytes.") instead of
    // being held whole in memory. One setting for posts (events and the
    // like), one for requests without a body (configuration and other file
    // downloads); 0 leaves the engine's default body limit of web requests
    // (SetDefaultWWWBodyLimit). Read when a request starts.
    static constexpr uint64_t kDefaultPostAnswerLimit = 1024 * 1024;
    static constexpr uint64_t kDefaultDownloadLimit = 16 * 1024 * 1024;
    static void SetPostAnswerLimit(uint64_t bytes);
    static uint64_t GetPostAnswerLimit();
    static void SetDownloadLimit(uint64_t bytes);
    static uint64_t GetDownloadLimit();

    // The parse on its own: a response header text and an error text.
    static void ParseResponse(const core::string& headerText, const core::string& errorText, int32_t& code,
                              int32_t& status, WWWRestHeaderMap& headers);

private:
    bool StartRequest();
    void ParseOnce();
    void ReleaseRequest();

    core::string m_PostData;
    bool m_HasPostData = false;
    WWW* m_Request = nullptr;
    int32_t m_ResponseCode = 0;
    int32_t m_Status = kNotParsed;
};

// A file of the service fetched by a client of its own.
template <typename ClientType, typename HeaderMapType>
class WebFileDownloader final : public RestFileDownloader
{
public:
    // Sets the client up and the destination serviceFolder/relativePath; the
    // request itself is started by the handler.
    bool Start(const core::string& serviceFolder, const core::string& relativePath, const core::string& url);
    bool SetDestinationPath(const core::string& path) override { return RestFileDownloader::SetDestinationPath(path); }

    ClientType& GetClient() { return m_Client; }
    const core::string& GetRelativePath() const { return m_RelativePath; }

private:
    ClientType m_Client;
    core::string m_RelativePath;
};

using WWWFileDownloader = WebFileDownloader<WWWRestClient, WWWRestHeaderMap>;
} // namespace VeltoEngine::CloudWebService
