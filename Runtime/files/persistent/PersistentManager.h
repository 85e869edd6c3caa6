#pragma once
// PersistentManager: the one store through which objects stored in serialized
// files reach memory. It gives every file a small index from its path, maps the
// instance IDs of file objects to (file index, path ID) and back, converts the
// file-local references of the file being read or written, and opens the
// files' readers on first use and closes them in bulk.
//
// Locks: the manager lock guards the file table, the per-file index maps, the
// path tables, the remapper and the files being read and written; it is
// recursive and the loading thread may hold it for a whole file. The
// mounted-set lock is taken inside it, never around it. LocalRefToInstanceID
// and InstanceIDToLocalRef take no lock: their callers (an object read or
// write) hold the manager lock.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Threads/RecursiveLock.h"
#include "Runtime/files/persistent/InstanceIDRemapper.h"
#include "Runtime/files/persistent/LoadProgress.h"
#include "Runtime/files/persistent/SerializedFileReader.h"
#include "Runtime/objects/BaseObject.h"

// The state of one file index. A slot is unopened (no reader, result
// unchanged), open (reader, result 0) or failed (no reader, result 1 or -1);
// every access to an unopened or failed slot retries the open.
struct SerializedFileSlot
{
    SerializedFileReader* file = nullptr;
    // Path IDs destroyed or detached at run time, never to be read again.
    dynamic_array<int64_t>* detachedPathIDs = nullptr;
    int32_t lastOpenResult = 0;
    // Mounted files stay open through CloseUnusedFiles.
    bool keepOpen = false;
    // A stored script reference of this file named an object that is not a
    // script; reported once while the file is open.
    bool reportedScriptNotAScript = false;
};

class PostLoadQueue;

// An object between its production and its activation: produced with its
// final instance ID but not yet in the ID map, so only the loader sees it.
struct PendingObject
{
    Object* object = nullptr;
    // The data has been read and the after-read hook has run.
    bool readComplete = false;
    // Its read has begun (it may be running further up a nested read).
    bool readStarted = false;
    // Some load wants it read; without, it is a placeholder made for a
    // reference met during a read.
    bool loadRequested = false;
};

// Objects between production and activation, by instance ID.
using PendingObjectTable = std::unordered_map<InstanceID, PendingObject>;
// (name as data refers to it, the path read instead), sorted by name.
using PathRemapTable = std::vector<std::pair<core::string, core::string>>;
// The files mounted so far, by path name.
using MountedFileSet = std::set<core::string>;

// ReadFile flags.
enum ReadFileFlags : int32_t
{
    // The file's objects get one contiguous ID range and are not marked persistent.
    kReadFileReserveRange = 1,
};

// The option word of the built-in resource files.
constexpr uint32_t kSerializedFileBuiltinResources = 0x1000000;

class PersistentManager
{
public:
    PersistentManager();
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // The index of the file an external reference names; -1 when it is not
    // registered and creation is not asked.
    virtual int32_t IndexForFileIdentifier(const core::string& pathName, bool create) = 0;
    virtual int32_t IndexForPath(const core::string& path, bool create) = 0;
    // The stored path (empty for an index out of range).
    virtual core::string PathForIndex(int32_t index) const = 0;
    // The same as a new string under the general String label.
    virtual core::string PathStringForIndex(int32_t index) const = 0;

    // Files are opened through the opener; without one no file opens.
    void SetFileOpener(SerializedFileOpener opener);

