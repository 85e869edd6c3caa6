#pragma once
// BitStream: the bit-level buffer every message of the peer kit is built in
// and read from. Bits are written most significant first into consecutive
// bytes; multi-byte numbers go big-endian. Reads never pass the written end:
// a read that does not fit leaves its output untouched (or zeroed where noted),
// returns false and leaves the read position where it was, so a caller can
// treat the stream as untrusted input.
//
// One thread at a time; a stream owns a copy of its bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace raknet
{
class BitStream
{
public:
    BitStream() = default;
    // A stream to read the bytes from (it copies them).
    BitStream(const uint8_t* data, size_t byteCount);
    BitStream(const BitStream&) = default;
    BitStream& operator=(const BitStream&) = default;

    // Empties the stream and both positions.
    void Reset();
    void ResetReadPointer() { m_ReadBit = 0; }
    void ResetWritePointer();

    void Write0();
    void Write1();
    void WriteBit(bool value);
    // The low bitCount bits of value, most significant first (at most 64).
    void WriteBits(uint64_t value, uint32_t bitCount);
    void WriteBytes(const uint8_t* data, size_t byteCount);
    // All bits of the other stream, from its start.
    void WriteStream(const BitStream& other);
    void WriteUInt8(uint8_t value) { WriteBits(value, 8); }
    void WriteUInt16(uint16_t value) { WriteBits(value, 16); }
    void WriteUInt32(uint32_t value) { WriteBits(value, 32); }
    void WriteInt32(int32_t value) { WriteBits(static_cast<uint32_t>(value), 32); }
    void WriteUInt64(uint64_t value) { WriteBits(value, 64); }
    void WriteFloat(float value);
    void WriteDouble(double value);

    bool ReadBit(bool& value);
    bool ReadBits(uint64_t& value, uint32_t bitCount);
    bool ReadBytes(uint8_t* out, size_t byteCount);
    bool ReadUInt8(uint8_t& value);
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool ReadInt32(int32_t& value);
    bool ReadUInt64(uint64_t& value);
    bool ReadFloat(float& value);
    bool ReadDouble(double& value);
    // Moves the read position on; false (and no move) past the end.
    bool IgnoreBits(uint32_t bitCount);

    uint32_t GetNumberOfBitsUsed() const { return m_WriteBit; }
    uint32_t GetNumberOfBytesUsed() const { return (m_WriteBit + 7) / 8; }
    uint32_t GetReadOffset() const { return m_ReadBit; }
    uint32_t GetNumberOfUnreadBits() const { return m_WriteBit - m_ReadBit; }
    const uint8_t* GetData() const { return m_Data.data(); }

private:
    std::vector<uint8_t> m_Data;
    uint32_t m_WriteBit = 0;
    uint32_t m_ReadBit = 0;
};
} // namespace raknet
