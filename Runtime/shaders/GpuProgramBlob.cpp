/*
 * Turns the bytes of one blob entry into a SerializedSubProgram and finds an entry's bytes through
 * the table at the start of the blob. A caller gets a begin and end pointer from
 * FindGpuProgramBlobEntry, may look at the program type alone with ProbeGpuProgramBlobType, and
 * gets the full record from ReadGpuProgramBlobEntry. That reader moves a single cursor forward
 * through the entry, so the order of its reads is the format: a read added, dropped or swapped
 * changes the meaning of all that follows.
 */
#include "Runtime/shaders/GpuProgramBlob.h"

#include <cstring>

namespace
{
// Compares the bytes left instead of testing cursor + 4 against end, so no pointer beyond the
// buffer is ever formed. On failure neither cursor nor value changes.
bool BlobReadWord(const uint8_t*& cursor, const uint8_t* end, uint32_t& value)
{
    if (end - cursor < 4)
        return false;
    // Copied with memcpy because an entry may start at an offset that is not a multiple of 4.
    std::memcpy(&value, cursor, 4);
    cursor += 4;
    return true;
}

uint64_t BlobPadded(uint64_t length)
{
    // Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. In 64 bits 0xFFFFFFFF gives 0x100000000
    // instead of wrapping to 0.
    return (length + 3u) & ~uint64_t(3);
}
} // namespace

bool ReadBlobString(const uint8_t*& cursor, const uint8_t* end, core::string& out)
{
    // The length is read through a copy, and cursor is assigned only once the whole padded string
    // is known to fit.
    const uint8_t* at = cursor;
    uint32_t length = 0;
    if (!BlobReadWord(at, end, length))
        return false;
    // 64-bit: the padded length of a word near 0xFFFFFFFF must not wrap.
    if (static_cast<uint64_t>(end - at) < BlobPadded(length))
        return false;
    out.clear();
    out.Append(reinterpret_cast<const char*>(at), length);
    // Skips the padding too: a 5-byte name takes 4 + 8 = 12 bytes in all.
    cursor = at + BlobPadded(length);
    return true;
}

int32_t ProbeGpuProgramBlobType(const uint8_t* begin, const uint8_t* end)
{
    uint32_t version = 0;
    uint32_t type = 0;
    // The order of the tests matters: the first read moves begin, a local copy, on to the type
    // word that the second one reads.
    if (begin == nullptr || end - begin < 8 || !BlobReadWord(begin, end, version) ||
        version != kGpuProgramBlobVersion || !BlobReadWord(begin, end, type))
        return 0;
    return static_cast<int32_t>(type);
}

