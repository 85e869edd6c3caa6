// The natives of VeltoEngine.BitStream: each reaches the state packer the
// engine bound the stream to for one OnSerializeNetworkView call. A stream
// that is not bound (kept by a script past its call) raises
// InvalidOperationException and touches nothing.
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/networking/NetworkViewID.h"
#include "Runtime/networking/StatePacker.h"
#include "Scripts/VeltoEngine/BitStream.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
// Every native below goes through this check on each call and keeps no packer, so a stream that
// has since been unbound is noticed the next time it is used.
StatePacker& BoundPacker(VeltoEngine::BitStream* self)
{
    // The null test has to come first, because reading m_Ptr already dereferences the stream.
    if (self == nullptr)
        RaiseNullReferenceException("The BitStream is null.");
    if (self->m_Ptr == nullptr)
        RaiseInvalidOperationException(
            "The BitStream is only valid during the OnSerializeNetworkView call it was handed to.");
    // The field is untyped, so the cast relies on the engine having stored a StatePacker there and
    // nothing else.
    return *static_cast<StatePacker*>(self->m_Ptr);
}

bool BitStreamIsReading(VeltoEngine::BitStream* self)
{
    return BoundPacker(self).IsReading();
}

bool BitStreamIsWriting(VeltoEngine::BitStream* self)
{
    // Derived from IsReading, so for a bound stream exactly one of the two properties is true.
    return !BoundPacker(self).IsReading();
}

// The value is passed by reference, so one call serves both directions: the packer can take the
// script's variable or store into it. The same holds for the other Serialize functions.
void BitStreamSerializeBool(VeltoEngine::BitStream* self, bool* value)
{
    BoundPacker(self).Serialize(*RequireNonNull(value));
}

void BitStreamSerializeInt(VeltoEngine::BitStream* self, int32_t* value)
{
    BoundPacker(self).Serialize(*RequireNonNull(value));
}

// The maxDelta argument goes to the packer untouched; the vector and quaternion forms do the same.
void BitStreamSerializeFloat(VeltoEngine::BitStream* self, float* value, float maxDelta)
{
    BoundPacker(self).Serialize(*RequireNonNull(value), maxDelta);
}

void BitStreamSerializeVector3(VeltoEngine::BitStream* self, Vector3f* value, float maxDelta)
{
    BoundPacker(self).Serialize(*RequireNonNull(value), maxDelta);
}

void BitStreamSerializeQuaternion(VeltoEngine::BitStream* self, Quaternionf* value, float maxDelta)
{
    BoundPacker(self).Serialize(*RequireNonNull(value), maxDelta);
}

// The script value keeps the engine record's three fields in its order.
void BitStreamSerializeViewID(VeltoEngine::BitStream* self, VeltoEngine::NetworkViewID* value)
{
    // The packer is fetched in a statement of its own, so an unbound stream raises before a null
    // value does.
    StatePacker& packer = BoundPacker(self);
    VeltoEngine::NetworkViewID& script = *RequireNonNull(value);
    ::NetworkViewID viewID{script.a, script.b, script.c};
    // The packer works on an engine-typed copy. The fields are copied back afterwards without
    // asking for the direction, so a value that was read reaches the script.
    packer.Serialize(viewID);
    script.a = viewID.m_LevelPrefix;
    script.b = viewID.m_ID;
    script.c = viewID.m_Type;
}
} // namespace

// By-reference parameters are written with "&" and arrive as pointers. The last letter of the
// Serialize names separates what would otherwise be overloads, so each name belongs to exactly one
// value type and must stay paired with its function.
void RegisterNetworkNatives()
{
    RegisterEngineNative("VeltoEngine.BitStream::get_isReading", "", &BitStreamIsReading);
    RegisterEngineNative("VeltoEngine.BitStream::get_isWriting", "", &BitStreamIsWriting);
    RegisterEngineNative("VeltoEngine.BitStream::Serializeb", "System.Boolean&", &BitStreamSerializeBool);
    RegisterEngineNative("VeltoEngine.BitStream::Serializei", "System.Int32&", &BitStreamSerializeInt);
    RegisterEngineNative("VeltoEngine.BitStream::Serializef", "System.Single&,System.Single", &BitStreamSerializeFloat);
    RegisterEngineNative("VeltoEngine.BitStream::INTERNAL_Serializev", "VeltoEngine.Vector3&,System.Single",
                         &BitStreamSerializeVector3);
    RegisterEngineNative("VeltoEngine.BitStream::INTERNAL_Serializeq", "VeltoEngine.Quaternion&,System.Single",
                         &BitStreamSerializeQuaternion);
    RegisterEngineNative("VeltoEngine.BitStream::Serializen", "VeltoEngine.NetworkViewID&", &BitStreamSerializeViewID);
}
