// Loading objects: every load produces an object with its final instance ID
// outside the ID map, reads its data (which may produce placeholders for the
// objects its references name) and activates the batch on the main thread.
// Lock order: manager lock, then pending-objects lock, then the object
// registry lock.
#include <algorithm>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/ScriptComponentReadService.h"
#include "Runtime/objects/PostLoadQueue.h"

namespace
{
// Entered and left by the file being read; restores the previous file so that a
// nested read (a placeholder read inside a file read) hands the file back.
class PersistentManagerFileBeingReadScope
{
public:
    PersistentManagerFileBeingReadScope(PersistentManager& manager, int32_t index)
        : m_Manager(manager)
        , m_Previous(manager.GetFileBeingRead())
    {
        manager.SetFileBeingRead(index);
    }
    ~PersistentManagerFileBeingReadScope() { m_Manager.SetFileBeingRead(m_Previous); }
    PersistentManagerFileBeingReadScope(const PersistentManagerFileBeingReadScope&) = delete;
    PersistentManagerFileBeingReadScope& operator=(const PersistentManagerFileBeingReadScope&) = delete;

private:
    PersistentManager& m_Manager;
    int32_t m_Previous;
};
class NullScriptComponentReadService final : public IScriptComponentReadService
{
public:
    void BindScriptBeforeRead(Object&, InstanceID, Object*) override
    {
        LogServiceSkippedOnce("PersistentManager: no script component read service, binding the stored script "
                              "before the read skipped");
    }
};
NullScriptComponentReadService s_NullScriptComponentReadService;
OwnerServiceSlot<IScriptComponentReadService> s_ScriptComponentReadServiceSlot("ScriptComponentReads",
                                                                               s_NullScriptComponentReadService);
} // namespace

OwnerServiceSlot<IScriptComponentReadService>& ScriptComponentReadServiceSlot()
{
    return s_ScriptComponentReadServiceSlot;
}

