#pragma once
// A small HTTP server for tests and benchmarks: one thread on 127.0.0.1 (a
// port the kernel picks) answering each request with the canned response of
// its path, one connection at a time (or each on a thread of its own, see
// SetConcurrent), and closing the connection afterwards. Unknown paths get a
// 404.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LoopbackResponse
{
    std::string status = "200 OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Add "Content-Length" for the body.
    bool announceLength = true;
    // Send the head and this many body bytes, then hold the connection open
    // without sending more until the client goes away or the server stops.
    size_t stallAfter = std::string::npos;
    // Close the connection without sending anything, as a server that went
    // away mid-request.
    bool dropConnection = false;
    // Interim answers sent before the response ("100 Continue").
    std::vector<std::string> interim{};
    // Send the body with "Transfer-Encoding: chunked" (and no length).
    bool chunked = false;
    // Send the body in pieces of these sizes (the rest as one last piece),
    // each once the test has released it (ReleasePieces).
    std::vector<size_t> pieces{};
    // Send the head and this many body bytes, then close the connection.
    size_t dropAfter = std::string::npos;
    // Add "Connection: close".
    bool closeHeader = true;
    // Send only this many bytes of the head, then close the connection: an
    // answer cut inside its header block.
    size_t closeAfterHeadBytes = std::string::npos;
    // When not empty, the head sent as it is (status line, header lines and
    // the blank line that ends them), in place of the one made from the
    // fields above; the body follows it unchanged.
    std::string rawHead{};
};

struct LoopbackConnection;

class LoopbackHttpServer
{
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool IsRunning() const { return m_Listener >= 0; }
    void Serve(const std::string& path, LoopbackResponse response);
    // Answers every request through the handler instead of the canned
    // responses: (path, body) → response. Runs on the server's thread.
    using Handler = std::function<LoopbackResponse(const std::string& path, const std::string& body)>;
    void SetHandler(Handler handler);
    // "https://127.0.0.1:<port><path>" once TLS is on.
    std::string Url(const std::string& path) const;
    // Speaks https from the next connection on, with a fresh certificate for
    // 127.0.0.1 that signs itself; answers it (PEM), empty when that failed.
    std::string EnableTls();

    // Each request as received: the head (request line and headers) and body.
    std::vector<std::string> Requests() const;
    // Blocks until count requests have arrived.
    void WaitForRequests(size_t count);
    // Blocks until a stalled connection was closed by its client.
    void WaitForStalledClientToLeave();
    // Lets count more body pieces go out (over all responses).
    void ReleasePieces(int count);
    // Each connection on a thread of its own, so transfers overlap; the
    // handler then runs on those threads.
    void SetConcurrent(bool concurrent);
    // The most connections handled at once so far.
    int PeakConcurrentConnections() const;

private:
    void Run();
    void Handle(const LoopbackConnection& client);
    bool SendBody(const LoopbackConnection& client, const LoopbackResponse& response);

    int m_Listener = -1;
    int m_WakePipe[2] = {-1, -1};
    int m_Port = 0;
    void* m_Tls = nullptr; // SSL_CTX*, set once by EnableTls
    mutable std::mutex m_Lock;
    std::condition_variable m_Signal;
    std::map<std::string, LoopbackResponse> m_Responses;
    Handler m_Handler;
    std::vector<std::string> m_Requests;
    int m_StalledClientsGone = 0;
    int m_PiecesReleased = 0;
    int m_PiecesSent = 0;
    bool m_Stopping = false;
    bool m_Concurrent = false;
    int m_Active = 0;
    int m_PeakActive = 0;
    struct ConnectionThread
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<ConnectionThread> m_ConnectionThreads;
    std::thread m_Thread;
};
