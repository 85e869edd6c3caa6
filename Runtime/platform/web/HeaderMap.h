#pragma once
// HeaderMap: the header fields of a web request or response. Names compare with
// ASCII letters folded (A-Z as a-z), so "Content-Type" and "content-type" are
// one header, kept under the name as first written. Not thread-safe: the owner
// guards it.
#include "Runtime/core/Containers/CaseInsensitiveLess.h"

class HeaderMap
{
public:
    using Map = CaseInsensitiveStringMap;

    // Absent: the pair is added. Present: replace assigns the value, otherwise
    // "," and the value are appended (no space).
    void SetHeader(const core::string& name, const core::string& value, bool replace);
    // Adds the "Name: value" lines of a header text. A line without ':' is
    // skipped; repeated names accumulate; a name with nothing but white space
    // after its ':' resets the value to empty.
    void ParseHeaders(const core::string& text);
    // "Name: value\r\n" for every pair in map order.
    core::string ToText() const;

    // Null when absent.
    const core::string* Find(const core::string& name) const;
    const Map& GetMap() const { return m_Headers; }
    size_t Size() const { return m_Headers.size(); }
    void Clear() { m_Headers.clear(); }

private:
    Map m_Headers;
};

// Request headers as a caller gives them: ordered byte by byte on the name.
using WWWRequestHeaders = std::map<core::string, core::string, std::less<core::string>,
                                   StlAllocator<std::pair<const core::string, core::string>, kMemSTL>>;
// The platform layer's name for the same map.
using WWWHeaderMap = HeaderMap;
