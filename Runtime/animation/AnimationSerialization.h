/*
 * One templated TransferValue per animation record serves every back end: the TTransfer parameter
 * decides whether the same list of fields is read, written, described as a type tree or searched
 * for object IDs. The traits beside each record give its stored type name and the least number of
 * bytes it can take. Records nest, so a binding constant transfers its bindings and a compressed
 * curve its packed vectors, while class pointers pass through StoredClassID. Work that only makes
 * sense after loading, such as dropping caches or resolving class IDs, is guarded by
 * kTransferReadsValues. The order and names of the fields are the stored format, so neither can
 * change freely.
 */
#pragma once
// Stored forms of the animation records: vector and quaternion keyframes and
// curves, the clip's curve records, events, generic bindings and compressed
// rotation curves. Each record lists its fields once; the back ends of the
// serialization module frame them.
#include <type_traits>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/CompressedAnimationCurve.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

// A class reference stored as its persistent class ID ("Type*", 4 bytes, -1
// for none).
struct StoredClassID
{
    // Matches what TransferClassPointer stores for a null pointer, so an untouched record means no
    // class.
    int32_t id = -1;
};
template <>
struct SerializeTraits<StoredClassID>
{
    static const char* TypeName() { return "Type*"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantLeafField;
    // The whole record is one int32, the same 4 bytes the type tree overload reports.
    static constexpr size_t kMinStoredSize = 4;
};
// No child field is transferred here that could supply a size, so the node's 4 bytes are set by
// hand.
inline void TransferValue(TypeTreeBuilder& transfer, StoredClassID&)
{
    transfer.SetCurrentByteSize(4);
}
// A class ID is not an object reference, so remapping has nothing to rewrite.
inline void TransferValue(IDRemapTransfer&, StoredClassID&) {}
// Covers the back ends without an overload of their own above and moves the ID as a bare int32,
// with no field nested inside.
template <typename TTransfer>
requires(!std::is_same_v<TTransfer, TypeTreeBuilder> &&
         !std::is_same_v<TTransfer, IDRemapTransfer>) void TransferValue(TTransfer& transfer, StoredClassID& value)
{
    TransferBasicValue(transfer, value.id);
}

// Reads or writes a class pointer through its stored ID; an ID no class has
// keeps a placeholder record so that it survives a later write.
template <typename TTransfer>
void TransferClassPointer(TTransfer& transfer, const char* name, const RuntimeClassInfo*& classInfo)
{
    // The pointer is turned into its ID whatever the direction: a write stores it, a read replaces
    // it. A class with ID 95 is stored as 95, a null pointer as -1.
    StoredClassID stored;
    stored.id = classInfo != nullptr ? classInfo->GetClassID() : -1;
    TransferField(transfer, name, stored);
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        // When the field was not read, the caller's pointer keeps its earlier value instead of
        // being cleared.
        if (!TransferReadLastField(transfer))
            return;
        // The second lookup runs only for a real ID that the first did not find. Keeping -1 out of
        // it means "no class" stays a null pointer and gets no placeholder.
        classInfo = FindClassByID(stored.id);
        if (classInfo == nullptr && stored.id != -1)
            classInfo = FindClassByIDShared(stored.id);
    }
}

// ---- Vector and quaternion keyframes and curves ---------------------------------

template <>
struct SerializeTraits<KeyframeTpl<Vector3f>>
{
    static const char* TypeName() { return "Keyframe"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    // Ten floats: time, then three vectors of 3, so 4 + 3 * 12 = 40 bytes.
    static constexpr size_t kMinStoredSize = 40;
};
template <>
struct SerializeTraits<KeyframeTpl<Quaternionf>>
{
    static const char* TypeName() { return "Keyframe"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    // Thirteen floats: time, then three quaternions of 4, so 4 + 3 * 16 = 52 bytes.
    static constexpr size_t kMinStoredSize = 52;
};
using KeyframeVec3 = KeyframeTpl<Vector3f>;
using KeyframeQuat = KeyframeTpl<Quaternionf>;
// The field list has to name the same members in the same order as the keyframe TransferValue
// below, since the memory image stands for that stored form. Adding a member to one means adding
// it to the other.
VELTO_TRANSFER_AS_MEMORY_IMAGE(KeyframeVec3, time, value, inSlope, outSlope);
VELTO_TRANSFER_AS_MEMORY_IMAGE(KeyframeQuat, time, value, inSlope, outSlope);
// 16 bytes is a curve without keys: a 4-byte key count and three 4-byte settings.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AnimationCurveVec3, kTypeNameAnimationCurve, 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AnimationCurveQuat, kTypeNameAnimationCurve, 16)

template <typename TTransfer, typename T>
requires(std::is_same_v<T, Vector3f> || std::is_same_v<T, Quaternionf>) void TransferValue(TTransfer& transfer,
                                                                                           KeyframeTpl<T>& key)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "time", key.time);
    TransferField(transfer, "value", key.value);
    TransferField(transfer, "inSlope", key.inSlope);
    TransferField(transfer, "outSlope", key.outSlope);
}

