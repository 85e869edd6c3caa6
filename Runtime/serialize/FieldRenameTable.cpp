/*
 * Maintains one process-wide map from a class and current field name to the former names of that
 * field. A runtime initialisation callback fills it from the fixed list below, and the matching
 * clean-up callback destroys it. Registration creates the map on demand and is confined to the
 * main thread; lookups take no lock, so they must not overlap registration or clean-up.
 */
#include "Runtime/serialize/FieldRenameTable.h"

#include <new>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
FieldRenameTable* s_RenameTable = nullptr;

// Former names of the engine's classes: (class key, former name, current name).
struct FieldRename
{
    const char* className;
    const char* oldName;
    const char* newName;
};

// Several former names may lead to one current name: both older velocity iteration names of
// PhysicsManager end up in one set. The class is part of the key, so the m_LodMesh entries of
// MeshFilter and SkinnedMeshRenderer stay separate.
const FieldRename kEngineFieldRenames[] = {
    {"Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics"},
    {"Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible"},
    {"AnimationClip", "m_UseCompression", "m_Compressed"},
    {"AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings"},
    {"Camera", "is ortho graphic", "orthographic"},
    {"Light", "m_IndirectIntensity", "m_BounceIntensity"},
    {"Light", "m_Color", "m_ColorFilter"},
    {"RenderSettings", "m_Ambient", "m_AmbientLight"},
    {"RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity"},
    {"PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"},
    {"PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations"},
    {"PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations"},
    {"PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations"},
    {"LineRenderer", "m_WorldSpace", "m_UseWorldSpace"},
    {"MeshFilter", "m_LodMesh", "m_Mesh"},
    {"SkinnedMeshRenderer", "m_LodMesh", "m_Mesh"},
    {"SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen"},
    {"PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb"},
    {"PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb"},
    {"PlayerSettings", "iPhoneBundleVersion", "bundleVersion"},
    {"PlayerSettings", "enableHWStatistics", "submitAnalytics"},
    {"PlayerSettings", "preloadShaders", "keepLoadedShadersAlive"},
    {"PlayerSettings", "Override IPod Music", "muteOtherAudioSources"},
    {"PlayerSettings", "singlePassStereoRendering", "m_StereoRenderingPath"},
    {"ParticleSystem", "speed", "simulationSpeed"},
    {"RectTransform", "m_Position", "m_AnchoredPosition"},
    {"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton"},
    {"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose"},
    {"ControllerConstant", "m_HumanLayerCount", "m_LayerCount"},
    {"ControllerConstant", "m_HumanLayerArray", "m_LayerArray"},
    {"GUISkin", "customStyles", "m_CustomStyles"},
    {"MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier"},
    {"StateConstant", "m_ID", "m_PathID"},
    {"CharacterInfo", "width", "advance"},
};

void RegisterRenamesAtStartup(void*)
{
    RegisterEngineFieldRenames();
}

void CleanupRenamesAtShutdown(void*)
{
    CleanupFieldRenameTable();
}

// The table lives from start-up to shutdown, filled before any object is read.
[[maybe_unused]] const int s_RenamesRegistered =
    RuntimeInitRegistration(0, &RegisterRenamesAtStartup, &CleanupRenamesAtShutdown, 0, nullptr);
} // namespace

void RegisterFieldRename(const char* className, const char* oldName, const char* newName)
{
    // Tested before the thread check, whose message prints all three names.
    if (className == nullptr || oldName == nullptr || newName == nullptr)
        return;
    // Loaders on other threads read the table without locks: a write from
    // anywhere but the main thread could tear a lookup under way.
    if (!IsMainThread())
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "The former field name %s of %s.%s was not registered: field renames are registered on the "
                        "main thread only",
                        oldName, className, newName);
        return;
    }
    if (s_RenameTable == nullptr)
    {
        // The storage comes from the labelled allocator and the map is constructed in place, so
        // clean-up has to call the destructor itself and free under the same label.
        void* memory = AllocateLabeled(sizeof(FieldRenameTable), alignof(FieldRenameTable), kMemSerialization,
                                       kAllocateOptionNone, __FILE__, __LINE__);
        // The rename is dropped, but the pointer stays null, so the next registration tries to
        // create the table again.
        if (memory == nullptr)
            return;
        s_RenameTable = new (memory) FieldRenameTable();
    }
    (*s_RenameTable)[std::make_pair(className, newName)].insert(oldName);
}

FieldRenameTable* GetFieldRenameTable()
{
    return s_RenameTable;
}

// Takes the current name, not the former one: ("Light", "m_ColorFilter") yields a set holding
// "m_Color", while ("Light", "m_Color") yields null.
const FieldRenameSet* FindFieldRenames(const FieldRenameTable* table, const char* className, const char* newName)
{
    if (table == nullptr || className == nullptr || newName == nullptr)
        return nullptr;
    // The map's comparator compares text rather than addresses, so the caller's strings need not
    // be the registered pointers.
    const auto found = table->find(std::make_pair(className, newName));
    // Points into the map itself. Later registrations do not move the set, but they can add to it,
    // and CleanupFieldRenameTable ends its life.
    return found != table->end() ? &found->second : nullptr;
}

void CleanupFieldRenameTable()
{
    if (s_RenameTable == nullptr)
        return;
    s_RenameTable->~FieldRenameTable();
    FreeLabeled(s_RenameTable, kMemSerialization);
    // Makes a second clean-up harmless and lets a later registration build a new table.
    s_RenameTable = nullptr;
}

void RegisterEngineFieldRenames()
{
    // The entries are string literals, which satisfies the table's need for names that outlive it.
    // A repeated run finds each name already in its set.
    for (const FieldRename& rename : kEngineFieldRenames)
        RegisterFieldRename(rename.className, rename.oldName, rename.newName);
}