    // ---- Instance IDs ----
    // A reference of the file being read: path ID 0 gives 0, file ID 0 the file
    // itself, others through the file's external references (0 when undeclared).
    InstanceID LocalRefToInstanceID(const LocalObjectRef& localRef);
    // The reference of an ID relative to the file being written, adding the ID's
    // file to its external references when needed; (0, 0) for 0 or an ID that
    // names no stored object.
    LocalObjectRef InstanceIDToLocalRef(InstanceID instanceID);
    // The local file ID the file being written uses for a global file index.
    int32_t LocalFileIDForWrite(int32_t globalIndex);
    InstanceID InstanceIDForPath(const core::string& path, int64_t pathID);
    // The class the object's file stores for it; null when unknown.
    const RuntimeClassInfo* ClassOfInstanceID(InstanceID instanceID);
    const RuntimeClassInfo* ClassOfObjectAtPath(const core::string& path, int64_t pathID);
    // Each ID's stored class (null where unknown), in list order.
    void ClassesOfInstanceIDs(const dynamic_array<InstanceID>& instanceIDs,
                              dynamic_array<const RuntimeClassInfo*>& out);
    // Each ID's stored class and location in one lock round-trip; an unknown ID
    // has no class and the location {-1, 0}.
    void ClassesAndIdentifiersOfInstanceIDs(const dynamic_array<InstanceID>& instanceIDs,
                                            dynamic_array<const RuntimeClassInfo*>& outClasses,
                                            dynamic_array<SerializedObjectIdentifier>& outIdentifiers);
    // Path IDs of the file's producible objects less the detached ones, in file order.
    void PathIDsInFile(const core::string& path, dynamic_array<int64_t>& out);
    // The same with each one's stored class.
    void PathIDsAndClassesInFile(const core::string& path, dynamic_array<int64_t>& outPathIDs,
                                 dynamic_array<const RuntimeClassInfo*>& outClasses);
    // Adds the IDs of the file's objects that are alive in the ID map.
    void LiveInstanceIDsOfFile(const core::string& path, std::set<InstanceID>& out);
    bool ForgetInstanceIDsOfFile(const core::string& path);
    // Forgets the file binding of a persistent object; mode 1 also records the
    // path ID as detached so that it is never read again from its file.
    void DetachObject(InstanceID instanceID, int32_t mode);
    bool IsLoadable(InstanceID instanceID);
    // Whether the ID names an object of another file than the one being read
    // (false when no file is being read or the ID names no stored object).
    bool IsOfOtherFileThanRead(InstanceID instanceID);
    // The open reader holding the object; null when the index is -1, the file does
    // not open, the path ID is not in it or it was detached.
    SerializedFileReader* FileHoldingObject(int32_t index, int64_t pathID);
    // The stored identifier of the instance ID and the open reader holding
    // that object; null when the ID names no stored object or its file gives
    // no reader (FileHoldingObject).
    SerializedFileReader* FileStoringInstanceID(InstanceID instanceID, SerializedObjectIdentifier& identifier);
    void Lock() { m_ManagerLock.Acquire(); }
    void Unlock() { m_ManagerLock.Release(); }

    // ---- Files ----
    // The slot of the index, opening its reader when none is open. Caller holds
    // the manager lock.
    SerializedFileSlot& OpenFileSlot(int32_t index);
    SerializedFileReader* SerializedFileForPath(const core::string& path);
    bool IsFileOpen(const core::string& path);
    // The reason the file could not be opened; empty when it is open or missing.
    core::string LoadErrorMessage(const core::string& path);
    // Opens a file whose bytes lie elsewhere (inside a bundle) under a name.
    bool MountSerializedFile(const core::string& name, const core::string& realPath, uint32_t options, int64_t offset,
                             int64_t length);
    void CloseFile(const core::string& path, bool dropDetached);
    bool IsMountedFile(const core::string& path);
    // Closes every open reader except mounted ones and those with detached objects.
    void CloseUnusedFiles();
    // An empty real path removes the entry; an existing name keeps its entry.
    void SetPathRemap(const core::string& name, const core::string& realPath);

    // ---- Loading objects ----
    // Loads objects in three steps: produce (out of the ID map), read, activate
    // (into the map, then CheckConsistency and OnLoaded(3) queue by queue).
    // The object of the ID, loaded when needed; null when nothing loadable or the
    // call would dereference during a read (logged).
    Object* LoadObjectByInstanceID(InstanceID instanceID);
    // Reference resolution during a read: a live object, a pending one, else a
    // placeholder produced but not read.
    Object* FindObjectDuringLoad(InstanceID instanceID);
    // Produces and reads one object without activating it.
    Object* ReadObjectByInstanceID(InstanceID instanceID);
    // The script a script component names, needed before or during the
    // component's read: read now when the file stores a MonoScript at its
    // place. Anything else stored there is not read (reported once per file),
    // and neither is a script named while another script is being read this
    // way, so outside data cannot chain one read into the next. Null when not
    // read; the caller has looked for a loaded or pending script already.
    Object* ReadStoredScript(InstanceID scriptID);
    // Produces and reads the listed objects and every placeholder they leave;
    // nothing is activated. IDs already loaded or pending are skipped.
    void ReadObjectsByInstanceID(const InstanceID* instanceIDs, size_t count, LoadProgress& progress);
    // Produces and reads objects of a file (count -1: all of them); true when
    // the file has no index or does not open. instanceIDs receives the IDs.
    bool ReadFile(const core::string& path, const int64_t* pathIDs, InstanceID* instanceIDs, int32_t count,
                  int32_t flags, LoadProgress& progress);
    // ReadFile of the whole file, then activation; true when it failed.
    bool LoadWholeFile(const core::string& path);
    // Reads an object's stored data again into it.
    bool RereadObject(Object& object);
    // The object of a pending entry whose read is complete / of any entry.
    Object* FindReadObject(InstanceID instanceID);
    Object* FindPendingObject(InstanceID instanceID);
    void ReadRemainingPlaceholders();
    void FinishPendingObjects();
    void ActivateAllPendingObjects();
    // Moves the listed pending objects into the queue and out of the table,
    // without activating them (the caller activates).
    void TakePendingObjects(const InstanceID* instanceIDs, size_t count, PostLoadQueue& queue);
    // Sets to 0 every listed ID that is pending or already in the ID map.
    void DropAlreadyLoadedIDs(InstanceID* instanceIDs, size_t count);
    size_t GetPendingCount();
    // Main thread, without waiting: false when another thread holds the
    // pending-objects lock; else activates the object when its read is complete
    // (an ID whose entry is gone or not yet read is dropped) and answers true.
    bool TryActivatePendingObject(InstanceID instanceID);
    // Appends the IDs of every pending object whose read is complete, in
    // activation-queue order (PostLoadQueue), each queue by ascending ID.
    void CollectPendingInstanceIDs(dynamic_array<InstanceID>& out);
    RecursiveLock& GetPendingLock() { return m_PendingLock; }

