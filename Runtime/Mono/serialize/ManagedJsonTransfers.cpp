// The JSON kinds of the managed back ends: kind 8 writes a script object's
// saved fields as members of the JSON value being filled, kind 9 reads them
// back by name. Each field goes through the engine type it is stored as
// (Vector3 as Vector3f, LayerMask as BitField, ...), so script fields and
// engine fields share one JSON form.
//
// Reads are tolerant the JSON way: a member that is absent leaves its field as
// it was, so a script field keeps its initial value. Arrays and lists are only
// replaced when their length changes; otherwise their elements are
// overwritten in place.
#include <cstring>
#include <vector>

#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/ManagedValueRows.h"
#include "Runtime/Mono/serialize/ManagedWrapperRows.h"
#include "Runtime/Mono/serialize/ScriptClassSerializationCache.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/serialize/JsonWriteTransfer.h"

namespace
{
// A script PropertyName: its id under "id", described as "string".
struct ManagedJsonPropertyName
{
    int32_t id;
};

// A script reference as the instance ID of its target, written as a PPtr.
struct ManagedJsonReference
{
    InstanceID instanceID;
};
} // namespace

// The anonymous namespace is closed around these two lines because the trait macros expand at
// global scope; it reopens for the TransferValue overloads that give both structs their content.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ManagedJsonPropertyName, "string", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ManagedJsonReference, "PPtr<$>", 12)

