#pragma once
// WebTransfer: one web request on libcurl, performed on the calling thread
// (a worker of the connection delegate's operation queues). Like the rest of
// the kit it includes no engine header: the connection delegate
// (WWWConnectionDelegate.h) is its client and decides what a header, a piece
// of the body or the end means.
//
// The scheme list is http, https and file; redirects are followed over http
// and https only, at most 30 of them, each once the client has seen the header
// block that asks for it (the client refuses one by answering false there).
// Certificates are verified. Every callback of the client runs on the thread
// in Perform; OnTransferEnd comes last, once, also after an error or a cancel.
// Cancel works from any thread and wakes the transfer at once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit
{
// How a transfer ended.
struct WebTransferEnd
{
    enum Outcome
    {
        kNotStarted, // the transfer could not be set up
        kCompleted,  // the last answer arrived whole (whatever its status)
        kFailed,     // stopped early: an error, a refused callback or a cancel
    };
    Outcome outcome = kNotStarted;
    // When failed: the transport's text for what went wrong, and its code
    // (a CURLcode; 0 when none).
    std::string error;
    int32_t code = 0;
};

// OnUploadRead's answer that aborts the transfer.
constexpr size_t kWebUploadAbort = static_cast<size_t>(-1);

class WebTransferClient
{
public:
    // One header line as received, line break included; false ends the
    // transfer (before a redirect the block asks for is followed).
    virtual bool OnHeaderLine(const char* data, size_t size) = 0;
    // One piece of the body; false ends the transfer.
    virtual bool OnBody(const char* data, size_t size) = 0;
    // Copies up to size bytes of the upload body; answers the count, 0 at its
    // end, or kWebUploadAbort.
    virtual size_t OnUploadRead(char* buffer, size_t size) = 0;
    // Starts the upload body again from its beginning (a followed redirect
    // sends it anew).
    virtual void OnUploadRewind() = 0;
    // Body bytes sent so far of expected; called as they move.
    virtual void OnUploadProgress(uint64_t sent, uint64_t expected) = 0;
    virtual void OnTransferEnd(const WebTransferEnd& end) = 0;

protected:
    virtual ~WebTransferClient() = default;
};

struct WebTransferRequest
{
    std::string url;
    // Complete header lines without line breaks ("Name: value", or "Name;"
    // for an empty value); the client checks them.
    std::vector<std::string> headerLines;
    // "GET", "POST", "PUT", "HEAD" or another method token. A body of
    // uploadLength bytes (read through OnUploadRead) goes with a POST, a PUT
    // or another method when hasBody is set; a POST stays a post with its body
    // through every followed redirect.
    std::string method = "GET";
    bool hasBody = false;
    uint64_t uploadLength = 0;
    // Basic credentials sent with the request when user is not empty.
    std::string user;
    std::string password;
    // Every transfer ends by itself: one that has not connected after
    // connectSeconds, or that moves less than a byte a second for
    // stallSeconds, fails. Without these a server that accepts and then falls
    // silent would hold the transfer, and whoever waits for it, for ever.
    // Values below 1 count as 1 (the transport reads 0 as "no limit").
    long connectSeconds = 60;
    long stallSeconds = 120;
    // Certificates (PEM) accepted as trust anchors beside the system's, for a
    // server whose certificate is its own issuer. Empty: the system's alone.
    std::string trustedCertificates;
};

class WebTransfer
{
public:
    WebTransfer();
    ~WebTransfer();
    WebTransfer(const WebTransfer&) = delete;
    WebTransfer& operator=(const WebTransfer&) = delete;

    // Runs the transfer to its end on the calling thread; may be called again
    // (a new request on a fresh handle) unless cancelled.
    void Perform(const WebTransferRequest& request, WebTransferClient& client);
    void Cancel();
    bool IsCancelled() const { return m_Cancelled.load(std::memory_order_acquire); }
    // Inside a callback: the address of the answer being received (after
    // redirects), or null when the transport has none.
    const char* GetEffectiveUrl() const;

private:
    void* m_Multi = nullptr; // CURLM*
    void* m_Easy = nullptr;  // CURL*, set while a transfer runs
    std::atomic<bool> m_Cancelled{false};
};

// A whole file's bytes (a certificate file); empty when it cannot be read.
std::string ReadWebFile(const char* path);

// The method text is a single token (letters, digits and !#$%&'*+-.^_`|~):
// anything else would change the request line.
bool IsWebMethodToken(const std::string& method);

// Resolves url against base (when not null) with the parser the transfer
// follows; false when it does not parse. scheme and host come in lower case,
// an IPv6 host in brackets.
bool SplitWebUrl(const char* base, const char* url, std::string& scheme, std::string& host);
} // namespace kit
