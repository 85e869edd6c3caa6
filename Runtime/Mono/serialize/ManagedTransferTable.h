#pragma once
// Script-field serialization: the fields of a script class are compiled once
// per class and transfer key into a flat list of commands, each carrying the
// field's description and the operation that transfers it. Each back end
// (stream reads, write, type trees, reference remapping, tolerant read, JSON)
// supplies its operations through one ManagedTransferTable registered under
// its transfer kind; running a list against an object performs the transfer.
//
// A transfer key carries the kind in its low byte and a filter in its high
// byte: high byte 1 keeps only fields that can hold object references.
//
// Threads: tables and extra builders are registered at start-up and module
// load, before transfers run; lists may be built on any attached thread (see
// ScriptClassSerializationCache).
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

class MonoScriptCache;

enum ManagedTransferKey : uint16_t
{
    kManagedKeyDirectRead = 1,
    kManagedKeySwappedRead = 2,
    kManagedKeyWrite = 3,
    kManagedKeyTolerantRead = 5,
    kManagedKeyTypeTree = 6,
    kManagedKeyRemap = 0x107,
    kManagedKeyJsonWrite = 8,
    kManagedKeyJsonRead = 9,
};
constexpr uint16_t kManagedKeyReferencesOnly = 0x100;

// Element type codes of field types that the rules test.
enum ManagedTypeKind : int32_t
{
    kManagedKindInt64 = 0x0a,
    kManagedKindUInt64 = 0x0b,
    kManagedKindString = 0x0e,
    kManagedKindValueType = 0x11,
    kManagedKindClass = 0x12,
    kManagedKindGenericInstance = 0x15,
    kManagedKindArray = 0x1d,
};

// Fields at this depth or deeper that hold a class, array or list are refused.
constexpr int32_t kManagedSerializationDepthLimit = 8;

struct ManagedFieldCommand;
struct ManagedFieldContext;
using ManagedFieldOperation = void (*)(const ManagedFieldCommand& command, ManagedFieldContext& context);

// One field's description, copied into its commands.
struct ManagedFieldInfo
{
    ScriptingFieldPtr field = nullptr;
    const char* name = "";
    const char* className = "";
    ScriptingClassPtr klass = nullptr;
    int32_t typeKind = 0;
    int32_t offset = 0; // as the runtime reports it (boxed form for value types)
    uint32_t metaFlags = 0;
    ScriptingClassPtr elementClass = nullptr; // arrays and lists; otherwise the field's class
    int32_t elementTypeKind = 0;
    bool isValueType = false;
};

struct ManagedFieldCommand
{
    ManagedFieldOperation operation = nullptr;
    ManagedFieldInfo info;
    const char* elementClassName = nullptr; // arrays of nested objects
    ManagedFieldOperation elementOperation = nullptr;
    int32_t subCommandCount = 0; // nested and nested-array commands: the commands that follow
    ScriptingMethodPtr callbackMethod = nullptr;
    bool beforeSerialize = false;
    bool afterDeserialize = false;
};

struct ManagedCommandList
{
    dynamic_array<ManagedFieldCommand> commands;
    bool depthLimitReported = false;

    ManagedCommandList();
};

// A row: the operations for fields (single value) and array elements of one
// script class, matched exactly.
struct ManagedTransferRow
{
    ScriptingClassPtr klass = nullptr;
    ManagedFieldOperation single = nullptr;
    ManagedFieldOperation element = nullptr;
    uint32_t metaFlags = 0; // added to the field's meta flags
    uint8_t mayHoldReferences = 0;
};

struct ManagedTransferTable
{
    dynamic_array<ManagedTransferRow> rows;
    ManagedFieldOperation callback = nullptr;
    ManagedFieldOperation array = nullptr;
    uintptr_t unusedWord = 0;
    ManagedFieldOperation nested = nullptr;
    ManagedFieldOperation nestedArray = nullptr;
    uint32_t unusedFlags = 0;
    uint8_t unusedByte = 0;
    ManagedTransferRow engineObjectRow; // any class deriving from VeltoEngine.Object

    ManagedTransferTable();
};

// The slot of an array element operation: the array and its element count.
struct ManagedArrayHolder
{
    ScriptingArrayPtr array = nullptr;
    int32_t count = 0;
};

// The running position in a command list.
struct ManagedCommandCursor
{
    const ManagedFieldCommand* current = nullptr;
    const ManagedFieldCommand* next = nullptr;
    const ManagedFieldCommand* end = nullptr;
    int32_t remaining = 0;
};

struct ManagedFieldContext
{
    bool isObject = true;
    void* base = nullptr;
    ScriptingClassPtr klass = nullptr;
    int32_t extraOffset = -1; // inline values: where the value starts in base
    ManagedCommandCursor cursor;
    void* transfer = nullptr; // the back end, cast by its operations
    ManagedArrayHolder* arraySlot = nullptr;
};