namespace
{
template <typename TTransfer>
void TransferValue(TTransfer& transfer, ManagedJsonPropertyName& value)
{
    // The number travels one level down: a PropertyName with id 5 becomes an object whose "id"
    // member is 5, not a bare 5.
    transfer.Transfer(value.id, "id");
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ManagedJsonReference& value)
{
    // Only the instance ID is held here; the shape a PPtr takes in the JSON is left to the shared
    // PPtr code, so script references and engine references stay alike.
    TransferPPtrValue(transfer, value.instanceID);
}

// The engine type each plain row is stored as; its bytes are those of the
// script value.
template <int32_t R>
struct ManagedJsonValueType;
// Ties a row number to its storage type. The primary template above has no definition, so a plain
// row that is used without an entry here fails to compile. The string row has no entry on purpose:
// the code below handles it in separate if constexpr branches.
#define VELTO_MANAGED_JSON_TYPE(row, Type)                                                                             \
    template <>                                                                                                        \
    struct ManagedJsonValueType<row>                                                                                   \
    {                                                                                                                  \
        using type = Type;                                                                                             \
    }
VELTO_MANAGED_JSON_TYPE(kManagedRowInt32, int32_t);
// Shares uint8_t with the Byte row, so the type alone can't tell the two apart. That is why the
// read side passes the row number R to NormaliseManagedBooleans.
VELTO_MANAGED_JSON_TYPE(kManagedRowBoolean, uint8_t);
VELTO_MANAGED_JSON_TYPE(kManagedRowSingle, float);
VELTO_MANAGED_JSON_TYPE(kManagedRowVector3, Vector3f);
VELTO_MANAGED_JSON_TYPE(kManagedRowVector2, Vector2f);
VELTO_MANAGED_JSON_TYPE(kManagedRowQuaternion, Quaternionf);
VELTO_MANAGED_JSON_TYPE(kManagedRowColor, ColorRGBAf);
VELTO_MANAGED_JSON_TYPE(kManagedRowBounds, AABB);
VELTO_MANAGED_JSON_TYPE(kManagedRowByte, uint8_t);
VELTO_MANAGED_JSON_TYPE(kManagedRowInt16, int16_t);
VELTO_MANAGED_JSON_TYPE(kManagedRowInt64, int64_t);
// A script char is a UTF-16 unit, so 'A' reaches the transfer as the number 65 and not as a
// one-letter string.
VELTO_MANAGED_JSON_TYPE(kManagedRowChar, uint16_t);
VELTO_MANAGED_JSON_TYPE(kManagedRowVector4, Vector4f);
VELTO_MANAGED_JSON_TYPE(kManagedRowRect, Rectf);
VELTO_MANAGED_JSON_TYPE(kManagedRowMatrix4x4, Matrix4x4f);
// Kept apart from the Color row because Elements steps through arrays by sizeof(T): a colour of
// four floats would stride 16 bytes over elements that are 4 bytes long.
VELTO_MANAGED_JSON_TYPE(kManagedRowColor32, ColorRGBA32);
VELTO_MANAGED_JSON_TYPE(kManagedRowLayerMask, BitField);
// Uses the local struct rather than a plain int32_t, which is what puts the value under an "id"
// member.
VELTO_MANAGED_JSON_TYPE(kManagedRowPropertyName, ManagedJsonPropertyName);
VELTO_MANAGED_JSON_TYPE(kManagedRowSByte, int8_t);
VELTO_MANAGED_JSON_TYPE(kManagedRowUInt16, uint16_t);
VELTO_MANAGED_JSON_TYPE(kManagedRowUInt32, uint32_t);
VELTO_MANAGED_JSON_TYPE(kManagedRowUInt64, uint64_t);
VELTO_MANAGED_JSON_TYPE(kManagedRowDouble, double);
#undef VELTO_MANAGED_JSON_TYPE

// Compile-time check only, with no work at run time. It is called from both Single functions, so a
// row added to the mapping is checked as soon as its table entry is built.
template <int32_t R>
void CheckManagedJsonValueType()
{
    // The string row has to be left out here, since naming ManagedJsonValueType for it would refer
    // to an undefined template.
    if constexpr (R != kManagedRowString)
    {
        using T = typename ManagedJsonValueType<R>::type;
        // This covers copying by memcpy but not size or layout. A mapped type must also match the
        // script value byte for byte, because sizeof(T) decides how much is copied and how far
        // apart array elements lie.
        static_assert(std::is_trivially_copyable_v<T>, "script values are copied as bytes");
    }
}

constexpr const char* kManagedJsonGenericTypeName = "Generic Mono";

// A null class gets the generic name, so callers can pass command.info.klass or elementClass
// without testing it first.
const char* ManagedJsonNestedTypeName(ScriptingClassPtr klass)
{
    return klass != nullptr ? ClassName(klass) : kManagedJsonGenericTypeName;
}

// The cast is unchecked. It holds because the functions that use it are installed only in the
// table filled for JsonWriteTransfer; putting one into another transfer's table would reinterpret
// the wrong object.
JsonWriteTransfer& ManagedJsonWriterOf(ManagedFieldContext& context)
{
    return *static_cast<JsonWriteTransfer*>(context.transfer);
}

// Same rule as for the writer: valid only for functions reached through the JsonReadTransfer
// table.
JsonReadTransfer& ManagedJsonReaderOf(ManagedFieldContext& context)
{
    return *static_cast<JsonReadTransfer*>(context.transfer);
}

ScriptingObjectPtr ManagedJsonLoadObject(const void* address)
{
    ScriptingObjectPtr object;
    // Copies the pointer held at the address, not the object it points to. Going through memcpy
    // avoids any demand on the type or alignment of the raw field address.
    std::memcpy(&object, address, sizeof(object));
    return object;
}

void ManagedJsonStoreObject(void* address, ScriptingObjectPtr object)
{
    std::memcpy(address, &object, sizeof(object));
}

// For arrays whose elements are object references, strings included. The stride is one pointer, so
// with 8-byte pointers index 3 lies 24 bytes after the first element. The index must be within the
// array.
ScriptingObjectPtr ManagedJsonArrayObject(ScriptingArrayPtr array, int32_t index)
{
    return ManagedJsonLoadObject(ArrayElementAddress(array, static_cast<uintptr_t>(index), sizeof(ScriptingObjectPtr)));
}

// The array a read of n elements fills: the slot's when it has that length,
// else a new one (and the slot takes it).
ScriptingArrayPtr ManagedJsonArrayForLength(ManagedArrayHolder& slot, ScriptingClassPtr elementClass, int32_t length)
{
    // With a slot of 3 elements, reading 3 keeps the array, so other script references to it see
    // the new values; reading 4 makes a new array and leaves the old one as it was. A null array
    // is replaced even for length 0, giving an empty array instead of null.
    if (slot.array == nullptr || slot.count != length)
        slot = {NewScriptArray(elementClass, static_cast<uintptr_t>(length)), length};
    // The slot has been updated as well, which matters because ManagedJsonReadArray stores the
    // slot, not this return value, into the field.
    return slot.array;
}

// ---- Write (kind 8) ---------------------------------------------------------------

template <int32_t R>
struct ManagedJsonWriteRow
{
    // Writes one field. Strings are converted to engine text first; other rows are copied as bytes
    // into their engine type, so the transfer works on a local and can't change the script object.
    static void Single(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        CheckManagedJsonValueType<R>();
        JsonWriteTransfer& write = ManagedJsonWriterOf(context);
        void* address = ManagedFieldAddress(context, command.info);
        if constexpr (R == kManagedRowString)
        {
            core::string text = ManagedStringText(reinterpret_cast<ScriptingStringPtr>(ManagedJsonLoadObject(address)));
            write.Transfer(text, command.info.name, command.info.metaFlags);
        }
        else
        {
            typename ManagedJsonValueType<R>::type value;
            std::memcpy(&value, address, sizeof(value));
            write.Transfer(value, command.info.name, command.info.metaFlags);
        }
    }

