/*
 * Owns the one set of PhysX objects and applies the manager's settings, default material, layer
 * matrix and body lists to it. InitializeClass builds foundation, physics, cooking and scene in
 * order of dependency and hooks three player-loop phases; CleanupClass undoes this. The kit
 * objects live in s_PhysicsKit, apart from any PhysicsManager, so they can exist without one; a
 * manager attaches itself as the scene's event callback. Gravity and bounce threshold reach the
 * scene in OnLoaded, which must therefore run again after a scene is rebuilt. Trigger pairs that
 * end are flagged and listed for removal, not erased on the spot.
 */
#include "Runtime/physics/PhysicsManager.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/physics/CharacterControllerCallbacks.h"
#include "Runtime/physics/Collider.h"
#include "Runtime/physics/MeshCollider.h"
#include "Runtime/physics/PhysXAdapters.h"
#include "Runtime/physics/PhysXRaycast.h"
#include "Runtime/physics/PhysicMaterial.h"
#include "Runtime/physics/PhysicMaterialReference.h"
#include "Runtime/physics/PhysicsModule.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/physics/SphereCollider.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/serialize/FieldRenameTable.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(PhysicsManager, "PhysicsManager", "", 55, kClassFlagsNone,
                                            &PhysicsManager::InitializeClass, nullptr, &PhysicsManager::CleanupClass)

ScriptMessageId kForceRecreateCollider("ForceRecreateCollider", kMessageNoOptions);

namespace
{
// Members depend on those above them: physics needs the foundation, and cooking and scene need
// both. A null member means that step has not run, has failed, or has been undone, and the static
// getters pass that null on to their callers.
struct PhysicsKitState
{
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* physics = nullptr;
    physx::PxCooking* cooking = nullptr;
    physx::PxScene* scene = nullptr;
};
PhysicsKitState s_PhysicsKit;

// InitializeClass fills these three slots and CleanupClass clears them, so a slot added here needs
// a line in both.
constexpr int kPhysicsPreFixedSlot = 32;
constexpr int kPhysicsSimulationSlot = 41;
constexpr int kPhysicsInterpolationSlot = 47;

// Only a frame that runs a fixed step needs the simulated poses back: the
// fixed-step code reads them instead of the interpolated ones.
void PhysicsManagerPreFixedPhase()
{
    if (!GetPlayStateActiveThisFrame())
        return;
    const TimeManager* time = TimeManagerInstance();
    // Without a time manager the poses are reset in each active frame, since there is no way to
    // tell whether a fixed step is due.
    if (time != nullptr && !time->IsFixedStepDue())
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ResetInterpolatedPoses();
}

void PhysicsManagerSimulationPhase()
{
    if (!GetPlayStateActiveThisFrame())
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->FixedUpdate();
}

// Declared ahead because InitializeClass takes its address; the body stands at the end of the
// file.
void PhysicsManagerInterpolationPhase();
} // namespace

void LogPhysicsMessage(uint32_t mode, int32_t instanceID, const char* format, ...)
{
    // Longer messages are cut to 2047 characters plus the terminator. The formatted text goes to
    // EngineLog as its message argument.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    EngineLog(text, 0, "", 0, mode, instanceID, 0, nullptr);
}

PhysicsManager* GetPhysicsManager()
{
    // The cast is unchecked, so this slot must hold a PhysicsManager or null. Callers test for
    // null, as the kit can run before a manager exists.
    return static_cast<PhysicsManager*>(GetManagerFromTable(kPhysicsManagerSlot));
}

void RegisterPhysicsClasses()
{
    PhysicMaterial::RegisterClass();
    Collider::RegisterClass();
    BoxCollider::RegisterClass();
    SphereCollider::RegisterClass();
    MeshCollider::RegisterClass();
    Rigidbody::RegisterClass();
    PhysicsManager::RegisterClass();
    UseColliderParameterClass(Collider::GetClassInfoStatic());
}

physx::PxPhysics* PhysicsManager::GetKitPhysics()
{
    return s_PhysicsKit.physics;
}

physx::PxScene* PhysicsManager::GetScene()
{
    return s_PhysicsKit.scene;
}

