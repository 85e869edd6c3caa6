#include "Platform/raknet/BitStream.h"

#include <cstring>

namespace raknet
{
BitStream::BitStream(const uint8_t* data, size_t byteCount)
{
    // Streams are addressed in 32-bit bit positions; longer input is cut to
    // what can be addressed, which no packet of the kit comes near.
    const size_t maxBytes = 0x1fffffff;
    if (byteCount > maxBytes)
        byteCount = maxBytes;
    if (data != nullptr && byteCount != 0)
        m_Data.assign(data, data + byteCount);
    m_WriteBit = static_cast<uint32_t>(m_Data.size() * 8);
}

void BitStream::Reset()
{
    m_Data.clear();
    m_WriteBit = 0;
    m_ReadBit = 0;
}

void BitStream::ResetWritePointer()
{
    m_WriteBit = 0;
    m_ReadBit = 0;
    m_Data.clear();
}

void BitStream::Write0()
{
    WriteBit(false);
}

void BitStream::Write1()
{
    WriteBit(true);
}

void BitStream::WriteBit(bool value)
{
    const uint32_t byte = m_WriteBit >> 3;
    if (byte >= m_Data.size())
        m_Data.push_back(0);
    if (value)
        m_Data[byte] |= static_cast<uint8_t>(0x80u >> (m_WriteBit & 7));
    ++m_WriteBit;
}

void BitStream::WriteBits(uint64_t value, uint32_t bitCount)
{
    if (bitCount > 64)
        bitCount = 64;
    for (uint32_t i = bitCount; i > 0; --i)
        WriteBit(((value >> (i - 1)) & 1u) != 0);
}

void BitStream::WriteBytes(const uint8_t* data, size_t byteCount)
{
    if ((m_WriteBit & 7) == 0)
    {
        m_Data.resize(m_WriteBit / 8);
        m_Data.insert(m_Data.end(), data, data + byteCount);
        m_WriteBit += static_cast<uint32_t>(byteCount * 8);
        return;
    }
    for (size_t i = 0; i < byteCount; ++i)
        WriteBits(data[i], 8);
}

void BitStream::WriteStream(const BitStream& other)
{
    const uint32_t fullBytes = other.m_WriteBit / 8;
    WriteBytes(other.m_Data.data(), fullBytes);
    for (uint32_t bit = fullBytes * 8; bit < other.m_WriteBit; ++bit)
        WriteBit((other.m_Data[bit >> 3] & (0x80u >> (bit & 7))) != 0);
}

void BitStream::WriteFloat(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteUInt32(bits);
}

void BitStream::WriteDouble(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteUInt64(bits);
}

bool BitStream::ReadBit(bool& value)
{
    if (m_ReadBit >= m_WriteBit)
        return false;
    value = (m_Data[m_ReadBit >> 3] & (0x80u >> (m_ReadBit & 7))) != 0;
    ++m_ReadBit;
    return true;
}

bool BitStream::ReadBits(uint64_t& value, uint32_t bitCount)
{
    if (bitCount > 64 || bitCount > GetNumberOfUnreadBits())
        return false;
    uint64_t result = 0;
    if ((m_ReadBit & 7) == 0 && (bitCount & 7) == 0)
    {
        // Whole bytes on a byte boundary: a byte at a time.
        const uint8_t* bytes = m_Data.data() + m_ReadBit / 8;
        for (uint32_t i = 0; i < bitCount / 8; ++i)
            result = (result << 8) | bytes[i];
        m_ReadBit += bitCount;
        value = result;
        return true;
    }
    for (uint32_t i = 0; i < bitCount; ++i)
    {
        bool bit = false;
        ReadBit(bit);
        result = (result << 1) | (bit ? 1u : 0u);
    }
    value = result;
    return true;
}

bool BitStream::ReadBytes(uint8_t* out, size_t byteCount)
{
    if (byteCount > GetNumberOfUnreadBits() / 8)
        return false;
    if ((m_ReadBit & 7) == 0)
    {
        if (byteCount != 0)
            std::memcpy(out, m_Data.data() + m_ReadBit / 8, byteCount);
        m_ReadBit += static_cast<uint32_t>(byteCount * 8);
        return true;
    }
    for (size_t i = 0; i < byteCount; ++i)
    {
        uint64_t byte = 0;
        ReadBits(byte, 8);
        out[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

bool BitStream::ReadUInt8(uint8_t& value)
{
    uint64_t bits = 0;
    if (!ReadBits(bits, 8))
        return false;
    value = static_cast<uint8_t>(bits);
    return true;
}

bool BitStream::ReadUInt16(uint16_t& value)
{
    uint64_t bits = 0;
    if (!ReadBits(bits, 16))
        return false;
    value = static_cast<uint16_t>(bits);
    return true;
}

bool BitStream::ReadUInt32(uint32_t& value)
{
    uint64_t bits = 0;
    if (!ReadBits(bits, 32))
        return false;
    value = static_cast<uint32_t>(bits);
    return true;
}

bool BitStream::ReadInt32(int32_t& value)
{
    uint32_t bits = 0;
    if (!ReadUInt32(bits))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool BitStream::ReadUInt64(uint64_t& value)
{
    return ReadBits(value, 64);
}

bool BitStream::ReadFloat(float& value)
{
    uint32_t bits = 0;
    if (!ReadUInt32(bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool BitStream::ReadDouble(double& value)
{
    uint64_t bits = 0;
    if (!ReadUInt64(bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool BitStream::IgnoreBits(uint32_t bitCount)
{
    if (bitCount > GetNumberOfUnreadBits())
        return false;
    m_ReadBit += bitCount;
    return true;
}
} // namespace raknet