template <typename TTransfer, typename T>
requires(std::is_same_v<T, Vector3f> || std::is_same_v<T, Quaternionf>) void TransferValue(TTransfer& transfer,
                                                                                           AnimationCurveTpl<T>& curve)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, kFieldNameCurve, curve.m_Curve, kMetaFlagMember);
    TransferField(transfer, "m_PreInfinity", curve.m_PreInfinity, kMetaFlagMember);
    TransferField(transfer, "m_PostInfinity", curve.m_PostInfinity, kMetaFlagMember);
    TransferField(transfer, "m_RotationOrder", curve.m_RotationOrder, kMetaFlagMember);
    // The segment cache was built from the keys held before the read, so it would be stale once
    // m_Curve is replaced. Back ends that do not read leave it alone.
    if constexpr (kTransferReadsValues<TTransfer>)
        curve.ResetSegmentCache();
}

// ---- Curve records ------------------------------------------------------------

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(QuaternionCurve, "QuaternionCurve", 20)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Vector3Curve, "Vector3Curve", 20)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(FloatCurve, "FloatCurve", 40)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(PPtrCurve, "PPtrCurve", 28)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(PPtrKeyframe, "PPtrKeyframe", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AnimationEvent, "AnimationEvent", 32)

template <typename TTransfer, typename TCurve>
void TransferValue(TTransfer& transfer, PathCurve<TCurve>& record)
{
    // The smallest record is 20 bytes: an empty curve of 16 and the 4-byte length of an empty
    // path.
    TransferField(transfer, "curve", record.curve);
    TransferField(transfer, "path", record.path);
    // The hash is not stored. A read replaces the path, so a value left from the record's earlier
    // content must not stay beside it.
    if constexpr (kTransferReadsValues<TTransfer>)
        record.hash = 0;
}

// The minimum of 40 bytes is 16 for an empty curve, 4 each for two empty strings, 4 for the class
// ID and 12 for the script reference.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, FloatCurve& record)
{
    TransferField(transfer, "curve", record.curve);
    TransferField(transfer, "attribute", record.attribute);
    TransferField(transfer, "path", record.path);
    TransferClassPointer(transfer, "classID", record.classInfo);
    PPtr<MonoScript> script(record.script.GetInstanceID());
    TransferField(transfer, "script", script);
    // The copy back is not limited to reading back ends, because an ID remap can change the
    // reference in the local PPtr too; without this line the new ID would be lost.
    record.script.SetInstanceID(script.GetInstanceID());
    if constexpr (kTransferReadsValues<TTransfer>)
        record.hash = 0;
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, PPtrKeyframe& key)
{
    TransferField(transfer, "time", key.time);
    TransferField(transfer, "value", key.value);
}

// Same shape as FloatCurve, but its keys hold object references and there is no hash to reset. The
// minimum is 4 for the key count, 4 + 4 for the strings, 4 for the class ID and 12 for the script:
// 28 bytes.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, PPtrCurve& record)
{
    TransferField(transfer, "curve", record.curve);
    TransferField(transfer, "attribute", record.attribute);
    TransferField(transfer, "path", record.path);
    TransferClassPointer(transfer, "classID", record.classInfo);
    PPtr<MonoScript> script(record.script.GetInstanceID());
    TransferField(transfer, "script", script);
    record.script.SetInstanceID(script.GetInstanceID());
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AnimationEvent& event)
{
    TransferField(transfer, "time", event.time);
    TransferField(transfer, "functionName", event.functionName);
    // The stored name differs from the member name. A reader that matches fields by name depends
    // on the string, so it has to stay even if the member is renamed.
    TransferField(transfer, "data", event.stringParameter);
    TransferField(transfer, "objectReferenceParameter", event.objectReferenceParameter);
    TransferField(transfer, "floatParameter", event.floatParameter);
    TransferField(transfer, "intParameter", event.intParameter);
    TransferField(transfer, "messageOptions", event.messageOptions);
}

