#pragma once
// ResourceManager: the assets a build placed in resource folders, loadable by
// path at run time. The global manager of manager-table slot 12 (class ID
// 147), read with the global settings file and never changed after. It maps
// each resource path to the objects stored under it and records, for each
// such object, the objects that must be in memory before it is used.
//
// Keys are stored in ASCII lower case and ordered byte-wise as unsigned
// characters (a prefix first); objects under one key keep their stored order.
// Main thread; after loading the manager is only read.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/objects/GameManager.h"

struct ResourceManagerPathLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};

// One object of the resources and the objects it depends on.
struct ResourceManagerDependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>, StlAllocator<PPtr<Object>, kMemResource>> m_Dependencies;
};

class ResourceManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 147;

    ResourceManager(MemoryLabel label, ObjectCreationMode mode);
    ~ResourceManager() override;

    using Container = std::multimap<core::string, PPtr<Object>, ResourceManagerPathLess,
                                    StlAllocator<std::pair<const core::string, PPtr<Object>>, kMemResource>>;
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;

    // The entries whose key equals the path with ASCII A-Z lower-cased, in key
    // order (stored order within the key); an empty range when there is none.
    Range GetPathRange(const core::string& path) const;
    // Brings the dependencies of the object into memory: first every script
    // (class exactly MonoScript) at any depth, then everything else. Each
    // record is visited once per pass, so cycles end; the walk keeps its own
    // stack, so a long chain in the data cannot exhaust the call stack.
    void PreloadDependencies(InstanceID instanceID);

    // The record of the object, or null (binary search; the records are kept
    // sorted by instance ID).
    const ResourceManagerDependency* FindDependencies(InstanceID instanceID) const;
    // Sorts the records by instance ID; every read does this.
    void SortDependencies();

    Container m_Container;
    std::vector<ResourceManagerDependency, StlAllocator<ResourceManagerDependency, kMemResource>> m_DependentAssets;

private:
    template <typename TransferFunction>
    void TransferContainer(TransferFunction& transfer);
    void PreloadPass(InstanceID instanceID, bool scriptsOnly);

    static void InitializeClass();
    static void CleanupClass();
};

// The manager of table slot 12, or null before the global managers load.
ResourceManager* ResourceManagerInstance();
// What the resource natives ask of the manager; nothing without one. The
// objects stored under exactly this lower-case path, in container order.
void ResourcePathRange(const core::string& path, dynamic_array<int32_t>& instanceIDs);
void PreloadResourceDependencies(int32_t instanceID);
