// The reference remap kind of the managed back ends: every engine-object
// reference a script object holds is handed to the transfer's functor and,
// when the transfer writes back, replaced by its answer.
#include <cstring>

#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/ManagedValueRows.h"
#include "Runtime/Mono/serialize/ManagedWrapperRows.h"
#include "Runtime/serialize/IDRemapTransfer.h"

namespace
{
IDRemapTransfer& ManagedRemapOf(ManagedFieldContext& context)
{
    // Unchecked, and valid because the functions that call it are installed only in the table
    // filled for IDRemapTransfer.
    return *static_cast<IDRemapTransfer*>(context.transfer);
}

// Pushes the command's meta flags for the scope when they are nonzero.
class ManagedRemapFlagScope
{
public:
    ManagedRemapFlagScope(IDRemapTransfer& transfer, uint32_t flags)
        : m_Transfer(transfer)
        , m_Pushed(flags != 0)
    {
        // m_Pushed records the decision, so the destructor pops exactly when this pushed. A pop
        // without a push would remove flags that belong to an outer field.
        if (m_Pushed)
            m_Transfer.PushMetaFlags(flags);
    }
    ~ManagedRemapFlagScope()
    {
        if (m_Pushed)
            m_Transfer.PopMetaFlags();
    }
    // A copy would pop the same flags a second time.
    ManagedRemapFlagScope(const ManagedRemapFlagScope&) = delete;
    ManagedRemapFlagScope& operator=(const ManagedRemapFlagScope&) = delete;

private:
    IDRemapTransfer& m_Transfer;
    bool m_Pushed;
};

InstanceID MapManagedInstanceID(IDRemapTransfer& transfer, InstanceID instanceID)
{
    GenerateIDFunctor* functor = transfer.GetGenerateIDFunctor();
    // With no functor there is nobody to ask, so the ID passes through unchanged.
    if (functor == nullptr)
        return instanceID;
    // Called even when the transfer doesn't write back, since the functor may only want to see
    // each reference. It gets the meta flags in force now, so callers must push theirs first.
    InstanceID mapped = functor->GenerateInstanceID(instanceID, transfer.GetMetaFlags());
    // If the functor answers 42 for ID 10, a write-back transfer gets 42 and any other gets 10
    // back.
    return transfer.IsWriteBack() ? mapped : instanceID;
}

// Rows 1-27 hold no reference: under the references-only key they never get
// a command, and their operations visit nothing.
template <int32_t R>
struct ManagedRemapRow
{
    static void Single(const ManagedFieldCommand&, ManagedFieldContext&) {}
    static void Elements(const ManagedFieldCommand&, ManagedFieldContext&) {}
};

void ManagedRemapReference(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    IDRemapTransfer& transfer = ManagedRemapOf(context);
    auto* slot = static_cast<ScriptingObjectPtr*>(ManagedFieldAddress(context, command.info));
    InstanceID instanceID;
    {
        // The inner block ends the scope, and so pops the field's flags, before the reference is
        // stored.
        ManagedRemapFlagScope flags(transfer, command.info.metaFlags);
        instanceID = MapManagedInstanceID(transfer, InstanceIDOfScriptObject(*slot));
    }
    StoreManagedReference(context, command.info, instanceID, transfer.HasOption(kTransferLoadingThread));
}

void ManagedRemapReferences(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    IDRemapTransfer& transfer = ManagedRemapOf(context);
    const ManagedArrayHolder& slot = *context.arraySlot;
    // Nothing to map. The caller's null array has become an empty one by now, so this mostly ends
    // on the count.
    if (slot.array == nullptr || slot.count <= 0)
        return;
    // Works in three passes: collect all IDs, map them, store them. The functor therefore runs
    // while the script array is still unchanged.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (int32_t i = 0; i < slot.count; ++i)
        ids.PushBack(InstanceIDOfScriptObject(GetScriptArrayElement(slot.array, static_cast<uintptr_t>(i))));
    {
        // One push covers the whole array, so all elements are mapped under the same flags.
        ManagedRemapFlagScope flags(transfer, command.info.metaFlags);
        for (InstanceID& id : ids)
            id = MapManagedInstanceID(transfer, id);
    }
    for (int32_t i = 0; i < slot.count; ++i)
        StoreManagedReferenceElement(slot.array, i, ids[static_cast<size_t>(i)], command.info.elementClass,
                                     transfer.HasOption(kTransferLoadingThread));
}

void ManagedRemapCallback(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // The isObject test protects the cast below: for a struct, base is not a script object that a
    // method could be called on.
    if (command.callbackMethod == nullptr || !context.isObject || context.base == nullptr)
        return;
    IDRemapTransfer& transfer = ManagedRemapOf(context);
    // The two callbacks follow different rules. The after-deserialize one runs only if references
    // may have been replaced, whatever the option says; the other runs unless callbacks are
    // switched off.
    bool run =
        command.afterDeserialize ? transfer.IsWriteBack() : !transfer.HasOption(kTransferNoSerializationCallbacks);
    if (!run)
        return;
    ScriptCall call;
    call.InitForObject(static_cast<ScriptingObjectPtr>(context.base), command.callbackMethod);
    call.Run();
}

void ManagedRemapArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    ManagedArrayField field(context, command.info);
    ManagedArrayHolder slot = field.GetArray();
    // A null array is treated as an empty one of the element class. It reaches the field only
    // through the store at the end, so a transfer without write-back leaves the field null.
    if (slot.array == nullptr)
        slot = {NewScriptArray(command.info.elementClass, 0), 0};
    ManagedFieldContext elementContext = context;
    elementContext.arraySlot = &slot;
    if (command.elementOperation != nullptr)
        command.elementOperation(command, elementContext);
    // Carries over any sub-commands the element operation skipped on its copy; otherwise the
    // caller would run them on the outer object.
    context.cursor.next = elementContext.cursor.next;
    context.cursor.remaining = elementContext.cursor.remaining;
    if (ManagedRemapOf(context).IsWriteBack() && slot.count != -1)
        field.StoreArray(slot.array, slot.count);
}