physx::PxCooking* PhysicsManager::GetCooking()
{
    return s_PhysicsKit.cooking;
}

PhysicsManager::PhysicsManager(MemoryLabel label, ObjectCreationMode)
    : GlobalGameManager(label)
{
    // All bits set means each layer collides with each other layer; IgnoreLayerCollision clears
    // bits from there.
    for (uint32_t& word : m_LayerCollisionMatrix)
        word = 0xFFFFFFFFu;
    m_InterpolationList.MakeEmptyList();
    for (ListElement<Rigidbody>& list : m_DepthLists)
        list.MakeEmptyList();
    m_PendingWarnings.MakeEmptyList();
    m_QueryBuffers.sweepHits.reserve(128);
    m_QueryBuffers.raycastHits.reserve(128);
    m_QueryBuffers.overlapHits.reserve(128);
    m_QueryBuffers.colliders.reserve(128);
    m_QueryBuffers.results.reserve(128);
    if (IsPhysicsAvailable())
    {
        UpdateDefaultMaterial();
        // The scene keeps this raw pointer, which is why both CleanupBeforeDestroy and the
        // destructor take it back.
        if (s_PhysicsKit.scene != nullptr)
            s_PhysicsKit.scene->setSimulationEventCallback(this);
    }
}

PhysicsManager::~PhysicsManager()
{
    // Detach only while this manager is still the one registered; a manager created later may have
    // put itself there, and its events must go on arriving.
    if (s_PhysicsKit.scene != nullptr && s_PhysicsKit.scene->getSimulationEventCallback() == this)
        s_PhysicsKit.scene->setSimulationEventCallback(nullptr);
    m_InterpolationList.DetachAll();
    for (ListElement<Rigidbody>& list : m_DepthLists)
        list.DetachAll();
    m_PendingWarnings.DetachAll();
}

void PhysicsManager::CleanupBeforeDestroy()
{
    // The nodes belong to the bodies and colliders; they are only unlinked.
    while (!m_InterpolationList.IsEmptyList())
        m_InterpolationList.GetNext()->RemoveFromList();
    for (ListElement<Rigidbody>& list : m_DepthLists)
        while (!list.IsEmptyList())
            list.GetNext()->RemoveFromList();
    while (!m_PendingWarnings.IsEmptyList())
        m_PendingWarnings.GetNext()->RemoveFromList();
    if (s_PhysicsKit.scene != nullptr && s_PhysicsKit.scene->getSimulationEventCallback() == this)
        s_PhysicsKit.scene->setSimulationEventCallback(nullptr);
    Super::CleanupBeforeDestroy();
}

void PhysicsManager::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    if (!IsPhysicsAvailable() || s_PhysicsKit.scene == nullptr)
        return;
    s_PhysicsKit.scene->setGravity(ToKit(m_Gravity));
    s_PhysicsKit.scene->setBounceThresholdVelocity(m_BounceThreshold);
    // The kit's first material is shared by the whole process, so a manager that is loaded but is
    // not the one in the table must not overwrite it.
    if (GetManagerFromTable(kPhysicsManagerSlot) == this)
        UpdateDefaultMaterial();
}

void PhysicsManager::Reset()
{
    Super::Reset();
    // Without physics only the base class is reset, and the settings below keep the values they
    // had.
    if (!IsPhysicsAvailable())
        return;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_BounceThreshold = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesHitBackfaces = false;
    m_EnableAdaptiveForce = false;
    m_EnablePCM = true;
    m_DefaultMaterial = 0;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    for (uint32_t& word : m_LayerCollisionMatrix)
        word = 0xFFFFFFFFu;
    // Runs after m_DefaultMaterial is set to 0, so the kit's first material drops the values of
    // the material named before.
    UpdateDefaultMaterial();
    m_StayPairs.clear();
    m_TrackedPairs.clear();
    m_StayRemovals.clear();
    m_TrackedRemovals.clear();
}