    // Writes a whole array as one member. It needs context.arraySlot, which ManagedJsonWriteArray
    // points at its own local holder before calling the element operation.
    static void Elements(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        JsonWriteTransfer& write = ManagedJsonWriterOf(context);
        const ManagedArrayHolder& slot = *context.arraySlot;
        // The count is trusted only when there is an array; a null one counts as 0 and is written
        // as an empty array.
        const int32_t count = slot.array != nullptr ? slot.count : 0;
        if constexpr (R == kManagedRowString)
        {
            // Script strings are separate objects, so unlike the plain rows they can't be viewed
            // in place and are converted one by one into a temporary vector.
            std::vector<core::string> texts(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i)
                texts[static_cast<size_t>(i)] =
                    ManagedStringText(reinterpret_cast<ScriptingStringPtr>(ManagedJsonArrayObject(slot.array, i)));
            write.Transfer(texts, command.info.name, command.info.metaFlags);
        }
        else
        {
            using T = typename ManagedJsonValueType<R>::type;
            // The elements are presented in place, without a copy.
            dynamic_array<T> view(kMemTempAlloc);
            // With no elements the view stays empty, and no element address is asked of an array
            // that may be null. The view borrows the script array's memory, so it must not be used
            // after this write.
            if (count > 0)
                view.AssignExternal(static_cast<T*>(ArrayElementAddress(slot.array, 0, sizeof(T))),
                                    static_cast<size_t>(count));
            write.Transfer(view, command.info.name, command.info.metaFlags);
        }
    }
};

void ManagedJsonWriteReference(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // The object pointer is turned into an instance ID first, because the JSON side knows targets
    // only by ID.
    ManagedJsonReference reference{
        InstanceIDOfScriptObject(ManagedJsonLoadObject(ManagedFieldAddress(context, command.info)))};
    ManagedJsonWriterOf(context).Transfer(reference, command.info.name, command.info.metaFlags);
}

void ManagedJsonWriteReferences(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    const ManagedArrayHolder& slot = *context.arraySlot;
    const int32_t count = slot.array != nullptr ? slot.count : 0;
    // Sized up front and filled by index, so entry i in the JSON is element i of the array. A null
    // array gives an empty vector, which is still written.
    std::vector<ManagedJsonReference> references(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        references[static_cast<size_t>(i)].instanceID = InstanceIDOfScriptObject(ManagedJsonArrayObject(slot.array, i));
    ManagedJsonWriterOf(context).Transfer(references, command.info.name, command.info.metaFlags);
}

void ManagedJsonWriteCallback(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // The false here and the true in ManagedJsonReadCallback are what tell the shared helper which
    // direction is running.
    RunManagedSerializationCallback(command, context, false,
                                    ManagedJsonWriterOf(context).HasOption(kTransferNoSerializationCallbacks));
}

void ManagedJsonWriteArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    ManagedArrayHolder slot = ManagedArrayField(context, command.info).GetArray();
    if (slot.array == nullptr)
        slot = {nullptr, 0}; // written as []; the field stays null
    // Works on a copy so that arraySlot, which points at a local, never escapes into the caller's
    // context.
    ManagedFieldContext elementContext = context;
    elementContext.arraySlot = &slot;
    // With no element operation nothing is written for the field, but the cursor below is still
    // carried over.
    if (command.elementOperation != nullptr)
        command.elementOperation(command, elementContext);
    // The element operation may have moved the copy's cursor past sub-commands, as
    // ManagedJsonWriteNestedArray does. If an element type has 3 sub-commands and this step were
    // dropped, the outer loop would go on to run those 3 against the outer object.
    context.cursor.next = elementContext.cursor.next;
    context.cursor.remaining = elementContext.cursor.remaining;
}

void ManagedJsonWriteNested(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    JsonWriteTransfer& write = ManagedJsonWriterOf(context);
    // A struct lives inside the outer object, so its context is derived from the field's place
    // there; a class field is a reference to an object of its own. Either way inner.base can be
    // null and is tested before use.
    ManagedFieldContext inner = command.info.isValueType ? ManagedStructFieldContext(context, command.info)
                                                         : GetOrCreateFieldObject(command.info, context, true);
    if (!write.SkipsField(command.info.metaFlags))
    {
        JsonValueStorage local;
        // From here the writer fills local instead of the outer value. The returned parent must go
        // back to EndField, which attaches local under the field's name, so the two calls have to
        // stay paired and local must outlive both.
        JsonValue* parent = write.BeginField(command.info.metaFlags, local);
        // Without an object to visit, the member is still closed below, so the name appears in the
        // JSON with nothing filled in.
        if (inner.base != nullptr)
            RunManagedSubCommands(command, context, inner);
        write.EndField(parent, command.info.name, local);
    }
    // Done whether or not the field was written. The sub-commands belong to the nested type, and
    // the caller's loop must resume after them.
    SkipManagedSubCommands(command, context);
}

void ManagedJsonWriteNestedArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    JsonWriteTransfer& write = ManagedJsonWriterOf(context);
    const ManagedArrayHolder& slot = *context.arraySlot;
    const int32_t count = slot.array != nullptr ? slot.count : 0;
    if (!write.SkipsField(command.info.metaFlags))
    {
        JsonValueStorage local;
        JsonValue* parent = write.BeginField(command.info.metaFlags, local);
        // Has to come before the elements, because each EndField in the loop adds its value to the
        // array opened here.
        write.BeginArray(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
        {
            ManagedFieldContext inner = ManagedNestedElementContext(command, slot, i);
            JsonValueStorage element;
            // No flags are passed for an element: the field's own flags were already applied when
            // the array as a whole was begun.
            JsonValue* array = write.BeginField(kMetaFlagNone, element);
            // An element without an object skips its commands but still reaches EndField, so
            // positions hold: with 3 elements and the middle one null, 3 entries are written.
            if (inner.base != nullptr)
                RunManagedSubCommands(command, context, inner);
            write.EndField(array, kTypeNameData, element);
        }
        write.EndField(parent, command.info.name, local);
    }
    // Outside the condition for the same reason as in ManagedJsonWriteNested: a skipped field must
    // still move the cursor past its sub-commands.
    SkipManagedSubCommands(command, context);
}

// ---- Read (kind 9) ----------------------------------------------------------------

template <int32_t R>
struct ManagedJsonReadRow
{
    static void Single(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        CheckManagedJsonValueType<R>();
        JsonReadTransfer& read = ManagedJsonReaderOf(context);
        void* address = ManagedFieldAddress(context, command.info);
        if constexpr (R == kManagedRowString)
        {
            core::string text(kMemTempAlloc);
            read.Transfer(text, command.info.name, command.info.metaFlags);
            // The text starts empty, so without this test an absent member would overwrite the
            // script's initial string with an empty one.
            if (read.LastFieldWasRead())
                ManagedJsonStoreObject(address, reinterpret_cast<ScriptingObjectPtr>(NewScriptStringLen(
                                                    text.c_str(), static_cast<uint32_t>(text.size()))));
        }
        else
        {
            typename ManagedJsonValueType<R>::type value;
            // Loading the current value first is what makes an absent member harmless: a field
            // holding 7 is transferred as 7, stays 7, and is stored back unchanged. No
            // LastFieldWasRead test is needed here.
            std::memcpy(&value, address, sizeof(value));
            read.Transfer(value, command.info.name, command.info.metaFlags);
            // Must run before the bytes go back, since a Boolean is read as a plain byte and JSON
            // can supply numbers other than 0 and 1.
            NormaliseManagedBooleans(R, &value, 1);
            std::memcpy(address, &value, sizeof(value));
        }
    }

