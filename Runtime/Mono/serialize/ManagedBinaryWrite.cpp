// The write kind of the managed back ends: saved script fields are written in
// the layout the type-tree kind describes, in the machine's byte order.
#include <cstring>

#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/ManagedValueRows.h"
#include "Runtime/Mono/serialize/ManagedWrapperRows.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/DirectBinaryWrite.h"

namespace
{
DirectBinaryWrite& ManagedWriterOf(ManagedFieldContext& context)
{
    // Unchecked, like its counterpart on the read side: these operations belong to contexts whose
    // transfer is a DirectBinaryWrite.
    return *static_cast<DirectBinaryWrite*>(context.transfer);
}

void WriteManagedString(DirectBinaryWrite& write, ScriptingStringPtr string)
{
    // The stored length is the byte count of the converted text, not the number of script
    // characters. ReadManagedString expects exactly this order: length, bytes, padding.
    core::string text = ManagedStringText(string);
    write.WriteUInt32(static_cast<uint32_t>(text.size()));
    write.WriteBytes(text.c_str(), text.size());
    write.AlignTo4();
}

// One value of a plain row, from where it lies in memory.
void WriteManagedPlainValue(DirectBinaryWrite& write, int32_t row, const char* address)
{
    const ManagedRowShape& shape = ManagedRowShapeOf(row);
    if (row == kManagedRowMatrix4x4)
    {
        // Children are written in their listed order, each from its own offset. The reader walks
        // the same list, so both sides agree without knowing how the matrix lies in memory.
        for (int32_t i = 0; i < shape.node->childCount; ++i)
            write.WriteBytes(address + shape.node->children[i].offset, 4);
        return;
    }
    write.WriteBytes(address, static_cast<size_t>(shape.valueSize));
}

template <int32_t R>
struct ManagedWriteRow
{
    static void Single(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        DirectBinaryWrite& write = ManagedWriterOf(context);
        const char* address = static_cast<const char*>(ManagedFieldAddress(context, command.info));
        if constexpr (R == kManagedRowString)
        {
            ScriptingStringPtr string;
            // The field is raw memory here, so the string pointer is copied out of it rather than
            // read through a cast.
            std::memcpy(&string, address, sizeof(string));
            WriteManagedString(write, string);
        }
        else
        {
            WriteManagedPlainValue(write, R, address);
            const ManagedRowShape& shape = ManagedRowShapeOf(R);
            // Has to stay the same condition as in the read row: padding on one side only would
            // shift every field stored after this one.
            if (shape.alignAfter || shape.alignInside)
                write.AlignTo4();
        }
    }

    static void Elements(const ManagedFieldCommand&, ManagedFieldContext& context)
    {
        DirectBinaryWrite& write = ManagedWriterOf(context);
        const ManagedArrayHolder& slot = *context.arraySlot;
        // A null array counts as zero whatever its holder says; a count of -1 would otherwise go
        // out as 0xffffffff.
        int32_t count = slot.array != nullptr ? slot.count : 0;
        write.WriteUInt32(static_cast<uint32_t>(count));
        const ManagedRowShape& shape = ManagedRowShapeOf(R);
        if (count == 0)
        {
            // The reader aligns after zero elements as well, so this early return must not leave
            // the padding out.
            if (shape.arrayAlignsAfter)
                write.AlignTo4();
            return;
        }
        if constexpr (R == kManagedRowString)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                ScriptingStringPtr string;
                std::memcpy(&string, ArrayElementAddress(slot.array, static_cast<uintptr_t>(i), sizeof(string)),
                            sizeof(string));
                WriteManagedString(write, string);
            }
        }
        else if constexpr (R == kManagedRowMatrix4x4 || R == kManagedRowPropertyName)
        {
            // One at a time, because matrix numbers are gathered by child offset and padding may
            // follow each element.
            for (int32_t i = 0; i < count; ++i)
            {
                const char* element = static_cast<const char*>(
                    ArrayElementAddress(slot.array, static_cast<uintptr_t>(i), static_cast<size_t>(shape.valueSize)));
                WriteManagedPlainValue(write, R, element);
                if (shape.alignInside)
                    write.AlignTo4();
            }
        }
        else
        {
            // Plain elements go straight from the array's storage.
            write.WriteBytes(ArrayElementAddress(slot.array, 0, static_cast<size_t>(shape.valueSize)),
                             static_cast<size_t>(count) * static_cast<size_t>(shape.valueSize));
        }
        if (shape.arrayAlignsAfter)
            write.AlignTo4();
    }
};

void ManagedWriteReference(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    ScriptingObjectPtr object;
    std::memcpy(&object, ManagedFieldAddress(context, command.info), sizeof(object));
    // What is stored is the identity of the object, not its fields. The pointer is first turned
    // into an instance ID, which TransferPPtrValue then writes.
    InstanceID instanceID = InstanceIDOfScriptObject(object);
    TransferPPtrValue(ManagedWriterOf(context), instanceID);
}