template <typename TransferFunction>
void PhysicsManager::TransferLayerMatrix(TransferFunction& transfer)
{
    // The fixed array travels as a variable-length one, so the stored form carries its own count.
    // Of 40 stored words the first 32 are used; with 8 stored words, rows 8 to 31 stay as they
    // were.
    dynamic_array<uint32_t> words(kMemPhysics);
    for (uint32_t word : m_LayerCollisionMatrix)
        words.PushBack(word);
    TransferField(transfer, "m_LayerCollisionMatrix", words);
    if constexpr (kTransferReadsValues<TransferFunction>)
    {
        // A stored matrix of another size keeps the layers it does not name.
        for (size_t i = 0; i < words.size() && i < 32; ++i)
            m_LayerCollisionMatrix[i] = words[i];
    }
}

template <typename TransferFunction>
void PhysicsManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 3);
    PhysicMaterialReference material{m_DefaultMaterial};
    // An ID remap concerns the one object reference alone, and the new ID is taken over only when
    // the transfer writes back.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        TransferField(transfer, "m_DefaultMaterial", material);
        if (transfer.IsWriteBack())
            m_DefaultMaterial = material.instanceID;
        return;
    }
    else
    {
        constexpr bool kReads = kTransferReadsValues<TransferFunction>;
        TransferField(transfer, "m_Gravity", m_Gravity);
        TransferField(transfer, "m_DefaultMaterial", material);
        m_DefaultMaterial = material.instanceID;
        TransferField(transfer, "m_BounceThreshold", m_BounceThreshold);
        // The next four values pass through locals, so that what was read can be checked, limited
        // or dropped before it reaches the members. A transfer that does not read leaves the
        // members untouched.
        float sleepThreshold = m_SleepThreshold;
        TransferField(transfer, "m_SleepThreshold", sleepThreshold);
        float contactOffset = m_DefaultContactOffset;
        TransferField(transfer, "m_DefaultContactOffset", contactOffset);
        int32_t iterations = m_DefaultSolverIterations;
        TransferField(transfer, "m_DefaultSolverIterations", iterations);
        int32_t velocityIterations = m_DefaultSolverVelocityIterations;
        TransferField(transfer, "m_DefaultSolverVelocityIterations", velocityIterations);
        if constexpr (kReads)
        {
            if (IsPhysicsAvailable())
            {
                m_SleepThreshold = sleepThreshold;
                // Iteration counts are held to 1..255: a stored 0 becomes 1 and a stored 300
                // becomes 255. Without physics the counts read are dropped.
                m_DefaultSolverIterations = iterations <= 0 ? 1 : (iterations > 255 ? 255 : iterations);
                m_DefaultSolverVelocityIterations =
                    velocityIterations <= 0 ? 1 : (velocityIterations > 255 ? 255 : velocityIterations);
            }
            // The setter refuses zero, negative and NaN offsets with an error and keeps the old
            // value. Calling it only on a difference spares unchanged data that check.
            if (contactOffset != m_DefaultContactOffset)
                SetDefaultContactOffset(contactOffset);
        }
        TransferField(transfer, "m_QueriesHitBackfaces", m_QueriesHitBackfaces);
        bool hitTriggersRead = false;
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        {
            // Version 1 data has this flag under another name. Once it has been read that way, the
            // current name must be skipped, or the field would be transferred twice.
            if (transfer.IsVersion(1))
            {
                TransferField(transfer, "m_RaycastsHitTriggers", m_QueriesHitTriggers);
                hitTriggersRead = true;
            }
        }
        if (!hitTriggersRead)
            TransferField(transfer, "m_QueriesHitTriggers", m_QueriesHitTriggers);
        TransferField(transfer, "m_EnableAdaptiveForce", m_EnableAdaptiveForce);
        TransferField(transfer, "m_EnablePCM", m_EnablePCM);
        TransferAlign(transfer);
        TransferLayerMatrix(transfer);
    }
}

VELTO_IMPLEMENT_TRANSFERS(PhysicsManager)

