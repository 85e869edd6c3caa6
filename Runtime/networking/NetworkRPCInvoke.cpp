/*
 * Turns the bits of an arriving call into script arguments and runs the method with them.
 * InvokeNetworkRPC sets up the call and the argument storage, then ReadArguments walks the
 * method's declared parameters and pushes one argument for each, so the receiver's own signature
 * decides how the bits are read. ValueKindOf and ArrayElementSize decide which structs and array
 * elements are accepted. The method runs only after the whole list has been read, so a mismatch at
 * the last parameter still means no script code has run.
 */
#include "Runtime/networking/NetworkRPCInvoke.h"

#include <cstring>
#include <string>

#include "Platform/raknet/StringCompressor.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourCoroutines.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/networking/StatePacker.h"

namespace
{
// The element type codes of the script runtime's parameter types.
constexpr int32_t kKindBoolean = 2;
constexpr int32_t kKindByte = 5;
constexpr int32_t kKindInt32 = 8;
constexpr int32_t kKindSingle = 12;
constexpr int32_t kKindString = 14;
constexpr int32_t kKindValueType = 17;
constexpr int32_t kKindArray = 29;

enum class ValueKind
{
    kNone,
    kPlayer,
    kViewID,
    kVector3,
    kQuaternion,
    kMessageInfo,
};

// Classes are told apart by comparing pointers with the script class cache. A null class or an
// absent cache gives kNone, which ReadArguments takes as a mismatch and ArrayElementSize as size
// 0, so without the cache no struct parameter is accepted.
ValueKind ValueKindOf(ScriptingClassPtr klass)
{
    const ScriptingClassCache* cache = ScriptingClassCacheInstance();
    if (klass == nullptr || cache == nullptr)
        return ValueKind::kNone;
    if (klass == cache->networkPlayer)
        return ValueKind::kPlayer;
    if (klass == cache->networkViewID)
        return ValueKind::kViewID;
    if (klass == cache->vector3)
        return ValueKind::kVector3;
    if (klass == cache->quaternion)
        return ValueKind::kQuaternion;
    if (klass == cache->networkMessageInfo)
        return ValueKind::kMessageInfo;
    return ValueKind::kNone;
}

// The in-memory size of an array element the wire form carries, 0 for an
// element type it does not.
size_t ArrayElementSize(ScriptingClassPtr elementClass)
{
    if (elementClass == nullptr)
        return 0;
    switch (TypeKindOf(ClassType(elementClass)))
    {
    case kKindBoolean:
    case kKindByte:
        return 1;
    case kKindInt32:
    case kKindSingle:
        return 4;
    case kKindValueType:
        switch (ValueKindOf(elementClass))
        {
        case ValueKind::kPlayer:
            return 4;
        case ValueKind::kViewID:
        case ValueKind::kVector3:
            return 12;
        case ValueKind::kQuaternion:
            return 16;
        // Message info falls here along with unknown structs: it is accepted as a single parameter
        // but not as an array element, because it has no bytes in the stream to copy.
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Storage for one value argument: it must outlive the call, which takes its
// address. The largest is the message info (24 bytes).
union ArgumentValue
{
    uint8_t bytes[24];
    NetworkMessageInfo info;
    NetworkViewID viewID;
    Vector3f vector;
    Quaternionf rotation;
    int32_t player;

    // Clearing all 24 bytes, not just one member, leaves no stale stack bytes in the struct handed
    // to the script, whichever member is filled later.
    ArgumentValue() { std::memset(bytes, 0, sizeof(bytes)); }
};

// Reads the arguments into the call; false at the first parameter that does
// not match or whose read fails.
bool ReadArguments(ScriptingMethodPtr method, StatePacker& packer, const NetworkMessageInfo& info, ScriptCall& call,
                   ArgumentValue* values)
{
    raknet::BitStream& stream = packer.GetStream();
    const int32_t count = MethodParameterCount(method);
    // The caller's values array has kMaxArguments elements and is indexed by parameter number
    // below, so this bound also keeps values[i] inside it.
    if (count < 0 || count > ScriptCall::kMaxArguments)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingTypePtr type = MethodParameterType(method, i);
        switch (TypeKindOf(type))
        {
        case kKindBoolean:
        {
            // The scalar cases start from zero and push without checking the read; the test after
            // the switch catches a failed one before the next parameter is begun.
            bool value = false;
            packer.Serialize(value);
            call.PushBool(value);
            break;
        }
        case kKindInt32:
        {
            int32_t value = 0;
            packer.Serialize(value);
            call.PushInt32(value);
            break;
        }
        case kKindSingle:
        {
            float value = 0.0f;
            packer.Serialize(value, 0.0f);
            call.PushSingle(value);
            break;
        }
        case kKindString:
        {
            std::string text;
            // The decoder reads straight from the stream beneath the packer and reports failure
            // through its own result, so it is checked here. Both share one read position, which
            // lets packer reads and string reads alternate.
            if (!raknet::StringCompressor::Instance().DecodeString(text, raknet::StringCompressor::kMaxCharacters,
                                                                   stream))
                return false;
            // The length is passed explicitly, so the script string does not depend on where a
            // terminator lies in the text.
            call.PushString(NewScriptStringLen(text.data(), static_cast<uint32_t>(text.size())));
            break;
        }
        case kKindValueType:
        {
            // The slot belongs to the caller because the call keeps its address; a local of this
            // case would be gone by the time the method runs.
            ArgumentValue& value = values[i];
            switch (ValueKindOf(ClassFromType(type)))
            {
            case ValueKind::kPlayer:
                packer.Serialize(value.player);
                break;
            case ValueKind::kViewID:
                packer.Serialize(value.viewID);
                break;
            case ValueKind::kVector3:
                packer.Serialize(value.vector, 0.0f);
                break;
            case ValueKind::kQuaternion:
                packer.Serialize(value.rotation, 0.0f);
                break;
            case ValueKind::kMessageInfo:
                // Consumes no bits, so a message-info parameter can stand anywhere in the list
                // without shifting the others.
                value.info = info;
                break;
            case ValueKind::kNone:
                return false;
            }
            call.PushStruct(value.bytes);
            break;
        }
        case kKindArray:
        {
            ScriptingClassPtr elementClass = ClassElementClass(ClassFromType(type));
            const size_t elementSize = ArrayElementSize(elementClass);
            if (elementSize == 0)
                return false;
            int32_t length = 0;
            packer.Serialize(length);
            // The read result comes first, since a failed read says nothing about length. The sign
            // test must precede the cast, which would turn -1 into a huge count, and the 64-bit
            // product cannot wrap. For example, 3 Vector3s need 36 bytes: with 287 unread bits,
            // 287 / 8 is 35 and the call is refused, while 288 bits pass.
            if (!packer.HasReadSucceeded() || length < 0 ||
                static_cast<uint64_t>(length) * elementSize > stream.GetNumberOfUnreadBits() / 8)
                return false;
            ScriptingArrayPtr array = NewScriptArray(elementClass, static_cast<uintptr_t>(length));
            // An empty array has no element 0 to take the address of, so it is pushed as made.
            if (length > 0)
                packer.SerializeBytes(static_cast<uint8_t*>(ArrayElementAddress(array, 0, elementSize)),
                                      static_cast<size_t>(length) * elementSize);
            call.PushArray(array);
            break;
        }
        default:
            return false;
        }
        // Covers the packer reads of each case above, including the array's bytes, so a stream
        // that ends early stops the loop at the parameter that ran out.
        if (!packer.HasReadSucceeded())
            return false;
    }
    return true;
}
} // namespace

bool InvokeNetworkRPC(MonoBehaviour& behaviour, ScriptingMethodPtr method, raknet::BitStream& parameters,
                      const NetworkMessageInfo& info, InstanceID viewInstanceID)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (method == nullptr || instance == nullptr)
        return false;
    ScriptCall call;
    call.InitForObject(instance, method);
    // Declared in this function, not in ReadArguments, so that the addresses pushed into the call
    // are still valid in RunCatching.
    ArgumentValue values[ScriptCall::kMaxArguments];
    // The packer works in reading mode directly on the caller's stream, so the caller's read
    // position moves even when the call is refused.
    StatePacker packer(parameters, nullptr, true);
    if (!ReadArguments(method, packer, info, call, values))
    {
        ScriptingClassPtr klass = scripting::ClassOf(instance);
        const std::string text =
            std::string("Failed to invoke arriving RPC method because the parameters didn't match the function "
                        "declaration. '") +
            MethodName(method) + "' of '" + (klass != nullptr ? ClassName(klass) : "") + "'.";
        EngineLog(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, viewInstanceID);
        return false;
    }
    // The method may destroy the behaviour: nothing below reads it unless its
    // ID still resolves to it.
    const InstanceID id = behaviour.GetInstanceID();
    call.SetInstanceID(id);
    // A peer's call that makes the receiver throw is logged and answered
    // false; it never ends the process.
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.RunCatching(&exception);
    if (exception != nullptr)
    {
        LogScriptException(exception, id, nullptr);
        return false;
    }
    // The order of the tests matters: the ID lookup has to confirm that the object still exists
    // before HasLiveInstance touches it. Comparing the address as well rules out a different
    // object answering to the ID.
    if (result != nullptr && IsCoroutineMethod(method) && FindInstanceIDInMemory(id) == &behaviour &&
        behaviour.HasLiveInstance())
        StartReturnedCoroutine(behaviour, result);
    return true;
}
