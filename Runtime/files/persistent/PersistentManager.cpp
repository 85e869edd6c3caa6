/*
 * Turns instance IDs into objects' places in serialized files, opens those files on demand and
 * translates references between a file's local numbering and global file indices. A path yields an
 * index, which selects the matching entries of m_Files, m_GlobalToLocal and m_LocalToGlobal.
 * OpenFileSlot fills m_Files, and BindExternalReferences then fills the other two, which reading
 * and writing consult. The object model enters through hooks that exist between
 * CreatePersistentManager and DestroyPersistentManager. The recursive manager lock guards the file
 * state; m_MountedFiles has its own lock, taken second where both are held.
 */
#include "Runtime/files/persistent/PersistentManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/PathNamePersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/PersistentManagerHooks.h"
#include "Runtime/objects/serialize/BasicTypeConverters.h"
#include "Runtime/serialize/BasicTypeConverterMap.h"

namespace
{
// Set while a manager exists. The hooks test it for null; the file source does not, because it is
// registered only while the pointer is set.
PersistentManager* s_PersistentManagerInstance = nullptr;

const char kPersistentManagerDefaultResources[] = "library/velto default resources";
const char kPersistentManagerEditorResources[] = "library/velto editor resources";
constexpr int32_t kPersistentManagerCacheBlockSize = 7168;

bool PersistentManagerIsBuiltinResourceName(const core::string& name)
{
    return CompareStringsIgnoreCase(name.c_str(), kPersistentManagerDefaultResources) == 0 ||
           CompareStringsIgnoreCase(name.c_str(), kPersistentManagerEditorResources) == 0;
}

// A path written into a file may only name another file of the data: a
// relative path without "..", a file of a mounted archive, or a built-in
// resource file. Anything else (absolute paths, parent steps, other schemes)
// would let the data steer which file of the machine is opened.
bool PersistentManagerIsAcceptableExternalPath(const core::string& path)
{
    if (PersistentManagerIsBuiltinResourceName(path))
        return true;
    const char* text = path.c_str();
    static const char kArchivePrefix[] = "archive:/";
    // What follows the archive prefix obeys the same rules as any other name.
    if (std::strncmp(text, kArchivePrefix, sizeof(kArchivePrefix) - 1) == 0)
        text += sizeof(kArchivePrefix) - 1;
    if (std::strchr(text, ':') != nullptr || *text == '\0' || *text == '/' || *text == '\\')
        return false;
    // Every segment, separated by either slash, must not be "..".
    const char* segment = text;
    // The loop also visits the terminator, so the last segment is checked too: "a/.." ends in a
    // segment of length 2 and is refused, while "a/..b" has length 3 and passes.
    for (const char* c = text;; ++c)
    {
        if (*c == '/' || *c == '\\' || *c == '\0')
        {
            if (c - segment == 2 && segment[0] == '.' && segment[1] == '.')
                return false;
            if (*c == '\0')
                break;
            segment = c + 1;
        }
    }
    return true;
}

// The object model reaches the manager through these.
bool PersistentManagerHookIsLoadable(InstanceID instanceID)
{
    // Without a manager nothing counts as loadable; the other hooks likewise answer null, false or
    // an empty reference then.
    return s_PersistentManagerInstance != nullptr && s_PersistentManagerInstance->IsLoadable(instanceID);
}

void PersistentManagerHookDetach(InstanceID instanceID, int32_t mode)
{
    if (s_PersistentManagerInstance != nullptr)
        s_PersistentManagerInstance->DetachObject(instanceID, mode);
}

Object* PersistentManagerHookLoad(InstanceID instanceID)
{
    return s_PersistentManagerInstance != nullptr ? s_PersistentManagerInstance->LoadObjectByInstanceID(instanceID)
                                                  : nullptr;
}

Object* PersistentManagerHookFindDuringLoad(InstanceID instanceID)
{
    return s_PersistentManagerInstance != nullptr ? s_PersistentManagerInstance->FindObjectDuringLoad(instanceID)
                                                  : nullptr;
}

Object* PersistentManagerHookFindRead(InstanceID instanceID)
{
    return s_PersistentManagerInstance != nullptr ? s_PersistentManagerInstance->FindReadObject(instanceID) : nullptr;
}

void PersistentManagerHookLocalRef(const LocalObjectRef& localRef, InstanceID& out)
{
    // The output is written in both cases, so a caller never keeps an old ID when no manager
    // exists.
    out = s_PersistentManagerInstance != nullptr ? s_PersistentManagerInstance->LocalRefToInstanceID(localRef) : 0;
}

void PersistentManagerHookInstanceID(InstanceID instanceID, LocalObjectRef& out)
{
    out = s_PersistentManagerInstance != nullptr ? s_PersistentManagerInstance->InstanceIDToLocalRef(instanceID)
                                                 : LocalObjectRef();
}

bool PersistentManagerHookIsOfOtherFileThanRead(InstanceID instanceID)
{
    return s_PersistentManagerInstance != nullptr && s_PersistentManagerInstance->IsOfOtherFileThanRead(instanceID);
}

PreloadAssetCollector s_PersistentManagerPreloadCollector = nullptr;

// What the global-manager loaders need: objects by (path, path ID), the
// preload data's asset list, list loads and whole-file loads.
class PersistentManagerFileSource final : public ManagerFileSource
{
public:
    InstanceID InstanceIDForPath(const char* path, int64_t localPathID) override
    {
        return s_PersistentManagerInstance->InstanceIDForPath(path, localPathID);
    }
    void CollectAssetIDs(Object& preloadData, dynamic_array<InstanceID>& out) override
    {
        // With no collector installed the list is left as it was.
        if (s_PersistentManagerPreloadCollector != nullptr)
            s_PersistentManagerPreloadCollector(preloadData, out);
    }
    void LoadObjects(const dynamic_array<InstanceID>& instanceIDs) override
    {
        PersistentManager& manager = *s_PersistentManagerInstance;
        // Held over both steps, so no other thread takes the manager lock between reading the
        // objects and finishing them.
        RecursiveLockScope lock(manager.GetManagerLock());
        LoadProgress progress;
        // The total must be set before reading, since LoadProgress::Step caps its count at this
        // value and divides by it.
        progress.total = static_cast<float>(instanceIDs.size());
        manager.ReadObjectsByInstanceID(instanceIDs.begin(), instanceIDs.size(), progress);
        manager.FinishPendingObjects();
    }
    bool LoadWholeFile(const char* path) override { return s_PersistentManagerInstance->LoadWholeFile(path); }
};

PersistentManagerFileSource s_PersistentManagerFileSource;
} // namespace