void ManagedWriteReferenceArray(const ManagedFieldCommand&, ManagedFieldContext& context)
{
    DirectBinaryWrite& write = ManagedWriterOf(context);
    const ManagedArrayHolder& slot = *context.arraySlot;
    // The count is written even for a null array, so the reader finds a zero there and the next
    // field starts where it expects it.
    int32_t count = slot.array != nullptr ? slot.count : 0;
    write.WriteUInt32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr object;
        std::memcpy(&object, ArrayElementAddress(slot.array, static_cast<uintptr_t>(i), sizeof(object)),
                    sizeof(object));
        InstanceID instanceID = InstanceIDOfScriptObject(object);
        TransferPPtrValue(write, instanceID);
    }
}

void ManagedWriteCallback(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // The literal false marks the write direction. The option lets a transfer ask for saving
    // without the script callbacks.
    RunManagedSerializationCallback(command, context, false,
                                    ManagedWriterOf(context).HasOption(kTransferNoSerializationCallbacks));
}

void ManagedWriteArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // Unlike the read side, the slot is never stored back: writing leaves the array field itself
    // alone.
    ManagedArrayHolder slot = ManagedArrayField(context, command.info).GetArray();
    if (slot.array == nullptr)
        slot = {nullptr, 0}; // written as an empty array; the field stays null
    // The copy keeps the pointer to the local slot out of the caller's context.
    ManagedFieldContext elementContext = context;
    elementContext.arraySlot = &slot;
    if (command.elementOperation != nullptr)
        command.elementOperation(command, elementContext);
    // ManagedWriteNestedArray moves the cursor of the copy past its sub-commands; the caller has
    // to continue from there.
    context.cursor.next = elementContext.cursor.next;
    context.cursor.remaining = elementContext.cursor.remaining;
}

void ManagedWriteNested(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // A struct is written from inside its owner. A class field goes through
    // GetOrCreateFieldObject, the same call the read side uses.
    ManagedFieldContext inner = command.info.isValueType ? ManagedStructFieldContext(context, command.info)
                                                         : GetOrCreateFieldObject(command.info, context, true);
    if (inner.base != nullptr)
        RunManagedSubCommands(command, context, inner);
    // Runs whether or not there was an object to write, so that the outer walk does not take the
    // sub-commands for its own fields.
    SkipManagedSubCommands(command, context);
}
} // namespace

// Each element of an array of nested objects: an inline struct, or the element
// object (a null element is replaced by a new default instance).
ManagedFieldContext ManagedNestedElementContext(const ManagedFieldCommand& command, const ManagedArrayHolder& slot,
                                                int32_t index)
{
    // Serves both directions. When reading into a new array of classes, this is where the null
    // elements receive their objects.
    ManagedFieldContext inner;
    ScriptingClassPtr elementClass = command.info.elementClass;
    if (ClassIsValueType(elementClass))
    {
        size_t size = static_cast<size_t>(ClassValueSize(elementClass));
        char* element = static_cast<char*>(ArrayElementAddress(slot.array, static_cast<uintptr_t>(index), size));
        inner.isObject = false;
        // An inline struct is no object of its own, so the base is the array and the element is
        // reached by extraOffset. If the data began 32 bytes into the array, element 2 of a
        // 16-byte struct would lie at 32 + 2 * 16 = 64.
        inner.base = slot.array;
        inner.klass = elementClass;
        // Field offsets of value types include the object header.
        inner.extraOffset = static_cast<int32_t>(element - reinterpret_cast<char*>(slot.array));
        return inner;
    }
    auto* element = static_cast<ScriptingObjectPtr*>(
        ArrayElementAddress(slot.array, static_cast<uintptr_t>(index), sizeof(ScriptingObjectPtr)));
    if (*element == nullptr)
    {
        ScriptingObjectPtr created = NewScriptObject(elementClass);
        // The constructor runs before the object goes into the array, so its field defaults are
        // set by the time the element can be seen there.
        RunDefaultConstructorLogged(created);
        SetScriptArrayElement(slot.array, static_cast<uintptr_t>(index), created);
    }
    inner.isObject = true;
    inner.base = *element;
    // The object may be of a class derived from the element class, so its actual class is
    // recorded. The element pointer refers to the array's own storage, so it shows a newly created
    // object as well.
    inner.klass = *element != nullptr ? scripting::ClassOf(*element) : elementClass;
    return inner;
}

namespace
{
void ManagedWriteNestedArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    DirectBinaryWrite& write = ManagedWriterOf(context);
    const ManagedArrayHolder& slot = *context.arraySlot;
    int32_t count = slot.array != nullptr ? slot.count : 0;
    // Zero is written for a null array. The elements follow without any padding between them from
    // this function; alignment comes from the rows of their fields.
    write.WriteUInt32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        ManagedFieldContext inner = ManagedNestedElementContext(command, slot, i);
        if (inner.base != nullptr)
            RunManagedSubCommands(command, context, inner);
    }
    // Once for the whole array, not per element: the list holds a single set of sub-commands
    // however many elements run it.
    SkipManagedSubCommands(command, context);
}
} // namespace

template <>
void FillManagedTransferTable<DirectBinaryWrite>(ManagedTransferTable& table)
{
    // The list is positional, in the same order as on the read side: callback, array, nested,
    // nested array, reference, reference array.
    FillManagedBackEndTable<ManagedWriteRow, DirectBinaryWrite>(
        table, {&ManagedWriteCallback, &ManagedWriteArray, &ManagedWriteNested, &ManagedWriteNestedArray,
                &ManagedWriteReference, &ManagedWriteReferenceArray});
}