    static void Elements(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        JsonReadTransfer& read = ManagedJsonReaderOf(context);
        ManagedArrayHolder& slot = *context.arraySlot;
        if constexpr (R == kManagedRowString)
        {
            std::vector<core::string> texts;
            read.Transfer(texts, command.info.name, command.info.metaFlags);
            // Leaves before the slot is touched, so the existing array and its strings survive an
            // absent member. An empty JSON array does count as read and goes on with length 0.
            if (!read.LastFieldWasRead())
                return;
            const auto length = static_cast<int32_t>(texts.size());
            ScriptingArrayPtr array = ManagedJsonArrayForLength(slot, command.info.elementClass, length);
            for (int32_t i = 0; i < length; ++i)
            {
                const core::string& text = texts[static_cast<size_t>(i)];
                // Each element gets a newly made string even when the array itself is kept.
                SetScriptArrayElement(array, static_cast<uintptr_t>(i),
                                      reinterpret_cast<ScriptingObjectPtr>(
                                          NewScriptStringLen(text.c_str(), static_cast<uint32_t>(text.size()))));
            }
        }
        else
        {
            using T = typename ManagedJsonValueType<R>::type;
            // The length is known only after the transfer, so elements are read into a temporary
            // buffer first, and the script array is chosen or made afterwards.
            dynamic_array<T> values(kMemTempAlloc);
            read.Transfer(values, command.info.name, command.info.metaFlags);
            if (!read.LastFieldWasRead())
                return;
            const auto length = static_cast<int32_t>(values.size());
            NormaliseManagedBooleans(R, values.data(), values.size());
            ScriptingArrayPtr array = ManagedJsonArrayForLength(slot, command.info.elementClass, length);
            // For length 0 there is no first element to address and the buffer may have no data,
            // so the copy is left out.
            if (length > 0)
                std::memcpy(ArrayElementAddress(array, 0, sizeof(T)), values.data(),
                            static_cast<size_t>(length) * sizeof(T));
        }
    }
};

void ManagedJsonReadReference(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    JsonReadTransfer& read = ManagedJsonReaderOf(context);
    ManagedJsonReference reference{0};
    read.Transfer(reference, command.info.name, command.info.metaFlags);
    // The ID starts at 0, so storing it for an absent member would replace the reference the field
    // already holds.
    if (!read.LastFieldWasRead())
        return;
    StoreManagedReference(context, command.info, reference.instanceID, read.HasOption(kTransferLoadingThread));
}

void ManagedJsonReadReferences(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    JsonReadTransfer& read = ManagedJsonReaderOf(context);
    std::vector<ManagedJsonReference> references;
    read.Transfer(references, command.info.name, command.info.metaFlags);
    if (!read.LastFieldWasRead())
        return;
    const auto length = static_cast<int32_t>(references.size());
    ScriptingArrayPtr array = ManagedJsonArrayForLength(*context.arraySlot, command.info.elementClass, length);
    // Read once, as the option is the same for every element; it is handed on because storing a
    // reference takes account of whether this is the loading thread.
    const bool loadingThread = read.HasOption(kTransferLoadingThread);
    for (int32_t i = 0; i < length; ++i)
        StoreManagedReferenceElement(array, i, references[static_cast<size_t>(i)].instanceID, command.info.elementClass,
                                     loadingThread);
}

void ManagedJsonReadCallback(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    RunManagedSerializationCallback(command, context, true,
                                    ManagedJsonReaderOf(context).HasOption(kTransferNoSerializationCallbacks));
}

void ManagedJsonReadArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    ManagedArrayField field(context, command.info);
    ManagedArrayHolder slot = field.GetArray();
    // The copied context carries the address of slot, so the element operation can swap in a new
    // array that is visible here afterwards.
    ManagedFieldContext elementContext = context;
    elementContext.arraySlot = &slot;
    if (command.elementOperation != nullptr)
        command.elementOperation(command, elementContext);
    // As on the write side, sub-commands skipped through the copy must also be skipped for the
    // caller.
    context.cursor.next = elementContext.cursor.next;
    context.cursor.remaining = elementContext.cursor.remaining;
    // A holder whose count is still -1 was not given an array by the element operation, so the
    // field is left alone. In other cases the slot is stored, even if it still holds the same
    // array.
    if (slot.count != -1)
        field.StoreArray(slot.array, slot.count);
}