void SetPreloadAssetCollector(PreloadAssetCollector collector)
{
    // Null switches the collection of preload assets off.
    s_PersistentManagerPreloadCollector = collector;
}

PersistentManager::PersistentManager()
    : m_Opener(&OpenSerializedFileForManager)
{
    // Paired with ClearBasicTypeConverters in the destructor.
    BasicTypeConverters::RegisterAll();
}

PersistentManager::~PersistentManager()
{
    RecursiveLockScope lock(m_ManagerLock);
    // Objects produced but never activated are in no map: free them here.
    for (auto& entry : m_PendingObjects)
        DeleteObjectAfterUnregister(entry.second.object);
    m_PendingObjects.clear();
    // The derived class is already destroyed here, so its path functions can no longer be reached.
    // ReleaseSlot works from the index alone and must not start to call them.
    for (size_t i = 0; i < m_Files.size(); ++i)
        ReleaseSlot(static_cast<int32_t>(i), true);
    ClearBasicTypeConverters();
}

void PersistentManager::SetFileOpener(SerializedFileOpener opener)
{
    RecursiveLockScope lock(m_ManagerLock);
    // Affects later opens only; files already open keep their readers. With a null opener,
    // OpenFileSlot and MountSerializedFile fail without opening anything.
    m_Opener = opener;
}

