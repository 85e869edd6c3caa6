#pragma once
// PhysicsManager: the global manager of 3-D physics (class ID 55, manager
// table slot 9). It starts the physics kit once per process (class init),
// owns the kit's one scene, the project's physics settings, the layer
// collision matrix and the simulation filter, the lists in which colliders
// and bodies register, and the kit's trigger and contact reports, which the
// fixed step turns into the script messages OnTrigger* / OnCollision*.
//
// Rules: main thread only. The kit's simulation runs as a task on the job
// system, but the step waits for it inside FixedUpdate, so no other code ever
// meets a running simulation. Messages sent to scripts run with immediate
// destruction refused; a handler may disable or destroy colliders, so the
// pair records are read again after every send.
#include <cstdint>
#include <map>
#include <vector>

#include "Platform/physx/PxPhysicsKit.h"
#include "Runtime/Mono/RaycastHit.h"
#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/GameManager.h"

class Collider;
class PhysicMaterial;
class Rigidbody;
class PhysicsManager;
struct RigidbodyInterpolationEntry;

// A warning a collider queues; reported, with the collider's description, at
// the next fixed step when still queued then.
struct PendingPhysicsWarning
{
    ListElement<PendingPhysicsWarning> node{this};
    const char* message = nullptr;
    Object* context = nullptr;
    // Set: reported as a warning; clear: as an error.
    uint8_t pending = 0;

    void Unlink() { node.RemoveFromList(); }
};

struct TriggerEvent
{
    int32_t status = 0; // 4 touch found, 16 touch lost
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

struct TriggerPairKey
{
    const physx::PxShape* trigger = nullptr;
    const physx::PxShape* other = nullptr;
    bool operator<(const TriggerPairKey& o) const
    {
        return trigger != o.trigger ? trigger < o.trigger : other < o.other;
    }
};

struct TriggerPairEntry
{
    uint8_t removed = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

struct ContactPointNode
{
    Collider* first = nullptr;
    Collider* second = nullptr;
    Vector3f point;
    Vector3f normal;
    float separation = 0.0f;
};

// One contacting shape pair of a step; the data of the collision messages.
struct CollisionReport
{
    int32_t events = 0; // 4 found, 8 persists, 16 lost
    uint8_t receiverSide = 0;
    Rigidbody* firstBody = nullptr;
    Rigidbody* secondBody = nullptr;
    Collider* firstCollider = nullptr;
    Collider* secondCollider = nullptr;
    Vector3f impulse;
    Vector3f relativeVelocity;
    std::vector<ContactPointNode> contacts;
};

// Scratch storage of the scene queries, reserved once and reused.
struct PhysicsQueryBuffers
{
    std::vector<physx::PxSweepHit> sweepHits;
    std::vector<physx::PxRaycastHit> raycastHits;
    std::vector<physx::PxOverlapHit> overlapHits;
    std::vector<Collider*> colliders;
    std::vector<RaycastHit> results;
};

class PhysicsManager : public GlobalGameManager, public physx::PxSimulationEventCallback
{
    VELTO_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int kDepthListCount = 64;
    static constexpr int kMaxDepth = 63;
    static constexpr uint16_t kFilterSuppress = physx::PxFilterFlag::eSUPPRESS;

    PhysicsManager(MemoryLabel label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void Reset() override;

    // Process-wide kit objects; null when physics is unavailable.
    static physx::PxPhysics* GetKitPhysics();
    static physx::PxScene* GetScene();
    static physx::PxCooking* GetCooking();
    static bool IsPhysicsAvailable() { return GetKitPhysics() != nullptr; }

    // Layer matrix: true when bit layerB of word layerA is clear. Layers outside
    // 0..31 are logged and answer false.
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;
    void IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore);
    static bool ShouldIgnoreColliderPair(const physx::PxFilterData& a, const physx::PxFilterData& b);
    static physx::PxU16 PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData data0,
                                            physx::PxFilterObjectAttributes attributes1, physx::PxFilterData data1,
                                            physx::PxU16& pairFlags, const void* constantBlock,
                                            physx::PxU32 constantBlockSize);

    void SetDefaultContactOffset(float value);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    // Copies the material named by m_DefaultMaterial into the kit's first
    // material (the one every collider without a material of its own uses);
    // without one, friction 0.6 / 0.6, no bounce, average combines.
    void UpdateDefaultMaterial();
    // The object m_DefaultMaterial resolved to at the last update, or null.
    PhysicMaterial* GetResolvedDefaultMaterial() const { return m_ResolvedDefaultMaterial; }
    // A material being destroyed stops being the resolved default.
    void ForgetDefaultMaterial(const PhysicMaterial& material);
    // Copies a material into a kit material (null: the material's own; nothing
    // when that is null too). Restitution is clamped to [0, 1].
    static void ApplyMaterialToKit(const PhysicMaterial& material, physx::PxMaterial* kitMaterial);
    void SetTransformNotifications(bool enabled) { m_TransformNotifications = enabled; }
    bool GetTransformNotifications() const { return m_TransformNotifications; }
    // Off while InterpolateBodies writes rendered poses: rigid bodies must not
    // take an interpolated pose for a move of their transform.
    bool GetBodyTransformNotifications() const { return m_BodyTransformNotifications; }
    void SetGravity(const Vector3f& gravity);

