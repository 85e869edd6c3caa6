#pragma once
// WebTransfer: one web request on libcurl, run on a thread of its own. Like
// the rest of the kit it includes no engine header: the engine's platform web
// request (Runtime/platform/web) is its client and decides what a header, a
// piece of the body or the end means.
//
// The scheme list is http, https and file; redirects are followed over http
// and https only, at most 30 of them, each once the client has seen the header
// block that asks for it (the client refuses one by answering false there).
// Certificates are verified. Every callback of the client runs on the transfer
// thread; OnTransferEnd comes last, once, also after an error or a cancel.
// Cancel works from any thread and wakes the transfer at once. Stop cancels and
// waits for the thread; called on the transfer thread itself (the client
// released from its own callback) it lets the thread end by itself instead.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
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
    // When failed: the transport's text for what went wrong.
    std::string error;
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
    // A post sends uploadLength bytes read through OnUploadRead, and stays a
    // post with its body through every followed redirect.
    bool post = false;
    uint64_t uploadLength = 0;
    // Every transfer ends by itself: one that has not connected after
    // connectSeconds, or that moves less than a byte a second for
    // stallSeconds, fails. Without these a server that accepts and then falls
    // silent would hold the transfer, and whoever waits for it, for ever.
    // Values below 1 count as 1 (the transport reads 0 as "no limit").
    long connectSeconds = 60;
    long stallSeconds = 120;
};

class WebTransfer
{
public:
    WebTransfer();
    ~WebTransfer();
    WebTransfer(const WebTransfer&) = delete;
    WebTransfer& operator=(const WebTransfer&) = delete;

    // Starts the transfer thread; once per transfer. The client outlives it.
    void Start(const WebTransferRequest& request, WebTransferClient& client);
    void Cancel();
    bool IsCancelled() const { return m_Cancelled.load(std::memory_order_acquire); }
    void Stop();
    // Transfer thread, inside a callback: the address of the answer being
    // received (after redirects), or null when the transport has none.
    const char* GetEffectiveUrl() const;

private:
    void Run(WebTransferRequest request, WebTransferClient& client);

    void* m_Multi = nullptr; // CURLM*, owned by the transfer thread once started
    void* m_Easy = nullptr;  // CURL*, set while the transfer runs
    std::atomic<bool> m_Cancelled{false};
    std::thread m_Thread;
};

// Resolves url against base (when not null) with the parser the transfer
// follows; false when it does not parse. scheme and host come in lower case,
// an IPv6 host in brackets.
bool SplitWebUrl(const char* base, const char* url, std::string& scheme, std::string& host);
} // namespace kit