// The three tables are indexed by the same file index and must stay equally long. A derived
// manager calls this once for each index it creates.
void PersistentManager::AppendFileEntries()
{
    m_Files.emplace_back();
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

// ---- Instance IDs ----

InstanceID PersistentManager::LocalRefToInstanceID(const LocalObjectRef& localRef)
{
    // Path ID 0 is the null reference, whatever its file ID says, and is answered without an
    // error.
    if (localRef.m_PathID == 0)
        return 0;
    // A local file ID has a meaning only relative to the file that contains it, so a file must be
    // in the course of being read.
    if (m_FileBeingRead < 0 || static_cast<size_t>(m_FileBeingRead) >= m_LocalToGlobal.size())
    {
        VELTO_LOG_ERROR("PersistentManager::LocalRefToInstanceID(): no file is being read (file ID %d, path ID %lld)",
                        localRef.m_FileID, static_cast<long long>(localRef.m_PathID));
        return 0;
    }
    return LocalRefToInstanceIDInFile(m_FileBeingRead, localRef);
}

InstanceID PersistentManager::LocalRefToInstanceIDInFile(int32_t index, const LocalObjectRef& localRef)
{
    if (localRef.m_PathID == 0 || index < 0 || static_cast<size_t>(index) >= m_LocalToGlobal.size())
        return 0;
    // File ID 0 means the containing file itself and needs no table. Otherwise the table
    // translates: if file 4 knows file 9 as local ID 2, the reference (2, 100) in it becomes the
    // identifier (9, 100).
    int32_t globalIndex = index;
    if (localRef.m_FileID != 0)
    {
        const auto& localToGlobal = m_LocalToGlobal[static_cast<size_t>(index)];
        auto found = localToGlobal.find(localRef.m_FileID);
        // Reached for numbers the file never declared and for external files that
        // BindExternalReferences refused; both read as null references.
        if (found == localToGlobal.end())
            return 0;
        globalIndex = found->second;
    }
    return m_Remapper.FindOrAllocate({globalIndex, localRef.m_PathID});
}

LocalObjectRef PersistentManager::InstanceIDToLocalRef(InstanceID instanceID)
{
    LocalObjectRef result;
    SerializedObjectIdentifier identifier;
    // Null and unmapped IDs leave before the check for a written file, so they give an empty
    // reference without a logged error.
    if (instanceID == 0 || !m_Remapper.Lookup(instanceID, identifier))
        return result;
    if (m_FileBeingWritten < 0 || m_WrittenFile == nullptr)
    {
        VELTO_LOG_ERROR("PersistentManager::InstanceIDToLocalRef(): no file is being written (instance ID %d)",
                        instanceID);
        return result;
    }
    // This may add an entry to the written file's list of externals, so translating a reference
    // can change the file being written.
    const int32_t localFileID = LocalFileIDForWrite(identifier.serializedFileIndex);
    if (localFileID < 0)
        return result;
    result.m_FileID = localFileID;
    result.m_PathID = identifier.localIdentifierInFile;
    return result;
}

// Gives the number by which the written file refers to a global index, or -1. The first use of a
// file appends it to the externals; later uses find the stored number, so the list gets one entry
// per file. The written file itself yields 0, which BeginWrite entered.
int32_t PersistentManager::LocalFileIDForWrite(int32_t globalIndex)
{
    if (m_FileBeingWritten < 0 || m_WrittenFile == nullptr || globalIndex < 0 ||
        static_cast<size_t>(globalIndex) >= m_Files.size())
        return -1;
    auto& globalToLocal = m_GlobalToLocal[static_cast<size_t>(m_FileBeingWritten)];
    auto found = globalToLocal.find(globalIndex);
    if (found != globalToLocal.end())
        return found->second;
    const int32_t localFileID = m_WrittenFile->AppendExternal(PathStringForIndex(globalIndex));
    // Both directions are recorded, so that a reference written now can also be resolved back
    // through LocalRefToInstanceIDInFile.
    globalToLocal[globalIndex] = localFileID;
    m_LocalToGlobal[static_cast<size_t>(m_FileBeingWritten)][localFileID] = globalIndex;
    return localFileID;
}

void PersistentManager::BeginWrite(int32_t index, SerializedFileExternals& file)
{
    RecursiveLockScope lock(m_ManagerLock);
    if (index < 0 || static_cast<size_t>(index) >= m_Files.size())
    {
        VELTO_LOG_ERROR("PersistentManager::BeginWrite(): file index %d out of range (%zu files)", index,
                        m_Files.size());
        return;
    }
    m_FileBeingWritten = index;
    // Only the address is kept: the caller's object must stay alive until EndWrite.
    m_WrittenFile = &file;
    // The written file refers to itself as local file 0.
    m_GlobalToLocal[static_cast<size_t>(index)][index] = 0;
    m_LocalToGlobal[static_cast<size_t>(index)][0] = index;
}

void PersistentManager::EndWrite()
{
    RecursiveLockScope lock(m_ManagerLock);
    // The local numbers gathered during the write remain in the tables; only the marks of a write
    // in progress are cleared.
    m_FileBeingWritten = -1;
    m_WrittenFile = nullptr;
}

InstanceID PersistentManager::InstanceIDForPath(const core::string& path, int64_t pathID)
{
    RecursiveLockScope lock(m_ManagerLock);
    // An unseen path gets an index here without a check that the file exists, so an ID says
    // nothing about whether its object can be loaded.
    const int32_t index = IndexForPath(path, true);
    return m_Remapper.FindOrAllocate({index, pathID});
}

const RuntimeClassInfo* PersistentManager::ClassOfInstanceID(InstanceID instanceID)
{
    RecursiveLockScope lock(m_ManagerLock);
    SerializedObjectIdentifier identifier;
    // The index is checked before use because OpenFileSlot does not check it.
    if (!m_Remapper.Lookup(instanceID, identifier) || identifier.serializedFileIndex < 0 ||
        static_cast<size_t>(identifier.serializedFileIndex) >= m_Files.size())
        return nullptr;
    // Asking for a class can open the file. If that fails, the answer is null, as for an unknown
    // ID.
    SerializedFileReader* file = OpenFileSlot(identifier.serializedFileIndex).file;
    return file != nullptr ? file->GetClassOfObject(identifier.localIdentifierInFile) : nullptr;
}

const RuntimeClassInfo* PersistentManager::ClassOfObjectAtPath(const core::string& path, int64_t pathID)
{
    RecursiveLockScope lock(m_ManagerLock);
    SerializedFileReader* file = SerializedFileForPath(path);
    return file != nullptr ? file->GetClassOfObject(pathID) : nullptr;
}

void PersistentManager::PathIDsInFile(const core::string& path, dynamic_array<int64_t>& out)
{
    RecursiveLockScope lock(m_ManagerLock);
    const int32_t index = IndexForPath(path, true);
    if (index < 0)
        return;
    const SerializedFileSlot& slot = OpenFileSlot(index);
    if (slot.file == nullptr)
        return;
    dynamic_array<int64_t> all;
    slot.file->ListProducibleObjects(all);
    // The reader still lists objects that were detached from the file, so they are filtered out
    // here.
    for (int64_t pathID : all)
    {
        if (!IsDetached(slot, pathID))
            out.PushBack(pathID);
    }
}

void PersistentManager::ClassesOfInstanceIDs(const dynamic_array<InstanceID>& instanceIDs,
                                             dynamic_array<const RuntimeClassInfo*>& out)
{
    RecursiveLockScope lock(m_ManagerLock);
    // Unresolved IDs add a null, which keeps the answers in step with the input positions.
    for (InstanceID instanceID : instanceIDs)
        out.PushBack(ClassOfInstanceID(instanceID));
}

void PersistentManager::ClassesAndIdentifiersOfInstanceIDs(const dynamic_array<InstanceID>& instanceIDs,
                                                           dynamic_array<const RuntimeClassInfo*>& outClasses,
                                                           dynamic_array<SerializedObjectIdentifier>& outIdentifiers)
{
    RecursiveLockScope lock(m_ManagerLock);
    for (InstanceID instanceID : instanceIDs)
    {
        SerializedObjectIdentifier identifier;
        const RuntimeClassInfo* classInfo = nullptr;
        if (m_Remapper.Lookup(instanceID, identifier) && identifier.serializedFileIndex >= 0 &&
            static_cast<size_t>(identifier.serializedFileIndex) < m_Files.size())
        {
            SerializedFileReader* file = OpenFileSlot(identifier.serializedFileIndex).file;
            // When the file cannot be opened the class is null but the identifier is still
            // reported, so the two outputs can differ in what they know.
            classInfo = file != nullptr ? file->GetClassOfObject(identifier.localIdentifierInFile) : nullptr;
        }
        else
        {
            // A mapping to a file index outside the table is reported as no identifier at all.
            identifier = SerializedObjectIdentifier();
        }
        outClasses.PushBack(classInfo);
        outIdentifiers.PushBack(identifier);
    }
}

void PersistentManager::PathIDsAndClassesInFile(const core::string& path, dynamic_array<int64_t>& outPathIDs,
                                                dynamic_array<const RuntimeClassInfo*>& outClasses)
{
    RecursiveLockScope lock(m_ManagerLock);
    // The caller's array may already hold path IDs. Classes are added only for those appended
    // here, so the two arrays stay parallel if they were equally long before.
    const size_t first = outPathIDs.size();
    PathIDsInFile(path, outPathIDs);
    SerializedFileReader* file = SerializedFileForPath(path);
    for (size_t i = first; i < outPathIDs.size(); ++i)
        outClasses.PushBack(file != nullptr ? file->GetClassOfObject(outPathIDs[i]) : nullptr);
}

void PersistentManager::LiveInstanceIDsOfFile(const core::string& path, std::set<InstanceID>& out)
{
    RecursiveLockScope lock(m_ManagerLock);
    // The path is only looked up, since an unknown one has no mapped IDs and needs no index.
    const int32_t index = IndexForPath(path, false);
    if (index < 0)
        return;
    dynamic_array<InstanceID> ids;
    m_Remapper.CollectIDsOfFile(index, ids);
    // Taken once for the whole scan and after the manager lock. Code that needs both must keep
    // this order.
    ObjectRegistryLockScope registry;
    for (InstanceID instanceID : ids)
    {
        if (FindInstanceIDInMemory(instanceID) != nullptr)
            out.insert(instanceID);
    }
}

bool PersistentManager::ForgetInstanceIDsOfFile(const core::string& path)
{
    RecursiveLockScope lock(m_ManagerLock);
    const int32_t index = IndexForPath(path, false);
    if (index < 0)
        return false;
    // Only the ID mapping goes. The file keeps its index and stays open if it was, and objects
    // asked for later get new IDs.
    m_Remapper.RemoveFile(index);
    return true;
}

void PersistentManager::DetachObject(InstanceID instanceID, int32_t mode)
{
    Object* live = nullptr;
    {
        // This scope ends before the manager lock is taken. LiveInstanceIDsOfFile takes the two
        // locks in the order manager, registry, so holding the registry here could deadlock with
        // it.
        ObjectRegistryLockScope registry;
        live = FindInstanceIDInMemory(instanceID);
        // A live object that is not persistent has nothing to detach. An ID without a live object
        // continues, so its mapping is still removed.
        if (live != nullptr && !live->IsPersistent())
            return;
    }
    RecursiveLockScope lock(m_ManagerLock);
    SerializedObjectIdentifier identifier;
    if (m_Remapper.Lookup(instanceID, identifier))
    {
        // Mode 1 also hides the stored copy, so FileHoldingObject no longer finds it. In other
        // modes just the mapping goes, and the same path ID can be mapped again under a new ID.
        if (mode == 1)
            MarkPathIDDetached(identifier);
        m_Remapper.Remove(instanceID);
    }
    if (live != nullptr)
        live->SetIsPersistent(false);
}

void PersistentManager::MarkPathIDDetached(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex < 0 || static_cast<size_t>(identifier.serializedFileIndex) >= m_Files.size())
        return;
    SerializedFileSlot& slot = m_Files[static_cast<size_t>(identifier.serializedFileIndex)];
    // The list is kept only for an open file; for a closed one nothing is recorded.
    if (slot.file == nullptr)
        return;
    // Created with the first detached object, so a null pointer means none. The array is built in
    // labelled memory, which is why ReleaseSlot destroys it and frees it in two steps.
    if (slot.detachedPathIDs == nullptr)
    {
        slot.detachedPathIDs = static_cast<dynamic_array<int64_t>*>(NewLabeled(
            sizeof(dynamic_array<int64_t>), kMemSerialization, alignof(dynamic_array<int64_t>), __FILE__, __LINE__));
        new (slot.detachedPathIDs) dynamic_array<int64_t>(kMemSerialization);
    }
    // The same path ID may be entered twice; IsDetached only asks whether it is present.
    slot.detachedPathIDs->PushBack(identifier.localIdentifierInFile);
}

