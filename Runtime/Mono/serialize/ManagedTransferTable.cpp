/*
 * Executes command lists against script memory and supplies the pieces the back ends share: table
 * lookup, field addresses, nested contexts and array access. TransferScriptInstance picks the
 * table and the list for a key, and RunManagedCommands then calls each command's operation with
 * the context. That context carries a cursor, which nested operations move so that the outer run
 * passes over their sub-commands while an inner context runs them. Tables sit in one shared
 * registry and must be registered before a transfer asks for them.
 */
#include "Runtime/Mono/serialize/ManagedTransferTable.h"

#include "Runtime/Mono/ScriptCall.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/serialize/ScriptClassSerializationCache.h"

namespace
{
// The runtime reports value-type field offsets for the boxed form: inline
// values lack this header.
constexpr int32_t kManagedTableObjectHeaderSize = 16;

// The static is built on the first call, so registration works whatever the order in which other
// files' statics are initialised.
dynamic_array<ManagedTransferTable*>& ManagedTableRegistry()
{
    static dynamic_array<ManagedTransferTable*> s_Tables(kMemSerialization);
    return s_Tables;
}
} // namespace

ManagedCommandList::ManagedCommandList()
    : commands(kMemSerialization)
{
}

ManagedTransferTable::ManagedTransferTable()
    : rows(kMemSerialization)
{
}

void RegisterManagedTransferTable(int32_t kind, ManagedTransferTable* table)
{
    // Lookup uses only the low byte of a key, so a kind above 255 could never be found again.
    if (kind < 0 || kind > 0xff)
        return;
    dynamic_array<ManagedTransferTable*>& tables = ManagedTableRegistry();
    // Gaps are filled with null. Registering kind 5 first creates entries 0 to 5, and a lookup of
    // 0 to 4 gives null until those are registered. Registering a kind again replaces its pointer.
    while (tables.size() <= static_cast<size_t>(kind))
        tables.PushBack(nullptr);
    tables[static_cast<size_t>(kind)] = table;
}

ManagedTransferTable* ManagedTransferTableFor(uint16_t key)
{
    const dynamic_array<ManagedTransferTable*>& tables = ManagedTableRegistry();
    // Drops the filter in the high byte: key 0x107 looks up kind 7.
    size_t kind = key & 0xffu;
    return kind < tables.size() ? tables[kind] : nullptr;
}

void ClearManagedTransferTables()
{
    ManagedTableRegistry().Clear();
}

void RunManagedCommands(const ManagedFieldCommand* begin, const ManagedFieldCommand* end, ManagedFieldContext& context)
{
    // Saved and restored around the run, so a caller's position in its own list survives if the
    // same context is used again.
    ManagedCommandCursor saved = context.cursor;
    context.cursor.end = end;
    const ManagedFieldCommand* command = begin;
    while (command < end)
    {
        context.cursor.current = command;
        // A command without an operation cannot skip its own sub-commands, so that is done here:
        // at index 4 with two sub-commands, next is 7. With an operation, next is 5 and the
        // operation must move it on if it has sub-commands.
        context.cursor.next =
            std::min(end, command + 1 + (command->operation == nullptr ? command->subCommandCount : 0));
        context.cursor.remaining = static_cast<int32_t>(end - context.cursor.next);
        if (command->operation != nullptr)
            command->operation(*command, context);
        // Read back from the cursor, not computed, because the operation may have moved it.
        command = context.cursor.next;
    }
    context.cursor = saved;
}

void RunManagedCommands(const ManagedCommandList& list, ManagedFieldContext& context)
{
    RunManagedCommands(list.commands.begin(), list.commands.end(), context);
}

