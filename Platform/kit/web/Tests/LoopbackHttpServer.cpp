/*
 * Serves HTTP/1.1 on the loopback address to tests in the same process. Run accepts connections
 * and has each one served in place or on a thread of its own; Handle reads one request, chooses a
 * response and sends it whole, cut short, stalled or in pieces. Tests steer this from other
 * threads through state under m_Lock, and m_Signal announces the changes they wait for. A
 * connection carries a single request and is then closed.
 */
#include "Platform/kit/web/Tests/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#if VELTO_LOOPBACK_TLS
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#else
// Lets the connection keep its tls pointer in a build without OpenSSL, where it stays null.
struct SSL;
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// One client's connection: the socket, and its TLS session when the server
// speaks https.
struct LoopbackConnection
{
    // Not closed by this struct: the code that accepted the socket closes it.
    int socket = -1;
    SSL* tls = nullptr;
};

namespace
{
// One call may take only part of the data, so it repeats until everything is out. False means the
// client can no longer be written to.
bool LoopbackSendAll(const LoopbackConnection& connection, const char* data, size_t size)
{
    while (size > 0)
    {
#if VELTO_LOOPBACK_TLS
        // SSL_write counts in int, so a larger block goes out in parts of at most 2^30 bytes. With
        // MSG_NOSIGNAL, send to a client that has left returns an error and does not kill the
        // process with SIGPIPE.
        const ssize_t sent = connection.tls != nullptr
                                 ? SSL_write(connection.tls, data, static_cast<int>(std::min<size_t>(size, 1u << 30)))
                                 : ::send(connection.socket, data, size, MSG_NOSIGNAL);
#else
        const ssize_t sent = ::send(connection.socket, data, size, MSG_NOSIGNAL);
#endif
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Zero or a negative result means the connection ended or failed; callers treat both alike.
ssize_t LoopbackReceive(const LoopbackConnection& connection, char* buffer, size_t size)
{
#if VELTO_LOOPBACK_TLS
    if (connection.tls != nullptr)
        return SSL_read(connection.tls, buffer, static_cast<int>(size));
#endif
    return ::recv(connection.socket, buffer, size, 0);
}

#if VELTO_LOOPBACK_TLS
// The bytes belong to the memory BIO, so they are copied before it is freed. A failed write gives
// an empty string.
std::string LoopbackPem(int (*write)(BIO*, void*), void* object)
{
    BIO* bio = BIO_new(BIO_s_mem());
    std::string text;
    if (bio != nullptr && write(bio, object) == 1)
    {
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        text.assign(data, static_cast<size_t>(length));
    }
    BIO_free(bio);
    return text;
}
#endif

// Header names ignore case, hence the lowered copy. The line break in the pattern keeps a longer
// name that merely ends in content-length from matching. The 17 skips the pattern itself, and
// strtoul passes the blank and stops at the line's end. Without the header the length is 0.
size_t LoopbackContentLength(const std::string& head)
{
    std::string lower(head);
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}
} // namespace

// On any failure it returns with no thread started and no listener kept.
LoopbackHttpServer::LoopbackHttpServer()
{
    if (::pipe(m_WakePipe) != 0)
        return;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname reads back, so servers running
    // side by side do not collide.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, SOMAXCONN) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        if (listener >= 0)
            ::close(listener);
        return;
    }
    m_Port = ntohs(address.sin_port);
    // Stored before the thread starts, because Run reads it without the lock. The socket is
    // already listening, so clients can connect before Run first accepts.
    m_Listener = listener;
    m_Thread = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Wakes bodies that wait for a release. Threads blocked in poll need the byte in the pipe
        // instead; nobody reads it, so it wakes every one of them.
        m_Stopping = true;
    }
    m_Signal.notify_all();
    if (m_WakePipe[1] >= 0)
    {
        const char stop = 's';
        (void)!::write(m_WakePipe[1], &stop, 1);
    }
    if (m_Thread.joinable())
        m_Thread.join();
    // Only the accepting thread changes this list, so it is walked after that thread has been
    // joined. The descriptors are closed last, when no thread uses them any more.
    for (ConnectionThread& connection : m_ConnectionThreads)
        connection.thread.join();
    if (m_Listener >= 0)
        ::close(m_Listener);
#if VELTO_LOOPBACK_TLS
    SSL_CTX_free(static_cast<SSL_CTX*>(m_Tls));
#endif
    for (int fd : m_WakePipe)
        if (fd >= 0)
            ::close(fd);
}