void ManagedJsonReadNested(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    JsonReadTransfer& read = ManagedJsonReaderOf(context);
    // A class instance is made even when the member is absent, as a binary
    // read would.
    ManagedFieldContext inner = command.info.isValueType ? ManagedStructFieldContext(context, command.info)
                                                         : GetOrCreateFieldObject(command.info, context, true);
    // Skipping comes before BeginNestedField because of the early return below: an absent member
    // must also leave the cursor behind the nested type's sub-commands.
    SkipManagedSubCommands(command, context);
    JsonReadTransfer::NestedScope scope;
    // A null result means there is no nested value to read, and the return then leaves
    // EndNestedField out. Only a non-null result opens a scope that has to be ended.
    if (read.BeginNestedField(command.info.name, command.info.metaFlags, ManagedJsonNestedTypeName(command.info.klass),
                              scope) == nullptr)
        return;
    if (inner.base != nullptr)
        RunManagedSubCommands(command, context, inner);
    read.EndNestedField(scope);
}

void ManagedJsonReadNestedArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // First, so that both the null return and the normal path leave the cursor past the element
    // type's sub-commands.
    SkipManagedSubCommands(command, context);
    JsonReadTransfer& read = ManagedJsonReaderOf(context);
    ManagedArrayHolder& slot = *context.arraySlot;
    JsonReadTransfer::NestedScope scope;
    JsonValue* node = read.BeginNestedField(command.info.name, command.info.metaFlags, "Array", scope);
    // The slot hasn't been touched yet, so an absent member keeps the present array.
    if (node == nullptr)
        return;
    // The node's kind decides between emptying the array, filling it from elements, and reporting
    // a node that fits neither; in the last case the slot keeps its array.
    switch (JsonReadTransfer::NodeArrayKind(*node))
    {
    case 0:
        // An array that is already empty is kept. Any other count, including the -1 that
        // ManagedJsonReadArray tests for, leads to a new empty array.
        if (slot.count != 0)
            slot = {NewScriptArray(command.info.elementClass, 0), 0};
        break;
    case 1:
    {
        const auto length = static_cast<int32_t>(JsonReadTransfer::NodeArrayLength(*node));
        // The return value isn't needed, since the loop reads through slot, which now holds the
        // array of the right length.
        ManagedJsonArrayForLength(slot, command.info.elementClass, length);
        const char* elementTypeName = ManagedJsonNestedTypeName(command.info.elementClass);
        for (int32_t i = 0; i < length; ++i)
        {
            // Moves the reader onto element i, so the sub-commands look up their names inside that
            // element. Without it they would search the array node itself.
            read.SetCurrent(&JsonReadTransfer::NodeArrayElement(*node, static_cast<size_t>(i)));
            read.SetTypeName(elementTypeName);
            // Taken from the slot after any replacement. When the length was unchanged, the
            // elements are those of the old array, so members absent from the JSON keep their
            // values there.
            ManagedFieldContext inner = ManagedNestedElementContext(command, slot, i);
            if (inner.base != nullptr)
                RunManagedSubCommands(command, context, inner);
        }
        break;
    }
    default:
        JsonReadTransfer::ReportUnexpectedNode();
        break;
    }
    // All three cases arrive here, so the scope opened above is ended even after an unexpected
    // node.
    read.EndNestedField(scope);
}

