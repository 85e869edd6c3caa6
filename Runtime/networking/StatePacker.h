#pragma once
// StatePacker: writes or reads one value after another on a bit stream, the
// same calls serving both directions (a state's serialise routine is written
// once). With a delta base — the previous state of the same object in its
// native form — an unchanged value costs one 0 bit and a changed one a 1 bit
// before it; without one every value goes in full. Whatever the direction,
// with a delta base the packer builds the new state (native little-endian
// values one after another), which becomes the base of the next operation on
// the same object.
//
// Reading never passes the stream's end: a read that does not fit clears the
// success flag and keeps the base value (or the caller's value without a
// base). One packer per operation, on the caller's stack; one thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/networking/NetworkViewID.h"

namespace raknet
{
class BitStream;
}

class StatePacker
{
public:
    using StateBuffer = std::vector<uint8_t>;

    // deltaBase null: no delta, no new state. The base must outlive the packer.
    StatePacker(raknet::BitStream& stream, const StateBuffer* deltaBase, bool reading);

    bool IsReading() const { return m_Reading; }
    bool HasDeltaBase() const { return m_DeltaBase != nullptr; }
    // Packing: something was written that the receiver does not have.
    bool HasChanged() const { return m_Changed; }
    // Unpacking: every read succeeded.
    bool HasReadSucceeded() const { return m_Success; }
    // The state built against the delta base (empty without one).
    StateBuffer& GetNewState() { return m_NewState; }
    raknet::BitStream& GetStream() { return m_Stream; }

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float precision);
    void Serialize(Vector3f& value, float precision);
    void Serialize(Quaternionf& value, float precision);
    void Serialize(NetworkViewID& value);
    // The bytes as they are, no length: without a delta base only (with one
    // the packer refuses and, when reading, clears the success flag).
    void SerializeBytes(uint8_t* data, size_t size);

private:
    template <class T>
    T TakeBase();
    template <class T>
    void Append(const T& value);

    raknet::BitStream& m_Stream;
    const StateBuffer* m_DeltaBase;
    size_t m_BasePosition = 0;
    StateBuffer m_NewState;
    bool m_Reading;
    bool m_Changed = false;
    bool m_Success = true;
};
