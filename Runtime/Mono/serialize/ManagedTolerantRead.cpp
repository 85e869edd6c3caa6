// The tolerant read kind of the managed back ends: every script field is
// looked up by name in the stored type tree, read from where the lookup
// finds it (converted when it was stored as another basic type) and left
// untouched when it is not stored. Arrays go through temporary native
// containers before they are copied into script arrays.
#include <cstring>
#include <type_traits>

#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/ManagedValueRows.h"
#include "Runtime/Mono/serialize/ManagedWrapperRows.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/TolerantBinaryRead.h"

namespace
{
// The cast is unchecked: context.transfer is a plain void pointer, so these operations may only
// run from command lists executed with a TolerantBinaryRead as the transfer.
TolerantBinaryRead& ManagedTolerantOf(ManagedFieldContext& context)
{
    return *static_cast<TolerantBinaryRead*>(context.transfer);
}

// The native value each row is read as; its memory form is the script's.
template <int32_t R>
struct ManagedTolerantNative
{
    using Type = void;
};
// Each use specialises the trait for one row. A row that is not listed keeps void, which suits
// strings and property names because their branches below never use Native.
#define VELTO_MANAGED_TOLERANT_NATIVE(row, type)                                                                       \
    template <>                                                                                                        \
    struct ManagedTolerantNative<row>                                                                                  \
    {                                                                                                                  \
        using Type = type;                                                                                             \
    };
// Rows can share a native type: Boolean and Byte are both uint8_t, Char and UInt16 both uint16_t.
// Code that must tell them apart therefore has to test the row number, not the type.
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowInt32, int32_t)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowBoolean, uint8_t)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowSingle, float)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowVector3, Vector3f)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowVector2, Vector2f)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowQuaternion, Quaternionf)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowColor, ColorRGBAf)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowBounds, AABB)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowByte, uint8_t)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowInt16, int16_t)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowInt64, int64_t)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowChar, uint16_t)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowVector4, Vector4f)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowRect, Rectf)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowMatrix4x4, Matrix4x4f)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowColor32, ColorRGBA32)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowLayerMask, BitField)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowSByte, int8_t)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowUInt16, uint16_t)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowUInt32, uint32_t)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowUInt64, uint64_t)
VELTO_MANAGED_TOLERANT_NATIVE(kManagedRowDouble, double)
#undef VELTO_MANAGED_TOLERANT_NATIVE

template <int32_t R>
struct ManagedTolerantRow
{
    using Native = typename ManagedTolerantNative<R>::Type;

    // Reads one value into the field of the current object or inline struct. All three branches
    // leave the script memory as it was when the lookup finds nothing, which keeps defaults set by
    // the script's constructor.
    static void Single(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        TolerantBinaryRead& read = ManagedTolerantOf(context);
        char* address = static_cast<char*>(ManagedFieldAddress(context, command.info));
        if constexpr (R == kManagedRowString)
        {
            BasicTypeConverter converter = nullptr;
            // Zero means not stored, a positive result means the value can be read directly as a
            // string, and any other result leaves the work to the converter, if one was returned.
            int32_t result = read.BeginField(command.info.name, kTypeNameString, &converter,
                                             SerializeTraits<core::string>::kTolerantFlags);
            if (result == 0)
                return;
            // Found: another stored type without a converter gives "".
            core::string text(kMemTempAlloc);
            if (result > 0)
                TransferValue(read, text);
            else if (converter != nullptr)
                converter(&text, read);
            // A BeginField that returned non-zero must be closed here, on the converted and the
            // empty path too. The early return above opened nothing, so it has nothing to close.
            read.EndField();
            ScriptingStringPtr string = NewScriptStringLen(text.c_str(), static_cast<uint32_t>(text.size()));
            std::memcpy(address, &string, sizeof(string));
        }
        else if constexpr (R == kManagedRowPropertyName)
        {
            BasicTypeConverter converter = nullptr;
            if (read.BeginField(command.info.name, kTypeNameString, &converter, kTolerantCompoundField) == 0)
                return;
            // The current id is loaded first because TransferField leaves its argument alone when
            // no "id" child is stored. The copy back then writes the old number again instead of
            // an uninitialised one.
            int32_t id;
            std::memcpy(&id, address, sizeof(id));
            TransferField(read, "id", id);
            std::memcpy(address, &id, sizeof(id));
            read.EndField();
        }
        else
        {
            // A row without an entry in the native type list has void here and stops the build,
            // rather than compiling into an operation that copies the wrong number of bytes.
            static_assert(sizeof(Native) > 0, "every plain row has a native form");
            Native value;
            // Seeding the value from the field makes a missing entry harmless. If an int field
            // holds 7 and nothing is stored under its name, value stays 7 through TransferField
            // and 7 is written back.
            std::memcpy(&value, address, sizeof(value));
            TransferField(read, command.info.name, value);
            // Runs before the copy back, so script memory only receives the adjusted value. R is
            // passed because the native type alone cannot separate a Boolean from a Byte.
            NormaliseManagedBooleans(R, &value, 1);
            std::memcpy(address, &value, sizeof(value));
        }
    }

