#pragma once
// The memory adaptor of the JSON documents and the names of their types.
//
// Documents, their values and the printers' stacks take their memory from the
// engine's allocation functions under the TempAlloc label with 16-byte
// alignment, so a JSON transfer is a short-lived object that is made, used and
// destroyed by one thread within one call chain. The adaptor has no state:
// every instance serves the same memory.
#include <cstddef>

#include <rapidjson/fwd.h>

class JsonAllocator
{
public:
    static const bool kNeedFree = true;

    // Null for a request of 0 bytes, as the library expects.
    void* Malloc(size_t size);
    // A null block is a fresh allocation; a new size of 0 frees the block.
    void* Realloc(void* block, size_t oldSize, size_t newSize);
    static void Free(void* block);
};

using JsonValue = rapidjson::GenericValue<rapidjson::UTF8<char>, JsonAllocator>;
using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<char>, JsonAllocator, JsonAllocator>;