// The table registry.
void RegisterManagedTransferTable(int32_t kind, ManagedTransferTable* table);
// The table at the key's low byte, or null.
ManagedTransferTable* ManagedTransferTableFor(uint16_t key);
// Empties the registry (the tables themselves belong to their creators).
void ClearManagedTransferTables();

// Extra builders run whenever a class's cache is created; they add their
// lists with AddCommandListToCache.
struct ScriptClassSerializationCache;
using ManagedCommandListBuilder = void (*)(ScriptingClassPtr klass, ScriptClassSerializationCache& cache,
                                           bool& depthLimitReported);
void RegisterCommandListBuilder(ManagedCommandListBuilder builder);
void UnregisterCommandListBuilder(ManagedCommandListBuilder builder);

// The walk state of a list build.
struct ManagedWalkState
{
    ScriptingClassPtr klass = nullptr;
    uint16_t key = 0;
    const ManagedTransferTable* table = nullptr;
    int32_t depth = 0;
    bool baseClassWalk = false;
};

// The enclosing-field chain of a walk, for the depth warning.
struct ManagedEnclosingField
{
    const ManagedFieldInfo* info = nullptr;
    ScriptingClassPtr declaringClass = nullptr;
    const ManagedEnclosingField* outer = nullptr;
};

// Appends the commands of the walked class (see the rules in the .cpp).
void BuildManagedCommandList(const ManagedWalkState& walk, ManagedCommandList& list,
                             const ManagedEnclosingField* enclosing);
// Whether the field (declared by walkedClass) is saved at this depth; may log
// the depth warning once per list.
bool IsFieldSerializable(ManagedCommandList& list, ScriptingClassPtr walkedClass, int32_t depth,
                         const ManagedFieldInfo& info, const ManagedEnclosingField* enclosing);
const ManagedTransferRow* FindTransferRow(const ManagedTransferTable& table, ScriptingClassPtr klass,
                                          const ManagedFieldInfo& info);
// "Namespace::Class.field" or "Class.field".
core::string FormatManagedFieldName(ScriptingFieldPtr field);

// Runs the commands [begin, end) against the context.
void RunManagedCommands(const ManagedFieldCommand* begin, const ManagedFieldCommand* end, ManagedFieldContext& context);
void RunManagedCommands(const ManagedCommandList& list, ManagedFieldContext& context);
// For nested and nested-array operations: runs the command's sub-commands
// against the inner context, and moves the outer run past them.
void RunManagedSubCommands(const ManagedFieldCommand& command, ManagedFieldContext& outer, ManagedFieldContext& inner);
void SkipManagedSubCommands(const ManagedFieldCommand& command, ManagedFieldContext& outer);

// Transfers the script instance's fields with the list of the key: the
// class's cached list, or a list built for this transfer when the key is not
// cached or there is no script cache.
void TransferScriptInstance(void* transfer, uint16_t key, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                            MonoScriptCache* scriptCache);

// Where the field lies in the context's object or inline value.
// Calls the object's serialization callback of the command when the command
// carries one of the wanted kind (afterDeserialize: the read callback, else the
// write one) and the transfer has not switched callbacks off.
void RunManagedSerializationCallback(const ManagedFieldCommand& command, const ManagedFieldContext& context,
                                     bool afterDeserialize, bool callbacksOff);
void* ManagedFieldAddress(const ManagedFieldContext& context, const ManagedFieldInfo& info);
// The context of an inline struct field.
ManagedFieldContext ManagedStructFieldContext(const ManagedFieldContext& context, const ManagedFieldInfo& info);
// The object in a class-typed field; an empty field gets a new instance
// (parameterless constructor run, an exception logged), stored when store is set.
ManagedFieldContext GetOrCreateFieldObject(const ManagedFieldInfo& info, const ManagedFieldContext& context,
                                           bool store);
// The context of element index of an array of nested objects: an inline
// struct, or the element object (a null element is replaced by a new default
// instance stored into the array).
ManagedFieldContext ManagedNestedElementContext(const ManagedFieldCommand& command, const ManagedArrayHolder& slot,
                                                int32_t index);
// True for the class library's generic List<T>.
bool IsScriptListClass(ScriptingClassPtr klass);

// The access path to an array or list field.
class ManagedArrayField
{
public:
    ManagedArrayField(const ManagedFieldContext& context, const ManagedFieldInfo& info);

    // {array, length} (a list: its element count); {null, -1} without array.
    ManagedArrayHolder GetArray() const;
    // Stores the array (a list: its items, count and the list itself).
    void StoreArray(ScriptingArrayPtr array, int32_t count);
    bool IsList() const { return m_List != nullptr || m_ListClass != nullptr; }

private:
    void** m_Field = nullptr; // the owner's field
    ScriptingObjectPtr m_List = nullptr;
    ScriptingClassPtr m_ListClass = nullptr;
    ScriptingFieldPtr m_ItemsField = nullptr;
    ScriptingFieldPtr m_SizeField = nullptr;
};
