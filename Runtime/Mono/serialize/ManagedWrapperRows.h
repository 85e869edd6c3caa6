#pragma once
// The rows of script values that wrap a native value: AnimationCurve,
// Gradient, RectOffset and GUIStyle. Their script objects hold a pointer to
// the native value right after the object header; every back end transfers
// that native value with its own routine, so a wrapper field is stored exactly
// as an engine field of the native type is.
//
// - Writing (binary, type tree, JSON): the native value of the field's object;
//   an empty field is written as the value of a new default object of its
//   class, which is not kept.
// - Reading: into a temporary native value, then copied whole into the
//   field's object (one is made and stored when the field is empty). The
//   stream reads start the temporary from the type's default (a GUIStyle from
//   the GUI module's default style), the tolerant read from the current value
//   (members the stored data lacks keep theirs), the JSON read from the type's
//   default. The tolerant and JSON reads leave a field the data lacks as it
//   was. Every GUIStyle read is told through its script method
//   "InternalOnAfterDeserialize".
// - Remapping: the references inside a GUIStyle, in place.
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/serialize/ManagedTransferTable.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/ManagedValueRows.h"
#include "Runtime/math/AnimationCurve.h"
#include "Runtime/math/Gradient.h"
#include "Runtime/objects/serialize/GUIStyle.h"
#include "Runtime/serialize/CurveTransfers.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/TypeTreeBuilder.h"

class JsonReadTransfer;
class JsonWriteTransfer;

enum ManagedWrapperRow : int32_t
{
    kManagedWrapperAnimationCurve,
    kManagedWrapperGradient,
    kManagedWrapperRectOffset,
    kManagedWrapperGUIStyle,
    kManagedWrapperCount
};

template <int32_t W>
struct ManagedWrapperNative;
template <>
struct ManagedWrapperNative<kManagedWrapperAnimationCurve>
{
    using type = AnimationCurve;
};
template <>
struct ManagedWrapperNative<kManagedWrapperGradient>
{
    using type = Gradient;
};
template <>
struct ManagedWrapperNative<kManagedWrapperRectOffset>
{
    using type = RectOffset;
};
template <>
struct ManagedWrapperNative<kManagedWrapperGUIStyle>
{
    using type = GUIStyle;
};

// The row's script class in this runtime (GUIStyle: the GUI module's, when
// one is registered), or null.
ScriptingClassPtr ManagedWrapperClass(int32_t row);
// The native value an object of the row's class wraps, or null.
void* ManagedWrappedValue(ScriptingObjectPtr object);
// A new object of the class, its constructor run (which makes its native
// value); an exception is logged.
ScriptingObjectPtr NewManagedWrapper(ScriptingClassPtr klass);
// Calls the style's "InternalOnAfterDeserialize", when its class has one.
void NotifyManagedStyleRead(ScriptingObjectPtr style);

// The value a temporary starts from: AnimationCurve without keys, clamped
// both ways, rotation order 4; the others as constructed; with engineDefaults,
// a GUIStyle is the GUI module's default style.
template <typename TNative>
TNative ManagedWrapperDefault(bool engineDefaults);
template <>
AnimationCurve ManagedWrapperDefault<AnimationCurve>(bool engineDefaults);
template <>
GUIStyle ManagedWrapperDefault<GUIStyle>(bool engineDefaults);
template <typename TNative>
TNative ManagedWrapperDefault(bool)
{
    return TNative();
}

template <typename TTransfer>
inline constexpr bool kManagedWrapperWrites =
    std::is_same_v<TTransfer, DirectBinaryWrite> || std::is_same_v<TTransfer, TypeTreeBuilder> ||
    std::is_same_v<TTransfer, JsonWriteTransfer>;
template <typename TTransfer>
inline constexpr bool kManagedWrapperRemaps = std::is_same_v<TTransfer, IDRemapTransfer>;

// Whether the last field was present in the data (stream reads always read).
template <typename TTransfer>
bool ManagedWrapperFieldWasRead(const TTransfer& transfer)
{
    if constexpr (requires { transfer.LastFieldWasRead(); })
        return transfer.LastFieldWasRead();
    else if constexpr (requires { transfer.DidReadLastField(); })
        return transfer.DidReadLastField();
    else
        return true;
}

template <typename TTransfer, int32_t W>
struct ManagedWrapperOperations
{
    using Native = typename ManagedWrapperNative<W>::type;

    static Native* NativeOf(ScriptingObjectPtr object)
    {
        return object != nullptr ? static_cast<Native*>(ManagedWrappedValue(object)) : nullptr;
    }

    static ScriptingObjectPtr LoadObject(const void* address)
    {
        ScriptingObjectPtr object;
        std::memcpy(&object, address, sizeof(object));
        return object;
    }

    static ScriptingObjectPtr ElementObject(ScriptingArrayPtr array, int32_t index)
    {
        return LoadObject(ArrayElementAddress(array, static_cast<uintptr_t>(index), sizeof(ScriptingObjectPtr)));
    }

    // The value a read starts from.
    static Native ReadStart(const Native* current)
    {
        if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
        {
            if (current != nullptr)
                return *current;
        }
        return ManagedWrapperDefault<Native>(!std::is_same_v<TTransfer, JsonReadTransfer>);
    }

