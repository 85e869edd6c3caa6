#pragma once
// Typeless data and side-file references.
//
// A typeless block is a raw payload (image or vertex bytes) stored as an int32
// byte count, the bytes, and zero padding to the next multiple of 4 of the
// stream position. Its tree form is a "TypelessData" array entry (is-array 1,
// the caller's meta flags, children "size" int and "data" UInt8) followed by
// alignment. A caller reads the count with TransferTypeless, sizes its buffer,
// then moves the bytes with TransferTypelessData; a block that is not stored, or
// whose count cannot fit into the bytes that remain, has size 0.
//
// StreamingInfo (offset, size, path) and StreamedResource (source, offset,
// size) name byte ranges of side files; both transfer as ordinary structures.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/TransferField.h"

// ---- Typeless blocks ---------------------------------------------------------

void TransferTypeless(TypeTreeBuilder& transfer, int32_t& size, const char* name, FieldMetaFlags metaFlags);
void TransferTypeless(TolerantBinaryRead& transfer, int32_t& size, const char* name, FieldMetaFlags metaFlags);
void TransferTypeless(DirectBinaryRead& transfer, int32_t& size, const char* name, FieldMetaFlags metaFlags);
void TransferTypeless(SwappedBinaryRead& transfer, int32_t& size, const char* name, FieldMetaFlags metaFlags);
void TransferTypeless(DirectBinaryWrite& transfer, int32_t& size, const char* name, FieldMetaFlags metaFlags);
inline void TransferTypeless(IDRemapTransfer&, int32_t&, const char*, FieldMetaFlags) {}

// bytes may be null on the binary reads: the block is then skipped.
void TransferTypelessData(TypeTreeBuilder& transfer, int32_t size, void* bytes);
void TransferTypelessData(TolerantBinaryRead& transfer, int32_t size, void* bytes);
void TransferTypelessData(DirectBinaryRead& transfer, int32_t size, void* bytes);
void TransferTypelessData(SwappedBinaryRead& transfer, int32_t size, void* bytes);
void TransferTypelessData(DirectBinaryWrite& transfer, int32_t size, const void* bytes);
inline void TransferTypelessData(IDRemapTransfer&, int32_t, void*) {}

// ---- StreamingInfo --------------------------------------------------------------

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
};

template <>
struct SerializeTraits<StreamingInfo>
{
    static const char* TypeName() { return "StreamingInfo"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12; // offset, size, the path's length
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StreamingInfo& info)
{
    TransferField(transfer, "offset", info.offset);
    TransferField(transfer, "size", info.size);
    TransferField(transfer, "path", info.path); // the string pads after its characters
}

template <typename TTransfer>
void TransferStreamingInfo(TTransfer& transfer, const char* name, StreamingInfo& info)
{
    TransferField(transfer, name, info);
}

// ---- StreamedResource -----------------------------------------------------------

struct StreamedResource
{
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    bool operator==(const StreamedResource& other) const
    {
        return m_Offset == other.m_Offset && m_Size == other.m_Size && m_Source == other.m_Source;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }
};

template <>
struct SerializeTraits<StreamedResource>
{
    static const char* TypeName() { return "StreamedResource"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 20; // the source's length, offset, size
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StreamedResource& resource)
{
    TransferField(transfer, "m_Source", resource.m_Source);
    TransferField(transfer, "m_Offset", resource.m_Offset);
    TransferField(transfer, "m_Size", resource.m_Size);
}