// Kind 9, then kind 8, after the built-in lists of every class cache.
void BuildManagedJsonCommandLists(ScriptingClassPtr klass, ScriptClassSerializationCache& cache,
                                  bool& depthLimitReported)
{
    for (uint16_t key : {kManagedKeyJsonRead, kManagedKeyJsonWrite})
    {
        const ManagedTransferTable* table = ManagedTransferTableFor(key);
        if (table == nullptr)
            continue;
        ManagedCommandList* list = AddCommandListToCache(cache, key);
        if (list == nullptr)
            continue;
        // The flag is passed in before the build and taken back after it, so a depth limit
        // reported for the read list is already marked as reported when the write list is built,
        // and the caller gets the final state.
        list->depthLimitReported = depthLimitReported;
        // A fresh walk state for each key, so nothing from the read list's walk carries over into
        // the write list's.
        ManagedWalkState walk;
        walk.klass = klass;
        walk.key = key;
        walk.table = table;
        BuildManagedCommandList(walk, *list, nullptr);
        depthLimitReported = list->depthLimitReported;
    }
}
} // namespace

template <>
void FillManagedTransferTable<JsonWriteTransfer>(ManagedTransferTable& table)
{
    // The six functions are matched by position: callback, array, nested, nested array, reference,
    // references. They all have the same signature, so two swapped entries would still compile.
    FillManagedBackEndTable<ManagedJsonWriteRow, JsonWriteTransfer>(
        table, {&ManagedJsonWriteCallback, &ManagedJsonWriteArray, &ManagedJsonWriteNested,
                &ManagedJsonWriteNestedArray, &ManagedJsonWriteReference, &ManagedJsonWriteReferences});
}

template <>
void FillManagedTransferTable<JsonReadTransfer>(ManagedTransferTable& table)
{
    // The order must be the same as in the write table, with the read function at each position.
    FillManagedBackEndTable<ManagedJsonReadRow, JsonReadTransfer>(
        table, {&ManagedJsonReadCallback, &ManagedJsonReadArray, &ManagedJsonReadNested, &ManagedJsonReadNestedArray,
                &ManagedJsonReadReference, &ManagedJsonReadReferences});
}

ManagedCommandListBuilder ManagedJsonCommandListBuilder()
{
    // Hands out the builder as a pointer, so the function itself can stay in the anonymous
    // namespace.
    return &BuildManagedJsonCommandLists;
}