Object* PersistentManager::LoadObjectByInstanceID(InstanceID instanceID)
{
    m_PendingLock.Acquire();
    if (Object* activated = ActivatePendingObject(instanceID))
        return activated;

    RecursiveLockScope lock(m_ManagerLock);
    if (m_FileBeingRead != -1)
    {
        EngineLog("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                  "(Constructors of C# classes may not load objects either. See stacktrace.)",
                  0, __FILE__, __LINE__, kLogModeError, instanceID);
        return nullptr;
    }
    if (ReadObjectByInstanceID(instanceID) == nullptr)
        return nullptr;
    FinishPendingObjects();
    // Activation runs OnLoaded, which may destroy what it activates: look again.
    return FindInstanceIDInMemory(instanceID);
}

Object* PersistentManager::ActivatePendingObject(InstanceID instanceID)
{
    auto found = m_PendingObjects.find(instanceID);
    if (found == m_PendingObjects.end() || !found->second.readComplete)
    {
        m_PendingLock.Release();
        return nullptr;
    }
    Object* object = found->second.object;
    m_PendingObjects.erase(found);
    Object::InsertIntoInstanceIDMapLocked(object);
    m_PendingLock.Release();
    object->CheckConsistency();
    object->OnLoaded(3);
    return FindInstanceIDInMemory(instanceID);
}

bool PersistentManager::TryActivatePendingObject(InstanceID instanceID)
{
    if (!m_PendingLock.TryAcquire())
        return false;
    ActivatePendingObject(instanceID);
    return true;
}

void PersistentManager::CollectPendingInstanceIDs(dynamic_array<InstanceID>& out)
{
    // The integration activates in this order, so a material never wakes
    // before its shader: queue by queue (textures, shaders, materials, then the
    // rest), each by ascending instance ID, whatever the table's hashing.
    // Each queue is sorted on the instance IDs its entries hold, which reads
    // no object again (a sort of the objects by ID would, at every comparison).
    PostLoadQueue queue(kMemTempAlloc);
    {
        RecursiveLockScope pending(m_PendingLock);
        size_t count = 0;
        for (const auto& entry : m_PendingObjects)
        {
            if (entry.second.readComplete && entry.second.object != nullptr)
                ++count;
        }
        queue.Reserve(count);
        for (const auto& entry : m_PendingObjects)
        {
            if (entry.second.readComplete && entry.second.object != nullptr)
                queue.Add(entry.second.object);
        }
    }
    queue.SortByInstanceID();
    for (int index = 0; index < PostLoadQueue::kQueueCount; ++index)
    {
        for (const PostLoadQueue::Entry& entry : queue.GetQueue(index))
            out.PushBack(entry.instanceID);
    }
}

Object* PersistentManager::FindObjectDuringLoad(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    RecursiveLockScope lock(m_ManagerLock);
    {
        RecursiveLockScope pending(m_PendingLock);
        {
            ObjectRegistryLockScope registry;
            if (Object* live = FindInstanceIDInMemory(instanceID))
                return live;
        }
        auto found = m_PendingObjects.find(instanceID);
        if (found != m_PendingObjects.end())
            return found->second.object;
    }
    SerializedObjectIdentifier identifier;
    SerializedFileReader* file = FileStoringInstanceID(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    return PendingObjectFor(*file, identifier.serializedFileIndex, identifier.localIdentifierInFile, instanceID, false);
}

Object* PersistentManager::ReadObjectByInstanceID(InstanceID instanceID)
{
    RecursiveLockScope lock(m_ManagerLock);
    {
        // An entry whose read has begun is returned as it is: read, or being
        // read further up this nested read. One merely requested (produced by
        // a load that has not reached it yet) or a placeholder is read now: a
        // reader that needs it at once must not get it unread.
        RecursiveLockScope pending(m_PendingLock);
        auto found = m_PendingObjects.find(instanceID);
        if (found != m_PendingObjects.end() && found->second.readStarted)
            return found->second.object;
    }
    SerializedObjectIdentifier identifier;
    SerializedFileReader* file = FileStoringInstanceID(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    const int32_t index = identifier.serializedFileIndex;
    const int64_t pathID = identifier.localIdentifierInFile;
    Object* object = PendingObjectFor(*file, index, pathID, instanceID, true);
    if (object == nullptr)
        return nullptr;
    ReadPendingOnce(*file, index, pathID, instanceID, *object, true);
    return object;
}

void PersistentManager::ReadPendingOnce(SerializedFileReader& file, int32_t index, int64_t pathID,
                                        InstanceID instanceID, Object& object, bool persistent)
{
    {
        RecursiveLockScope pending(m_PendingLock);
        auto found = m_PendingObjects.find(instanceID);
        // Producing the object may have read it already (its stored script
        // binding reads the script, whose reading may need this object), and
        // a second read would run over the first one's results.
        if (found == m_PendingObjects.end())
            return;
        if (found->second.readStarted)
        {
            // Read nested in another object's read: the load that lists it
            // still decides whether it stays bound to its file.
            object.SetIsPersistent(persistent);
            return;
        }
        found->second.readStarted = true;
    }
    ReadPendingObject(file, index, pathID, object, persistent);
    CompletePendingRead(instanceID);
}

Object* PersistentManager::PendingObjectFor(SerializedFileReader& file, int32_t index, int64_t pathID,
                                            InstanceID instanceID, bool requested)
{
    RecursiveLockScope pending(m_PendingLock);
    auto found = m_PendingObjects.find(instanceID);
    if (found != m_PendingObjects.end())
    {
        if (requested)
            found->second.loadRequested = true;
        return found->second.object;
    }
    LocalObjectRef scriptRef;
    Object* object = ProduceObjectForFile(file, pathID, instanceID, scriptRef);
    if (object == nullptr)
        return nullptr;
    PendingObject entry;
    entry.object = object;
    entry.loadRequested = requested;
    m_PendingObjects.emplace(instanceID, entry);
    // After the entry exists: reading the script may meet references back to
    // this object, which must find it pending instead of producing it again.
    if (scriptRef.m_PathID != 0 && object->HasVariableLayout())
        BindStoredScript(*object, index, scriptRef);
    return object;
}

Object* PersistentManager::ProduceObjectForFile(SerializedFileReader& file, int64_t pathID, InstanceID instanceID,
                                                LocalObjectRef& outScript)
{
    SerializedObjectInfo info;
    if (!file.GetObjectInfo(pathID, info))
        return nullptr;
    Object* object = Object::Produce(info.classInfo, instanceID, info.label, kCreateObjectFromNonMainThread);
    if (object != nullptr)
    {
        outScript = info.script;
        return object;
    }
    if (info.classInfo != nullptr || info.classID != 0)
    {
        VELTO_LOG_ERROR("Could not produce class with ID %d.\nThis could be caused by a class being stripped from "
                        "the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
                        info.classInfo != nullptr ? info.classInfo->m_ClassID : info.classID);
    }
    else
    {
        VELTO_LOG_ERROR("Could not produce class with NULL type.");
    }
    return nullptr;
}

void PersistentManager::BindStoredScript(Object& object, int32_t index, const LocalObjectRef& scriptRef)
{
    // Callers hold the manager lock and the pending lock (both recursive), so
    // the script may be read here like any reference met during a read.
    const InstanceID scriptID = LocalRefToInstanceIDInFile(index, scriptRef);
    Object* script = nullptr;
    if (scriptID != 0)
    {
        // A pending script is bound only once its read has begun: a
        // placeholder (met as a reference, not read yet) has no class to
        // bind, and binding it would leave the component without its script
        // instance.
        auto found = m_PendingObjects.find(scriptID);
        if (found != m_PendingObjects.end() && found->second.readStarted)
            script = found->second.object;
        else if (found == m_PendingObjects.end())
        {
            ObjectRegistryLockScope registry;
            script = FindInstanceIDInMemory(scriptID);
        }
        // A script not loaded yet is read now, without activation, and joins
        // the batch: the component's fields are read against its class
        // either way, and knowing it before the read spares the tolerant
        // reader when the stored layout is the class's.
        if (script == nullptr)
            script = ReadStoredScript(scriptID);
    }
    ScriptComponentReadServiceSlot().Get().BindScriptBeforeRead(object, scriptID, script);
}

namespace
{
// A class of this system's stored scripts; no class derives from it.
constexpr int32_t kPersistentManagerMonoScriptClassID = 115;
} // namespace

Object* PersistentManager::ReadStoredScript(InstanceID scriptID)
{
    RecursiveLockScope lock(m_ManagerLock);
    // Reading a script never needs another one, so a nested request can only
    // come from damaged data: refused, or a chain of them would recurse as
    // deep as the data likes.
    if (m_ReadingStoredScript)
        return nullptr;
    SerializedObjectIdentifier identifier;
    SerializedFileReader* file = FileStoringInstanceID(scriptID, identifier);
    if (file == nullptr)
        return nullptr;
    const int32_t index = identifier.serializedFileIndex;
    const int64_t pathID = identifier.localIdentifierInFile;
    // Asked of the file first: reading another kind of object (a script
    // component naming the next one, and so on) would nest one read in the
    // next.
    const RuntimeClassInfo* stored = file->GetClassOfObject(pathID);
    if (stored == nullptr || stored->m_ClassID != kPersistentManagerMonoScriptClassID)
    {
        SerializedFileSlot& slot = m_Files[static_cast<size_t>(index)];
        if (!slot.reportedScriptNotAScript)
        {
            slot.reportedScriptNotAScript = true;
            VELTO_LOG_ERROR("The script of a script component in '%s' is not a script (path ID %lld, class %s); "
                            "components naming such an object load without a script.",
                            PathForIndex(index).c_str(), static_cast<long long>(pathID),
                            stored != nullptr ? stored->m_ClassName : "unknown");
        }
        return nullptr;
    }
    struct ReadingScope
    {
        bool& flag;
        ~ReadingScope() { flag = false; }
    } reading{m_ReadingStoredScript};
    m_ReadingStoredScript = true;
    return ReadObjectByInstanceID(scriptID);
}

void PersistentManager::ReadPendingObject(SerializedFileReader& file, int32_t index, int64_t pathID, Object& object,
                                          bool persistent)
{
    PersistentManagerFileBeingReadScope reading(*this, index);
    file.ReadObject(pathID, kSerializedFileReadForLoad, persistent, object);
    object.SetIsPersistent(persistent);
}

void PersistentManager::CompletePendingRead(InstanceID instanceID)
{
    RecursiveLockScope pending(m_PendingLock);
    auto found = m_PendingObjects.find(instanceID);
    if (found == m_PendingObjects.end())
        return;
    found->second.object->PostReadHook();
    found->second.readComplete = true;
}

void PersistentManager::DropPendingEntry(InstanceID instanceID)
{
    Object* object = nullptr;
    {
        RecursiveLockScope pending(m_PendingLock);
        auto found = m_PendingObjects.find(instanceID);
        if (found == m_PendingObjects.end())
            return;
        object = found->second.object;
        m_PendingObjects.erase(found);
    }
    // Never in the ID map: references to it resolve to null from now on.
    DeleteObjectAfterUnregister(object);
}

Object* PersistentManager::FindReadObject(InstanceID instanceID)
{
    RecursiveLockScope pending(m_PendingLock);
    auto found = m_PendingObjects.find(instanceID);
    return found != m_PendingObjects.end() && found->second.readComplete ? found->second.object : nullptr;
}

Object* PersistentManager::FindPendingObject(InstanceID instanceID)
{
    RecursiveLockScope pending(m_PendingLock);
    auto found = m_PendingObjects.find(instanceID);
    return found != m_PendingObjects.end() ? found->second.object : nullptr;
}

size_t PersistentManager::GetPendingCount()
{
    RecursiveLockScope pending(m_PendingLock);
    return m_PendingObjects.size();
}

void PersistentManager::ReadRemainingPlaceholders()
{
    RecursiveLockScope lock(m_ManagerLock);
    dynamic_array<InstanceID> placeholders;
    placeholders.Reserve(100);
    for (;;)
    {
        placeholders.Resize(0);
        {
            RecursiveLockScope pending(m_PendingLock);
            for (const auto& entry : m_PendingObjects)
            {
                if (!entry.second.loadRequested)
                    placeholders.PushBack(entry.first);
            }
        }
        if (placeholders.size() == 0)
            return;
        for (InstanceID instanceID : placeholders)
        {
            // A placeholder whose object left its file meanwhile cannot be read;
            // kept, it would be collected again forever.
            if (ReadObjectByInstanceID(instanceID) == nullptr)
                DropPendingEntry(instanceID);
        }
    }
}

void PersistentManager::FinishPendingObjects()
{
    RecursiveLockScope lock(m_ManagerLock);
    while (GetPendingCount() != 0)
    {
        ReadRemainingPlaceholders();
        ActivateAllPendingObjects();
    }
}

void PersistentManager::ActivateAllPendingObjects()
{
    PostLoadQueue queue(kMemTempAlloc);
    {
        RecursiveLockScope pending(m_PendingLock);
        queue.Reserve(m_PendingObjects.size());
        for (const auto& entry : m_PendingObjects)
            queue.Add(entry.second.object);
        m_PendingObjects.clear();
    }
    queue.RegisterAll();
    queue.ActivateInIDOrder(3, true);
}

void PersistentManager::TakePendingObjects(const InstanceID* instanceIDs, size_t count, PostLoadQueue& queue)
{
    RecursiveLockScope pending(m_PendingLock);
    queue.Reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        auto found = m_PendingObjects.find(instanceIDs[i]);
        if (found == m_PendingObjects.end())
            continue;
        Object* object = found->second.object;
        m_PendingObjects.erase(found);
        if (object != nullptr)
            queue.Add(object);
    }
}

void PersistentManager::DropAlreadyLoadedIDs(InstanceID* instanceIDs, size_t count)
{
    {
        RecursiveLockScope pending(m_PendingLock);
        dynamic_array<InstanceID> pendingIDs;
        pendingIDs.Reserve(m_PendingObjects.size());
        for (const auto& entry : m_PendingObjects)
            pendingIDs.PushBack(entry.first);
        std::sort(pendingIDs.begin(), pendingIDs.end());
        for (size_t i = 0; i < count; ++i)
        {
            if (std::binary_search(pendingIDs.begin(), pendingIDs.end(), instanceIDs[i]))
                instanceIDs[i] = 0;
        }
    }
    ClearLoadedInstanceIDs(instanceIDs, count);
}

void PersistentManager::ReadObjectsByInstanceID(const InstanceID* instanceIDs, size_t count, LoadProgress& progress)
{
    if (count == 0)
        return;
    RecursiveLockScope lock(m_ManagerLock);
    dynamic_array<InstanceID> ids;
    ids.Resize(count);
    std::copy(instanceIDs, instanceIDs + count, ids.begin());
    DropAlreadyLoadedIDs(ids.begin(), count);
    for (InstanceID instanceID : ids)
    {
        progress.Step();
        if (instanceID == 0)
            continue;
        SerializedObjectIdentifier identifier;
        SerializedFileReader* file = FileStoringInstanceID(instanceID, identifier);
        if (file == nullptr)
            continue;
        const int32_t index = identifier.serializedFileIndex;
        const int64_t pathID = identifier.localIdentifierInFile;
        Object* object = PendingObjectFor(*file, index, pathID, instanceID, true);
        if (object == nullptr)
            continue;
        ReadPendingOnce(*file, index, pathID, instanceID, *object, true);
        progress.ObjectRead(object);
    }
    ReadRemainingPlaceholders();
}

bool PersistentManager::ReadFile(const core::string& path, const int64_t* pathIDs, InstanceID* instanceIDs,
                                 int32_t count, int32_t flags, LoadProgress& progress)
{
    RecursiveLockScope lock(m_ManagerLock);
    const int32_t index = IndexForPath(path, true);
    if (index < 0)
        return true;
    SerializedFileReader* file = OpenFileSlot(index).file;
    if (file == nullptr)
        return true;

    dynamic_array<int64_t> listed;
    if (count == -1)
    {
        PathIDsInFile(path, listed);
        progress.total += static_cast<float>(listed.size());
    }
    else if (count > 0 && pathIDs != nullptr)
    {
        listed.Resize(static_cast<size_t>(count));
        std::copy(pathIDs, pathIDs + count, listed.begin());
    }
    else if (count != 0)
    {
        VELTO_LOG_ERROR("PersistentManager::ReadFile(): %d path IDs asked of '%s' without a list", count, path.c_str());
        return true;
    }
    const size_t total = listed.size();
    dynamic_array<InstanceID> ids;
    ids.ResizeFill(total, 0);

    const bool reserveRange = (flags & kReadFileReserveRange) != 0;
    if (reserveRange && total != 0)
    {
        // A refused range (it would leave int32) falls back to one ID per
        // object; path IDs outside the range's span also get their own IDs.
        const int64_t largest = *std::max_element(listed.begin(), listed.end());
        m_Remapper.ReserveRange(index, largest);
    }
    m_Remapper.FindOrAllocateAll(index, listed.data(), total, ids.data());
    {
        // One growth of the pending table for the whole file instead of a
        // rehash every time it doubles.
        RecursiveLockScope pending(m_PendingLock);
        m_PendingObjects.reserve(m_PendingObjects.size() + total);
    }
    if (!reserveRange)
        DropAlreadyLoadedIDs(ids.begin(), total);

    if (!(reserveRange && total == 0))
    {
        for (size_t i = 0; i < total; ++i)
        {
            progress.Step();
            if (ids[i] == 0)
                continue;
            Object* object = PendingObjectFor(*file, index, listed[i], ids[i], true);
            if (object == nullptr)
                continue;
            ReadPendingOnce(*file, index, listed[i], ids[i], *object, !reserveRange);
            progress.ObjectRead(object);
        }
    }
    ReadRemainingPlaceholders();
    if (flags != 0)
        m_Remapper.ClearRange();
    if (instanceIDs != nullptr && count > 0)
        std::copy(ids.begin(), ids.end(), instanceIDs);
    return false;
}

bool PersistentManager::LoadWholeFile(const core::string& path)
{
    RecursiveLockScope lock(m_ManagerLock);
    LoadProgress progress;
    const bool failed = ReadFile(path, nullptr, nullptr, -1, 0, progress);
    ActivateAllPendingObjects();
    return failed;
}

bool PersistentManager::RereadObject(Object& object)
{
    RecursiveLockScope lock(m_ManagerLock);
    const InstanceID instanceID = object.GetInstanceID();
    SerializedObjectIdentifier identifier;
    if (!m_Remapper.Lookup(instanceID, identifier))
    {
        EngineLog("Trying to reload asset from disk that is not stored on disk", 0, __FILE__, __LINE__, kLogModeError,
                  instanceID);
        return false;
    }
    SerializedFileReader* file = FileHoldingObject(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
    {
        EngineLog("Trying to reload asset but can't find object on disk", 0, __FILE__, __LINE__, kLogModeError,
                  instanceID);
        return false;
    }
    {
        PersistentManagerFileBeingReadScope reading(*this, identifier.serializedFileIndex);
        file->ReadObject(identifier.localIdentifierInFile, kSerializedFileReadDirect, true, object);
        object.SetIsPersistent(true);
        object.PostReadHook();
    }
    object.OnLoaded(3);
    FinishPendingObjects();
    return true;
}