void LoopbackHttpServer::Serve(const std::string& path, LoopbackResponse response)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Responses[path] = std::move(response);
}

void LoopbackHttpServer::SetHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Handler = std::move(handler);
}

// The scheme follows the present state, so a URL made before EnableTls succeeds still says http.
std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return (m_Tls != nullptr ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_Port) + path;
}

std::vector<std::string> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Requests;
}

void LoopbackHttpServer::WaitForRequests(size_t count)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    // Requests are never removed, so count is the total since the server was made.
    m_Signal.wait(lock, [this, count] { return m_Requests.size() >= count; });
}

void LoopbackHttpServer::WaitForStalledClientToLeave()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Signal.wait(lock, [this] { return m_StalledClientsGone > 0; });
    // Each call uses up one departure; the next call waits for another client to leave.
    --m_StalledClientsGone;
}

void LoopbackHttpServer::ReleasePieces(int count)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Releases add up, so they may be given before the pieces are due. They are shared by all
        // connections.
        m_PiecesReleased += count;
    }
    m_Signal.notify_all();
}

void LoopbackHttpServer::SetConcurrent(bool concurrent)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Concurrent = concurrent;
}

int LoopbackHttpServer::PeakConcurrentConnections() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_PeakActive;
}

std::string LoopbackHttpServer::EnableTls()
{
#if !VELTO_LOOPBACK_TLS
    // Empty when built without TLS, as after a failure below; otherwise the result is the
    // certificate that a client has to trust.
    return std::string();
#else
    // A fresh key and a certificate for 127.0.0.1 that signs itself.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    std::string pem;
    if (key != nullptr && certificate != nullptr && context != nullptr)
    {
        // The stored value 2 means X.509 version 3, the version that allows extensions.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), static_cast<long>(m_Port));
        // The start lies an hour back, so the certificate is already valid at the first handshake.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer and subject are the same name, as a self-signed certificate needs.
        X509_set_issuer_name(certificate, name);
        X509V3_CTX extensionContext;
        X509V3_set_ctx_nodb(&extensionContext);
        X509V3_set_ctx(&extensionContext, certificate, certificate, nullptr, nullptr, 0);
        // Clients that connect by address look for it in the subject alternative name.
        // X509_add_ext stores a copy, so the original is freed here.
        if (X509_EXTENSION* alternative =
                X509V3_EXT_conf_nid(nullptr, &extensionContext, NID_subject_alt_name, "IP:127.0.0.1"))
        {
            X509_add_ext(certificate, alternative, -1);
            X509_EXTENSION_free(alternative);
        }
        if (X509_sign(certificate, key, EVP_sha256()) > 0 && SSL_CTX_use_certificate(context, certificate) == 1 &&
            SSL_CTX_use_PrivateKey(context, key) == 1)
        {
            pem =
                LoopbackPem([](BIO* bio, void* object) { return PEM_write_bio_X509(bio, static_cast<X509*>(object)); },
                            certificate);
            std::lock_guard<std::mutex> lock(m_Lock);
            // The server now owns the context, and clearing the local turns the SSL_CTX_free below
            // into a no-op. The context holds its own references to the certificate and key, so
            // both can be freed.
            m_Tls = context;
            context = nullptr;
        }
    }
    SSL_CTX_free(context);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return pem;
#endif
}