bool PersistentManager::IsOfOtherFileThanRead(InstanceID instanceID)
{
    // The reader holds the lock around the whole read: taking it again is cheap.
    RecursiveLockScope lock(m_ManagerLock);
    SerializedObjectIdentifier identifier;
    // A null or unmapped ID, or no read in progress, answers false: such an ID is not claimed by
    // another file.
    if (instanceID == 0 || m_FileBeingRead < 0 || !m_Remapper.Lookup(instanceID, identifier))
        return false;
    return identifier.serializedFileIndex != m_FileBeingRead;
}

bool PersistentManager::IsLoadable(InstanceID instanceID)
{
    RecursiveLockScope lock(m_ManagerLock);
    SerializedObjectIdentifier identifier;
    SerializedFileReader* file = FileStoringInstanceID(instanceID, identifier);
    if (file == nullptr)
        return false;
    const RuntimeClassInfo* classInfo = file->GetClassOfObject(identifier.localIdentifierInFile);
    // An abstract class cannot be instantiated, so a stored object of such a type does not count
    // as loadable.
    return classInfo != nullptr && !classInfo->m_IsAbstract;
}

SerializedFileReader* PersistentManager::FileHoldingObject(int32_t index, int64_t pathID)
{
    RecursiveLockScope lock(m_ManagerLock);
    if (index < 0 || static_cast<size_t>(index) >= m_Files.size())
        return nullptr;
    // Opens the file if necessary. The reader is returned only if the object is in the file and
    // has not been detached from it.
    const SerializedFileSlot& slot = OpenFileSlot(index);
    if (slot.file == nullptr || !slot.file->HasObject(pathID) || IsDetached(slot, pathID))
        return nullptr;
    return slot.file;
}

