#pragma once
// Object: the root of every engine object (game objects, components, assets,
// managers), its instance IDs and the persistent pointers that name objects by ID.
//
// Rules:
// - Objects are made only by Object::Produce (through their class's factory) and
//   destroyed only by DestroyObject / DeleteObject; everything else refers to
//   them by InstanceID, usually through a PPtr, and resolves on use. A destroyed
//   or unknown ID resolves to null.
// - InstanceIDs: 0 is no object; run-time objects get negative even IDs from one
//   process-wide counter (the first is -12); positive IDs belong to objects bound
//   to serialized files and are handed in by the persistent manager.
// - Every insertion into and removal from the ID map happens under the object
//   registry lock (recursive). Resolution and the collection queries read the
//   map without it: they run on the main thread, where objects are unregistered.
// - The event list of an object is changed on the main thread only.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Utilities/NonCopyable.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/ManagedHandle.h"
#include "Runtime/serialize/ObjectReference.h"

enum ObjectCreationMode : int32_t
{
    kCreateObjectDefault = 0,           // registered under the registry lock
    kCreateObjectFromNonMainThread = 1, // loading thread: inserted later, on integration
    kCreateObjectDefaultNoLock = 2,     // registered without taking the lock
};

// Event codes raised through an object's event list. Other subsystems define
// further codes (renderers 0 and 1, the animator 3).
enum ObjectEventCode : int32_t
{
    kObjectEventDestroy = 2,
};

// Bits of the callback-restriction word.
enum CallbackRestrictionBits : uint32_t
{
    kCallbackRestrictionNoImmediateDestroy = 1u << 0,
    kCallbackRestrictionNoMessages = 1u << 2,
    // Set while a batch of objects is checked for consistency and woken
    // (OnLoaded): script messages sent then may reach objects not awake yet.
    kCallbackRestrictionObjectCreation = 1u << 4,
};

class Object;
class ScriptMessageId;
struct MessageData;
// The transfer back ends (serialization module); objects only name them.
class DirectBinaryWrite;
class DirectBinaryRead;
class IDRemapTransfer;
class TypeTreeBuilder;
class SwappedBinaryRead;
class TolerantBinaryRead;

using ObjectEventCallback = void (*)(void* userData, Object* object, int32_t eventCode);

// A node of an object's event list (newest first). Nodes are 32-byte blocks of
// one pool; the count lets a callback remove nodes while the list is invoked.
struct ObjectEventNode
{
    void* m_UserData;
    ObjectEventNode* m_Next;
    ObjectEventCallback m_Callback;
    std::atomic<int32_t> m_RefCount;
};

// Declares the class-information members of an engine class. Put it first in
// the class body; it leaves the access at public.
#define VELTO_DECLARE_OBJECT_CLASS(ClassName, BaseName)                                                                \
public:                                                                                                                \
    using Super = BaseName;                                                                                            \
    static RuntimeClassInfo s_ClassInfo;                                                                               \
    static const RuntimeClassInfo* GetClassInfoStatic()                                                                \
    {                                                                                                                  \
        return &s_ClassInfo;                                                                                           \
    }                                                                                                                  \
    const RuntimeClassInfo* GetClassInfo() const override                                                              \
    {                                                                                                                  \
        return &s_ClassInfo;                                                                                           \
    }                                                                                                                  \
    /* Registers the class with the engine's class registry. */                                                        \
    static void RegisterClass();                                                                                       \
    static ClassRecord& GetClassRecord();

enum ClassRecordFlags : uint32_t
{
    kClassFlagsNone = 0,
    kClassAbstract = 1u << 0,
    kClassSecondFlag = 1u << 1,
    kClassExcluded = 1u << 2,
};

