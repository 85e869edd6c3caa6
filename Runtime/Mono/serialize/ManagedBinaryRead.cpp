// The stream read kinds of the managed back ends (machine byte order and the
// other one): stored script fields are read into the script object, arrays
// and lists are rebuilt, references are resolved to script wrappers and
// OnAfterDeserialize runs after each object's fields.
//
// Outside data never sizes anything unchecked: every count and string length
// is bounded by the bytes the object has left before an array or string is
// made; a larger one marks the read failed (reported once) and the field gets
// an empty value.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/ManagedValueRows.h"
#include "Runtime/Mono/serialize/ManagedWrapperRows.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/SwappedBinaryRead.h"

namespace
{
// The width of the numbers a row's value is made of (swapped one by one).
int32_t ManagedReadNumberWidth(int32_t row)
{
    switch (row)
    {
    case kManagedRowBoolean:
    case kManagedRowByte:
    case kManagedRowSByte:
        return 1;
    case kManagedRowInt16:
    case kManagedRowChar:
    case kManagedRowUInt16:
        return 2;
    case kManagedRowInt64:
    case kManagedRowUInt64:
    case kManagedRowDouble:
        return 8;
    // Also serves rows made of several 4-byte numbers: a 12-byte value is swapped as three groups
    // of four, not as one block.
    default:
        return 4;
    }
}

template <typename TRead>
constexpr bool kManagedReadSwaps = std::is_same_v<TRead, SwappedBinaryRead>;

// Reverses the bytes inside each group of width and leaves the groups in order: 01 02 03 04 with
// width 2 becomes 02 01 04 03. Width 1 changes nothing, and a last group that is too short is left
// as it is.
void SwapManagedNumbers(char* data, size_t bytes, int32_t width)
{
    for (size_t at = 0; at + static_cast<size_t>(width) <= bytes; at += static_cast<size_t>(width))
        std::reverse(data + at, data + at + width);
}

template <typename TRead>
TRead& ManagedReaderOf(ManagedFieldContext& context)
{
    // The cast is unchecked: a table filled for one reader type must be run with a context whose
    // transfer is that same type.
    return *static_cast<TRead*>(context.transfer);
}

// A stored count, or -1 (after the reader has reported the damage) when it
// is negative or its elements cannot fit into what remains.
template <typename TRead>
int32_t ReadManagedCount(TRead& read, size_t minimumElementSize)
{
    auto count = static_cast<int32_t>(read.ReadUInt32());
    if (!read.CheckStoredCount(count, minimumElementSize))
        return -1;
    return count;
}

// Layout is a byte count, the bytes, then padding to four: after an aligned count, 5 bytes of text
// are followed by 3 of padding. A refused length returns an empty string without reading or
// aligning further.
template <typename TRead>
ScriptingStringPtr ReadManagedString(TRead& read)
{
    int32_t length = ReadManagedCount(read, 1);
    if (length < 0)
        return NewScriptString("");
    dynamic_array<char> bytes(kMemTempAlloc);
    bytes.Resize(static_cast<size_t>(length));
    if (length > 0)
        read.ReadBytes(bytes.begin(), static_cast<size_t>(length));
    read.AlignTo4();
    return NewScriptStringLen(bytes.begin(), static_cast<uint32_t>(length));
}

// One plain value of the row into its place in memory.
template <typename TRead>
void ReadManagedPlainValue(TRead& read, int32_t row, char* address)
{
    const ManagedRowShape& shape = ManagedRowShapeOf(row);
    if (row == kManagedRowMatrix4x4)
    {
        // Stored row by row; the script matrix is column by column.
        for (int32_t i = 0; i < shape.node->childCount; ++i)
        {
            // Each number goes to the offset of its own child field, so the stored order and the
            // order in memory may differ. ReadUInt32 yields a number in machine order, which is
            // why this path returns before the swap below.
            uint32_t bits = read.ReadUInt32();
            std::memcpy(address + shape.node->children[i].offset, &bits, sizeof(bits));
        }
        return;
    }
    read.ReadBytes(address, static_cast<size_t>(shape.valueSize));
    if constexpr (kManagedReadSwaps<TRead>)
        SwapManagedNumbers(address, static_cast<size_t>(shape.valueSize), ManagedReadNumberWidth(row));
    // Works on the value in place, so it has to follow the raw copy.
    NormaliseManagedBooleans(row, address, 1);
}

template <typename TRead>
InstanceID ReadManagedReferenceID(TRead& read)
{
    // Starts at zero so that the result is defined whatever the transfer does with it.
    InstanceID instanceID = 0;
    TransferPPtrValue(read, instanceID);
    return instanceID;
}

// The array to fill for a stored count: the slot's when its count matches,
// else a new one of the element class.
ScriptingArrayPtr ManagedArrayForCount(const ManagedArrayHolder& slot, ScriptingClassPtr elementClass, int32_t count)
{
    // A slot count of -1 matches no stored count, so an unset slot leads to a new array. Reuse
    // keeps the array object that scripts may already hold, along with its existing elements.
    if (slot.array != nullptr && slot.count == count)
        return slot.array;
    return NewScriptArray(elementClass, static_cast<uintptr_t>(count));
}

// The read operations for one reader type. Row supplies the Single and Elements pair for each
// value row; the other functions cover references, nested objects and callbacks. Array is the
// entry point for every array field: it sets context.arraySlot and then calls the command's
// element operation, which is Elements, References or NestedArray and relies on that slot being
// set.
template <typename TRead>
struct ManagedReadRows
{
    template <int32_t R>
    struct Row
    {
        static void Single(const ManagedFieldCommand& command, ManagedFieldContext& context)
        {
            TRead& read = ManagedReaderOf<TRead>(context);
            char* address = static_cast<char*>(ManagedFieldAddress(context, command.info));
            if constexpr (R == kManagedRowString)
            {
                ScriptingStringPtr string = ReadManagedString(read);
                std::memcpy(address, &string, sizeof(string));
            }
            else
            {
                ReadManagedPlainValue(read, R, address);
                const ManagedRowShape& shape = ManagedRowShapeOf(R);
                // A single value pads for either flag. Inside an array, alignInside pads after an
                // element and arrayAlignsAfter once at the end.
                if (shape.alignAfter || shape.alignInside)
                    read.AlignTo4();
            }
        }