void LoopbackHttpServer::Run()
{
    for (;;)
    {
        pollfd fds[2] = {{m_Listener, POLLIN, 0}, {m_WakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Looked at before the listener, so no further client is accepted once the server is
        // stopping.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int client = ::accept(m_Listener, nullptr, nullptr);
        if (client < 0)
            continue;
        // The head and the body go out at once, not held for an acknowledgement.
        const int noDelay = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
        bool concurrent = false;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            concurrent = m_Concurrent;
            // Counted from the accept on. Two overlapping connections raise the peak to 2, where
            // it stays after both have ended.
            m_PeakActive = std::max(m_PeakActive, ++m_Active);
        }
        // Takes client by value, since it may run on another thread after this turn of the loop is
        // over.
        auto serve = [this, client]
        {
            LoopbackConnection connection{client, nullptr};
#if VELTO_LOOPBACK_TLS
            SSL_CTX* tls = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                tls = static_cast<SSL_CTX*>(m_Tls);
            }
            if (tls != nullptr)
            {
                connection.tls = SSL_new(tls);
                // A client that refuses the certificate ends the handshake.
                if (connection.tls != nullptr && SSL_set_fd(connection.tls, client) == 1 &&
                    SSL_accept(connection.tls) == 1)
                    Handle(connection);
                else
                    ERR_clear_error();
                // Freeing the session leaves the socket open, because SSL_set_fd does not take
                // ownership of it; it is closed separately below.
                SSL_free(connection.tls);
            }
            else
            {
                Handle(connection);
            }
#else
            Handle(connection);
#endif
            ::close(client);
            std::lock_guard<std::mutex> lock(m_Lock);
            --m_Active;
        };
        if (!concurrent)
        {
            // Later clients wait in the listen queue until this one is finished, including the
            // time its response stalls or waits for releases.
            serve();
            continue;
        }
        // Finished connections' threads are joined as new ones come.
        for (auto it = m_ConnectionThreads.begin(); it != m_ConnectionThreads.end();)
        {
            // The flag is set as the thread's last step, so this join hardly waits and accepting
            // goes on.
            if (it->done->load())
            {
                it->thread.join();
                it = m_ConnectionThreads.erase(it);
            }
            else
            {
                ++it;
            }
        }
        // Owned by both the thread and its list entry, so it outlives whichever goes first.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_ConnectionThreads.push_back(ConnectionThread{std::thread(
                                                           [serve, done]
                                                           {
                                                               serve();
                                                               done->store(true);
                                                           }),
                                                       done});
    }
}

