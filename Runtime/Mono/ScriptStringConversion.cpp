// Script strings (UTF-16) to engine strings (UTF-8).
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr int32_t kStackBufferUnits = 499;

// Writes the UTF-8 form of the units; every unit takes at most 3 bytes, a
// surrogate pair 4 for two units. A lone surrogate becomes U+FFFD.
size_t EncodeUtf8(const char16_t* units, int32_t length, char* out)
{
    char* start = out;
    for (int32_t i = 0; i < length; ++i)
    {
        uint32_t codePoint = units[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF)
        {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        }
        else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        {
            codePoint = 0xFFFD;
        }
        if (codePoint < 0x80)
        {
            *out++ = static_cast<char>(codePoint);
        }
        else if (codePoint < 0x800)
        {
            *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
            *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else if (codePoint < 0x10000)
        {
            *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
            *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else
        {
            *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
            *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return static_cast<size_t>(out - start);
}
} // namespace

core::string ScriptStringToEngineString(ScriptingStringPtr string)
{
    core::string result(kMemString);
    int32_t length = RuntimeApiStringLength(string);
    if (string == nullptr || length == 0)
        return result;
    const char16_t* units = RuntimeApiStringChars(string);
    if (length <= kStackBufferUnits)
    {
        char buffer[kStackBufferUnits * 4];
        result.Assign(buffer, EncodeUtf8(units, length, buffer));
        return result;
    }
    size_t capacity = static_cast<size_t>(length) * 4;
    char* buffer = static_cast<char*>(VELTO_MALLOC(kMemTempAlloc, capacity));
    if (buffer == nullptr)
        return result; // already reported by the allocator
    result.Assign(buffer, EncodeUtf8(units, length, buffer));
    VELTO_FREE(kMemTempAlloc, buffer);
    return result;
}
