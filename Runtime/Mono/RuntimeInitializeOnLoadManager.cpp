/*
 * Turns lists of method indices into static script calls. While the class is initialised,
 * OnSceneObjectsLoaded listens to the engine's scene-objects event and hands loads of two modes to
 * RunLoadTimeMethods, which picks a pair of order lists and walks them one after the other. An
 * index leads to a method record, from there to a class record and on to the assembly and
 * namespace names, and the script class and method are then looked up by name at the moment of the
 * call. The tables themselves come from the transfer functions, whose call order is the layout of
 * the stored data.
 */
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

namespace
{
void RuntimeInitializeOnLoadInitClass()
{
    GetEngineCallbacks().SceneObjectsLoaded.Register(&OnSceneObjectsLoaded);
}

// Has to name the same function as the registration, or the event would keep calling the handler
// after the class is gone.
void RuntimeInitializeOnLoadCleanupClass()
{
    GetEngineCallbacks().SceneObjectsLoaded.Unregister(&OnSceneObjectsLoaded);
}

// Range check shared by the table lookups: in a table of 3 entries, 2 gives the last one, while 3
// and -1 give null. The pointer leads into the array itself, so it is good only until the table
// changes.
template <typename T>
const T* RuntimeInitializeOnLoadEntry(const dynamic_array<T>& table, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return nullptr;
    return &table[static_cast<size_t>(index)];
}

// Follows the chain by index: for method index 4, m_ClassMethodInfos[4] may name class 1, and
// m_ClassInfos[1] then gives the two name indices. The pointers into the manager's tables are last
// used before the script runs, so a method that changes those tables leaves none of them in use
// here.
void RunLoadTimeMethod(const RuntimeInitializeOnLoadManager& manager, int32_t methodIndex)
{
    using Manager = RuntimeInitializeOnLoadManager;
    const Manager::ClassMethodInfo* method = RuntimeInitializeOnLoadEntry(manager.m_ClassMethodInfos, methodIndex);
    if (method == nullptr)
        return;
    const Manager::ClassInfo* info = RuntimeInitializeOnLoadEntry(manager.m_ClassInfos, method->m_ClassIndex);
    if (info == nullptr)
        return;
    const core::string* assembly = RuntimeInitializeOnLoadEntry(manager.m_AssemblyNames, info->m_AssemblyNameIndex);
    const core::string* nameSpace = RuntimeInitializeOnLoadEntry(manager.m_NamespaceNames, info->m_NamespaceIndex);
    if (assembly == nullptr || nameSpace == nullptr)
        return;

    ScriptingClassPtr klass = FindScriptClassSilent(assembly->c_str(), nameSpace->c_str(), info->m_ClassName.c_str());
    if (klass == nullptr)
        return;
    ScriptingMethodPtr scriptMethod = FindMethod(klass, method->m_MethodName.c_str(), -1, 0);
    // Called without target and without arguments: an instance method or one
    // that takes parameters cannot be run that way and counts as missing.
    if (scriptMethod == nullptr || MethodIsInstance(scriptMethod))
        return;
    ScriptCall call;
    call.InitStatic(scriptMethod);
    // No argument was pushed, so a method that expects some is dropped at this point; the test
    // above only rules out instance methods.
    call.RunIfArgumentCountMatches(nullptr);
}

void RunLoadTimeList(const RuntimeInitializeOnLoadManager& manager,
                     const dynamic_array<int32_t> RuntimeInitializeOnLoadManager::*list)
{
    // The copy keeps the walk stable when a method changes the manager.
    dynamic_array<int32_t> order(kMemManager);
    // Only the indices are copied, not the records they name. If a method shrinks the tables,
    // later indices fail the range check instead of reading past the end.
    order = manager.*list;
    for (int32_t index : order)
        RunLoadTimeMethod(manager, index);
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(RuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager", "", 300,
                                            kClassFlagsNone, &RuntimeInitializeOnLoadInitClass, nullptr,
                                            &RuntimeInitializeOnLoadCleanupClass)

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode)
    : GlobalGameManager(label)
    , m_AssemblyNames(kMemManager)
    , m_NamespaceNames(kMemManager)
    , m_ClassInfos(kMemManager)
    , m_ClassMethodInfos(kMemManager)
    , m_BeforeVeltoMethodExecutionOrders(kMemManager)
    , m_AfterVeltoMethodExecutionOrders(kMemManager)
    , m_BeforeMethodExecutionOrders(kMemManager)
    , m_AfterMethodExecutionOrders(kMemManager)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(RuntimeInitializeOnLoadManager::ClassInfo, "ClassInfo", 17)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(RuntimeInitializeOnLoadManager::ClassMethodInfo, "ClassMethodInfo", 12)

// Found by argument-dependent lookup through the manager's nested types.
template <typename TTransfer>
static void TransferValue(TTransfer& transfer, RuntimeInitializeOnLoadManager::ClassInfo& info)
{
    // Calls here must keep the order and alignment of the stored data; swapping two of them would
    // read one field's bytes as another's.
    TransferField(transfer, "m_AssemblyNameIndex", info.m_AssemblyNameIndex);
    TransferField(transfer, "m_NamespaceIndex", info.m_NamespaceIndex);
    TransferAlign(transfer);
    TransferField(transfer, "m_ClassName", info.m_ClassName, kMetaFlagAlignAfter);
    TransferAlign(transfer);
    TransferField(transfer, "m_NumOfMethods", info.m_NumOfMethods);
    TransferField(transfer, "m_MethodIndex", info.m_MethodIndex);
    TransferAlign(transfer);
    // A bool is smaller than the integers around it, so the alignment that follows puts the next
    // record back on a boundary.
    TransferField(transfer, "m_IsVeltoClass", info.m_IsVeltoClass);
    TransferAlign(transfer);
}

template <typename TTransfer>
static void TransferValue(TTransfer& transfer, RuntimeInitializeOnLoadManager::ClassMethodInfo& info)
{
    TransferField(transfer, "m_ClassIndex", info.m_ClassIndex);
    TransferField(transfer, "m_MethodName", info.m_MethodName, kMetaFlagAlignAfter);
    TransferAlign(transfer);
    TransferField(transfer, "m_OrderNumber", info.m_OrderNumber);
    TransferAlign(transfer);
}

template <typename TransferFunction>
void RuntimeInitializeOnLoadManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The remapping pass has no references to visit here.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    // Set before the manager's own fields are transferred, so that the version is known when they
    // are handled.
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "m_AssemblyNames", m_AssemblyNames);
    TransferField(transfer, "m_NamespaceNames", m_NamespaceNames);
    TransferAlign(transfer);
    TransferField(transfer, "m_ClassInfos", m_ClassInfos);
    TransferAlign(transfer);
    TransferField(transfer, "m_ClassMethodInfos", m_ClassMethodInfos);
    TransferAlign(transfer);
    // The numbers in these four lists are positions in m_ClassMethodInfos. They are not checked
    // here but when a list is run.
    TransferField(transfer, "m_BeforeVeltoMethodExecutionOrders", m_BeforeVeltoMethodExecutionOrders);
    TransferField(transfer, "m_AfterVeltoMethodExecutionOrders", m_AfterVeltoMethodExecutionOrders);
    TransferField(transfer, "m_BeforeMethodExecutionOrders", m_BeforeMethodExecutionOrders);
    TransferField(transfer, "m_AfterMethodExecutionOrders", m_AfterMethodExecutionOrders);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(RuntimeInitializeOnLoadManager)