    static void Single(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        TTransfer& transfer = *static_cast<TTransfer*>(context.transfer);
        void* address = context.base != nullptr ? ManagedFieldAddress(context, command.info) : nullptr;
        ScriptingObjectPtr object = address != nullptr ? LoadObject(address) : nullptr;
        if constexpr (kManagedWrapperRemaps<TTransfer>)
        {
            if (Native* native = NativeOf(object))
                TransferField(transfer, command.info.name, *native, command.info.metaFlags);
        }
        else if constexpr (kManagedWrapperWrites<TTransfer>)
        {
            if (object == nullptr && address != nullptr && !std::is_same_v<TTransfer, TypeTreeBuilder>)
                object = NewManagedWrapper(command.info.klass); // for this write only
            const Native* native = NativeOf(object);
            Native value = native != nullptr ? *native : ManagedWrapperDefault<Native>(false);
            TransferField(transfer, command.info.name, value, command.info.metaFlags);
        }
        else
        {
            Native value = ReadStart(NativeOf(object));
            TransferField(transfer, command.info.name, value, command.info.metaFlags);
            if (!ManagedWrapperFieldWasRead(transfer) || address == nullptr)
                return;
            if (object == nullptr)
            {
                object = NewManagedWrapper(command.info.klass);
                std::memcpy(address, &object, sizeof(object));
            }
            if (Native* native = NativeOf(object))
            {
                *native = value;
                if constexpr (W == kManagedWrapperGUIStyle)
                    NotifyManagedStyleRead(object);
            }
        }
    }

    static void Elements(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        TTransfer& transfer = *static_cast<TTransfer*>(context.transfer);
        ManagedArrayHolder& slot = *context.arraySlot;
        const int32_t count = slot.array != nullptr ? slot.count : 0;
        if constexpr (kManagedWrapperRemaps<TTransfer>)
        {
            for (int32_t i = 0; i < count; ++i)
                if (Native* native = NativeOf(ElementObject(slot.array, i)))
                    TransferField(transfer, kTypeNameData, *native, command.info.metaFlags);
        }
        else if constexpr (kManagedWrapperWrites<TTransfer>)
        {
            // Null elements are written as the default value.
            std::vector<Native> values(static_cast<size_t>(count), ManagedWrapperDefault<Native>(false));
            for (int32_t i = 0; i < count; ++i)
                if (const Native* native = NativeOf(ElementObject(slot.array, i)))
                    values[static_cast<size_t>(i)] = *native;
            TransferField(transfer, command.info.name, values, command.info.metaFlags);
        }
        else
        {
            std::vector<Native> values;
            if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
            {
                // An array the stored data lacks keeps its elements.
                values.resize(static_cast<size_t>(count), ManagedWrapperDefault<Native>(true));
                for (int32_t i = 0; i < count; ++i)
                    if (const Native* native = NativeOf(ElementObject(slot.array, i)))
                        values[static_cast<size_t>(i)] = *native;
            }
            TransferField(transfer, command.info.name, values, command.info.metaFlags);
            if (!ManagedWrapperFieldWasRead(transfer))
                return;
            const auto length = static_cast<int32_t>(values.size());
            if (slot.array == nullptr || slot.count != length)
                slot = {NewScriptArray(command.info.elementClass, static_cast<uintptr_t>(length)), length};
            for (int32_t i = 0; i < length; ++i)
            {
                ScriptingObjectPtr element = ElementObject(slot.array, i);
                if (element == nullptr)
                {
                    element = NewManagedWrapper(command.info.elementClass);
                    SetScriptArrayElement(slot.array, static_cast<uintptr_t>(i), element);
                }
                if (Native* native = NativeOf(element))
                    *native = values[static_cast<size_t>(i)];
            }
            if constexpr (W == kManagedWrapperGUIStyle)
            {
                for (int32_t i = 0; i < length; ++i)
                    if (ScriptingObjectPtr element = ElementObject(slot.array, i))
                        NotifyManagedStyleRead(element);
            }
        }
    }
};

// Adds the wrapper rows whose classes exist, with the back end's operations.
// GUIStyle's row may hold references.
template <typename TTransfer>
void AddManagedWrapperRows(ManagedTransferTable& table)
{
    [&]<int32_t... W>(std::integer_sequence<int32_t, W...>)
    {
        (
            [&]
            {
                ScriptingClassPtr klass = ManagedWrapperClass(W);
                if (klass != nullptr)
                    table.rows.PushBack({klass, &ManagedWrapperOperations<TTransfer, W>::Single,
                                         &ManagedWrapperOperations<TTransfer, W>::Elements, 0,
                                         static_cast<uint8_t>(W == kManagedWrapperGUIStyle ? 1 : 0)});
            }(),
            ...);
    }
    (std::make_integer_sequence<int32_t, kManagedWrapperCount>{});
}

// A back end's operations besides its rows: the serialization callbacks,
// arrays of values, nested objects and arrays of them, and the engine-object
// references (single and array).
struct ManagedBackEndOperations
{
    ManagedFieldOperation callback;
    ManagedFieldOperation array;
    ManagedFieldOperation nested;
    ManagedFieldOperation nestedArray;
    ManagedFieldOperation reference;
    ManagedFieldOperation references;
};

// Fills a back end's table anew: its value rows, the wrapper rows, and its
// operations; the engine-object row matches VeltoEngine.Object and may hold
// references.
template <template <int32_t> class TValueOperations, typename TTransfer>
void FillManagedBackEndTable(ManagedTransferTable& table, const ManagedBackEndOperations& operations)
{
    table.rows.Clear();
    AddManagedValueRows<TValueOperations>(table);
    AddManagedWrapperRows<TTransfer>(table);
    table.callback = operations.callback;
    table.array = operations.array;
    table.nested = operations.nested;
    table.nestedArray = operations.nestedArray;
    table.engineObjectRow = {ManagedEngineObjectClass(), operations.reference, operations.references, 0, 1};
}
