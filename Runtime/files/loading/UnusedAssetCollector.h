#pragma once
// Unused-asset collection: a mark-and-sweep pass over every loaded object that
// frees the assets nothing alive refers to. Roots are the scene's components,
// objects carrying hide flag 32 (do not unload), the global managers, the
// objects pending asset requests hold, what live script objects refer to (when
// asked) and whatever the registered marking callbacks report. References are
// followed iteratively; leaf classes (textures, meshes, scripts, bundles …) are
// marked but never followed, so what only they refer to is still unloaded.
//
// Main thread only. Marking must not load anything: a pass that finds more
// loaded objects at its end than at its start reports it as an error.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/InstanceIDHashMap.h"
#include "Runtime/serialize/IDRemapTransfer.h"

// What the unused-asset marking callbacks of the engine callback lists receive.
class ObjectReferenceMapping
{
public:
    // Marks the object as reachable; IDs that are not candidates are ignored.
    virtual void MarkReachableInstanceID(InstanceID instanceID) = 0;

protected:
    ~ObjectReferenceMapping() = default;
};

// Class-specific marking, for classes of later modules that know their own
// references better than the generic reference visit does: an object whose
// class has exactly this persistent class ID (derived classes keep theirs) is
// handed to the marker instead, after its game object was marked when it is a
// persistent component. Null removes the class's marker. Main thread.
using UnusedAssetClassMarker = void (*)(Object& object, ObjectReferenceMapping& mapping);
void SetUnusedAssetClassMarker(int32_t classID, UnusedAssetClassMarker marker);
UnusedAssetClassMarker GetUnusedAssetClassMarker(int32_t classID);

class UnusedAssetCollectorState;
class UnusedAssetMarker;

// The visitor handed to the reference transfer of the objects the marker
// traverses: each reference is marked as MarkReachableInstanceID marks it,
// and answered unchanged.
class GenericSlowGarbageCollector final : public GenerateIDFunctor
{
public:
    explicit GenericSlowGarbageCollector(UnusedAssetMarker& owner)
        : m_Owner(owner)
    {
    }
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags metaFlags) override;

private:
    UnusedAssetMarker& m_Owner;
};

// The marking context of one collection: what the marking callbacks and the
// script reachability walk receive. Marked candidates wait on `pending` for
// their traversal, taken from the end.
class UnusedAssetMarker final : public ObjectReferenceMapping
{
public:
    explicit UnusedAssetMarker(UnusedAssetCollectorState& owner);
    UnusedAssetMarker(const UnusedAssetMarker&) = delete;
    UnusedAssetMarker& operator=(const UnusedAssetMarker&) = delete;

    void MarkReachableInstanceID(InstanceID instanceID) override;

    UnusedAssetCollectorState* collector;
    dynamic_array<uint32_t> pending;
    // Roots this marker took, and the seconds its traversal loop ran.
    int32_t rootsProcessed = 0;
    float markSeconds = 0.0f;
    GenericSlowGarbageCollector collectorFunctor;
};

class UnusedAssetCollectorState final
{
public:
    explicit UnusedAssetCollectorState(bool includeManagedReferences);

    // Runs the whole pass and prints its statistics.
    void Run();
    // Marks a candidate reachable for the marker: IDs that are not unmarked
    // candidates are ignored; a marked candidate that holds references waits
    // on the marker's pending list.
    void MarkReachable(InstanceID instanceID, UnusedAssetMarker& marker);
    bool IncludesManagedReferences() const { return m_IncludeManagedReferences; }

    // Statistics of the last run.
    int32_t GetUnloadedCount() const { return m_Unloaded; }
    int32_t GetLoadedCountAfter() const { return m_LoadedAfter; }

private:
    struct Entry
    {
        Object* object;
        uint32_t bits;
    };
    static constexpr uint32_t kTypeIndexMask = (1u << 29) - 1;
    static constexpr uint32_t kMarkedBit = 1u << 29;
    static constexpr uint32_t kPersistentBit = 1u << 30;
    static constexpr uint32_t kDoNotUnloadBit = 1u << 31;

    void ResolveClasses();
    void FindLiveObjects(UnusedAssetMarker& marker);
    void CreateObjectMapping();
    void MarkObjects(UnusedAssetMarker& marker);
    void DeleteObjects();
    void MarkEntry(size_t index, UnusedAssetMarker& marker);
    void Traverse(const Entry& entry, UnusedAssetMarker& marker);
    bool IsLeafClass(const RuntimeClassInfo* classInfo) const;
    const RuntimeClassInfo* ClassOfEntry(const Entry& entry) const;

    bool m_IncludeManagedReferences;
    std::vector<Entry> m_Objects;
    InstanceIDHashMap<int32_t> m_Mapping;
    std::vector<const RuntimeClassInfo*> m_LeafClasses;
    const RuntimeClassInfo* m_AssetBundleClass = nullptr;
    const RuntimeClassInfo* m_GameObjectClass = nullptr;
    const RuntimeClassInfo* m_TransformClass = nullptr;
    const RuntimeClassInfo* m_ComponentClass = nullptr;
    const RuntimeClassInfo* m_BehaviourScriptClass = nullptr;
    size_t m_LoadedBefore = 0;
    int32_t m_Unloaded = 0;
    int32_t m_LoadedAfter = 0;
};

// The pass, with or without the references held by script objects.
void UnloadUnusedAssets(bool includeManagedReferences);