void ManagedRemapNested(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    ManagedFieldContext inner = command.info.isValueType ? ManagedStructFieldContext(context, command.info)
                                                         : GetOrCreateFieldObject(command.info, context, true);
    // The cursor is moved first, so it is past the nested sub-commands even when there is no inner
    // object to visit.
    SkipManagedSubCommands(command, context);
    // Stays in force until the function returns, so references found inside the nested object are
    // mapped while this field's flags are still pushed.
    ManagedRemapFlagScope flags(ManagedRemapOf(context), command.info.metaFlags);
    if (inner.base != nullptr)
        RunManagedSubCommands(command, context, inner);
}

void ManagedRemapNestedArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    SkipManagedSubCommands(command, context);
    // A copy is enough here, because the elements are visited in place and the array itself is
    // never replaced.
    const ManagedArrayHolder slot = *context.arraySlot;
    ManagedRemapFlagScope flags(ManagedRemapOf(context), command.info.metaFlags);
    // The null test sits in the loop condition, so a missing array simply gives no iterations.
    for (int32_t i = 0; slot.array != nullptr && i < slot.count; ++i)
    {
        ManagedFieldContext inner = ManagedNestedElementContext(command, slot, i);
        if (inner.base != nullptr)
            RunManagedSubCommands(command, context, inner);
    }
}
} // namespace

template <>
void FillManagedTransferTable<IDRemapTransfer>(ManagedTransferTable& table)
{
    // Matched by position, as in the JSON tables: callback, array, nested, nested array,
    // reference, references.
    FillManagedBackEndTable<ManagedRemapRow, IDRemapTransfer>(table, {&ManagedRemapCallback, &ManagedRemapArray,
                                                                      &ManagedRemapNested, &ManagedRemapNestedArray,
                                                                      &ManagedRemapReference, &ManagedRemapReferences});
}