void PhysicsManager::InitializeClass()
{
    // Maps older stored field names to the ones TransferFields uses, so that data saved under them
    // still loads.
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterFieldRename("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterFieldRename("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterFieldRename("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");

    ModuleRegistry::SetRaycast(GetPhysXRaycast());

    s_PhysicsKit.foundation =
        physx::PxCreateFoundation(physx::kPxPhysicsVersion, GetPhysicsAllocator(), GetPhysicsErrorStream());
    // A failure returns before the phases are hooked and physics is marked as initialized, so the
    // IsPhysicsAvailable checks keep the rest of the class away from a half-built kit.
    // CleanupClass still releases the foundation if only the later step failed.
    if (s_PhysicsKit.foundation == nullptr)
    {
        EngineLog("Couldn't load physics", 0, "", 0, kLogModeOutOfMemory);
        return;
    }
    // Every error code except debug and performance warnings.
    s_PhysicsKit.foundation->setErrorLevel(-131);
    physx::PxTolerancesScale scale;
    s_PhysicsKit.physics =
        physx::PxCreateBasePhysics(physx::kPxPhysicsVersion, *s_PhysicsKit.foundation, scale, false, nullptr);
    if (s_PhysicsKit.physics == nullptr)
    {
        EngineLog("Couldn't load physics", 0, "", 0, kLogModeOutOfMemory);
        return;
    }
    physx::PxRegisterHeightFields(*s_PhysicsKit.physics);
    if (!physx::PxInitExtensions(*s_PhysicsKit.physics))
        EngineLog("PxInitExtensions failed!", 0, "", 0, kLogModeOutOfMemory);
    physx::PxCookingParams cookingParams(s_PhysicsKit.physics->getTolerancesScale());
    cookingParams.targetPlatform = 3;
    s_PhysicsKit.cooking = physx::PxCreateCooking(physx::kPxPhysicsVersion, *s_PhysicsKit.foundation, cookingParams);
    // The scene starts with adaptive force off and PCM on, the same values Reset gives a manager.
    // RecreateSceneIfEmpty later builds it with the manager's own choices.
    CreateScene(false, true);
    CreateControllerManager();

    SetPlayerLoopSlot(kPhysicsPreFixedSlot, &PhysicsManagerPreFixedPhase);
    SetPlayerLoopSlot(kPhysicsSimulationSlot, &PhysicsManagerSimulationPhase);
    SetPlayerLoopSlot(kPhysicsInterpolationSlot, &PhysicsManagerInterpolationPhase);
    GetEngineCallbacks().LevelUnloaded.Register(&PhysicsManager::RecreateSceneIfEmpty);
    // Comes last, so that code asking IsPhysicsAvailable finds the scene, controllers and
    // callbacks already in place.
    SetPhysicsInitialized(true);
}

void PhysicsManager::CleanupClass()
{
    // Teardown begins by marking physics as gone and unhooking the phases, so that no frame work
    // starts on objects about to be released.
    SetPhysicsInitialized(false);
    // Another raycast provider may have been set in the meantime; only our own is withdrawn.
    if (ModuleRegistry::Raycast() == GetPhysXRaycast())
        ModuleRegistry::SetRaycast(nullptr);
    SetPlayerLoopSlot(kPhysicsPreFixedSlot, nullptr);
    SetPlayerLoopSlot(kPhysicsSimulationSlot, nullptr);
    SetPlayerLoopSlot(kPhysicsInterpolationSlot, nullptr);
    GetEngineCallbacks().LevelUnloaded.Unregister(&PhysicsManager::RecreateSceneIfEmpty);
    if (s_PhysicsKit.physics != nullptr)
    {
        // What was made from the physics object goes before it: controllers, kit materials, scene,
        // cooking and extensions. The foundation comes last, because PhysX requires everything
        // built on it to be released first.
        ReleaseControllerManager();
        dynamic_array<Object*> materials(kMemTempAlloc);
        FindObjectsOfType(PhysicMaterial::GetClassInfoStatic(), materials, true);
        for (Object* material : materials)
            static_cast<PhysicMaterial*>(material)->ReleaseKitMaterial();
        ReleaseScene();
        if (s_PhysicsKit.cooking != nullptr)
            s_PhysicsKit.cooking->release();
        physx::PxCloseExtensions();
        s_PhysicsKit.physics->release();
    }
    if (s_PhysicsKit.foundation != nullptr)
        s_PhysicsKit.foundation->release();
    // Nulls the whole set, so the getters return null afterwards and material loads skip their kit
    // work.
    s_PhysicsKit = PhysicsKitState();
}

void PhysicsManager::CreateScene(bool adaptiveForce, bool pcm)
{
    physx::PxSceneDesc desc;
    desc.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
    desc.filterShader = &PhysicsManager::PhysicsFilterShader;
    desc.cpuDispatcher = &GetPhysicsJobDispatcher();
    // The parameters add bits to a fixed base of 4: CreateScene(false, true) gives 4 + 512 = 516,
    // and with adaptive force as well it is 532.
    desc.flags = 4u | (adaptiveForce ? 16u : 0u) | (pcm ? 512u : 0u);
    s_PhysicsKit.scene = s_PhysicsKit.physics->createScene(desc);
    RecreateControllerManager();
    s_PhysicsKit.scene->setGravity(physx::PxVec3(0.0f, -9.81f, 0.0f));
    physx::PxMaterial* material = nullptr;
    // The kit material at index 0 serves as the default, and UpdateDefaultMaterial fetches it by
    // the same index. It outlives a scene, so a rebuilt scene finds it there and resets its values
    // instead of creating a second one. The numbers set here hold until a manager applies its own
    // default.
    if (s_PhysicsKit.physics->getMaterials(&material, 1, 0) == 0)
    {
        s_PhysicsKit.physics->createMaterial(1.0f, 1.0f, 0.01f);
    }
    else
    {
        material->setStaticFriction(1.0f);
        material->setDynamicFriction(1.0f);
        material->setRestitution(0.01f);
    }
}

void PhysicsManager::ReleaseScene()
{
    if (s_PhysicsKit.scene != nullptr)
        s_PhysicsKit.scene->release();
    s_PhysicsKit.scene = nullptr;
}

// Runs when a level is unloaded and replaces the scene with a fresh one, but only if no dynamic or
// static actor is left in it; otherwise the scene stays and just the pair records are gone.
// Everything that lived in the old scene's settings has to be applied again at the end.
void PhysicsManager::RecreateSceneIfEmpty()
{
    if (!IsPhysicsAvailable() || s_PhysicsKit.scene == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr)
    {
        manager->m_StayPairs.clear();
        manager->m_TrackedPairs.clear();
        manager->m_StayRemovals.clear();
        manager->m_TrackedRemovals.clear();
    }
    // Blocks until a running simulation step has finished, as the scene must not be released in
    // the middle of one.
    s_PhysicsKit.scene->fetchResults(true);
    if (s_PhysicsKit.scene->getNbActors(physx::PxActorType::eRIGID_DYNAMIC) != 0 ||
        s_PhysicsKit.scene->getNbActors(physx::PxActorType::eRIGID_STATIC) != 0)
        return;
    // IDs are kept instead of pointers because the list is used twice, before and after the
    // rebuild; a material that has gone by then is not found and is skipped.
    dynamic_array<int32_t> materials(kMemTempAlloc);
    FindInstanceIDsOfType(PhysicMaterial::GetClassInfoStatic(), materials, true);
    for (int32_t id : materials)
        if (auto* material = ObjectCast<PhysicMaterial>(FindInstanceIDInMemory(id)))
            material->ReleaseKitMaterial();
    s_PhysicsKit.scene->setSimulationEventCallback(nullptr);
    ReleaseScene();
    // Without a manager this falls back to the settings InitializeClass uses: adaptive force off,
    // PCM on.
    CreateScene(manager != nullptr && manager->m_EnableAdaptiveForce, manager == nullptr || manager->m_EnablePCM);
    if (manager != nullptr)
        s_PhysicsKit.scene->setSimulationEventCallback(manager);
    // The materials make their kit materials again.
    for (int32_t id : materials)
        if (auto* material = ObjectCast<PhysicMaterial>(FindInstanceIDInMemory(id)))
            material->OnLoaded(0);
    // CreateScene has set gravity to -9.81 and given the default material fixed values; this puts
    // back the manager's gravity, bounce threshold and default material.
    if (manager != nullptr)
        manager->OnLoaded(0);
}

// A clear bit means the two layers ignore each other. A layer outside 0..31 logs an error and
// counts as not ignored, which also keeps the shift and the array index in range.
bool PhysicsManager::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31)
    {
        LogPhysicsMessage(kLogModeError, 0, "layer numbers must be between 0 and %d", 31);
        return false;
    }
    return (m_LayerCollisionMatrix[layerA] & (1u << layerB)) == 0;
}