SerializedFileReader* PersistentManager::FileStoringInstanceID(InstanceID instanceID,
                                                               SerializedObjectIdentifier& identifier)
{
    RecursiveLockScope lock(m_ManagerLock);
    if (!m_Remapper.Lookup(instanceID, identifier))
        return nullptr;
    // The identifier stays filled in even when the file does not hold the object; after a failed
    // lookup it is the empty one.
    return FileHoldingObject(identifier.serializedFileIndex, identifier.localIdentifierInFile);
}

bool PersistentManager::IsDetached(const SerializedFileSlot& slot, int64_t pathID) const
{
    if (slot.detachedPathIDs == nullptr)
        return false;
    const dynamic_array<int64_t>& detached = *slot.detachedPathIDs;
    return std::find(detached.begin(), detached.end(), pathID) != detached.end();
}

// ---- Files ----

core::string PersistentManager::ResolveFilePath(const core::string& name) const
{
    // The search relies on SetPathRemap keeping the list sorted with this same comparison. Both
    // must change together, or existing entries would be missed.
    auto found = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), name,
                                  [](const std::pair<core::string, core::string>& entry, const core::string& key)
                                  { return CompareStringsIgnoreCase(entry.first.c_str(), key.c_str()) < 0; });
    // The search gives the first entry not less than the name, which may be a different name,
    // hence the test for equality.
    if (found != m_PathRemap.end() && CompareStringsIgnoreCase(found->first.c_str(), name.c_str()) == 0)
        return found->second;
    FileSystemRoot* root = FileSystemInstance();
    return root != nullptr ? root->ToAbsolutePath(name.c_str()) : name;
}

