/*
 * Loads the bundle's Info.txt into a dictionary of typed values and finds resource files in the
 * same folder. Load replaces the path and the whole dictionary, passing each line through Trim and
 * ParseValue, and Find then looks values up by key.
 */
#include "Platform/kit/Bundle.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace kit
{
namespace
{
std::string Trim(const std::string& text)
{
    // The carriage return is in the set so that files with CRLF line ends give the same values.
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

InfoValue ParseValue(const std::string& text)
{
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    {
        // Empty items are dropped: "[a, , b]" gives a and b, and "[]" gives an empty list. A comma
        // always separates, as there is no quoting.
        std::vector<std::string> items;
        const std::string body = text.substr(1, text.size() - 2);
        size_t start = 0;
        while (start <= body.size())
        {
            const size_t comma = body.find(',', start);
            const std::string item =
                Trim(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (!item.empty())
                items.push_back(item);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return items;
    }
    if (!text.empty())
    {
        // strtoll reports overflow only through errno, so it is cleared first. The whole text must
        // be digits to the end: "10.0" stays a text, while "007" becomes the integer 7.
        errno = 0;
        char* end = nullptr;
        const long long number = std::strtoll(text.c_str(), &end, 10);
        if (errno == 0 && end != nullptr && *end == '\0')
            return static_cast<int64_t>(number);
    }
    return text;
}
} // namespace

Bundle& Bundle::Main()
{
    static Bundle bundle;
    return bundle;
}

void Bundle::Load(const std::string& path)
{
    m_Path = path;
    m_Info.clear();
    std::ifstream in(path + "/Info.txt");
    std::string line;
    while (std::getline(in, line))
    {
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // The first '=' splits the line, so "a=b=c" gives key a and value "b=c". A repeated key
        // keeps its last value.
        const size_t equals = trimmed.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = Trim(trimmed.substr(0, equals));
        if (!key.empty())
            m_Info[key] = ParseValue(Trim(trimmed.substr(equals + 1)));
    }
}

const InfoValue* Bundle::Find(const std::string& key) const
{
    auto it = m_Info.find(key);
    // The pointer leads into m_Info and is dead after the next Load or Clear.
    return it == m_Info.end() ? nullptr : &it->second;
}

std::string Bundle::PathForResource(const std::string& name, const std::string& type) const
{
    // Resource names come from code, but keep them inside the folder anyway.
    if (name.empty() || name.find('/') != std::string::npos || type.find('/') != std::string::npos)
        return {};
    const std::string path = m_Path + "/" + name + (type.empty() ? "" : "." + type);
    struct stat info
    {
    };
    // A folder of that name does not count, only a regular file.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
}
} // namespace kit
