/*
 * Makes one table of field operations per built-in transfer kind, registers it under its kind
 * number, and takes them down again at shutdown. A static array pairs each kind with its fill
 * function and the table it owns, so creation and destruction walk the same entries. A non-null
 * table pointer marks an entry as done, which makes a repeated creation skip it. Filling a table
 * looks up script classes, so those must be available before creation.
 */
#include "Runtime/Mono/serialize/ManagedTransfers.h"

#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/serialize/JsonWriteTransfer.h"
#include "Runtime/serialize/SwappedBinaryRead.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"

namespace
{
struct ManagedBuiltInTable
{
    int32_t kind;
    void (*fill)(ManagedTransferTable& table);
    ManagedTransferTable* table;
};

// In creation order.
ManagedBuiltInTable s_ManagedBuiltInTables[] = {
    {1, &FillManagedTransferTable<DirectBinaryRead>, nullptr},
    {2, &FillManagedTransferTable<SwappedBinaryRead>, nullptr},
    {3, &FillManagedTransferTable<DirectBinaryWrite>, nullptr},
    {6, &FillManagedTransferTable<TypeTreeBuilder>, nullptr},
    {7, &FillManagedTransferTable<IDRemapTransfer>, nullptr},
    {5, &FillManagedTransferTable<TolerantBinaryRead>, nullptr},
    {kManagedKeyJsonRead, &FillManagedTransferTable<JsonReadTransfer>, nullptr},
    {kManagedKeyJsonWrite, &FillManagedTransferTable<JsonWriteTransfer>, nullptr},
};
bool s_ManagedJsonBuilderRegistered = false;
} // namespace

namespace
{
// Lets type trees of script components record offsets inside the instance.
int32_t ManagedScriptInstanceSize(const void* instance)
{
    auto* object = static_cast<ScriptingObjectPtr>(const_cast<void*>(instance));
    return RuntimeApiClassInstanceSize(scripting::ClassOf(object));
}
} // namespace

ScriptingClassPtr ManagedEngineObjectClass()
{
    // Null until the cache is built. A table filled before then keeps a null class in its
    // engine-object row, and a later CreateManagedTransferTables does not refill it.
    const ScriptingClassCache* core = ScriptingClassCacheIfBuilt();
    return core != nullptr ? core->object : nullptr;
}

void CreateManagedTransferTables()
{
    SetScriptInstanceSizeFunction(&ManagedScriptInstanceSize);
    for (ManagedBuiltInTable& entry : s_ManagedBuiltInTables)
    {
        if (entry.table != nullptr)
            continue;
        entry.table = VELTO_NEW(ManagedTransferTable, kMemSerialization);
        // Filled before it is registered, so that a lookup by kind finds a complete table.
        entry.fill(*entry.table);
        RegisterManagedTransferTable(entry.kind, entry.table);
    }
    if (!s_ManagedJsonBuilderRegistered)
    {
        RegisterCommandListBuilder(ManagedJsonCommandListBuilder());
        s_ManagedJsonBuilderRegistered = true;
    }
}

void DestroyManagedTransferTables()
{
    if (s_ManagedJsonBuilderRegistered)
    {
        UnregisterCommandListBuilder(ManagedJsonCommandListBuilder());
        s_ManagedJsonBuilderRegistered = false;
    }
    for (ManagedBuiltInTable& entry : s_ManagedBuiltInTables)
    {
        if (entry.table == nullptr)
            continue;
        // The registration is cleared only while it still points at this table; another table
        // registered for the kind since then stays. This comes before the delete, so the registry
        // is not left with a pointer to freed memory.
        if (ManagedTransferTableFor(static_cast<uint16_t>(entry.kind)) == entry.table)
            RegisterManagedTransferTable(entry.kind, nullptr);
        VELTO_DELETE(entry.table, kMemSerialization);
        entry.table = nullptr;
    }
}
