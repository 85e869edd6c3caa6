#pragma once
// The web-response targets' input form: after the option byte, the status text
// up to the first line break, then header lines ("Name: value") up to an empty
// line, then the body; the loopback server answers with it.
#include <algorithm>
#include <string>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"

inline LoopbackResponse FuzzParseResponse(const std::string& text, bool announceLength)
{
    LoopbackResponse response;
    response.announceLength = announceLength;
    size_t line = text.find('\n');
    response.status = text.substr(0, line);
    if (line == std::string::npos)
        return response;
    size_t start = line + 1;
    while (start < text.size())
    {
        line = text.find('\n', start);
        const std::string header = text.substr(start, line == std::string::npos ? std::string::npos : line - start);
        start = line == std::string::npos ? text.size() : line + 1;
        if (header.empty())
            break;
        const size_t colon = header.find(':');
        if (colon == std::string::npos)
            response.headers.emplace_back(header, "");
        else
            response.headers.emplace_back(header.substr(0, colon), header.substr(colon + 1));
    }
    response.body = text.substr(std::min(start, text.size()));
    return response;
}
