// Script strings (UTF-16) to engine strings (UTF-8).
#include "Platform/ambrel/ManagedObject.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr int32_t kStackBufferUnits = 499;
// Four bytes per unit: room for any conversion, which writes at most three.
constexpr size_t kBufferBytesPerUnit = 4;
static_assert(ambrel::kMaxUtf8BytesPerUtf16Unit <= kBufferBytesPerUnit);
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
        char buffer[kStackBufferUnits * kBufferBytesPerUnit];
        result.Assign(buffer, ambrel::EncodeUtf16AsUtf8(units, length, buffer));
        return result;
    }
    size_t capacity = static_cast<size_t>(length) * kBufferBytesPerUnit;
    char* buffer = static_cast<char*>(VELTO_MALLOC(kMemTempAlloc, capacity));
    if (buffer == nullptr)
        return result; // already reported by the allocator
    result.Assign(buffer, ambrel::EncodeUtf16AsUtf8(units, length, buffer));
    VELTO_FREE(kMemTempAlloc, buffer);
    return result;
}
