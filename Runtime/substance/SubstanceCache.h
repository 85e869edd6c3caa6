#pragma once
// The disk cache of computed outputs, for materials with loading behaviour 4
// or 5. Each material has an entry directory in the current cache folder,
// named by its hash (each of the 16 bytes as a decimal number, joined), with
// one file per output, "<stored UID>.cache":
//
//   offset 0  uint32 signature 0xF0000D01    offset 9   the result's unread byte
//          4  uint16 width                    10  mip count (0: the full chain)
//          6  uint16 height                   11  reserved
//          8  kit format                      12  uint32 compressed size c
//                                             16  uint32 uncompressed size u
//          20 c bytes: the pixels of all levels as one LZ4 block
//
// A file is valid when the signature matches, it is exactly c + 20 bytes
// long, u is the size of the mip chain the output expects, and the block
// decompresses to exactly u bytes. Names made of decimal bytes can collide,
// so the entry also keeps the material's hash ("__hash") and is served only
// to the material with that hash.
//
// Both directions run on the worker inside a generation job. Failed reads
// and writes delete the file; an entry left without files is deleted.
#include <cstdint>
#include <map>
#include <set>

#include "Platform/proctex/ProcTexKit.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/substance/SubstanceJob.h"

constexpr uint32_t kSubstanceCacheSignature = 0xF0000D01u;
constexpr size_t kSubstanceCacheHeaderSize = 20;

core::string SubstanceCacheEntryName(const Hash128& hash);

// Decodes the bytes of one cache file for an output whose engine format to
// generate is engineFormat: true with result filled (pixels from OnMalloc,
// owned by the caller); false on anything invalid, result untouched.
bool DecodeSubstanceCacheFile(const uint8_t* data, size_t size, int32_t engineFormat, SubstanceTextureResult& result);
// The bytes of a cache file for the result; empty on failure (logged).
bool EncodeSubstanceCacheFile(const SubstanceTextureResult& result, int32_t engineFormat,
                              std::vector<uint8_t>& encoded);

// True when every output with a texture was served from the entry; the
// results read are added to results and their stored UIDs to cached.
bool ReadSubstanceCache(const SubstanceJob& job, std::map<int32_t, SubstanceTextureResult>& results,
                        std::set<uint32_t>& cached);
void WriteSubstanceCache(SubstanceJob& job, const std::map<int32_t, SubstanceTextureResult>& results,
                         const std::set<uint32_t>& cached);
bool ReadSubstanceCacheFile(const SubstanceJob& job, core::string& path,
                            std::map<int32_t, SubstanceTextureResult>& results, const core::string& entry,
                            const SubstanceOutputRecord& output);
bool WriteSubstanceCacheFile(const SubstanceJob& job, core::string& path, const core::string& entry,
                             const SubstanceOutputRecord& output, const SubstanceTextureResult& result);
