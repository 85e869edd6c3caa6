/*
 * Keeps headers by name, reads them from raw header text and writes them back as text.
 * ParseHeaders walks the text line by line and hands each name and value to SetHeader, which
 * replaces or extends the value of a name already stored. ToText puts out one line per entry, with
 * repeated names already joined.
 */
#include "Runtime/platform/web/HeaderMap.h"

namespace
{
bool HeaderMapIsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool HeaderMapIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}
} // namespace

void HeaderMap::SetHeader(const core::string& name, const core::string& value, bool replace)
{
    auto found = m_Headers.find(name);
    if (found == m_Headers.end())
    {
        m_Headers.emplace(name, value);
        return;
    }
    if (replace)
    {
        found->second = value;
        return;
    }
    // Values of a repeated name are joined without a space: "a" and then "b" are stored as "a,b".
    found->second += ",";
    found->second += value;
}

void HeaderMap::ParseHeaders(const core::string& text)
{
    const char* const data = text.data();
    const size_t size = text.size();
    size_t position = 0;
    while (position < size)
    {
        // A line that ends before any ':' is skipped whole.
        size_t colon = position;
        while (colon < size && data[colon] != ':' && !HeaderMapIsLineEnd(data[colon]))
            ++colon;
        if (colon < size && HeaderMapIsLineEnd(data[colon]))
        {
            position = colon;
            while (position < size && HeaderMapIsLineEnd(data[position]))
                ++position;
            continue;
        }
        if (colon >= size)
            return; // no ':' remains
        const core::string name(text.substr(position, colon - position));

        size_t lineEnd = colon + 1;
        while (lineEnd < size && !HeaderMapIsLineEnd(data[lineEnd]))
            ++lineEnd;
        // Only leading blanks are dropped; a blank at the end of the line stays part of the value.
        size_t valueStart = colon + 1;
        while (valueStart < lineEnd && HeaderMapIsSpace(data[valueStart]))
            ++valueStart;
        // An empty value replaces the stored one instead of adding a bare comma to it.
        if (valueStart == lineEnd)
            SetHeader(name, core::string(), true);
        else
            SetHeader(name, text.substr(valueStart, lineEnd - valueStart), false);

        // Taking the whole run of line ends treats "\r\n" as one break and passes over blank lines
        // too.
        position = lineEnd;
        while (position < size && HeaderMapIsLineEnd(data[position]))
            ++position;
    }
}

core::string HeaderMap::ToText() const
{
    core::string text(kMemString);
    for (const auto& [name, value] : m_Headers)
    {
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    return text;
}

const core::string* HeaderMap::Find(const core::string& name) const
{
    auto found = m_Headers.find(name);
    return found != m_Headers.end() ? &found->second : nullptr;
}
