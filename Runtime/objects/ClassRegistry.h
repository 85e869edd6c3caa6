#pragma once
// The class registry: every engine class describes itself once at start-up
// (class ID, name, namespace, base, factory, per-class callbacks). After all
// registrations the registry numbers the classes depth-first, so each class owns
// a contiguous range of type indices [type index, type index + descendant count)
// covering itself and its descendants; the type test is then one subtraction and
// one unsigned comparison.
//
// Rules: registration, numbering and the callback runners run on the main thread
// during start-up and shutdown. Afterwards the ID and name lookups only read and
// may run on any thread. FindByClassIDShared may run on any thread at any time
// (loading threads meet class IDs this build does not contain).
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/memory/MemoryLabels.h"

class Object;

// Allocates (alignment 16, the given label) and constructs an instance; the
// creation mode is an ObjectCreationMode (BaseObject.h).
using ObjectFactory = Object* (*)(MemoryLabel label, int32_t creationMode);
using ClassCallback = void (*)();

constexpr uint32_t kUnassignedTypeIndex = 0x80000000u;
// At most this many type indices exist; an object caches its class's type index
// in 11 bits of its flag word, with 0x7ff meaning "not assigned".
constexpr uint32_t kMaxTypeIndices = 1024;

// The run-time description of one class. Each class has one static instance,
// returned by its Object::GetClassInfo. Until registration it describes an
// unregistered class and fails every type test.
struct RuntimeClassInfo
{
    const RuntimeClassInfo* m_Base = nullptr;
    ObjectFactory m_Factory = nullptr;
    const char* m_ClassName = "[UNREGISTERED]";
    const char* m_Namespace = "";
    int32_t m_ClassID = -1;
    int32_t m_Size = -1;
    uint32_t m_TypeIndex = kUnassignedTypeIndex;
    uint32_t m_DescendantCount = 0;
    uint8_t m_IsAbstract = 0;
    // Marks a group of component classes; the registry never reads it.
    uint8_t m_SecondFlag = 0;
    // Excluded classes are neither indexed by name nor numbered.
    uint8_t m_IsExcluded = 0;
    void* m_RuntimeWords[2] = {nullptr, nullptr};

    const char* GetName() const { return m_ClassName; }
    const char* GetNamespace() const { return m_Namespace; }
    int32_t GetClassID() const { return m_ClassID; }
    uint32_t GetTypeIndex() const { return m_TypeIndex; }
    uint32_t GetDescendantCount() const { return m_DescendantCount; }
    const RuntimeClassInfo* GetBase() const { return m_Base; }
    bool IsAbstract() const { return m_IsAbstract != 0; }
};

// The static registration record of one class: its leading part is a
// RuntimeClassInfo, copied into the class's own information record on Register.
struct ClassRecord : RuntimeClassInfo
{
    RuntimeClassInfo* m_ClassInfo = nullptr;
    ClassCallback m_InitCallback = nullptr;
    ClassCallback m_PostInitCallback = nullptr;
    ClassCallback m_CleanupCallback = nullptr;
};

// Slot t holds the class of type index t once the classes are numbered.
struct TypeIndexTable
{
    uint32_t m_Count = 0;
    const RuntimeClassInfo* m_Classes[kMaxTypeIndices] = {};
};

// The type test: a class or object with type index t is the class C, or derives
// from it, exactly when (t - C.type index) < C.descendant count (unsigned).
inline bool IsDerivedFrom(uint32_t typeIndex, const RuntimeClassInfo* classInfo)
{
    return typeIndex - classInfo->m_TypeIndex < classInfo->m_DescendantCount;
}

class ClassRegistry
{
public:
    // The engine's registry writes the global table (GetTypeIndexTable); a
    // registry made for a test brings its own.
    explicit ClassRegistry(TypeIndexTable* table);
    ~ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // A duplicate class ID is logged; the later class then answers lookups by ID
    // and both stay reachable by name.
    void Register(const ClassRecord& record);
    void RegisterPseudoClass(int32_t classID, RuntimeClassInfo* info, const char* name, const char* classNamespace);
    // Numbers every registered class; call after all registrations. Classes
    // registered later have no type index and fail every type test.
    void InitializeTypeIndices();

    const RuntimeClassInfo* FindByClassID(int32_t classID) const;
    // Option bit 0 selects a scan comparing names with ASCII letters folded.
    const RuntimeClassInfo* FindByName(const char* name, int32_t options) const;
    // An unknown ID yields one "[UNREGISTERED]" placeholder per ID, kept until
    // the registry is destroyed; null only when its allocation failed. Any
    // thread, any ID (-1, the index's reserved key, has a fixed record).
    const RuntimeClassInfo* FindByClassIDShared(int32_t classID);
    // The base first, then its descendants in type-index order.
    void FindAllDerived(const RuntimeClassInfo* base, dynamic_array<const RuntimeClassInfo*>& out,
                        bool onlyConcrete) const;

    // Each runs one kind of callback for every class, by ascending class ID.
    void CallInitCallbacks();
    void CallPostInitCallbacks();
    void CallCleanupCallbacks();

    int32_t GetHighestClassID() const { return m_HighestClassID; }
    const TypeIndexTable& GetTypeIndexTable() const { return *m_TypeIndexTable; }
    // The class of a type index, or null outside the numbered range.
    const RuntimeClassInfo* ClassOfTypeIndex(uint32_t typeIndex) const
    {
        return typeIndex < m_TypeIndexTable->m_Count ? m_TypeIndexTable->m_Classes[typeIndex] : nullptr;
    }

private:
    struct Tables;

    int32_t m_HighestClassID;
    TypeIndexTable* m_TypeIndexTable;
    Tables* m_Tables;
};

// The engine's registry: made by the object model's runtime initialisation,
// null before it and after the clean-up.
ClassRegistry* GetClassRegistry();
// Installs (or, with null, removes) the engine's registry; the object model's
// runtime initialisation and clean-up call it.
void SetClassRegistry(ClassRegistry* registry);
// The table the engine's registry numbers into.
TypeIndexTable& GetTypeIndexTable();
// Counts (wrapping) every registry made, installed or destroyed and every
// class registered: while it stays put, a lookup answers what it answered.
uint32_t GetClassRegistryChanges();

// The same lookups on the engine's registry (null when it does not exist).
const RuntimeClassInfo* FindClassByID(int32_t classID);
// Mode 1 compares names with ASCII letters folded; any other mode exactly.
const RuntimeClassInfo* FindClassByName(const char* name, int32_t mode);
const RuntimeClassInfo* FindClassByIDShared(int32_t classID);
// Mode 1 keeps only concrete classes.
void FindAllDerivedClasses(const RuntimeClassInfo* base, dynamic_array<const RuntimeClassInfo*>& out, int32_t mode);