        static void Elements(const ManagedFieldCommand& command, ManagedFieldContext& context)
        {
            TRead& read = ManagedReaderOf<TRead>(context);
            ManagedArrayHolder& slot = *context.arraySlot;
            const ManagedRowShape& shape = ManagedRowShapeOf(R);
            // An empty string still stores its 4-byte length, so 4 is the least a string element
            // can take.
            size_t minimum = R == kManagedRowString ? 4 : static_cast<size_t>(shape.valueSize);
            int32_t count = ReadManagedCount(read, minimum);
            if (count < 0)
            {
                // Count 0 rather than -1, so that Array stores the empty array into the field.
                slot = {NewScriptArray(command.info.elementClass, 0), 0};
                return;
            }
            ScriptingArrayPtr array = ManagedArrayForCount(slot, command.info.elementClass, count);
            if constexpr (R == kManagedRowString)
            {
                for (int32_t i = 0; i < count; ++i)
                    SetScriptArrayElement(array, static_cast<uintptr_t>(i),
                                          reinterpret_cast<ScriptingObjectPtr>(ReadManagedString(read)));
            }
            else if (count > 0)
            {
                size_t size = static_cast<size_t>(shape.valueSize);
                // These rows go through the plain reader one element at a time: matrices need
                // their numbers placed by child offset, and padding may lie between elements. The
                // other rows are contiguous and are read as one block.
                if (R == kManagedRowMatrix4x4 || R == kManagedRowPropertyName)
                {
                    for (int32_t i = 0; i < count; ++i)
                    {
                        ReadManagedPlainValue(
                            read, R, static_cast<char*>(ArrayElementAddress(array, static_cast<uintptr_t>(i), size)));
                        if (shape.alignInside)
                            read.AlignTo4();
                    }
                }
                else
                {
                    // Reached only with count above zero, so element 0 exists. Three 4-byte
                    // integers are read as 12 bytes and, for the other byte order, swapped
                    // afterwards in groups of four.
                    auto* data = static_cast<char*>(ArrayElementAddress(array, 0, size));
                    read.ReadBytes(data, size * static_cast<size_t>(count));
                    if constexpr (kManagedReadSwaps<TRead>)
                        SwapManagedNumbers(data, size * static_cast<size_t>(count), ManagedReadNumberWidth(R));
                    NormaliseManagedBooleans(R, data, static_cast<size_t>(count));
                }
            }
            // Also runs for a count of zero, as the writer pads an empty array too.
            if (shape.arrayAlignsAfter)
                read.AlignTo4();
            slot = {array, count};
        }
    };

    static void Reference(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        TRead& read = ManagedReaderOf<TRead>(context);
        // The ID is read from the stream whatever the field turns out to hold, which keeps the
        // following fields in step.
        StoreManagedReference(context, command.info, ReadManagedReferenceID(read),
                              read.HasOption(kTransferLoadingThread));
    }