void RunManagedSubCommands(const ManagedFieldCommand& command, ManagedFieldContext& outer, ManagedFieldContext& inner)
{
    // Sub-commands lie directly behind their command in the same array, so the command must be
    // passed by reference from the list; a copy would make this address meaningless.
    const ManagedFieldCommand* first = &command + 1;
    const ManagedFieldCommand* last = first + command.subCommandCount;
    // Keeps a sub-command count that reaches beyond the outer run from running past its end.
    if (outer.cursor.end != nullptr && last > outer.cursor.end)
        last = outer.cursor.end;
    inner.transfer = outer.transfer;
    RunManagedCommands(first, last, inner);
}

// Only moves the outer cursor and runs nothing. It may be called before RunManagedSubCommands,
// which finds its range from the command itself and not from next.
void SkipManagedSubCommands(const ManagedFieldCommand& command, ManagedFieldContext& outer)
{
    const ManagedFieldCommand* after = &command + 1 + command.subCommandCount;
    outer.cursor.next = outer.cursor.end != nullptr && after > outer.cursor.end ? outer.cursor.end : after;
    outer.cursor.remaining = static_cast<int32_t>(outer.cursor.end - outer.cursor.next);
}

void* ManagedFieldAddress(const ManagedFieldContext& context, const ManagedFieldInfo& info)
{
    char* base = static_cast<char*>(context.base);
    if (context.isObject)
        return base + info.offset;
    // An inline value has no object header, yet its fields' offsets count one. For a struct
    // starting 24 bytes into base, a field reported at 20 lies at 24 + 20 - 16 = 28.
    return base + context.extraOffset + info.offset - kManagedTableObjectHeaderSize;
}

ManagedFieldContext ManagedStructFieldContext(const ManagedFieldContext& context, const ManagedFieldInfo& info)
{
    ManagedFieldContext result;
    result.isObject = false;
    result.base = context.base;
    result.klass = info.klass;
    // The base stays the enclosing object and only the start of the struct is recorded. For a
    // struct within a struct, the address already includes the outer start, so the offsets add up
    // over any nesting.
    result.extraOffset =
        static_cast<int32_t>(static_cast<char*>(ManagedFieldAddress(context, info)) - static_cast<char*>(context.base));
    result.transfer = context.transfer;
    return result;
}

ManagedFieldContext GetOrCreateFieldObject(const ManagedFieldInfo& info, const ManagedFieldContext& context, bool store)
{
    auto* slot = static_cast<ScriptingObjectPtr*>(ManagedFieldAddress(context, info));
    ScriptingObjectPtr object = *slot;
    // Without a class no object can be made, and the result then has a null base that callers have
    // to check.
    if (object == nullptr && info.klass != nullptr)
    {
        object = NewScriptObject(info.klass);
        RunDefaultConstructorLogged(object);
        if (store)
            *slot = object;
    }
    ManagedFieldContext result;
    result.isObject = true;
    result.base = object;
    // The object may be of a class derived from the field's declared class, so its actual class is
    // recorded.
    result.klass = object != nullptr ? scripting::ClassOf(object) : info.klass;
    result.extraOffset = -1;
    result.transfer = context.transfer;
    return result;
}

bool IsScriptListClass(ScriptingClassPtr klass)
{
    return IsGenericList(klass);
}

ManagedArrayField::ManagedArrayField(const ManagedFieldContext& context, const ManagedFieldInfo& info)
    : m_Field(static_cast<void**>(ManagedFieldAddress(context, info)))
{
    // For anything but a list m_ListClass stays null, and the other methods take that as the sign
    // of a plain array field.
    if (!IsScriptListClass(info.klass))
        return;
    m_ListClass = info.klass;
    m_List = static_cast<ScriptingObjectPtr>(*m_Field);
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ClassFields(info.klass, fields);
    // The items array and the size are taken by position, as the second and third field of the
    // list class. With fewer fields both stay null, and GetArray and StoreArray then do nothing
    // for the list.
    if (fields.size() > 2)
    {
        m_ItemsField = fields[1];
        m_SizeField = fields[2];
    }
}