RuntimeInitializeOnLoadManager* RuntimeInitializeOnLoadManagerInstance()
{
    // The cast does no type test, so the slot must hold a manager of this class; an empty slot
    // stays null through the cast.
    return static_cast<RuntimeInitializeOnLoadManager*>(GetManagerFromTable(kRuntimeInitializeOnLoadManagerSlot));
}

// Methods run in the order of the list entries; m_OrderNumber is not consulted.
void RunLoadTimeMethods(RuntimeInitializeOnLoadManager* manager, bool before)
{
    if (manager == nullptr)
        return;
    using Manager = RuntimeInitializeOnLoadManager;
    if (before)
    {
        RunLoadTimeList(*manager, &Manager::m_BeforeVeltoMethodExecutionOrders);
        RunLoadTimeList(*manager, &Manager::m_BeforeMethodExecutionOrders);
    }
    else
    {
        RunLoadTimeList(*manager, &Manager::m_AfterVeltoMethodExecutionOrders);
        RunLoadTimeList(*manager, &Manager::m_AfterMethodExecutionOrders);
    }
}

void OnSceneObjectsLoaded(int32_t /*sceneHandle*/, LoadedObjectList* /*objects*/, int32_t loadMode)
{
    // Modes outside these two return without asking for the manager. A missing manager needs no
    // test here because RunLoadTimeMethods accepts null.
    if (loadMode == 2 || loadMode == 4)
        RunLoadTimeMethods(RuntimeInitializeOnLoadManagerInstance(), true);
}