void PhysicsManager::IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore)
{
    if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31)
    {
        LogPhysicsMessage(kLogModeError, 0, "layer numbers must be between 0 and %d", 31);
        return;
    }
    // Both rows are written to keep the matrix symmetric, as the filter shader looks up one
    // direction only and the order of its two shapes is not fixed. Ignoring layers 3 and 5 in a
    // full matrix turns row 3 into 0xFFFFFFDF and row 5 into 0xFFFFFFF7.
    for (const auto& [a, b] : {std::pair<int32_t, int32_t>{layerA, layerB}, {layerB, layerA}})
    {
        if (ignore)
            m_LayerCollisionMatrix[a] &= ~(1u << b);
        else
            m_LayerCollisionMatrix[a] |= 1u << b;
    }
}

bool PhysicsManager::ShouldIgnoreColliderPair(const physx::PxFilterData& a, const physx::PxFilterData& b)
{
    // The collider's address is split over two filter words, the low 32 bits in word1 and the high
    // 32 in word3: 0x10 and 0x2 give 0x200000010. Code that fills the filter data must keep this
    // layout, and the collider must stay alive as long as its shape can be filtered.
    const auto* colliderA =
        reinterpret_cast<const Collider*>(static_cast<uintptr_t>(a.word1) | (static_cast<uint64_t>(a.word3) << 32));
    const auto* colliderB =
        reinterpret_cast<const Collider*>(static_cast<uintptr_t>(b.word1) | (static_cast<uint64_t>(b.word3) << 32));
    // Filter data without a collider address has no ignore list to ask, so the pair is kept.
    if (colliderA == nullptr || colliderB == nullptr)
        return false;
    return colliderA->IsIgnoring(*colliderB);
}