    // Reads a whole array into the slot that ManagedTolerantArray prepared, so context.arraySlot
    // must be set. Nothing is written to the script field here; the caller stores the slot
    // afterwards.
    static void Elements(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        TolerantBinaryRead& read = ManagedTolerantOf(context);
        ManagedArrayHolder& slot = *context.arraySlot;
        if constexpr (R == kManagedRowString)
        {
            dynamic_array<core::string> texts(kMemTempAlloc);
            TransferField(read, command.info.name, texts);
            // An empty container can mean "stored with no elements" or "not stored". Only this
            // check separates them; without it a missing field would replace the script's array
            // with an empty one.
            if (!read.DidReadLastField())
                return;
            auto count = static_cast<int32_t>(texts.size());
            // An array of the right count is refilled in place, so other script references to it
            // see the new values. With slot {array, 3}, three stored strings reuse the array,
            // while four make a new one of length 4.
            ScriptingArrayPtr array = slot.array != nullptr && slot.count == count
                                          ? slot.array
                                          : NewScriptArray(command.info.elementClass, static_cast<uintptr_t>(count));
            for (int32_t i = 0; i < count; ++i)
            {
                const core::string& text = texts[static_cast<size_t>(i)];
                SetScriptArrayElement(array, static_cast<uintptr_t>(i),
                                      reinterpret_cast<ScriptingObjectPtr>(
                                          NewScriptStringLen(text.c_str(), static_cast<uint32_t>(text.size()))));
            }
            slot = {array, count};
        }
        else if constexpr (R == kManagedRowPropertyName)
        {
            // Stored property-name arrays keep the script array as it is.
            (void)command;
            (void)slot;
            (void)read;
        }
        else
        {
            // The values are gathered natively first because the element count is only known after
            // the read, and the script array can be created or reused only once that count is
            // known.
            dynamic_array<Native> values(kMemTempAlloc);
            TransferField(read, command.info.name, values);
            if (!read.DidReadLastField())
                return;
            auto count = static_cast<int32_t>(values.size());
            NormaliseManagedBooleans(R, values.begin(), values.size());
            // For a list, slot.count is the list's size, not the length of its items array. A list
            // of 3 with room for 4 is reused for three stored values but gets a new array for
            // four.
            ScriptingArrayPtr array = slot.array != nullptr && slot.count == count
                                          ? slot.array
                                          : NewScriptArray(command.info.elementClass, static_cast<uintptr_t>(count));
            // An empty array has no element 0 whose address could be taken, so the copy is
            // skipped. Otherwise it is one block copy, which relies on Native having the same size
            // and layout as the script element.
            if (count > 0)
                std::memcpy(ArrayElementAddress(array, 0, sizeof(Native)), values.begin(),
                            sizeof(Native) * static_cast<size_t>(count));
            slot = {array, count};
        }
    }
};

// Reads a single object reference as an instance ID and lets StoreManagedReference turn it into
// the script field's value. A reference that is not stored returns before the store, so the field
// keeps its present object.
void ManagedTolerantReference(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    TolerantBinaryRead& read = ManagedTolerantOf(context);
    BasicTypeConverter converter = nullptr;
    if (read.BeginField(command.info.name, "PPtr<$>", &converter, kTolerantCompoundField) == 0)
        return;
    InstanceID instanceID = 0;
    TransferPPtrValue(read, instanceID);
    read.EndField();
    // The store needs only the ID, so the stored field is already closed by now. The reader is
    // still asked whether this transfer runs on the loading thread, and that answer is passed on
    // to the store.
    StoreManagedReference(context, command.info, instanceID, read.HasOption(kTransferLoadingThread));
}

// The array form of the reference read: all IDs are collected first, then each is stored as an
// element under the array's element class. It follows the same slot rules as Elements.
void ManagedTolerantReferences(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    TolerantBinaryRead& read = ManagedTolerantOf(context);
    ManagedArrayHolder& slot = *context.arraySlot;
    dynamic_array<PPtr<Object>> references(kMemTempAlloc);
    TransferField(read, command.info.name, references);
    // As with plain arrays, a missing field must leave the slot alone, while a stored empty array
    // goes on and yields a script array of length 0.
    if (!read.DidReadLastField())
        return;
    auto count = static_cast<int32_t>(references.size());
    ScriptingArrayPtr array = slot.array != nullptr && slot.count == count
                                  ? slot.array
                                  : NewScriptArray(command.info.elementClass, static_cast<uintptr_t>(count));
    for (int32_t i = 0; i < count; ++i)
        StoreManagedReferenceElement(array, i, references[static_cast<size_t>(i)].GetInstanceID(),
                                     command.info.elementClass, read.HasOption(kTransferLoadingThread));
    slot = {array, count};
}