// Returns the slot whether or not opening worked, so callers test slot.file. A failure is not
// remembered as final: the next call tries again. The index must be valid.
SerializedFileSlot& PersistentManager::OpenFileSlot(int32_t index)
{
    SerializedFileSlot& slot = m_Files[static_cast<size_t>(index)];
    if (slot.file != nullptr)
        return slot;
    const core::string name = PathForIndex(index);
    if (name.empty())
        return slot;
    SerializedFileOpenRequest request;
    request.realPath = ResolveFilePath(name);
    // Leaves lastOpenResult as it was: a missing file is not an attempt to open.
    if (!FileExists(request.realPath) || m_Opener == nullptr)
        return slot;
    request.options = PersistentManagerIsBuiltinResourceName(name) ? kSerializedFileBuiltinResources : 0;
    request.withResourceImages = true;
    SerializedFileReader* file = nullptr;
    slot.lastOpenResult = m_Opener(request, file);
    if (slot.lastOpenResult != 0)
    {
        // An opener may report an error and still hand over a reader, which would leak if it were
        // not released.
        if (file != nullptr)
            file->Release();
        return slot;
    }
    if (file == nullptr)
    {
        // Success without a reader is turned into the general error -1, so that LoadErrorMessage
        // can report it.
        slot.lastOpenResult = -1;
        return slot;
    }
    // The reader must be in the slot first, because BindExternalReferences fetches it from there.
    slot.file = file;
    BindExternalReferences(index);
    return slot;
}

void PersistentManager::BindExternalReferences(int32_t index)
{
    SerializedFileReader* file = m_Files[static_cast<size_t>(index)].file;
    auto& globalToLocal = m_GlobalToLocal[static_cast<size_t>(index)];
    auto& localToGlobal = m_LocalToGlobal[static_cast<size_t>(index)];
    const size_t count = file->GetExternalCount();
    // Local IDs start at 1, as 0 is the file itself: the external at position 0 gets ID 1. A
    // skipped entry still uses up its number, so the IDs after it keep matching the references
    // stored in the file.
    for (size_t k = 1; k <= count; ++k)
    {
        const core::string path = file->GetExternalPath(k - 1);
        if (!PersistentManagerIsAcceptableExternalPath(path))
        {
            // References through it stay null: the local ID maps to no file.
            VELTO_LOG_ERROR("PersistentManager: '%s' refers to the file '%s', which is outside the data; its "
                            "references are ignored",
                            PathForIndex(index).c_str(), path.c_str());
            continue;
        }
        // This gives the external file an index but does not open it. Files that refer to one
        // another therefore cause no recursion here.
        const int32_t global = IndexForFileIdentifier(path, true);
        if (global < 0)
            continue;
        // If two entries name the same file, both local IDs lead to it, while the way back keeps
        // the last one.
        globalToLocal[global] = static_cast<int32_t>(k);
        localToGlobal[static_cast<int32_t>(k)] = global;
    }
    // Written last so that it wins over the loop: a file that lists itself among its externals
    // still refers to itself as 0.
    globalToLocal[index] = 0;
    localToGlobal[0] = index;
}

