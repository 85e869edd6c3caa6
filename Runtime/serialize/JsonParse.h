#pragma once
// The JSON library's full headers with the engine's allocator and the engine's
// one way of parsing a text into a document. Only the JSON transfers' own
// sources include this; everything else includes
// Runtime/core/Utilities/JsonLibrary.h.

// The printers write NaN and the infinities as bare words. Set as the
// library's default because its pretty printer only works with the default
// flags; checked where the printers are used.
#ifndef RAPIDJSON_WRITE_DEFAULT_FLAGS
#define RAPIDJSON_WRITE_DEFAULT_FLAGS ::rapidjson::kWriteNanAndInfFlag
#endif

#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/serialize/JsonAllocator.h"

namespace rapidjson::internal
{
// The library's work stacks start without storage and test for room with
// null + size > null, which the language leaves undefined (the sanitizers say
// so on the first push). For the engine's stacks the room is measured as the
// difference of the two pointers instead, which is defined for null as well;
// JsonLibrary.h does the same for the library's default allocator, and holds
// the nesting limit (kJsonMaxNestingDepth) every parse keeps to.
template <>
template <typename T>
RAPIDJSON_FORCEINLINE void Stack<JsonAllocator>::Reserve(size_t count)
{
    if (RAPIDJSON_UNLIKELY(static_cast<size_t>(stackEnd_ - stackTop_) < sizeof(T) * count))
        Expand<T>(count);
}
} // namespace rapidjson::internal

// The first block of a document's parse and build stack.
inline constexpr size_t kJsonDocumentStackBytes = 1024;

// Parses the NUL-terminated text into the document, accepting NaN, Inf and
// Infinity (signed) as numbers. In place, the text is modified and the
// document's strings point into it; otherwise every string is copied. A text
// that does not parse, or nests deeper than kJsonMaxNestingDepth, leaves the
// document null. Never recurses on the text's nesting.
bool ParseJsonText(JsonDocument& document, JsonAllocator& allocator, const char* text, bool inSitu);