    // ---- Read and write context ----
    // The file whose references LocalRefToInstanceID converts; -1 when none.
    void SetFileBeingRead(int32_t index) { m_FileBeingRead = index; }
    int32_t GetFileBeingRead() const { return m_FileBeingRead; }
    // The writer sets the file it writes around its objects' write transfers.
    void BeginWrite(int32_t index, SerializedFileExternals& file);
    void EndWrite();

    InstanceIDRemapper& GetRemapper() { return m_Remapper; }
    RecursiveLock& GetManagerLock() { return m_ManagerLock; }
    size_t GetFileCount() const { return m_Files.size(); }
    const SerializedFileSlot& GetSlot(int32_t index) const { return m_Files[static_cast<size_t>(index)]; }

protected:
    // A subclass calls it when it hands out a new index: one empty entry in the
    // file table and in both per-file index tables.
    void AppendFileEntries();

private:
    // Caller holds the pending lock, which this releases on every path.
    Object* ActivatePendingObject(InstanceID instanceID);
    Object* PendingObjectFor(SerializedFileReader& file, int32_t index, int64_t pathID, InstanceID instanceID,
                             bool requested);
    // outScript: the stored script reference of a script component.
    Object* ProduceObjectForFile(SerializedFileReader& file, int64_t pathID, InstanceID instanceID,
                                 LocalObjectRef& outScript);
    // Names the stored script to an object of variable layout before its read.
    void BindStoredScript(Object& object, int32_t index, const LocalObjectRef& scriptRef);
    // LocalRefToInstanceID for a reference stored in the file at the index.
    InstanceID LocalRefToInstanceIDInFile(int32_t index, const LocalObjectRef& localRef);
    void ReadPendingObject(SerializedFileReader& file, int32_t index, int64_t pathID, Object& object, bool persistent);
    // Reads the entry's object unless its read has begun already (a read
    // nested in an earlier one may have read it); completes it when read here.
    void ReadPendingOnce(SerializedFileReader& file, int32_t index, int64_t pathID, InstanceID instanceID,
                         Object& object, bool persistent);
    void CompletePendingRead(InstanceID instanceID);
    // A placeholder that can no longer be read is dropped with its object.
    void DropPendingEntry(InstanceID instanceID);

    void BindExternalReferences(int32_t index);
    void ReleaseSlot(int32_t index, bool dropDetached);
    core::string ResolveFilePath(const core::string& name) const;
    bool IsDetached(const SerializedFileSlot& slot, int64_t pathID) const;
    // Adds the object's path ID to its file's detached list (manager lock held).
    void MarkPathIDDetached(const SerializedObjectIdentifier& identifier);

    // Deques: a new index (registered while a file's external references are
    // bound) must not move the slots and maps that callers are holding.
    std::deque<SerializedFileSlot> m_Files;
    std::deque<std::map<int32_t, int32_t>> m_GlobalToLocal;
    std::deque<std::map<int32_t, int32_t>> m_LocalToGlobal;
    InstanceIDRemapper m_Remapper;
    PathRemapTable m_PathRemap;
    int32_t m_FileBeingRead = -1;
    // ReadStoredScript is reading a script (guarded by the manager lock).
    bool m_ReadingStoredScript = false;
    int32_t m_FileBeingWritten = -1;
    SerializedFileExternals* m_WrittenFile = nullptr;
    MountedFileSet m_MountedFiles;
    PendingObjectTable m_PendingObjects;
    RecursiveLock m_ManagerLock;
    RecursiveLock m_PendingLock;
    RecursiveLock m_MountedLock;
    SerializedFileOpener m_Opener = nullptr;
};

// Makes the path-name manager (Manager label), installs it into the object
// model's hooks and as the global-manager loaders' file source, and returns it;
// a second call returns the existing one.
PersistentManager* CreatePersistentManager();
// Removes the hooks, destroys the manager and stops the asynchronous reader.
void DestroyPersistentManager();
PersistentManager* PersistentManagerInstance();

// The asset list of a PreloadData object, installed by that class; without it
// the global-manager loader collects no preload assets.
using PreloadAssetCollector = void (*)(Object& preloadData, dynamic_array<InstanceID>& out);
void SetPreloadAssetCollector(PreloadAssetCollector collector);