SerializedFileReader* PersistentManager::SerializedFileForPath(const core::string& path)
{
    // An unknown path gets an index even if no such file can be opened.
    const int32_t index = IndexForPath(path, true);
    return index >= 0 ? OpenFileSlot(index).file : nullptr;
}

bool PersistentManager::IsFileOpen(const core::string& path)
{
    RecursiveLockScope lock(m_ManagerLock);
    const int32_t index = IndexForPath(path, false);
    // A plain test that neither opens the file nor creates an index for the path.
    return index >= 0 && m_Files[static_cast<size_t>(index)].file != nullptr;
}

core::string PersistentManager::LoadErrorMessage(const core::string& path)
{
    RecursiveLockScope lock(m_ManagerLock);
    const int32_t index = IndexForPath(path, true);
    if (index < 0)
        return PrintfToString("Unknown error occurred while loading '%s'.", path.c_str());
    // Makes an attempt to open the file, so the message reflects the present state. An open file
    // gives an empty message.
    const SerializedFileSlot& slot = OpenFileSlot(index);
    if (slot.file != nullptr)
        return core::string();
    // Result 1 stands for a file format that is too new and -1 for an unspecific failure; other
    // results give an empty message.
    if (slot.lastOpenResult == 1)
    {
        return PrintfToString(
            "Failed to load '%s' because its serialized file version is higher than what this version of Velto "
            "supports.",
            path.c_str());
    }
    if (slot.lastOpenResult == -1)
        return PrintfToString("Unknown error occurred while loading '%s'.", path.c_str());
    return core::string();
}

bool PersistentManager::MountSerializedFile(const core::string& name, const core::string& realPath, uint32_t options,
                                            int64_t offset, int64_t length)
{
    RecursiveLockScope lock(m_ManagerLock);
    const int32_t index = IndexForPath(name, true);
    if (index < 0)
        return false;
    SerializedFileSlot& slot = m_Files[static_cast<size_t>(index)];
    // Checked before the opener runs, so an open reader is never replaced and leaked.
    if (slot.file != nullptr)
    {
        VELTO_LOG_ERROR("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!FileExists(realPath) || m_Opener == nullptr)
        return false;
    SerializedFileOpenRequest request;
    // The real path is used as given, without ResolveFilePath; the name serves only to find the
    // index. Offset and length are handed to the opener with it.
    request.realPath = realPath;
    request.options = options;
    request.offset = offset;
    request.length = length;
    SerializedFileReader* file = nullptr;
    slot.lastOpenResult = m_Opener(request, file);
    if (slot.lastOpenResult != 0 || file == nullptr)
    {
        if (file != nullptr)
            file->Release();
        // Keeps a reported error code, but records success without a reader as -1, as OpenFileSlot
        // does.
        if (slot.lastOpenResult == 0)
            slot.lastOpenResult = -1;
        return false;
    }
    slot.file = file;
    // Exempts the file from CloseUnusedFiles, which closes other open files without detached
    // objects. CloseFile still closes it.
    slot.keepOpen = true;
    BindExternalReferences(index);
    // Second in the lock order. Only the name set needs it, and it is held just until the function
    // returns.
    RecursiveLockScope mounted(m_MountedLock);
    m_MountedFiles.insert(name);
    return true;
}

void PersistentManager::ReleaseSlot(int32_t index, bool dropDetached)
{
    SerializedFileSlot& slot = m_Files[static_cast<size_t>(index)];
    // When the list is kept, the objects detached from this file stay hidden after it is opened
    // again.
    if (dropDetached && slot.detachedPathIDs != nullptr)
    {
        slot.detachedPathIDs->~dynamic_array<int64_t>();
        FreeLabeled(slot.detachedPathIDs, kMemSerialization);
        slot.detachedPathIDs = nullptr;
    }
    if (slot.file != nullptr)
    {
        slot.file->Release();
        slot.file = nullptr;
    }
    // The slot itself remains, so the file index and the instance IDs mapped to it stay valid and
    // the file can be opened again later.
    slot.keepOpen = false;
    slot.reportedScriptNotAScript = false;
    // These numbers belong to the closed reader; the next open fills the tables anew from its
    // external list.
    m_GlobalToLocal[static_cast<size_t>(index)].clear();
    m_LocalToGlobal[static_cast<size_t>(index)].clear();
}

void PersistentManager::CloseFile(const core::string& path, bool dropDetached)
{
    RecursiveLockScope lock(m_ManagerLock);
    const int32_t index = IndexForPath(path, false);
    // Leaves early for a closed file, so a kept list of detached objects is not dropped by a
    // second call.
    if (index < 0 || m_Files[static_cast<size_t>(index)].file == nullptr)
        return;
    ReleaseSlot(index, dropDetached);
    RecursiveLockScope mounted(m_MountedLock);
    m_MountedFiles.erase(path);
}

bool PersistentManager::IsMountedFile(const core::string& path)
{
    // Takes only the small lock, so the question does not wait for a thread that holds the manager
    // lock during a long read.
    RecursiveLockScope mounted(m_MountedLock);
    return m_MountedFiles.count(path) != 0;
}

void PersistentManager::CloseUnusedFiles()
{
    RecursiveLockScope lock(m_ManagerLock);
    int32_t closed = 0;
    int32_t stillOpen = 0;
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        SerializedFileSlot& slot = m_Files[i];
        if (slot.file == nullptr)
            continue;
        // A file with detached objects stays open because ReleaseSlot drops their list here; after
        // a reopen the file would offer those objects again.
        if (slot.keepOpen || (slot.detachedPathIDs != nullptr && slot.detachedPathIDs->size() != 0))
        {
            ++stillOpen;
            continue;
        }
        ReleaseSlot(static_cast<int32_t>(i), true);
        ++closed;
    }
    ConsolePrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, stillOpen);
}