    // Registration lists.
    void SetRigidbodyDepth(int32_t depth, ListElement<Rigidbody>& entry);
    // The depth list holding the entry, or -1.
    int32_t FindRigidbodyDepth(const ListElement<Rigidbody>& entry) const;
    void LinkInterpolationEntry(ListElement<RigidbodyInterpolationEntry>& entry);
    void QueueWarning(PendingPhysicsWarning& warning);
    const ListElement<PendingPhysicsWarning>& GetPendingWarnings() const { return m_PendingWarnings; }
    void ForgetColliderPairs(Collider& collider);
    void ForgetRigidbodyPairs(Rigidbody& body);
    void RegisterStayPairsOfCollider(Collider& collider);
    void RegisterStayPairsOfRigidbody(Rigidbody& body);
    size_t GetStayPairCount() const { return m_StayPairs.size(); }
    size_t GetTrackedPairCount() const { return m_TrackedPairs.size(); }

    // The simulation phase with the time manager's fixed delta, and with a
    // given one (the fake clock of tests and tools).
    void FixedUpdate();
    void FixedUpdateWithDelta(float dt);
    void ResetInterpolatedPoses();
    void InterpolateBodies(double currentTime, double lastFixedTime, float fixedDelta);
    void ApplyRigidbodyConstraints(Rigidbody& body);
    // Counts the kit steps actually run (for tests and statistics).
    uint64_t GetSimulatedStepCount() const { return m_SimulatedSteps; }

    PhysicsQueryBuffers& GetQueryBuffers() { return m_QueryBuffers; }

    // Kit callbacks: record only.
    void onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count) override;
    void onWake(physx::PxActor**, physx::PxU32) override {}
    void onSleep(physx::PxActor**, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
                   physx::PxU32 count) override;
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override;

    // Settings.
    Vector3f m_Gravity{0.0f, -9.81f, 0.0f};
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = 0.01f;
    float m_BounceThreshold = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_EnableAdaptiveForce = false;
    bool m_QueriesHitBackfaces = false;
    bool m_EnablePCM = true;
    int32_t m_DefaultMaterial = 0;
    int32_t m_DefaultSolverIterations = 6;
    int32_t m_DefaultSolverVelocityIterations = 1;
    uint32_t m_LayerCollisionMatrix[32];
    bool m_ReportKitErrors = true;

    // The layer matrix as stored (count, words) for the transfers.
    template <typename TransferFunction>
    void TransferLayerMatrix(TransferFunction& transfer);

    // Turns the recorded reports into messages, then drops the pair records
    // flagged for removal (the end of every simulated step).
    void ProcessMessages();
    void PurgeRemovedTriggerPairs();

private:
    static void InitializeClass();
    static void CleanupClass();
    static void CreateScene(bool adaptiveForce, bool pcm);
    static void ReleaseScene();
    static void RecreateSceneIfEmpty();

    void SendTriggerEvents();
    void SendTriggerStay();
    void SendCollisionEvents();
    void ReportPendingWarnings();
    void SendTriggerMessage(Collider* trigger, Collider* other, const class ScriptMessageId& message);
    void FlagPair(std::map<TriggerPairKey, TriggerPairEntry>& map, std::vector<TriggerPairKey>& removals,
                  const TriggerPairKey& key);
    template <typename TPredicate>
    void ForgetPairs(TPredicate matches);
    template <typename TPredicate>
    void RegisterStayPairs(TPredicate matches);

    bool m_TransformNotifications = true;
    bool m_BodyTransformNotifications = true;
    PhysicMaterial* m_ResolvedDefaultMaterial = nullptr;
    std::vector<TriggerEvent> m_TriggerEvents;
    std::vector<CollisionReport> m_CollisionReports;
    std::vector<int32_t> m_BrokenJoints;
    std::map<TriggerPairKey, TriggerPairEntry> m_StayPairs;
    std::vector<TriggerPairKey> m_StayRemovals;
    std::map<TriggerPairKey, TriggerPairEntry> m_TrackedPairs;
    std::vector<TriggerPairKey> m_TrackedRemovals;
    ListElement<RigidbodyInterpolationEntry> m_InterpolationList;
    ListElement<Rigidbody> m_DepthLists[kDepthListCount];
    ListElement<PendingPhysicsWarning> m_PendingWarnings;
    PhysicsQueryBuffers m_QueryBuffers;
    uint64_t m_SimulatedSteps = 0;
};

// "ForceRecreateCollider": colliders of a hierarchy rebuild their shapes.
extern class ScriptMessageId kForceRecreateCollider;

// The manager of table slot 9, or null.
PhysicsManager* GetPhysicsManager();

// Registers the physics module's classes, message handlers and renames.
void RegisterPhysicsClasses();

// Formats and logs a physics message with the instance ID of its object.
void LogPhysicsMessage(uint32_t mode, int32_t instanceID, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