// Returning at any point ends the connection, since the caller then closes the socket.
void LoopbackHttpServer::Handle(const LoopbackConnection& client)
{
    // The head, then as many body bytes as it announces.
    std::string request;
    char buffer[65536];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos)
    {
        const ssize_t got = LoopbackReceive(client, buffer, sizeof(buffer));
        if (got <= 0)
            return;
        request.append(buffer, static_cast<size_t>(got));
        // Searches the whole text each time, so a blank line split between two receives is still
        // found.
        headEnd = request.find("\r\n\r\n");
    }
    const size_t bodyLength = LoopbackContentLength(request.substr(0, headEnd + 2));
    // The body starts 4 bytes after headEnd, and part of it may have come with the head. With
    // headEnd 100 and a length of 5, reading goes on until 109 bytes are there.
    while (request.size() < headEnd + 4 + bodyLength)
    {
        const ssize_t got = LoopbackReceive(client, buffer, sizeof(buffer));
        if (got <= 0)
            return;
        request.append(buffer, static_cast<size_t>(got));
    }

    // In "GET /a HTTP/1.1" the path starts at 4 and the next space is at 6, which leaves "/a".
    const size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    LoopbackResponse response;
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Recorded before any answer goes out, so a test waiting for the request goes on even when
        // the response is dropped or held.
        m_Requests.push_back(request);
        m_Signal.notify_all();
        // Copied so that it runs without the lock and may itself call the server's methods.
        handler = m_Handler;
        auto found = m_Responses.find(path);
        if (found != m_Responses.end())
            response = found->second;
        else
            response = LoopbackResponse{"404 Not Found", {}, "missing", true, std::string::npos, false};
    }
    // A handler's answer replaces the stored one, for unknown paths too.
    if (handler)
        response = handler(path, request.substr(headEnd + 4));
    if (response.dropConnection)
        return;

    std::string head;
    // Each interim status is a complete head with its own blank line, sent ahead of the final one.
    for (const std::string& interim : response.interim)
        head += "HTTP/1.1 " + interim + "\r\n\r\n";
    head += "HTTP/1.1 " + response.status + "\r\n";
    if (response.closeHeader)
        head += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // The two ways to mark the body's end exclude each other. With neither, only the closing of
    // the connection ends it.
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (response.announceLength)
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += "\r\n";
    // Replaces everything built so far, interim heads included.
    if (!response.rawHead.empty())
        head = response.rawHead;
    // The first special case that applies wins: a cut head, then a cut body, then pieces or
    // chunks, then a stall.
    if (response.closeAfterHeadBytes != std::string::npos)
    {
        LoopbackSendAll(client, head.data(), std::min(response.closeAfterHeadBytes, head.size()));
        return;
    }
    // An announced length still names the whole body, so the client can tell that bytes are
    // missing.
    if (response.dropAfter != std::string::npos)
    {
        if (LoopbackSendAll(client, head.data(), head.size()))
            LoopbackSendAll(client, response.body.data(), std::min(response.dropAfter, response.body.size()));
        return;
    }
    if (response.chunked || !response.pieces.empty())
    {
        if (LoopbackSendAll(client, head.data(), head.size()))
            SendBody(client, response);
        return;
    }
    // Without a stall stallAfter is the largest size_t, so the minimum is the whole body.
    const size_t bodyBytes = std::min(response.stallAfter, response.body.size());
    const bool sent =
        LoopbackSendAll(client, head.data(), head.size()) && LoopbackSendAll(client, response.body.data(), bodyBytes);
    if (response.stallAfter == std::string::npos)
        return;

    // Hold the connection until the client leaves (perhaps before the head
    // went out) or the server stops.
    while (sent)
    {
        pollfd fds[2] = {{client.socket, POLLIN, 0}, {m_WakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // A server stop is not counted as a client that left.
        if (fds[1].revents != 0)
            return;
        // Bytes the client still sends are read and discarded; only an end or an error means it
        // has gone.
        if (fds[0].revents != 0 && LoopbackReceive(client, buffer, sizeof(buffer)) <= 0)
            break;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_StalledClientsGone;
    }
    m_Signal.notify_all();
}

// True when the whole body, and the closing chunk if there is one, went out.
bool LoopbackHttpServer::SendBody(const LoopbackConnection& client, const LoopbackResponse& response)
{
    std::vector<size_t> sizes = response.pieces;
    size_t total = 0;
    for (size_t& size : sizes)
    {
        // Trims the pieces to the body: for 10 bytes, pieces of 4 and 20 become 4 and 6. A single
        // piece of 4 leaves 6, which are added as a last piece below.
        size = std::min(size, response.body.size() - total);
        total += size;
    }
    if (total < response.body.size())
        sizes.push_back(response.body.size() - total);
    size_t at = 0;
    const bool paced = !response.pieces.empty();
    for (size_t size : sizes)
    {
        if (paced)
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            // Each piece uses one release, the added last one too, so 10 bytes with a single piece
            // of 4 need two. Stopping also ends the wait, or the destructor could not join this
            // thread.
            m_Signal.wait(lock, [this] { return m_Stopping || m_PiecesSent < m_PiecesReleased; });
            if (m_Stopping)
                return false;
            ++m_PiecesSent;
        }
        std::string piece = response.body.substr(at, size);
        at += size;
        if (response.chunked)
        {
            char length[32];
            // A chunk starts with its size in hexadecimal: 26 bytes are announced as 1a.
            std::snprintf(length, sizeof(length), "%zx\r\n", piece.size());
            piece = length + piece + "\r\n";
        }
        if (!piece.empty() && !LoopbackSendAll(client, piece.data(), piece.size()))
            return false;
    }
    // A chunk of size zero ends a chunked body; for an empty body without pieces it is all that is
    // sent.
    return !response.chunked || LoopbackSendAll(client, "0\r\n\r\n", 5);
}