    static void References(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        TRead& read = ManagedReaderOf<TRead>(context);
        ManagedArrayHolder& slot = *context.arraySlot;
        // Each reference counts as at least 12 bytes, so a count of 10 needs 120 bytes left in the
        // object.
        int32_t count = ReadManagedCount(read, 12);
        if (count < 0)
        {
            slot = {NewScriptArray(command.info.elementClass, 0), 0};
            return;
        }
        ScriptingArrayPtr array = ManagedArrayForCount(slot, command.info.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
            StoreManagedReferenceElement(array, i, ReadManagedReferenceID(read), command.info.elementClass,
                                         read.HasOption(kTransferLoadingThread));
        slot = {array, count};
    }

    static void Callback(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        // The literal true marks the read direction; the write back end passes false in the same
        // place.
        RunManagedSerializationCallback(command, context, true,
                                        ManagedReaderOf<TRead>(context).HasOption(kTransferNoSerializationCallbacks));
    }

    // Runs the element operation on a copy of the context, so the pointer to the local slot does
    // not outlive this call in the caller's context.
    static void Array(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        ManagedArrayField field(context, command.info);
        // Without an object to fill, the element operation still runs so that the stored bytes are
        // consumed; the slot then starts unset and its result is dropped.
        ManagedArrayHolder slot = context.base != nullptr ? field.GetArray() : ManagedArrayHolder{nullptr, -1};
        ManagedFieldContext elementContext = context;
        elementContext.arraySlot = &slot;
        if (command.elementOperation != nullptr)
            command.elementOperation(command, elementContext);
        // The element operation may have stepped over sub-commands on the copy. Without handing
        // the cursor back, the caller would run those sub-commands as fields of the outer object.
        context.cursor.next = elementContext.cursor.next;
        context.cursor.remaining = elementContext.cursor.remaining;
        // A count of -1 means there is no array to store.
        if (slot.count != -1 && context.base != nullptr)
            field.StoreArray(slot.array, slot.count);
    }

    static void Nested(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        ManagedFieldContext inner = command.info.isValueType ? ManagedStructFieldContext(context, command.info)
                                                             : GetOrCreateFieldObject(command.info, context, true);
        // The sub-commands follow this command in the same flat list. The cursor has to pass them
        // even when there is no inner object, or they would be applied to the outer one.
        SkipManagedSubCommands(command, context);
        if (inner.base != nullptr)
            RunManagedSubCommands(command, context, inner);
    }

    static void NestedArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        // Done before the count is read, so the early return for a damaged count also leaves the
        // cursor behind the sub-commands.
        SkipManagedSubCommands(command, context);
        TRead& read = ManagedReaderOf<TRead>(context);
        ManagedArrayHolder& slot = *context.arraySlot;
        // Elements with nothing stored still count one byte against what
        // remains: a count is never trusted beyond the data.
        int32_t count = ReadManagedCount(read, 1);
        if (count < 0)
        {
            slot = {NewScriptArray(command.info.elementClass, 0), 0};
            return;
        }
        ScriptingArrayPtr array = ManagedArrayForCount(slot, command.info.elementClass, count);
        // The elements are filled through this holder, and the slot takes it over once all of them
        // are read. In a new array of a class type the elements start as null;
        // ManagedNestedElementContext creates each object before its fields are read.
        ManagedArrayHolder filled{array, count};
        for (int32_t i = 0; i < count; ++i)
        {
            ManagedFieldContext inner = ManagedNestedElementContext(command, filled, i);
            // The same sub-commands run once per element, each time against that element's
            // context.
            if (inner.base != nullptr)
                RunManagedSubCommands(command, context, inner);
        }
        slot = filled;
    }
};

template <typename TRead>
void FillManagedReadTable(ManagedTransferTable& table)
{
    using Rows = ManagedReadRows<TRead>;
    // The operations are matched by position: callback, array, nested, nested array, reference,
    // reference array. Several share one signature, so a swapped pair would still compile.
    FillManagedBackEndTable<Rows::template Row, TRead>(
        table, {&Rows::Callback, &Rows::Array, &Rows::Nested, &Rows::NestedArray, &Rows::Reference, &Rows::References});
}
} // namespace

template <>
void FillManagedTransferTable<DirectBinaryRead>(ManagedTransferTable& table)
{
    FillManagedReadTable<DirectBinaryRead>(table);
}

template <>
void FillManagedTransferTable<SwappedBinaryRead>(ManagedTransferTable& table)
{
    FillManagedReadTable<SwappedBinaryRead>(table);
}
