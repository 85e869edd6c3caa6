/*
 * Turns a sequence of Serialize calls into bits, or bits back into values, optionally against a
 * previous state. With a delta base, a call takes its old value at the base position, writes or
 * reads the value with its change information, and appends the result to the new state. No types
 * or names go on the stream, so both ends must make the same calls in the same order against equal
 * bases. The changed and success flags gather over the whole operation and are not reset.
 */
#include "Runtime/networking/StatePacker.h"

#include <cmath>
#include <cstring>

#include "Platform/raknet/BitStream.h"

StatePacker::StatePacker(raknet::BitStream& stream, const StateBuffer* deltaBase, bool reading)
    : m_Stream(stream)
    , m_DeltaBase(deltaBase)
    , m_Reading(reading)
{
    if (m_DeltaBase != nullptr)
        m_NewState.reserve(m_DeltaBase->size());
}

// The base value at the read position, zero when the base is shorter; the
// position moves on by the value's size either way, so a base from an older
// layout never shifts the values after it.
template <class T>
T StatePacker::TakeBase()
{
    T value{};
    // The position can already be past the end of a short base; testing that first keeps the
    // unsigned subtraction from wrapping to a huge size.
    if (m_DeltaBase != nullptr && m_BasePosition <= m_DeltaBase->size() &&
        m_DeltaBase->size() - m_BasePosition >= sizeof(T))
        std::memcpy(&value, m_DeltaBase->data() + m_BasePosition, sizeof(T));
    else
        std::memset(static_cast<void*>(&value), 0, sizeof(T));
    m_BasePosition += sizeof(T);
    return value;
}

// Copies the value's native bytes, as TakeBase will read them next time: a view ID takes 12 bytes
// here, whatever its size on the stream.
template <class T>
void StatePacker::Append(const T& value)
{
    const size_t at = m_NewState.size();
    m_NewState.resize(at + sizeof(T));
    std::memcpy(m_NewState.data() + at, &value, sizeof(T));
}

namespace
{
// Maps a value type to its stream calls. The general template has no body, so a type without a
// specialisation fails to compile.
template <class T>
struct StatePackerWire;

template <>
struct StatePackerWire<uint8_t>
{
    static void Write(raknet::BitStream& s, uint8_t v) { s.WriteUInt8(v); }
    static bool Read(raknet::BitStream& s, uint8_t& v) { return s.ReadUInt8(v); }
};
template <>
struct StatePackerWire<int32_t>
{
    static void Write(raknet::BitStream& s, int32_t v) { s.WriteInt32(v); }
    static bool Read(raknet::BitStream& s, int32_t& v) { return s.ReadInt32(v); }
};
template <>
struct StatePackerWire<float>
{
    static void Write(raknet::BitStream& s, float v) { s.WriteFloat(v); }
    static bool Read(raknet::BitStream& s, float& v) { return s.ReadFloat(v); }
};
template <>
struct StatePackerWire<NetworkViewID>
{
    static void Write(raknet::BitStream& s, const NetworkViewID& v) { NetworkViewID::Encode(s, v); }
    static bool Read(raknet::BitStream& s, NetworkViewID& v) { return NetworkViewID::Decode(s, v); }
};

// The common path of the types other than bool. The caller has already taken the base value and
// afterwards appends what is left in appended, which stays untouched without a delta base.
template <class T, class Equal>
void StatePackerSerializeValue(StatePacker& packer, T& value, Equal equal, T base, bool& changed, bool& success,
                               T& appended)
{
    raknet::BitStream& stream = packer.GetStream();
    if (!packer.IsReading())
    {
        if (!packer.HasDeltaBase())
        {
            StatePackerWire<T>::Write(stream, value);
            changed = true;
            return;
        }
        if (equal(value, base))
        {
            stream.Write0();
            // The base is kept, not the value, because the receiver still holds the base. With
            // precision 0.1 and base 1.0, 1.06 is not sent; 1.12 then differs from 1.0 by 0.12 and
            // is. Storing 1.06 would hide such slow drift for good.
            appended = base;
            return;
        }
        stream.Write1();
        StatePackerWire<T>::Write(stream, value);
        appended = value;
        changed = true;
        return;
    }
    if (!packer.HasDeltaBase())
    {
        // Read into a copy, since a failed read may alter its target: the view ID decoder clears
        // it.
        T read = value;
        if (StatePackerWire<T>::Read(stream, read))
            value = read;
        else
            success = false;
        return;
    }
    // A 0 bit, a missing bit and a failed read all end with the base value.
    T result = base;
    bool bit = false;
    if (!stream.ReadBit(bit))
        success = false;
    else if (bit)
    {
        T read{};
        if (StatePackerWire<T>::Read(stream, read))
            result = read;
        else
            success = false;
    }
    // Stored after a failed read too, so the new state keeps its layout and later values stay at
    // their positions.
    appended = result;
    value = result;
}
} // namespace