template <typename T>
Object* ProduceObjectOfClass(MemoryLabel label, int32_t creationMode)
{
    constexpr size_t kAlignment = alignof(T) > 16 ? alignof(T) : 16;
    void* memory = AllocateLabeled(sizeof(T), kAlignment, label, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(label, static_cast<ObjectCreationMode>(creationMode));
}

// The factory of abstract classes.
Object* ProduceNoObject(MemoryLabel label, int32_t creationMode);

// The factory a class registers: abstract classes produce nothing (and need no
// constructor of the factory's form).
template <typename T, bool kAbstract>
constexpr ObjectFactory ObjectFactoryFor()
{
    if constexpr (kAbstract)
        return &ProduceNoObject;
    else
        return &ProduceObjectOfClass<T>;
}

// Defines the members VELTO_DECLARE_OBJECT_CLASS declares. name and nameSpace are
// the registered texts ("Component", "Velto"). Concrete classes need a
// constructor (MemoryLabel, ObjectCreationMode). The callbacks may be null.
#define VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ClassName, name, nameSpace, classID, flags, init, postInit,        \
                                                    cleanup)                                                           \
    RuntimeClassInfo ClassName::s_ClassInfo;                                                                           \
    ClassRecord& ClassName::GetClassRecord()                                                                           \
    {                                                                                                                  \
        static ClassRecord s_Record =                                                                                  \
            MakeClassRecord(&ClassName::Super::s_ClassInfo, &ClassName::s_ClassInfo, (name), (nameSpace), (classID),   \
                            static_cast<int32_t>(sizeof(ClassName)), (flags));                                         \
        return s_Record;                                                                                               \
    }                                                                                                                  \
    void ClassName::RegisterClass()                                                                                    \
    {                                                                                                                  \
        ClassRecord& record = GetClassRecord();                                                                        \
        record.m_Factory = ObjectFactoryFor<ClassName, (((flags)&kClassAbstract) != 0)>();                             \
        record.m_InitCallback = (init);                                                                                \
        record.m_PostInitCallback = (postInit);                                                                        \
        record.m_CleanupCallback = (cleanup);                                                                          \
        RegisterClassRecord(record);                                                                                   \
    }

// Declares the six transfer slots and the field template of a serialized class
// (see Object::Transfer); define them with VELTO_IMPLEMENT_TRANSFERS.
#define VELTO_DECLARE_TRANSFERS()                                                                                      \
public:                                                                                                                \
    void Transfer(DirectBinaryWrite& transfer) override;                                                               \
    void Transfer(DirectBinaryRead& transfer) override;                                                                \
    void Transfer(IDRemapTransfer& transfer) override;                                                                 \
    void Transfer(TypeTreeBuilder& transfer) override;                                                                 \
    void Transfer(SwappedBinaryRead& transfer) override;                                                               \
    void Transfer(TolerantBinaryRead& transfer) override;                                                              \
    template <typename TransferFunction>                                                                               \
    void TransferFields(TransferFunction& transfer);

#define VELTO_IMPLEMENT_OBJECT_CLASS(ClassName, name, nameSpace, classID, flags)                                       \
    VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ClassName, name, nameSpace, classID, flags, nullptr, nullptr, nullptr)

// The constant part of a class's record; the registration routine adds the
// factory and the callbacks.
ClassRecord MakeClassRecord(const RuntimeClassInfo* base, RuntimeClassInfo* classInfo, const char* name,
                            const char* classNamespace, int32_t classID, int32_t size, uint32_t flags);
// Clears the record's two run-time words and registers it with the engine's
// registry (logged and ignored when the registry does not exist).
void RegisterClassRecord(ClassRecord& record);

// An object of a batch loaded together, with the ID recorded for it when it
// joined the batch and its class record (the one its GetClassInfo returns).
struct LoadedObjectRecord
{
    Object* object;
    InstanceID instanceID;
    const RuntimeClassInfo* classInfo;
};

// A run of consecutive records of a batch.
struct LoadedObjectRun
{
    const LoadedObjectRecord* records;
    size_t count;
};

class Object : public NonCopyable
{
public:
    static constexpr uint32_t kMemoryLabelMask = 0x7ffu;
    static constexpr uint32_t kHideFlagsShift = 13;
    static constexpr uint32_t kHideFlagsMask = 0x7fu;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr uint32_t kTypeIndexShift = 21;
    static constexpr uint32_t kUnassignedObjectTypeIndex = 0x7ffu;

    explicit Object(MemoryLabel label);
    virtual ~Object();

