#pragma once
// The decompressed program blob of one platform: uint32 entry count N, then N
// {offset, length} pairs (offsets from the blob's start), then the entries.
// Each entry is a self-contained record of one compiled variant: format
// version, program type, four reserved words, keyword names, code, vertex
// channel bindings, constant buffers with their parameters, and resource
// bindings. All words are native-order uint32; strings are a length, the
// bytes and padding to 4.
//
// The blob is outside input: every length and count is checked against the
// bytes that remain (in 64-bit arithmetic) before anything is copied or sized;
// a damaged entry reads as null and its partial record is destroyed.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/shaders/SerializedProgram.h"

inline constexpr uint32_t kGpuProgramBlobVersion = 201609010u;

// Resource binding kinds of an entry.
enum GpuProgramBlobBindingKind : uint32_t
{
    kBlobBindingTexture = 0,
    kBlobBindingConstantBuffer = 1,
    kBlobBindingBuffer = 2,
    kBlobBindingUAV = 3,
};

// The program type of an entry, or 0 when the range is shorter than 8 bytes or
// does not start with the format version.
int32_t ProbeGpuProgramBlobType(const uint8_t* begin, const uint8_t* end);
// The entry as a fresh record, or null when it is damaged or truncated.
std::unique_ptr<SerializedSubProgram> ReadGpuProgramBlobEntry(const uint8_t* begin, const uint8_t* end);
// One string at cursor; false (cursor unchanged) when it does not fit.
bool ReadBlobString(const uint8_t*& cursor, const uint8_t* end, core::string& out);

// Entry i of a blob: false when the blob is empty, i is not below its count, or
// the entry's table slot or range does not lie inside the blob.
bool FindGpuProgramBlobEntry(const uint8_t* blob, size_t blobSize, uint32_t index, const uint8_t*& entryBegin,
                             const uint8_t*& entryEnd);