// Decides whether a pair is dropped and, if not, which pair flags it gets. The low 8 bits of word0
// are the layer and the next 16 are flags the shape asks for; word2 holds bits of which 0x10 on
// either side drops the pair. With no manager the layer test is left out.
physx::PxU16 PhysicsManager::PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData data0,
                                                 physx::PxFilterObjectAttributes attributes1, physx::PxFilterData data1,
                                                 physx::PxU16& pairFlags, const void*, physx::PxU32)
{
    const PhysicsManager* manager = GetPhysicsManager();
    if ((manager != nullptr && manager->GetIgnoreLayerCollision(static_cast<int32_t>(data0.word0 & 0xFFu),
                                                                static_cast<int32_t>(data1.word0 & 0xFFu))) ||
        ShouldIgnoreColliderPair(data0, data1) || ((data0.word2 | data1.word2) & 0x10u) != 0)
        return kFilterSuppress;
    const bool trigger = ((attributes0 | attributes1) & physx::PxFilterObjectFlag::eTRIGGER) != 0;
    // Requests of both shapes are merged. Words 0x405 and 0x807 mean layers 5 and 7 with flags 0x4
    // and 0x8, so a pair without a trigger ends up with 0xC | 0x401 = 0x40D.
    uint32_t flags = ((data0.word0 | data1.word0) >> 8) & 0xFFFFu;
    flags |= trigger ? 0x414u : 0x401u;
    // A bit on one side matches the bit two places higher on the other: word2 values 0x1 and 0x4
    // match, while 0x1 and 0x1 do not. Testing both directions makes the result independent of
    // shape order. The mask leaves out the match between 0x4 and 0x10.
    if ((((data0.word2 & (data1.word2 >> 2)) | (data1.word2 & (data0.word2 >> 2))) & 0x3FF3u) != 0)
        flags |= 0x801u;
    pairFlags = static_cast<physx::PxU16>(flags);
    return 0;
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (!IsPhysicsAvailable())
        return;
    // The negated comparison also refuses NaN. Only the stored default changes here; no collider
    // is visited.
    if (!(value > 0.0f))
    {
        LogPhysicsMessage(kLogModeError, 0, "The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = value;
}

// Copies values into the kit's first material instead of putting another in its place, so shapes
// that already use it follow the change. If the ID resolves to no PhysicMaterial, the built-in
// values apply. The pointer is resolved even without a kit.
void PhysicsManager::UpdateDefaultMaterial()
{
    m_ResolvedDefaultMaterial = ObjectCast<PhysicMaterial>(ResolveInstanceID(m_DefaultMaterial));
    physx::PxPhysics* physics = GetKitPhysics();
    if (physics == nullptr)
        return;
    physx::PxMaterial* material = nullptr;
    if (physics->getMaterials(&material, 1, 0) == 0 || material == nullptr)
        return;
    if (m_ResolvedDefaultMaterial != nullptr)
    {
        ApplyMaterialToKit(*m_ResolvedDefaultMaterial, material);
        return;
    }
    material->setDynamicFriction(0.6f);
    material->setStaticFriction(0.6f);
    material->setRestitution(0.0f);
    // A default material named before may have left other modes behind.
    material->setFrictionCombineMode(physx::PxCombineMode::eAVERAGE);
    material->setRestitutionCombineMode(physx::PxCombineMode::eAVERAGE);
}

void PhysicsManager::ForgetDefaultMaterial(const PhysicMaterial& material)
{
    // The stored ID stays, so a later UpdateDefaultMaterial can resolve it again. Until then the
    // kit's first material keeps the values copied into it.
    if (m_ResolvedDefaultMaterial == &material)
        m_ResolvedDefaultMaterial = nullptr;
}

void PhysicsManager::ApplyMaterialToKit(const PhysicMaterial& material, physx::PxMaterial* kitMaterial)
{
    // Null selects the material's own kit material; UpdateDefaultMaterial passes the shared one
    // instead.
    if (kitMaterial == nullptr)
        kitMaterial = material.GetKitMaterial();
    if (kitMaterial == nullptr)
        return;
    // A material read but not yet checked may still hold negative friction,
    // which the kit has no meaning for.
    auto nonNegative = [](float value) { return value > 0.0f ? value : 0.0f; };
    kitMaterial->setDynamicFriction(nonNegative(material.m_DynamicFriction));
    kitMaterial->setStaticFriction(nonNegative(material.m_StaticFriction));
    const float bounciness = material.m_Bounciness;
    // Same limits as CheckConsistency: 1.5 gives 1, and negative or NaN gives 0, since NaN fails
    // both comparisons.
    kitMaterial->setRestitution(bounciness > 1.0f ? 1.0f : (bounciness > 0.0f ? bounciness : 0.0f));
    kitMaterial->setFrictionCombineMode(material.m_FrictionCombine);
    kitMaterial->setRestitutionCombineMode(material.m_BounceCombine);
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    m_Gravity = gravity;
    // With no scene the value is just stored, and OnLoaded hands it over once there is one.
    if (s_PhysicsKit.scene != nullptr)
        s_PhysicsKit.scene->setGravity(ToKit(gravity));
}

void PhysicsManager::SetRigidbodyDepth(int32_t depth, ListElement<Rigidbody>& entry)
{
    // Depth kMaxDepth itself already counts as too deep: it logs the error and shares the last
    // list with everything deeper.
    if (depth >= kMaxDepth)
    {
        LogPhysicsMessage(kLogModeError, 0,
                          "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kMaxDepth;
    }
    if (depth < 0)
        depth = 0;
    // Unlinking first lets a body change depth without being in two lists. Inserting before the
    // list head appends at the end, so bodies of equal depth keep their order of arrival.
    entry.RemoveFromList();
    entry.InsertBefore(m_DepthLists[depth]);
}

int32_t PhysicsManager::FindRigidbodyDepth(const ListElement<Rigidbody>& entry) const
{
    // A linear search through the depth lists, each ending where the walk returns to its head. An
    // entry in none of them gives -1.
    for (int32_t depth = 0; depth < kDepthListCount; ++depth)
        for (const ListElement<Rigidbody>* node = m_DepthLists[depth].GetNext(); node != &m_DepthLists[depth];
             node = node->GetNext())
            if (node == &entry)
                return depth;
    return -1;
}

void PhysicsManager::LinkInterpolationEntry(ListElement<RigidbodyInterpolationEntry>& entry)
{
    entry.RemoveFromList();
    entry.InsertBefore(m_InterpolationList);
}

void PhysicsManager::QueueWarning(PendingPhysicsWarning& warning)
{
    // A warning already waiting keeps its place, so queuing it again has no effect.
    if (!warning.node.IsInList())
        warning.node.InsertBefore(m_PendingWarnings);
}

void PhysicsManager::FlagPair(std::map<TriggerPairKey, TriggerPairEntry>& map, std::vector<TriggerPairKey>& removals,
                              const TriggerPairKey& key)
{
    auto it = map.find(key);
    if (it == map.end() || it->second.removed)
        return;
    // The entry is marked and stays in the map, and its key is listed for removal. As marked
    // entries are skipped above, a key is listed once however often the pair is flagged.
    it->second.removed = 1;
    removals.push_back(key);
}

template <typename TPredicate>
void PhysicsManager::ForgetPairs(TPredicate matches)
{
    // Tracked and stay pairs are handled alike, each with its own removal list. The predicate may
    // be given a null collider here, so it has to cope with one.
    for (auto [map, removals] :
         {std::pair{&m_TrackedPairs, &m_TrackedRemovals}, std::pair{&m_StayPairs, &m_StayRemovals}})
    {
        for (auto& [key, entry] : *map)
        {
            if (entry.removed || !(matches(entry.trigger) || matches(entry.other)))
                continue;
            entry.removed = 1;
            removals->push_back(key);
        }
    }
}

void PhysicsManager::ForgetColliderPairs(Collider& collider)
{
    ForgetPairs([&](Collider* c) { return c == &collider; });
}

void PhysicsManager::ForgetRigidbodyPairs(Rigidbody& body)
{
    // The null test is needed because ForgetPairs does not filter out entries that lack a
    // collider.
    ForgetPairs([&](Collider* c) { return c != nullptr && c->GetAttachedRigidbody() == &body; });
}

template <typename TPredicate>
void PhysicsManager::RegisterStayPairs(TPredicate matches)
{
    for (const auto& [key, entry] : m_TrackedPairs)
    {
        // Pairs already flagged or missing a collider are passed over, so the predicates of this
        // function may use the pointer without a null test.
        if (entry.removed || entry.trigger == nullptr || entry.other == nullptr)
            continue;
        if (!matches(entry.trigger) && !matches(entry.other))
            continue;
        // Creates the stay entry or reuses the one under the same key, so registering a pair twice
        // does not duplicate it.
        TriggerPairEntry& stay = m_StayPairs[key];
        stay.removed = 0;
        stay.trigger = entry.trigger;
        stay.other = entry.other;
    }
}

void PhysicsManager::RegisterStayPairsOfCollider(Collider& collider)
{
    RegisterStayPairs([&](Collider* c) { return c == &collider; });
}

void PhysicsManager::RegisterStayPairsOfRigidbody(Rigidbody& body)
{
    RegisterStayPairs([&](Collider* c) { return c->GetAttachedRigidbody() == &body; });
}

namespace
{
void PhysicsManagerInterpolationPhase()
{
    if (!GetPlayStateActiveThisFrame())
        return;
    PhysicsManager* manager = GetPhysicsManager();
    const TimeManager* time = TimeManagerInstance();
    // Interpolation works from the active time, the fixed time and the step length, so unlike the
    // pre-fixed phase it does nothing without a time manager.
    if (manager != nullptr && time != nullptr)
        manager->InterpolateBodies(time->GetActiveTime(), time->GetFixedTime(), time->GetFixedTimestep());
}
} // namespace