// ---- Clip binding constant -------------------------------------------------------

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(GenericBinding, "GenericBinding", 26)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AnimationClipBindingConstant, "AnimationClipBindingConstant", 8)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, GenericBinding& binding)
{
    // Marks the current layout, so that the tolerant read below can tell it from records that
    // stored a class.
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "path", binding.path);
    TransferField(transfer, "attribute", binding.attribute);
    // The binding keeps a bare instance ID; the local PPtr lets it be stored and remapped as an
    // object reference.
    PPtr<Object> script(binding.script);
    TransferField(transfer, "script", script);
    binding.script = script.GetInstanceID();
    // Only TolerantBinaryRead is asked for the stored version, so the test is made at compile time
    // and the other back ends transfer the current layout alone.
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // Bindings before version 2 stored the class itself.
        if (transfer.IsVersionAtMost(1))
        {
            // Starting from null makes a missing field come out as -1. A stored ID that no class
            // has still yields its number, through the placeholder record.
            const RuntimeClassInfo* classInfo = nullptr;
            TransferClassPointer(transfer, "classID", classInfo);
            binding.typeID = classInfo != nullptr ? classInfo->GetClassID() : -1;
        }
        else
        {
            TransferField(transfer, "typeID", binding.typeID);
        }
    }
    else
    {
        TransferField(transfer, "typeID", binding.typeID);
    }
    TransferField(transfer, "customType", binding.customType);
    TransferField(transfer, "isPPtrCurve", binding.isPPtrCurve);
    // The two flags before this are single bytes, giving 4 + 4 + 12 + 4 + 1 + 1 = 26. Padding
    // follows so that the next record starts aligned; the minimum size does not count it.
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AnimationClipBindingConstant& constant)
{
    TransferField(transfer, "genericBindings", constant.genericBindings);
    TransferField(transfer, "pptrCurveMapping", constant.pptrCurveMapping);
}

// ---- Compressed rotation curves ---------------------------------------------------

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(PackedIntegerVector, "PackedBitVector", 9)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(PackedQuaternionVector, "PackedBitVector", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(PackedCurveFloatVector, "PackedBitVector", 17)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(CompressedAnimationCurve, "CompressedAnimationCurve", 4 + 9 + 8 + 17 + 8)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, PackedIntegerVector& vector)
{
    TransferField(transfer, "m_NumItems", vector.m_NumItems);
    TransferField(transfer, "m_Data", vector.m_Data);
    // m_Data can end at any byte, so padding comes before m_BitSize, and again after that single
    // byte. The minimum of 9 is 4 for the item count, 4 for the data length and 1 for the bit
    // size.
    TransferAlign(transfer);
    TransferField(transfer, "m_BitSize", vector.m_BitSize);
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, PackedQuaternionVector& vector)
{
    TransferField(transfer, "m_NumItems", vector.m_NumItems);
    TransferField(transfer, "m_Data", vector.m_Data);
    TransferAlign(transfer);
    // With no m_BitSize stored in between, the position is already aligned and this adds no bytes.
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, PackedCurveFloatVector& vector)
{
    // Two floats more than the integer vector, hence 4 + 4 + 4 + 4 + 1 = 17 bytes at least.
    TransferField(transfer, "m_NumItems", vector.m_NumItems);
    TransferField(transfer, "m_Range", vector.m_Range);
    TransferField(transfer, "m_Start", vector.m_Start);
    TransferField(transfer, "m_Data", vector.m_Data);
    TransferAlign(transfer);
    TransferField(transfer, "m_BitSize", vector.m_BitSize);
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, CompressedAnimationCurve& curve)
{
    // The minimum adds up the nested minimums: 4 for the path, 9 + 8 + 17 for the vectors and 8
    // for the two infinity settings, 46 in all.
    TransferField(transfer, "m_Path", curve.m_Path);
    TransferField(transfer, "m_Times", curve.m_Times);
    TransferField(transfer, "m_Values", curve.m_Values);
    TransferField(transfer, "m_Slopes", curve.m_Slopes);
    TransferField(transfer, "m_PreInfinity", curve.m_PreInfinity);
    TransferField(transfer, "m_PostInfinity", curve.m_PostInfinity);
}