void PersistentManager::SetPathRemap(const core::string& name, const core::string& realPath)
{
    auto found = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), name,
                                  [](const std::pair<core::string, core::string>& entry, const core::string& key)
                                  { return CompareStringsIgnoreCase(entry.first.c_str(), key.c_str()) < 0; });
    const bool matches =
        found != m_PathRemap.end() && CompareStringsIgnoreCase(found->first.c_str(), name.c_str()) == 0;
    // An empty real path means removal; for a name without an entry it does nothing.
    if (realPath.empty())
    {
        if (matches)
            m_PathRemap.erase(found);
        return;
    }
    // Inserting at the position found keeps the list sorted. A name that has an entry keeps its
    // old target; to change it, remove the entry first.
    if (!matches)
        m_PathRemap.insert(found, std::make_pair(name, realPath));
}

// ---- Instance ----

PersistentManager* CreatePersistentManager()
{
    // A second call returns the existing manager and leaves the hooks as they are.
    if (s_PersistentManagerInstance != nullptr)
        return s_PersistentManagerInstance;
    void* memory = NewLabeled(sizeof(PathNamePersistentManager), kMemManager, alignof(PathNamePersistentManager),
                              __FILE__, __LINE__);
    // The pointer is set before the hooks and the file source are installed, so a call arriving
    // through them finds the manager.
    s_PersistentManagerInstance = new (memory) PathNamePersistentManager();

    PersistentManagerHooks hooks;
    hooks.loadObjectByInstanceID = &PersistentManagerHookLoad;
    hooks.findObjectDuringLoad = &PersistentManagerHookFindDuringLoad;
    hooks.findReadObject = &PersistentManagerHookFindRead;
    hooks.isLoadable = &PersistentManagerHookIsLoadable;
    hooks.detachObject = &PersistentManagerHookDetach;
    hooks.localRefToInstanceID = &PersistentManagerHookLocalRef;
    hooks.instanceIDToLocalRef = &PersistentManagerHookInstanceID;
    hooks.isOfOtherFileThanRead = &PersistentManagerHookIsOfOtherFileThanRead;
    SetPersistentManagerHooks(&hooks);
    ManagerFileSourceSlot().Register(&s_PersistentManagerFileSource);
    return s_PersistentManagerInstance;
}

void DestroyPersistentManager()
{
    if (s_PersistentManagerInstance == nullptr)
        return;
    // Undoes the creation from the outside in: first the entry points go, then the pointer, then
    // the object, so the hooks cannot reach a half-destroyed manager.
    ManagerFileSourceSlot().Unregister(&s_PersistentManagerFileSource);
    SetPersistentManagerHooks(nullptr);
    PersistentManager* manager = s_PersistentManagerInstance;
    s_PersistentManagerInstance = nullptr;
    // The object was built in labelled memory, so it is destroyed by hand and freed under the same
    // label. The destructor is virtual and also runs the derived class's part.
    manager->~PersistentManager();
    FreeLabeled(manager, kMemManager);
    // Comes last, after the manager's destructor has released its file readers.
    AsyncReadManager::Shutdown();
}

PersistentManager* PersistentManagerInstance()
{
    return s_PersistentManagerInstance;
}