    // Called by Unregister, after the destroy event and the removal from the map.
    virtual void CleanupBeforeDestroy() {}
    virtual void OnLoaded(int32_t loadMode) { (void)loadMode; }
    // Called by the persistent manager after re-reading the object's data.
    virtual void PostReadHook() {}
    virtual void CheckConsistency() {}
    // True when instances of the class can have different serialized layouts
    // (a script component's fields depend on its script class).
    virtual bool HasVariableLayout() const { return false; }
    // Sets the serialized fields to their defaults.
    virtual void Reset() {}
    // Called right after Reset when a component is added.
    virtual void AfterResetOnAdd() {}
    virtual const RuntimeClassInfo* GetClassInfo() const { return &s_ClassInfo; }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) { (void)name; }
    // Stores the 7-bit value in the flag word.
    virtual void SetHideFlags(uint32_t flags);
    virtual int64_t GetExtraMemorySize() const { return 0; }

    // One transfer slot per back end. A serialized class overrides all six
    // (VELTO_DECLARE_TRANSFERS in its body, VELTO_IMPLEMENT_TRANSFERS from
    // Runtime/objects/serialize/ObjectTransfer.h): each runs the class's TransferFields,
    // which lists the base class's fields first; the type-tree and tolerant
    // slots frame them in the root entry "Base" named after the class. Object
    // has no serialized fields, so its slots do nothing.
    virtual void Transfer(DirectBinaryWrite&) {}
    virtual void Transfer(DirectBinaryRead&) {}
    virtual void Transfer(IDRemapTransfer&) {}
    virtual void Transfer(TypeTreeBuilder&) {}
    virtual void Transfer(SwappedBinaryRead&) {}
    virtual void Transfer(TolerantBinaryRead&) {}
    // The field list of the class for any back end; subclasses first call
    // Super::TransferFields.
    template <typename TransferFunction>
    void TransferFields(TransferFunction&)
    {
    }
    // A wrapper is attached in the pinned mode; null detaches the current one,
    // clearing its pointer to this object, and releases the handle.
    virtual void SetScriptWrapper(ManagedObjectPtr wrapper);

    InstanceID GetInstanceID() const { return m_InstanceID; }
    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(m_Bits & kMemoryLabelMask); }
    uint32_t GetHideFlags() const { return (m_Bits >> kHideFlagsShift) & kHideFlagsMask; }
    bool IsPersistent() const { return (m_Bits & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    // The cached type index of the class (0x7ff until registration).
    uint32_t GetTypeIndex() const { return m_Bits >> kTypeIndexShift; }
    bool IsRegistered() const { return m_InstanceID != 0; }
    const ManagedHandle& GetScriptWrapperHandle() const { return m_ScriptWrapper; }
    ManagedHandle& GetScriptWrapperHandle() { return m_ScriptWrapper; }
    const char* GetClassName() const { return GetClassInfo()->m_ClassName; }
    int32_t GetClassID() const { return GetClassInfo()->m_ClassID; }

    // A new object of the class, or null for a null or abstract class (or when no
    // instance ID is left). With ID 0 the object gets a new run-time ID; with a
    // given ID, mode 0 inserts it under the lock, mode 2 without, and mode 1 not
    // at all (the persistent manager inserts it on integration). Neither Reset
    // nor OnLoaded is called.
    static Object* Produce(const RuntimeClassInfo* classInfo, InstanceID instanceID, MemoryLabel label,
                           int32_t creationMode);

    // Under the registry lock: a new run-time ID, the cached type index and the
    // insertion into the map. False (the object stays unregistered) when the
    // run-time IDs are exhausted.
    static bool RegisterWithNewInstanceID(Object* object);
    // The same without taking the lock: the caller holds it.
    static bool RegisterWithNewInstanceIDUnlocked(Object* object);
    // Keeps the object's ID, caches the type index and inserts it; the caller
    // holds the lock. True when the map now holds this object under its ID
    // (false when the ID was taken already, or without a map).
    static bool RegisterLoadedInstanceID(Object* object);
    // RegisterLoadedInstanceID for a batch given as consecutive runs of
    // records, in that order (an ID met twice keeps the first object), the map
    // grown once for all of them; the type index comes from the class record
    // kept with each object, which spares a virtual call per object. True
    // when every object now holds its ID in the map and that ID is the one
    // recorded with it.
    static bool RegisterLoadedInstanceIDs(const LoadedObjectRun* runs, size_t runCount);
    // Grows the ID map now for count more objects, so that registering them
    // later grows nothing: a batch's rehash can be paid in an earlier frame
    // than its registration. Takes the lock; nothing without a map.
    static void ReserveInstanceIDs(size_t count);
    // Takes the lock and inserts the object under its ID.
    static void InsertIntoInstanceIDMapLocked(Object* object);
    // Raises the destroy event, erases the ID, calls CleanupBeforeDestroy, sets
    // the ID to 0 and detaches the script wrapper.
    static void Unregister(Object* object);

    void AddEventCallback(ObjectEventCallback callback, void* userData);
    // Removes the first node with the same callback and user data.
    void RemoveEventCallback(ObjectEventCallback callback, void* userData);
    bool HasEventCallback(ObjectEventCallback callback, void* userData) const;
    // Calls every callback of the list with (user data, this, code). Callbacks
    // may remove nodes meanwhile; a removed node is not called any more.
    void InvokeEvent(int32_t eventCode);

    // Dispatches the message when this object's class handles it.
    void DispatchMessage(const ScriptMessageId& message, MessageData& data);

    static RuntimeClassInfo s_ClassInfo;
    static const RuntimeClassInfo* GetClassInfoStatic() { return &s_ClassInfo; }
    // Registers "Object" (ID 0, abstract, no base); the object model's runtime
    // initialisation does it.
    static void RegisterClass();
    static ClassRecord& GetClassRecord();

private:
    friend void DeleteObjectAfterUnregister(Object* object);

    void SetCachedTypeIndex(uint32_t typeIndex);
    void ReleaseEventList();

    InstanceID m_InstanceID;
    uint32_t m_Bits;
    ObjectEventNode* m_ObjectEventList;
    ManagedHandle m_ScriptWrapper;
};

// An abstract class that sits between Object and GameObject, Component and
// NamedObject; it adds nothing.
class EditorExtension : public Object
{
    VELTO_DECLARE_OBJECT_CLASS(EditorExtension, Object)

    explicit EditorExtension(MemoryLabel label)
        : Object(label)
    {
    }
};

// A new negative even run-time ID, from one atomic step on the process-wide
// counter. 0, logged once, when the negative even range is used up: the IDs
// would otherwise wrap into positive ones, which belong to persistent objects.
InstanceID AllocateInstanceID();

// Test hooks: move the run-time ID counter (and re-arm the used-up report), so
// that the end of the ID range can be reached; read it back.
void SetInstanceIDCounterForTests(int64_t value);
int64_t GetInstanceIDCounterForTests();

void LockObjectRegistry();
void UnlockObjectRegistry();

class ObjectRegistryLockScope
{
public:
    ObjectRegistryLockScope() { LockObjectRegistry(); }
    ~ObjectRegistryLockScope() { UnlockObjectRegistry(); }
    ObjectRegistryLockScope(const ObjectRegistryLockScope&) = delete;
    ObjectRegistryLockScope& operator=(const ObjectRegistryLockScope&) = delete;
};

// The dereference of every PPtr: 0 gives null; an ID in the map gives its
// object; otherwise a positive ID is loaded through the persistent manager
// (null when there is none or nothing loadable).
Object* ResolveInstanceID(InstanceID instanceID);
// With duringLoad the persistent manager's lookup that also sees objects still
// being loaded; without, ResolveInstanceID.
Object* ResolveInstanceIDDuringLoad(InstanceID instanceID, bool duringLoad);
// Option bit 0 clear: ResolveInstanceID. Set: the map under the lock, then the
// persistent manager's loaded but not yet integrated objects. Never loads.
Object* ResolveInstanceIDThreadSafe(InstanceID instanceID, int32_t options);
// Null for IDs <= 0 or without a persistent manager.
Object* LoadObjectFromPersistentStorage(InstanceID instanceID);
bool IsInstanceIDAvailable(InstanceID instanceID);
// The object registered under the ID, or null: one lookup in the ID map, which
// never loads and takes no lock (main thread, like ResolveInstanceID).
Object* FindInstanceIDInMemory(InstanceID instanceID);
// How many objects have left the ID map so far (any thread). While it stays
// the same, every object found in the map is still there under its ID. Inline:
// a batch's activation reads it after every call it makes.
extern std::atomic<uint64_t> InstanceIDMapRemovals;
inline uint64_t InstanceIDMapRemovalCount()
{
    return InstanceIDMapRemovals.load(std::memory_order_relaxed);
}
// Sets to 0 every element whose ID is in the map.
void ClearLoadedInstanceIDs(InstanceID* instanceIDs, size_t count);
// The persistent manager's conversions for the file being read or written. Without
// a persistent manager they log an error and give 0 / (0, 0).
void LocalRefToInstanceID(const LocalObjectRef& localRef, InstanceID& out);
void InstanceIDToLocalRef(InstanceID instanceID, LocalObjectRef& out);
// While a file is read: whether the ID names an object stored in another file
// than the one being read. False for 0, for an ID that names no stored object,
// when no file is being read, and without a persistent manager.
bool IsOfOtherFileThanRead(InstanceID instanceID);

// Append every registered object whose class derives from the class (nothing for
// null), in map order or, when sorted, by ascending instance ID. No lock is taken.
void FindInstanceIDsOfType(const RuntimeClassInfo* classInfo, dynamic_array<int32_t>& out, bool sorted);
void FindObjectsOfType(const RuntimeClassInfo* classInfo, dynamic_array<Object*>& out, bool sorted);

// Null does nothing. Under the lock: Unregister, destructor, free under the
// object's label.
void DeleteObject(Object* object);
// DeleteObject, after the persistent manager forgets the file binding of a
// persistent object. The engine-wide way to destroy an object.
void DestroyObject(Object* object);
// Unties a persistent object from its serialized file (the persistent
// manager's detach), as destruction does before the object goes; nothing for
// other objects or without a persistent manager.
void DetachFromPersistentFile(Object* object);
// DeleteObject without taking the lock (the caller holds it).
void DeleteObjectUnlocked(Object* object);
void DeleteObjectByInstanceID(InstanceID instanceID);
// Destructor and free only, for objects already unregistered.
void DeleteObjectAfterUnregister(Object* object);

uint32_t GetCallbackRestrictions();
// Returns the previous word.
uint32_t SetCallbackRestrictions(uint32_t restrictions);

// True while the world is playing: always, in the player.
bool PlayStateActive();

// The type test of an object against a class (false for null).
template <typename T>
bool IsDerivedFrom(const Object* object)
{
    return object != nullptr && IsDerivedFrom(object->GetTypeIndex(), T::GetClassInfoStatic());
}

// The object as a T when its class derives from T, else null.
template <typename T>
T* ObjectCast(Object* object)
{
    return IsDerivedFrom<T>(object) ? static_cast<T*>(object) : nullptr;
}
template <typename T>
const T* ObjectCast(const Object* object)
{
    return IsDerivedFrom<T>(object) ? static_cast<const T*>(object) : nullptr;
}

// A persistent pointer: the instance ID of an object of class T, resolved on
// use. Resolve and the conversions trust the PPtr's own type; a reference read
// from a file may name an object of any class, so it is resolved with
// ResolveChecked, which gives null for an object not of class T (or derived).
template <typename T>
class PPtr
{
public:
    PPtr()
        : m_InstanceID(0)
    {
    }
    explicit PPtr(InstanceID instanceID)
        : m_InstanceID(instanceID)
    {
    }
    PPtr(const T* object) // NOLINT(google-explicit-constructor)
        : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0)
    {
    }
    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? object->GetInstanceID() : 0;
        return *this;
    }

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    T* Resolve() const { return static_cast<T*>(ResolveInstanceID(m_InstanceID)); }
    T* ResolveChecked() const { return ObjectCast<T>(ResolveInstanceID(m_InstanceID)); }
    operator T*() const { return Resolve(); } // NOLINT(google-explicit-constructor)
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }

    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }
    friend bool operator!=(const PPtr& a, const PPtr& b) { return a.m_InstanceID != b.m_InstanceID; }
    friend bool operator<(const PPtr& a, const PPtr& b) { return a.m_InstanceID < b.m_InstanceID; }

private:
    InstanceID m_InstanceID;
};

// The object model's runtime initialisation and clean-up (runtime init table,
// order 0): the class registry, the ID map and the "Object" class. Safe to call
// again once done (tests set the model up directly).
void InitializeObjectModel(void* userData);
void CleanupObjectModel(void* userData);