std::unique_ptr<SerializedSubProgram> ReadGpuProgramBlobEntry(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end < begin)
        return nullptr;
    auto record = std::make_unique<SerializedSubProgram>();
    const uint8_t* cursor = begin;
    uint32_t word = 0;
    if (!BlobReadWord(cursor, end, word) || word != kGpuProgramBlobVersion)
        return nullptr;
    if (!BlobReadWord(cursor, end, word))
        return nullptr;
    record->m_GpuProgramType = static_cast<int32_t>(word);
    // The reserved words are dropped, but must be read to bring the cursor to the keyword count.
    for (int i = 0; i < 4; ++i)
    {
        if (!BlobReadWord(cursor, end, word))
            return nullptr;
    }

    // Keywords. Each string takes at least its 4-byte length, which bounds the
    // count before the loop runs.
    uint32_t count = 0;
    // With 10 bytes left a count of 3 is refused, as it needs at least 12. The product is 64-bit,
    // so a huge count cannot wrap to a small one.
    if (!BlobReadWord(cursor, end, count) || static_cast<uint64_t>(count) * 4u > static_cast<uint64_t>(end - cursor))
        return nullptr;
    record->m_KeywordSet.Clear();
    core::string text;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!ReadBlobString(cursor, end, text))
            return nullptr;
        // A name the full registry refuses sets no bit: bit 255 is a real keyword.
        const int32_t bit = ShaderKeywordRegistry::TryIntern(text.data(), text.size());
        if (bit >= 0)
            record->m_KeywordSet.Set(bit);
    }

    uint32_t codeLength = 0;
    if (!BlobReadWord(cursor, end, codeLength) || static_cast<uint64_t>(end - cursor) < BlobPadded(codeLength))
        return nullptr;
    record->m_ProgramCode.Resize(codeLength, true);
    // Empty code skips the copy, since memcpy must not be given a null pointer even for zero
    // bytes.
    if (codeLength != 0)
        std::memcpy(record->m_ProgramCode.begin(), cursor, codeLength);
    cursor += BlobPadded(codeLength);

    uint32_t sourceMap = 0;
    if (!BlobReadWord(cursor, end, sourceMap))
        return nullptr;
    record->m_Channels.m_SourceMap |= static_cast<int32_t>(sourceMap);

    if (!BlobReadWord(cursor, end, count) || static_cast<uint64_t>(count) * 8u > static_cast<uint64_t>(end - cursor))
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t source = 0;
        uint32_t target = 0;
        // The results can be ignored: the check before the loop proved that 8 bytes remain for
        // each pair.
        BlobReadWord(cursor, end, source);
        BlobReadWord(cursor, end, target);
        record->m_Channels.Add(static_cast<int32_t>(source), static_cast<int32_t>(target), false, nullptr);
    }

    // Constant buffers: name (4 bytes at least), size, parameter count.
    uint32_t bufferCount = 0;
    if (!BlobReadWord(cursor, end, bufferCount) ||
        static_cast<uint64_t>(bufferCount) * 12u > static_cast<uint64_t>(end - cursor))
        return nullptr;
    for (uint32_t j = 0; j < bufferCount; ++j)
    {
        uint32_t size = 0;
        uint32_t parameterCount = 0;
        // A parameter takes at least 28 bytes: 4 for the length of its name and 24 for its six
        // words.
        if (!ReadBlobString(cursor, end, text) || !BlobReadWord(cursor, end, size) ||
            !BlobReadWord(cursor, end, parameterCount) ||
            static_cast<uint64_t>(parameterCount) * 28u > static_cast<uint64_t>(end - cursor))
            return nullptr;
        // The first buffer is the global parameter block: its parameters are the
        // record's own.
        if (j != 0)
            record->AddConstantBuffer(text, static_cast<int32_t>(size));
        // The calls below name no buffer, so only their place after AddConstantBuffer ties a
        // parameter to it.
        for (uint32_t p = 0; p < parameterCount; ++p)
        {
            // In order: type, rows, columns, matrix flag, array size, index.
            uint32_t fields[6] = {};
            if (!ReadBlobString(cursor, end, text))
                return nullptr;
            for (uint32_t& field : fields)
            {
                if (!BlobReadWord(cursor, end, field))
                    return nullptr;
            }
            const int32_t type = static_cast<int32_t>(fields[0]);
            const int32_t rows = static_cast<int32_t>(fields[1] & 0xFFu);
            const int32_t columns = static_cast<int32_t>(fields[2] & 0xFFu);
            const int32_t arraySize = static_cast<int32_t>(fields[4]);
            const int32_t index = static_cast<int32_t>(fields[5]);
            if (fields[3] != 0)
                record->AddMatrixParam(text, index, arraySize, type, rows);
            else
                record->AddVectorParam(text, index, arraySize, type, columns);
        }
    }

    // Resource bindings: name (4 bytes at least), kind, index, extra.
    if (!BlobReadWord(cursor, end, count) || static_cast<uint64_t>(count) * 16u > static_cast<uint64_t>(end - cursor))
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t kind = 0;
        uint32_t index = 0;
        uint32_t extra = 0;
        if (!ReadBlobString(cursor, end, text) || !BlobReadWord(cursor, end, kind) ||
            !BlobReadWord(cursor, end, index) || !BlobReadWord(cursor, end, extra))
            return nullptr;
        // A kind not listed is skipped without failing the entry; its words are already consumed,
        // so the next binding still starts at the right place.
        switch (kind)
        {
        case kBlobBindingTexture:
        {
            // The low byte and the upper 24 bits are separate values: 0x00000302 gives sampler 3
            // and low byte 2, while 0xFFFFFF02 gives sampler -1 and low byte 2.
            const uint32_t sampler = extra >> 8;
            record->AddTextureParam(text, static_cast<int32_t>(index),
                                    sampler == 0xFFFFFFu ? -1 : static_cast<int32_t>(sampler),
                                    static_cast<int32_t>(extra & 0xFFu));
            break;
        }
        case kBlobBindingConstantBuffer:
            record->AddConstantBufferBinding(text, static_cast<int32_t>(index));
            break;
        case kBlobBindingBuffer:
            record->AddBufferParamFromBlob(text, static_cast<int32_t>(index));
            break;
        case kBlobBindingUAV:
            record->AddUAVParam(text, static_cast<int32_t>(index), static_cast<int32_t>(extra));
            break;
        default:
            break;
        }
    }
    return record;
}

bool FindGpuProgramBlobEntry(const uint8_t* blob, size_t blobSize, uint32_t index, const uint8_t*& entryBegin,
                             const uint8_t*& entryEnd)
{
    if (blob == nullptr || blobSize < 4)
        return false;
    uint32_t count = 0;
    std::memcpy(&count, blob, 4);
    if (index >= count)
        return false;
    // The slot for index 2 starts at byte 4 + 16 = 20 and ends before byte 28.
    const uint64_t slot = 4u + static_cast<uint64_t>(index) * 8u;
    if (slot + 8u > blobSize)
        return false;
    uint32_t offset = 0;
    uint32_t length = 0;
    std::memcpy(&offset, blob + slot, 4);
    std::memcpy(&length, blob + slot + 4, 4);
    // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and pass.
    if (static_cast<uint64_t>(offset) + length > blobSize)
        return false;
    // Both pointers are set only on success and point into the blob, which must outlive their use.
    entryBegin = blob + offset;
    entryEnd = blob + offset + length;
    return true;
}
