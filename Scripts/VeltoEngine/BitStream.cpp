/*
 * Gives each serializable type its own engine function and hands it the address of the value, so
 * one call can either send the value or overwrite it. Vectors and rotations pass through a copy in
 * the engine's math types, a player goes through the integer overload, and the other types are
 * passed directly.
 */
#include "Scripts/VeltoEngine/BitStream.h"

#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"

namespace VeltoEngine
{
bool BitStream::get_isReading()
{
    static InternalCall<bool(BitStream*)> s_Call("VeltoEngine.BitStream::get_isReading()");
    return s_Call(this);
}

bool BitStream::get_isWriting()
{
    static InternalCall<bool(BitStream*)> s_Call("VeltoEngine.BitStream::get_isWriting()");
    return s_Call(this);
}

// The reference is passed on as a pointer: on a reading stream the caller's variable is replaced,
// so don't pass one whose old value is still needed.
void BitStream::Serialize(bool& value)
{
    static InternalCall<void(BitStream*, bool*)> s_Call("VeltoEngine.BitStream::Serializeb(System.Boolean&)");
    s_Call(this, &value);
}

void BitStream::Serialize(int32_t& value)
{
    static InternalCall<void(BitStream*, int32_t*)> s_Call("VeltoEngine.BitStream::Serializei(System.Int32&)");
    s_Call(this, &value);
}

void BitStream::Serialize(float& value, float maxDelta)
{
    static InternalCall<void(BitStream*, float*, float)> s_Call(
        "VeltoEngine.BitStream::Serializef(System.Single&,System.Single)");
    s_Call(this, &value, maxDelta);
}

void BitStream::Serialize(Vector3& value, float maxDelta)
{
    static InternalCall<void(BitStream*, Vector3f*, float)> s_Call(
        "VeltoEngine.BitStream::INTERNAL_Serializev(VeltoEngine.Vector3&,System.Single)");
    // The engine works on its own vector type, so the value is copied in, handed over and copied
    // back. Without the copy back a reading stream would leave the caller's vector unchanged.
    Vector3f engine(value.x, value.y, value.z);
    s_Call(this, &engine, maxDelta);
    value = Vector3(engine.x, engine.y, engine.z);
}

void BitStream::Serialize(Quaternion& value, float maxDelta)
{
    static InternalCall<void(BitStream*, Quaternionf*, float)> s_Call(
        "VeltoEngine.BitStream::INTERNAL_Serializeq(VeltoEngine.Quaternion&,System.Single)");
    // Same round trip as for the vector, with w carried along as the fourth component.
    Quaternionf engine(value.x, value.y, value.z, value.w);
    s_Call(this, &engine, maxDelta);
    value = Quaternion(engine.x, engine.y, engine.z, engine.w);
}

// A player goes as its 32-bit player ID.
void BitStream::Serialize(NetworkPlayer& value)
{
    // Picks the int32_t overload, so on a reading stream the index inside the caller's player is
    // overwritten.
    Serialize(value.index);
}

void BitStream::Serialize(NetworkViewID& value)
{
    static InternalCall<void(BitStream*, NetworkViewID*)> s_Call(
        "VeltoEngine.BitStream::Serializen(VeltoEngine.NetworkViewID&)");
    s_Call(this, &value);
}

void BitStream::DescribeClass(ambrel::ClassBuilder<BitStream>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &BitStream::m_Ptr, ambrel::kFieldPrivate)
        .Method<&BitStream::get_isReading>("get_isReading")
        .Method<&BitStream::get_isWriting>("get_isWriting");
}

void DescribeBitStream(ambrel::ImageBuilder& image)
{
    image.Add<BitStream>("VeltoEngine", "BitStream");
}
} // namespace VeltoEngine
