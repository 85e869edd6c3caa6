#include "Platform/kit/web/Tests/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
bool LoopbackSendAll(int socket, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

size_t LoopbackContentLength(const std::string& head)
{
    std::string lower(head);
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    if (::pipe(m_WakePipe) != 0)
        return;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    m_Listener = listener;
    m_Thread = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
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
    for (ConnectionThread& connection : m_ConnectionThreads)
        connection.thread.join();
    if (m_Listener >= 0)
        ::close(m_Listener);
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

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<std::string> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Requests;
}

void LoopbackHttpServer::WaitForRequests(size_t count)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Signal.wait(lock, [this, count] { return m_Requests.size() >= count; });
}

void LoopbackHttpServer::WaitForStalledClientToLeave()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Signal.wait(lock, [this] { return m_StalledClientsGone > 0; });
    --m_StalledClientsGone;
}

void LoopbackHttpServer::ReleasePieces(int count)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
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

void LoopbackHttpServer::Run()
{
    for (;;)
    {
        pollfd fds[2] = {{m_Listener, POLLIN, 0}, {m_WakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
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
            m_PeakActive = std::max(m_PeakActive, ++m_Active);
        }
        auto serve = [this, client]
        {
            Handle(client);
            ::close(client);
            std::lock_guard<std::mutex> lock(m_Lock);
            --m_Active;
        };
        if (!concurrent)
        {
            serve();
            continue;
        }
        // Finished connections' threads are joined as new ones come.
        for (auto it = m_ConnectionThreads.begin(); it != m_ConnectionThreads.end();)
        {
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

void LoopbackHttpServer::Handle(int client)
{
    // The head, then as many body bytes as it announces.
    std::string request;
    char buffer[65536];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos)
    {
        const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        request.append(buffer, static_cast<size_t>(got));
        headEnd = request.find("\r\n\r\n");
    }
    const size_t bodyLength = LoopbackContentLength(request.substr(0, headEnd + 2));
    while (request.size() < headEnd + 4 + bodyLength)
    {
        const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        request.append(buffer, static_cast<size_t>(got));
    }

    const size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    LoopbackResponse response;
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Requests.push_back(request);
        m_Signal.notify_all();
        handler = m_Handler;
        auto found = m_Responses.find(path);
        if (found != m_Responses.end())
            response = found->second;
        else
            response = LoopbackResponse{"404 Not Found", {}, "missing", true, std::string::npos, false};
    }
    if (handler)
        response = handler(path, request.substr(headEnd + 4));
    if (response.dropConnection)
        return;

    std::string head;
    for (const std::string& interim : response.interim)
        head += "HTTP/1.1 " + interim + "\r\n\r\n";
    head += "HTTP/1.1 " + response.status + "\r\n";
    if (response.closeHeader)
        head += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (response.announceLength)
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += "\r\n";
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
    const size_t bodyBytes = std::min(response.stallAfter, response.body.size());
    const bool sent =
        LoopbackSendAll(client, head.data(), head.size()) && LoopbackSendAll(client, response.body.data(), bodyBytes);
    if (response.stallAfter == std::string::npos)
        return;

    // Hold the connection until the client leaves (perhaps before the head
    // went out) or the server stops.
    while (sent)
    {
        pollfd fds[2] = {{client, POLLIN, 0}, {m_WakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents != 0 && ::recv(client, buffer, sizeof(buffer), 0) <= 0)
            break;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_StalledClientsGone;
    }
    m_Signal.notify_all();
}

bool LoopbackHttpServer::SendBody(int client, const LoopbackResponse& response)
{
    std::vector<size_t> sizes = response.pieces;
    size_t total = 0;
    for (size_t& size : sizes)
    {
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
            std::snprintf(length, sizeof(length), "%zx\r\n", piece.size());
            piece = length + piece + "\r\n";
        }
        if (!piece.empty() && !LoopbackSendAll(client, piece.data(), piece.size()))
            return false;
    }
    return !response.chunked || LoopbackSendAll(client, "0\r\n\r\n", 5);
}