void ManagedTolerantCallback(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // The fixed true selects the callback that follows deserialization, since this back end only
    // reads.
    RunManagedSerializationCallback(command, context, true,
                                    ManagedTolerantOf(context).HasOption(kTransferNoSerializationCallbacks));
}

// Wraps the element operations: it takes the array or list items out of the field, lets the
// operation refill the slot and stores the result. The operations thus need not know whether the
// field is an array or a list.
void ManagedTolerantArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    ManagedArrayField field(context, command.info);
    // A count of -1 marks "no array", as distinct from an empty one with count 0. It matches no
    // stored count, so a stored array gets a new script array.
    ManagedArrayHolder slot = context.base != nullptr ? field.GetArray() : ManagedArrayHolder{nullptr, -1};
    ManagedFieldContext elementContext = context;
    elementContext.arraySlot = &slot;
    if (command.elementOperation != nullptr)
        command.elementOperation(command, elementContext);
    // The element operation worked on a copy of the context. A nested-array operation moves the
    // cursor past its sub-commands in that copy; without copying it back, the outer run would
    // execute those commands against the owner of the array.
    context.cursor.next = elementContext.cursor.next;
    context.cursor.remaining = elementContext.cursor.remaining;
    // A count still at -1 means the field was null and nothing was read, so it stays null. An
    // existing array whose field is not stored is simply stored again unchanged.
    if (slot.count != -1 && context.base != nullptr)
        field.StoreArray(slot.array, slot.count);
}

void ManagedTolerantNested(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // The nested value is made before the lookup: an empty object field gets
    // a new object even when the field is not stored.
    ManagedFieldContext inner = command.info.isValueType ? ManagedStructFieldContext(context, command.info)
                                                         : GetOrCreateFieldObject(command.info, context, true);
    // Must come before the early return below. Otherwise a field that is not stored would leave
    // its sub-commands next in line, and the outer run would apply them to the outer object.
    SkipManagedSubCommands(command, context);
    TolerantBinaryRead& read = ManagedTolerantOf(context);
    BasicTypeConverter converter = nullptr;
    if (read.BeginField(command.info.name, command.info.className, &converter, kTolerantCompoundField) == 0)
        return;
    // Without an object there is nowhere to write, so the sub-commands are left out, but the
    // opened field is still closed below.
    if (inner.base != nullptr)
        RunManagedSubCommands(command, context, inner);
    read.EndField();
}

// Reads an array of nested objects or structs by running the same block of sub-commands once per
// element. With two sub-commands and three stored elements, those two commands run three times,
// each time against another element's context.
void ManagedTolerantNestedArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // Skipping first covers every exit of this function, including an unstored field. The moved
    // cursor reaches the outer run through ManagedTolerantArray.
    SkipManagedSubCommands(command, context);
    TolerantBinaryRead& read = ManagedTolerantOf(context);
    ManagedArrayHolder& slot = *context.arraySlot;
    const char* typeName = command.elementClassName != nullptr ? command.elementClassName : "Generic Mono";
    BasicTypeConverter converter = nullptr;
    if (read.BeginField(command.info.name, typeName, &converter, kTolerantCompoundField) == 0)
        return;
    int32_t count = 0;
    // The elements lie one level down, in an "Array" child that also supplies count. If that child
    // cannot be opened, the slot keeps the script's array and only the outer field is closed.
    if (read.BeginArrayField("Array", "Array", count) != 0)
    {
        ScriptingArrayPtr array = slot.array != nullptr && slot.count == count
                                      ? slot.array
                                      : NewScriptArray(command.info.elementClass, static_cast<uintptr_t>(count));
        // The elements are addressed through this local holder, because slot may still refer to an
        // array of another length. The slot is replaced only after the loop.
        ManagedArrayHolder filled{array, count};
        for (int32_t i = 0; i < count; ++i)
        {
            // An element that cannot be opened is passed over without EndField. It keeps its old
            // content in a reused array and the runtime's default, null or zeroed, in a new one.
            if (read.BeginField("data", typeName, &converter, kTolerantCompoundField) == 0)
                continue;
            ManagedFieldContext inner = ManagedNestedElementContext(command, filled, i);
            if (inner.base != nullptr)
                RunManagedSubCommands(command, context, inner);
            read.EndField();
        }
        read.EndArrayField();
        slot = filled;
    }
    read.EndField();
}
} // namespace

// Connects the operations above with the shared table layout. Command lists built from this table
// then reach them through plain function pointers.
template <>
void FillManagedTransferTable<TolerantBinaryRead>(ManagedTransferTable& table)
{
    // The operations are given by position: callback, array, nested, nested array, reference,
    // reference array. They all have the same signature, so the compiler would not notice two of
    // them being swapped.
    FillManagedBackEndTable<ManagedTolerantRow, TolerantBinaryRead>(
        table, {&ManagedTolerantCallback, &ManagedTolerantArray, &ManagedTolerantNested, &ManagedTolerantNestedArray,
                &ManagedTolerantReference, &ManagedTolerantReferences});
}