void StatePacker::Serialize(bool& value)
{
    if (m_DeltaBase == nullptr)
    {
        if (!m_Reading)
        {
            m_Stream.WriteBit(value);
            m_Changed = true;
        }
        else if (!m_Stream.ReadBit(value))
            m_Success = false;
        return;
    }
    // A boolean is its own change bit: the value always goes, and counts as a
    // change only when it differs from the base.
    const bool base = TakeBase<uint8_t>() != 0;
    if (!m_Reading)
    {
        m_Stream.WriteBit(value);
        // The bit goes out either way, so a stream can hold bits while HasChanged is still false.
        if (value != base)
            m_Changed = true;
        Append<uint8_t>(value ? 1 : 0);
        return;
    }
    bool read = base;
    if (!m_Stream.ReadBit(read))
    {
        m_Success = false;
        read = base;
    }
    value = read;
    Append<uint8_t>(value ? 1 : 0);
}

void StatePacker::Serialize(uint8_t& value)
{
    const uint8_t base = m_DeltaBase != nullptr ? TakeBase<uint8_t>() : 0;
    uint8_t appended = 0;
    StatePackerSerializeValue<uint8_t>(
        *this, value, [](uint8_t a, uint8_t b) { return a == b; }, base, m_Changed, m_Success, appended);
    // Appends as many bytes as TakeBase moved on, which keeps the new state in step with the base.
    if (m_DeltaBase != nullptr)
        Append(appended);
}

void StatePacker::Serialize(int32_t& value)
{
    const int32_t base = m_DeltaBase != nullptr ? TakeBase<int32_t>() : 0;
    int32_t appended = 0;
    StatePackerSerializeValue<int32_t>(
        *this, value, [](int32_t a, int32_t b) { return a == b; }, base, m_Changed, m_Success, appended);
    if (m_DeltaBase != nullptr)
        Append(appended);
}

void StatePacker::Serialize(float& value, float precision)
{
    const float base = m_DeltaBase != nullptr ? TakeBase<float>() : 0.0f;
    float appended = 0.0f;
    // The limit is inclusive, and precision 0 sends any difference. A NaN on either side fails the
    // comparison and so goes out as changed.
    StatePackerSerializeValue<float>(
        *this, value, [precision](float a, float b) { return std::fabs(a - b) <= precision; }, base, m_Changed,
        m_Success, appended);
    if (m_DeltaBase != nullptr)
        Append(appended);
}

void StatePacker::Serialize(Vector3f& value, float precision)
{
    // Each component has its own change bit: an unchanged vector costs 3 bits, and a move along
    // one axis sends only that float in full.
    Serialize(value.x, precision);
    Serialize(value.y, precision);
    Serialize(value.z, precision);
}

void StatePacker::Serialize(Quaternionf& value, float precision)
{
    // Components are compared one by one, so a quaternion and its negation count as different
    // although they give the same rotation.
    Serialize(value.x, precision);
    Serialize(value.y, precision);
    Serialize(value.z, precision);
    Serialize(value.w, precision);
}

void StatePacker::Serialize(NetworkViewID& value)
{
    const NetworkViewID base = m_DeltaBase != nullptr ? TakeBase<NetworkViewID>() : NetworkViewID{};
    NetworkViewID appended;
    StatePackerSerializeValue<NetworkViewID>(
        *this, value, [](const NetworkViewID& a, const NetworkViewID& b) { return a == b; }, base, m_Changed, m_Success,
        appended);
    if (m_DeltaBase != nullptr)
        Append(appended);
}

void StatePacker::SerializeBytes(uint8_t* data, size_t size)
{
    // Returns before the data, the base position or the new state is touched.
    if (m_DeltaBase != nullptr)
    {
        if (m_Reading)
            m_Success = false;
        return;
    }
    if (!m_Reading)
    {
        m_Stream.WriteBytes(data, size);
        m_Changed = true;
    }
    else if (!m_Stream.ReadBytes(data, size))
        m_Success = false;
}