ManagedArrayHolder ManagedArrayField::GetArray() const
{
    ManagedArrayHolder slot{nullptr, -1};
    if (m_ListClass == nullptr)
    {
        auto array = static_cast<ScriptingArrayPtr>(*m_Field);
        if (array != nullptr)
            slot = {array, ScriptArrayLength(array)};
        return slot;
    }
    if (m_List == nullptr || m_ItemsField == nullptr || m_SizeField == nullptr)
        return slot;
    char* list = reinterpret_cast<char*>(m_List);
    ScriptingArrayPtr items;
    std::memcpy(&items, list + FieldOffset(m_ItemsField), sizeof(items));
    if (items == nullptr)
        return slot;
    int32_t size;
    // The items array is usually longer than the list, so the size field decides. A size of 3 with
    // 4 items gives 3, and a size of 9 with 4 items is cut to 4.
    std::memcpy(&size, list + FieldOffset(m_SizeField), sizeof(size));
    // A count beyond the items array is never trusted.
    slot = {items, std::clamp(size, 0, ScriptArrayLength(items))};
    return slot;
}

void ManagedArrayField::StoreArray(ScriptingArrayPtr array, int32_t count)
{
    if (m_ListClass == nullptr)
    {
        *m_Field = array;
        return;
    }
    if (m_ItemsField == nullptr || m_SizeField == nullptr)
        return;
    // A null list field gets a new list, whose constructor runs before its items and size are
    // overwritten. The field itself is set last, once the list is filled.
    if (m_List == nullptr)
    {
        m_List = NewScriptObject(m_ListClass);
        RunDefaultConstructorLogged(m_List);
        if (m_List == nullptr)
            return;
    }
    // Keeps the size within the array: a count of 5 for an array of length 3 is stored as 3, and a
    // null array gives 0.
    int32_t size = array != nullptr ? std::clamp(count, 0, ScriptArrayLength(array)) : 0;
    char* list = reinterpret_cast<char*>(m_List);
    std::memcpy(list + FieldOffset(m_ItemsField), &array, sizeof(array));
    std::memcpy(list + FieldOffset(m_SizeField), &size, sizeof(size));
    *m_Field = m_List;
}

// The cached list of the key, or one built for this transfer.
void TransferScriptInstance(void* transfer, uint16_t key, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                            MonoScriptCache* scriptCache)
{
    const ManagedTransferTable* table = ManagedTransferTableFor(key);
    if (table == nullptr || instance == nullptr || klass == nullptr)
        return;
    ManagedFieldContext context;
    context.isObject = true;
    context.base = instance;
    context.klass = klass;
    context.extraOffset = -1;
    context.transfer = transfer;
    // The swapped read never consults the cache. For other keys, a missing cache or a cache
    // without this key falls through to the build below.
    if (scriptCache != nullptr && key != kManagedKeySwappedRead)
    {
        const ScriptClassSerializationCache* cache = GetScriptClassSerializationCache(*scriptCache);
        if (const ManagedCommandList* list = cache != nullptr ? cache->Find(key) : nullptr)
        {
            RunManagedCommands(*list, context);
            return;
        }
    }
    // This list lives only for the present transfer, so the class is walked again on each call
    // that gets here.
    ManagedCommandList list;
    ManagedWalkState walk;
    walk.klass = klass;
    walk.key = key;
    walk.table = table;
    walk.depth = 0;
    BuildManagedCommandList(walk, list, nullptr);
    RunManagedCommands(list, context);
}

void RunManagedSerializationCallback(const ManagedFieldCommand& command, const ManagedFieldContext& context,
                                     bool afterDeserialize, bool callbacksOff)
{
    const bool wanted = afterDeserialize ? command.afterDeserialize : command.beforeSerialize;
    // Inline structs are left out because the call needs an object to be made on, and their base
    // points to the enclosing object instead.
    if (!wanted || callbacksOff || command.callbackMethod == nullptr || !context.isObject || context.base == nullptr)
        return;
    ScriptCall call;
    call.InitForObject(static_cast<ScriptingObjectPtr>(context.base), command.callbackMethod);
    call.Run();
}
