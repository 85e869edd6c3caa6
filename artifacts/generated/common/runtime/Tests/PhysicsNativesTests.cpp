// Physics natives through the script classes: the scene's ray queries (the
// direction check, the hit records and their collider wrappers) against a
// physics scene of boxes, one collider's own ray cast, the collider and body
// values that cross, the physics class cache and the script Collision the
// physics module makes; a dead collider raises instead of reaching the engine.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "Runtime/Mono/IPhysics.h"
#include "Runtime/Mono/IRaycast.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/physics/PhysXRaycast.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/physics/PhysicsModule.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/physics/SphereCollider.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// The physics classes are registered once for the whole program (the mesh
// natives' tests do it); registering them twice only logs class conflicts.
class PhysicsNativesTest : public testing::Test
{
protected:
    void SetUp() override { EnsureIcallWorld(); }

    // A collider of the class on a script-visible object of its own.
    template <typename T>
    T* AddCollider(const char* name)
    {
        // Only the latest object is remembered. A test that calls this more than once must destroy
        // the earlier object first, or TearDown will not reach it.
        m_Object = NewScriptTestObject(name);
        T* collider = NewTestObject<T>();
        m_Object->AddComponentInternal(collider);
        return collider;
    }
    void TearDown() override
    {
        // Null when the test has already destroyed its object, so it is not destroyed twice.
        if (m_Object != nullptr)
            DestroyScriptTestObject(m_Object);
    }
    template <typename W>
    static Ref<W> WrapperOf(::Object* collider)
    {
        // The caller chooses the script type, which has to match the engine object's class or one
        // of its bases.
        return Ref<W>::FromObject(ScriptWrapperOf(collider));
    }

    GameObject* m_Object = nullptr;
};

TEST_F(PhysicsNativesTest, TheTriggerFlagOfAnyColliderReachesTheEngineAndReadsBack)
{
    struct Case
    {
        const char* name;
        bool sphere;
    };
    const Case cases[] = {{"sphere", true}, {"box", false}};
    // The same base-class accessors are run against two concrete colliders, since the wrapper is
    // held as the common Collider type in both rounds.
    for (const Case& c : cases)
    {
        ::Collider* collider = c.sphere ? static_cast<::Collider*>(AddCollider<::SphereCollider>(c.name))
                                        : AddCollider<::BoxCollider>(c.name);
        Ref<VeltoEngine::Collider> wrapper = WrapperOf<VeltoEngine::Collider>(collider);
        ASSERT_TRUE(wrapper.Get() != nullptr) << c.name;
        EXPECT_FALSE(wrapper->get_isTrigger()) << c.name;
        wrapper->set_isTrigger(true);
        EXPECT_TRUE(collider->GetIsTrigger()) << c.name;
        EXPECT_TRUE(wrapper->get_isTrigger()) << c.name;
        // The engine's own changes are what the script reads.
        collider->SetIsTrigger(false);
        EXPECT_FALSE(wrapper->get_isTrigger()) << c.name;
        // Destroyed inside the loop because the next AddCollider overwrites the pointer. It is
        // then cleared so that TearDown does not destroy the last one again.
        DestroyScriptTestObject(m_Object);
        m_Object = nullptr;
    }
}

TEST_F(PhysicsNativesTest, ASphereRadiusReachesTheEngineUnscaledAndReadsBack)
{
    auto* sphere = AddCollider<::SphereCollider>("sphere");
    // With a scale of 2 a world-space radius would read 1.0. The expected 0.5 shows that the value
    // crosses in local units.
    m_Object->GetTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Ref<VeltoEngine::SphereCollider> wrapper = WrapperOf<VeltoEngine::SphereCollider>(sphere);
    EXPECT_FLOAT_EQ(wrapper->get_radius(), 0.5f);
    wrapper->set_radius(0.7f);
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 0.7f);
    EXPECT_FLOAT_EQ(wrapper->get_radius(), 0.7f);
    // The change is made on the engine side, so the wrapper has to read the live value and not one
    // kept from its own setter.
    sphere->SetRadius(1.25f);
    EXPECT_FLOAT_EQ(wrapper->get_radius(), 1.25f);
}

TEST_F(PhysicsNativesTest, ADestroyedOrNullColliderRaisesNullReferenceWithAnEmptyMessage)
{
    auto* sphere = AddCollider<::SphereCollider>("doomed");
    // The reference keeps the script object alive after the engine object is gone, which is the
    // state the calls below need.
    Ref<VeltoEngine::SphereCollider> dead = WrapperOf<VeltoEngine::SphereCollider>(sphere);
    DestroyScriptTestObject(m_Object);
    m_Object = nullptr;
    // A null self cannot go through the wrapper's members, so these two call the natives by
    // signature.
    static InternalCall<int32_t(VeltoEngine::Collider*)> s_GetTrigger("VeltoEngine.Collider::get_isTrigger()");
    static InternalCall<float(VeltoEngine::SphereCollider*)> s_GetRadius("VeltoEngine.SphereCollider::get_radius()");
    // The list mixes getters and setters on the dead wrapper with natives given null; each must
    // raise the same exception with the same message.
    const std::function<void()> calls[] = {
        [&] { dead->get_isTrigger(); },  [&] { dead->set_isTrigger(true); }, [&] { dead->get_radius(); },
        [&] { dead->set_radius(1.0f); }, [] { s_GetTrigger(nullptr); },      [] { s_GetRadius(nullptr); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>(call), "");
}

// A physics scene of its own for the test: the manager in its table slot and
// the physics module installed, both taken away again at the end so that the
// program's other tests see no physics. Game objects are destroyed first.
class PhysicsNativesScene
{
public:
    PhysicsNativesScene()
    {
        EnsureIcallWorld();
        // Inside this class Object is also the name of a method, but a name before :: is looked up
        // only among types and namespaces, so this still means the engine class.
        m_Manager = static_cast<PhysicsManager*>(
            Object::Produce(PhysicsManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // The manager goes into its table slot before the module is installed and before the
        // manager is reset and loaded.
        SetManagerInTable(kPhysicsManagerSlot, m_Manager);
        InstallPhysicsModule();
        // The query interface is remembered here so that the destructor can put it back after
        // uninstalling the module.
        m_PreviousRaycast = ModuleRegistry::Raycast();
        ModuleRegistry::SetRaycast(GetPhysXRaycast());
        m_Manager->Reset();
        m_Manager->OnLoaded(0);
    }
    ~PhysicsNativesScene()
    {
        // Objects are destroyed in reverse order of creation, while the manager and the module are
        // still in place for the colliders and bodies on them.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyScriptTestObject(*it);
        m_Manager->Reset();
        UninstallPhysicsModule();
        ModuleRegistry::SetRaycast(m_PreviousRaycast);
        // The slot is emptied before the manager is destroyed, so the table does not hold a
        // pointer to a dead manager.
        SetManagerInTable(kPhysicsManagerSlot, nullptr);
        DestroyObject(m_Manager);
    }
    // The destructor takes down program-wide state, so a copy would take it down a second time.
    PhysicsNativesScene(const PhysicsNativesScene&) = delete;
    PhysicsNativesScene& operator=(const PhysicsNativesScene&) = delete;

    GameObject& Object(const char* name, const Vector3f& position)
    {
        GameObject* object = NewScriptTestObject(name);
        object->GetTransform()->SetPosition(position);
        // The scene owns the object from here on. Tests get a reference and must end its life
        // through Destroy, not directly.
        m_Objects.push_back(object);
        return *object;
    }
    template <typename T>
    T& Add(GameObject& object)
    {
        T* component = NewTestObject<T>();
        object.AddComponentInternal(component);
        return *component;
    }
    void Destroy(GameObject& object)
    {
        // The object must come from this scene and still be listed, because erasing the end
        // iterator is undefined. Removing it from the list keeps the destructor from destroying it
        // again.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &object));
        DestroyScriptTestObject(&object);
    }
    // A unit box at the position.
    ::BoxCollider& Box(const char* name, const Vector3f& position)
    {
        return Add<::BoxCollider>(Object(name, position));
    }

private:
    PhysicsManager* m_Manager = nullptr;
    IRaycast* m_PreviousRaycast = nullptr;
    std::vector<GameObject*> m_Objects;
};

// Stands between the natives and the scene queries: counts and keeps the rays
// it is asked with and answers from the real queries, or with canned hits.
class RecordingRaycast : public IRaycast
{
public:
    // The real queries are read from the registry before this object takes their place. It must
    // therefore be created after the scene; as a local it is then destroyed first and puts the
    // real queries back before the scene tears them down.
    RecordingRaycast()
        : m_Real(ModuleRegistry::Raycast())
    {
        ModuleRegistry::SetRaycast(this);
    }
    ~RecordingRaycast() override { ModuleRegistry::SetRaycast(m_Real); }
    RecordingRaycast(const RecordingRaycast&) = delete;
    RecordingRaycast& operator=(const RecordingRaycast&) = delete;

    // Particle sweeps are only counted, with no hits written, and the trigger test after it does
    // the same. The count thus covers the whole interface and not just the rays.
    void SweepParticles(const CollisionQueryBatch*, int32_t, std::vector<ParticleCollisionHit>&, int32_t, bool, int32_t,
                        int32_t, bool) override
    {
        ++calls;
    }
    void TestParticles(TriggerQueryBatch*, size_t, Velto::Component* const*, int32_t) override { ++calls; }
    bool Raycast(const PhysicsRay& ray, int32_t layerMask, int32_t triggers, RaycastHit& hit,
                 float maxDistance) override
    {
        ++calls;
        // The ray is kept as it arrives, so tests can see what the native made of the script's
        // direction.
        rays.push_back(ray);
        return m_Real->Raycast(ray, layerMask, triggers, hit, maxDistance);
    }
    void RaycastAll(const PhysicsRay& ray, int32_t layerMask, int32_t triggers, std::vector<RaycastHit>& hits,
                    float maxDistance) override
    {
        ++calls;
        rays.push_back(ray);
        // An empty canned list means that the real scene is asked. A test can therefore not use it
        // to fake a query without hits.
        if (canned.empty())
            m_Real->RaycastAll(ray, layerMask, triggers, hits, maxDistance);
        else
            hits.insert(hits.end(), canned.begin(), canned.end());
    }
    // Forwarded without counting, since it looks up a hit that already exists and casts no ray.
    GameObject* GetHitGameObject(const RaycastHit& hit) const override { return m_Real->GetHitGameObject(hit); }

    int calls = 0;
    std::vector<PhysicsRay> rays;
    std::vector<RaycastHit> canned;

private:
    IRaycast* m_Real;
};

InternalCall<int32_t(Vector3f*, Vector3f*, VeltoEngine::RaycastHit*, float, int32_t, int32_t)>& PhysicsRaycastCall()
{
    // A function-local static is constructed on the first call and not at program start. The
    // vectors and the hit record cross as pointers, the layer mask and trigger setting as plain
    // int32 values.
    static InternalCall<int32_t(Vector3f*, Vector3f*, VeltoEngine::RaycastHit*, float, int32_t, int32_t)> s_Call(
        "VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast(VeltoEngine.Vector3&,VeltoEngine.Vector3&,"
        "VeltoEngine.RaycastHit&,System.Single,System.Int32,VeltoEngine.QueryTriggerInteraction)");
    return s_Call;
}

InternalCall<int32_t(Vector3f*, Vector3f*, float, int32_t, int32_t)>& PhysicsRaycastTestCall()
{
    // The same query without a hit record, for callers that only need a yes or no.
    static InternalCall<int32_t(Vector3f*, Vector3f*, float, int32_t, int32_t)> s_Call(
        "VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest(VeltoEngine.Vector3&,VeltoEngine.Vector3&,"
        "System.Single,System.Int32,VeltoEngine.QueryTriggerInteraction)");
    return s_Call;
}

InternalCall<Array<VeltoEngine::RaycastHit>*(Vector3f*, Vector3f*, float, int32_t, int32_t)>& PhysicsRaycastAllCall()
{
    // The array comes back as a raw pointer; the tests wrap it in a Ref before they use it.
    static InternalCall<Array<VeltoEngine::RaycastHit>*(Vector3f*, Vector3f*, float, int32_t, int32_t)> s_Call(
        "VeltoEngine.Physics::INTERNAL_CALL_RaycastAll(VeltoEngine.Vector3&,VeltoEngine.Vector3&,System.Single,"
        "System.Int32,VeltoEngine.QueryTriggerInteraction)");
    return s_Call;
}

constexpr float kNoLimit = std::numeric_limits<float>::infinity();

TEST(PhysicsQueryNativesTest, ATinyDirectionNeverReachesTheSceneAndALongOneIsMadeUnitLength)
{
    PhysicsNativesScene scene;
    ::BoxCollider& near = scene.Box("near", Vector3f(0, 0, 5));
    scene.Box("far", Vector3f(0, 0, 10));
    Ref<VeltoEngine::Collider> nearWrapper = Ref<VeltoEngine::Collider>::FromObject(ScriptWrapperOf(&near));
    // Declared after the scene so that it wraps the scene's queries and is destroyed before them.
    RecordingRaycast recorder;
    Vector3f origin(0, 0, 0);

    // A zero vector, one of length 5e-6, and a NaN. The NaN matters because it compares false with
    // everything, so a check of the form length < limit would let it through.
    const Vector3f tiny[] = {Vector3f(0, 0, 0), Vector3f(0, 0, 5e-6f),
                             Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0)};
    // Taken by value because the natives want a pointer to a non-const vector.
    for (Vector3f direction : tiny)
    {
        VeltoEngine::RaycastHit hit;
        EXPECT_EQ(PhysicsRaycastCall()(&origin, &direction, &hit, kNoLimit, -1, 0), 0);
        EXPECT_EQ(PhysicsRaycastTestCall()(&origin, &direction, kNoLimit, -1, 0), 0);
        Ref<Array<VeltoEngine::RaycastHit>> all = Ref<Array<VeltoEngine::RaycastHit>>::FromObject(
            PhysicsRaycastAllCall()(&origin, &direction, kNoLimit, -1, 0));
        // A rejected direction still gives an array, with no elements, so scripts can loop over
        // the result without a null check.
        ASSERT_TRUE(all.Get() != nullptr);
        EXPECT_EQ(all->Count(), 0);
    }
    // Three directions through three natives make nine calls, and none of them may reach the
    // scene.
    EXPECT_EQ(recorder.calls, 0);

    // (0, 0, 2) asks exactly what (0, 0, 1) asks and gets the same answers.
    std::vector<float> distances[2];
    for (int i = 0; i < 2; ++i)
    {
        Vector3f direction(0, 0, i == 0 ? 1.0f : 2.0f);
        VeltoEngine::RaycastHit hit;
        EXPECT_EQ(PhysicsRaycastCall()(&origin, &direction, &hit, kNoLimit, -1, 0), 1);
        // The box is one unit wide and centred at z 5, so its near face is at 5 - 0.5 = 4.5.
        EXPECT_FLOAT_EQ(hit.m_Distance, 4.5f);
        EXPECT_EQ(hit.m_Collider.Get(), nearWrapper.Get());
        EXPECT_EQ(PhysicsRaycastTestCall()(&origin, &direction, kNoLimit, -1, 0), 1);
        // A limit short of the box misses it.
        EXPECT_EQ(PhysicsRaycastTestCall()(&origin, &direction, 4.0f, -1, 0), 0);
        Ref<Array<VeltoEngine::RaycastHit>> all = Ref<Array<VeltoEngine::RaycastHit>>::FromObject(
            PhysicsRaycastAllCall()(&origin, &direction, kNoLimit, -1, 0));
        ASSERT_TRUE(all.Get() != nullptr);
        for (int32_t k = 0; k < all->Count(); ++k)
            distances[i].push_back((*all)[k].m_Distance);
    }
    // Both boxes are hit, so each round collects two distances. They are compared between the
    // rounds, which leaves the order of the hits open.
    EXPECT_EQ(distances[0].size(), 2u);
    EXPECT_EQ(distances[0], distances[1]);
    // Each round sends four rays: one hit query, two tests and one query for all hits. Two rounds
    // make 8.
    ASSERT_EQ(recorder.rays.size(), 8u);
    for (const PhysicsRay& ray : recorder.rays)
    {
        // The second round passed a z of 2, so seeing 1 here proves that the direction was made
        // unit length before the query.
        EXPECT_FLOAT_EQ(ray.direction.z, 1.0f);
        EXPECT_EQ(ray.direction.x, 0.0f);
    }
}

TEST(PhysicsQueryNativesTest, AMissedRaycastLeavesNoStaleColliderInTheRecord)
{
    PhysicsNativesScene scene;
    ::BoxCollider& box = scene.Box("box", Vector3f(0, 0, 5));
    Ref<VeltoEngine::Collider> wrapper = Ref<VeltoEngine::Collider>::FromObject(ScriptWrapperOf(&box));
    Vector3f origin(0, 0, 0);
    // The first direction is a real miss in the scene, the second is turned away before the scene
    // is asked. Both paths have to clear the record.
    const Vector3f directions[] = {Vector3f(0, 1, 0), Vector3f(0, 0, 0)};
    for (Vector3f direction : directions)
    {
        VeltoEngine::RaycastHit hit;
        // The record starts with a live wrapper in it, so a native that simply returned on a miss
        // would leave this collider behind.
        hit.m_Collider = wrapper;
        EXPECT_EQ(PhysicsRaycastCall()(&origin, &direction, &hit, kNoLimit, -1, 0), 0);
        EXPECT_EQ(hit.m_Collider.Get(), nullptr);
    }
}

TEST(PhysicsQueryNativesTest, RaycastAllMakesAnArrayOfTheCachedClassWithOneWrapperOrNullPerHitInOrder)
{
    PhysicsNativesScene scene;
    ::BoxCollider& first = scene.Box("first", Vector3f(0, 0, 5));
    ::BoxCollider& second = scene.Box("second", Vector3f(0, 0, 10));
    RecordingRaycast recorder;
    // This is the engine's own hit record, holding a collider pointer; the script record of the
    // same name holds a wrapper.
    RaycastHit hit;
    // The hits are listed from far to near. If the native sorted them, or dropped the one without
    // a collider, the index checks below would fail.
    hit.distance = 9.5f;
    hit.collider = &second;
    recorder.canned.push_back(hit);
    hit.distance = 7.0f;
    hit.collider = nullptr;
    recorder.canned.push_back(hit);
    hit.distance = 4.5f;
    hit.collider = &first;
    recorder.canned.push_back(hit);

    Vector3f origin(0, 0, 0);
    Vector3f direction(0, 0, 1);
    Ref<Array<VeltoEngine::RaycastHit>> all =
        Ref<Array<VeltoEngine::RaycastHit>>::FromObject(PhysicsRaycastAllCall()(&origin, &direction, kNoLimit, -1, 0));
    ASSERT_TRUE(all.Get() != nullptr);
    const PhysicsScriptingClasses* classes = PhysicsScriptingClassesInstance();
    ASSERT_NE(classes, nullptr);
    // The array's class must be the one-dimensional array of the cached hit class, not merely an
    // array with the same layout.
    EXPECT_EQ(scripting::ClassOf(reinterpret_cast<ScriptingObjectPtr>(all.Get())),
              scripting::ArrayClassOf(classes->raycastHit, 1));
    ASSERT_EQ(all->Count(), 3);
    EXPECT_FLOAT_EQ((*all)[0].m_Distance, 9.5f);
    EXPECT_EQ(static_cast<ScriptingObjectPtr>((*all)[0].m_Collider.Get()), ScriptWrapperOf(&second));
    EXPECT_FLOAT_EQ((*all)[1].m_Distance, 7.0f);
    // A hit without a collider keeps its place and its distance and only has a null wrapper.
    EXPECT_EQ((*all)[1].m_Collider.Get(), nullptr);
    EXPECT_EQ(static_cast<ScriptingObjectPtr>((*all)[2].m_Collider.Get()), ScriptWrapperOf(&first));
    // The hit list is not carried into the next query.
    recorder.canned.clear();
    // With the canned list empty the real scene answers, and a ray straight up misses both boxes.
    // Anything in the result would be left over from the first query.
    direction = Vector3f(0, 1, 0);
    all =
        Ref<Array<VeltoEngine::RaycastHit>>::FromObject(PhysicsRaycastAllCall()(&origin, &direction, kNoLimit, -1, 0));
    ASSERT_TRUE(all.Get() != nullptr);
    EXPECT_EQ(all->Count(), 0);
}

TEST(ColliderNativesTest, AColliderAnswersItsOwnRaycastOnlyAndClearsTheSlotFirst)
{
    PhysicsNativesScene scene;
    ::BoxCollider& near = scene.Box("near", Vector3f(0, 0, 5));
    ::BoxCollider& far = scene.Box("far", Vector3f(0, 0, 10));
    Ref<VeltoEngine::Collider> nearWrapper = Ref<VeltoEngine::Collider>::FromObject(ScriptWrapperOf(&near));
    Ref<VeltoEngine::Collider> farWrapper = Ref<VeltoEngine::Collider>::FromObject(ScriptWrapperOf(&far));
    VeltoEngine::Ray ray;
    ray.m_Origin = VeltoEngine::Vector3(0, 0, 0);
    ray.m_Direction = VeltoEngine::Vector3(0, 0, 1);

    VeltoEngine::RaycastHit hit;
    // The near box stands between the origin and the far one, yet the far collider reports its own
    // face at 10 - 0.5 = 9.5. A scene query would have stopped at 4.5.
    EXPECT_TRUE(farWrapper->Raycast(ray, hit, kNoLimit));
    EXPECT_FLOAT_EQ(hit.m_Distance, 9.5f);
    EXPECT_EQ(hit.m_Collider.Get(), farWrapper.Get());
    EXPECT_FLOAT_EQ(hit.m_Point.z, 9.5f);
    // Too short for the far box, though the near one is on the way.
    hit.m_Collider = nearWrapper;
    // A limit of 8.0 reaches past the near box but not to 9.5. The near wrapper put into the
    // record beforehand must be gone after the miss.
    EXPECT_FALSE(farWrapper->Raycast(ray, hit, 8.0f));
    EXPECT_EQ(hit.m_Collider.Get(), nullptr);

    // A collider with no physics shape (its object is inactive) is never hit.
    GameObject& idle = scene.Object("idle", Vector3f(0, 0, 2));
    // The object is deactivated before the collider is added, so no shape is made for it. The
    // assert after it makes sure the test really covers the case without a shape.
    idle.Deactivate(kDeactivateNormal);
    ::BoxCollider& shapeless = scene.Add<::BoxCollider>(idle);
    ASSERT_EQ(shapeless.GetShape(), nullptr);
    Ref<VeltoEngine::Collider> shapelessWrapper = Ref<VeltoEngine::Collider>::FromObject(ScriptWrapperOf(&shapeless));
    hit.m_Collider = nearWrapper;
    EXPECT_FALSE(shapelessWrapper->Raycast(ray, hit, kNoLimit));
    EXPECT_EQ(hit.m_Collider.Get(), nullptr);
}

TEST(ColliderNativesTest, BodySizeAndAngularVelocityCrossBetweenScriptAndEngine)
{
    PhysicsNativesScene scene;
    GameObject& moving = scene.Object("moving", Vector3f(0, 5, 0));
    ::Rigidbody& body = scene.Add<::Rigidbody>(moving);
    ::BoxCollider& box = scene.Add<::BoxCollider>(moving);
    ::BoxCollider& ground = scene.Box("ground", Vector3f(0, 0, 0));
    auto boxWrapper = Ref<VeltoEngine::BoxCollider>::FromObject(ScriptWrapperOf(&box));
    auto groundWrapper = Ref<VeltoEngine::BoxCollider>::FromObject(ScriptWrapperOf(&ground));
    auto bodyWrapper = Ref<VeltoEngine::Rigidbody>::FromObject(ScriptWrapperOf(&body));

    // The body sits on the same object as the box, and its wrapper is the same script object on
    // each path. The ground has no body and must answer null.
    EXPECT_EQ(boxWrapper->get_attachedRigidbody().Get(), bodyWrapper.Get());
    EXPECT_EQ(groundWrapper->get_attachedRigidbody().Get(), nullptr);

    // A scale of 3 would turn the size into 3, 6, 12 if it were applied. The three different
    // components would also reveal swapped axes.
    moving.GetTransform()->SetLocalScale(Vector3f(3, 3, 3));
    box.SetSize(Vector3f(1, 2, 4));
    const VeltoEngine::Vector3 size = boxWrapper->get_size();
    EXPECT_EQ(size.x, 1.0f);
    EXPECT_EQ(size.y, 2.0f);
    EXPECT_EQ(size.z, 4.0f);

    bodyWrapper->set_angularVelocity(VeltoEngine::Vector3(0.5f, -1.5f, 2.0f));
    // Checked on the engine side first, so the reading that follows cannot pass just because the
    // wrapper kept what it was given.
    EXPECT_FLOAT_EQ(body.GetAngularVelocity().y, -1.5f);
    const VeltoEngine::Vector3 spin = bodyWrapper->get_angularVelocity();
    EXPECT_FLOAT_EQ(spin.x, 0.5f);
    EXPECT_FLOAT_EQ(spin.y, -1.5f);
    EXPECT_FLOAT_EQ(spin.z, 2.0f);

    // Dead selves raise as every component native does.
    VeltoEngine::Ray ray;
    ray.m_Direction = VeltoEngine::Vector3(0, 0, 1);
    VeltoEngine::RaycastHit hit;
    // Goes through the scene so that its list forgets the object. The box and the body die with
    // it, while their wrappers are kept alive by the references.
    scene.Destroy(moving);
    const std::function<void()> calls[] = {
        [&] { boxWrapper->get_size(); },
        [&] { boxWrapper->get_attachedRigidbody(); },
        [&] { boxWrapper->Raycast(ray, hit, kNoLimit); },
        [&] { bodyWrapper->get_angularVelocity(); },
        [&] { bodyWrapper->set_angularVelocity(VeltoEngine::Vector3(1, 0, 0)); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>(call), "");
}

TEST(PhysicsClassCacheTest, SixEntriesInOrderBuiltOnFirstUseAndRebuiltAfterAClear)
{
    // A row without a method name stands for an entry that caches only a class.
    struct Expected
    {
        const char* className;
        const char* methodName;
        bool required;
    };
    const Expected expected[] = {
        {"Collision", nullptr, true}, {"ContactPoint", nullptr, false}, {"ControllerColliderHit", nullptr, true},
        {"Physics", "Raycast", true}, {"Physics", "RaycastAll", true},  {"RaycastHit", nullptr, false},
    };
    size_t count = 0;
    const ScriptClassCacheEntry* entries = PhysicsScriptingClassesEntries(count);
    ASSERT_EQ(count, std::size(expected));
    // Offsets are summed in pointer units: a class entry takes one pointer, a method entry two.
    // With 8-byte pointers the six entries start at 0, 8, 16, 24, 40 and 56. Reordering the
    // cache's fields or its entries alone breaks this match.
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_STREQ(entries[i].nameSpace, "VeltoEngine") << i;
        EXPECT_STREQ(entries[i].className, expected[i].className) << i;
        if (expected[i].methodName == nullptr)
            EXPECT_EQ(entries[i].methodName, nullptr) << i;
        else
            EXPECT_STREQ(entries[i].methodName, expected[i].methodName) << i;
        EXPECT_EQ(entries[i].required, expected[i].required) << i;
        EXPECT_EQ(entries[i].offset, offset) << i;
        offset += (expected[i].methodName != nullptr ? 2 : 1) * sizeof(void*);
    }

    EnsureIcallWorld();
    // The first round clears whatever earlier tests built. The second proves that a cache built
    // here can be cleared and built again.
    for (int build = 0; build < 2; ++build)
    {
        RunScriptClassCacheClearers();
        // This accessor only looks and must not build; the Instance call below is what builds on
        // first use.
        EXPECT_EQ(PhysicsScriptingClassesIfBuilt(), nullptr);
        ScopedLogCapture log;
        PhysicsScriptingClasses* classes = PhysicsScriptingClassesInstance();
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(PhysicsScriptingClassesIfBuilt(), classes);
        EXPECT_NE(classes->collision, nullptr);
        EXPECT_NE(classes->controllerColliderHit, nullptr);
        EXPECT_NE(classes->physicsRaycast.method, nullptr);
        EXPECT_NE(classes->physicsRaycastAll.method, nullptr);
        EXPECT_NE(classes->raycastHit, nullptr);
        EXPECT_NE(classes->contactPoint, nullptr);
        // An empty log shows that every class and method was found without a complaint, including
        // the entries not marked as required.
        EXPECT_EQ(log.Entries().size(), 0u) << log.ConsoleText();
        // The fill list builds it again too.
        RunScriptClassCacheFillers();
        EXPECT_NE(PhysicsScriptingClassesIfBuilt(), nullptr);
    }
}

TEST(PhysicsClassCacheTest, ConvertCollisionMakesAScriptCollisionOfTheOtherSidesWrappers)
{
    PhysicsNativesScene scene;
    GameObject& a = scene.Object("a", Vector3f(0, 0, 0));
    ::Rigidbody& bodyA = scene.Add<::Rigidbody>(a);
    ::SphereCollider& colliderA = scene.Add<::SphereCollider>(a);
    GameObject& b = scene.Object("b", Vector3f(0, 3, 0));
    ::Rigidbody& bodyB = scene.Add<::Rigidbody>(b);
    ::BoxCollider& colliderB = scene.Add<::BoxCollider>(b);

    CollisionReport report;
    report.firstBody = &bodyA;
    report.secondBody = &bodyB;
    report.firstCollider = &colliderA;
    report.secondCollider = &colliderB;
    report.impulse = Vector3f(0, 4, 0);
    // The components differ in size and sign, so a missing or partial sign change would be
    // noticed.
    report.relativeVelocity = Vector3f(1, -2, 3);
    ContactPointNode touch;
    touch.first = &colliderA;
    touch.second = &colliderB;
    touch.point = Vector3f(0, 1.5f, 0);
    touch.normal = Vector3f(0, 1, 0);
    touch.separation = -0.01f;
    report.contacts.push_back(touch);
    struct Case
    {
        uint8_t side;
        ::Rigidbody* body;
        ::Collider* collider;
        float velocitySign;
    };
    // The body and collider named here belong to the other side. Receiver 0 gets the second pair
    // and a negated velocity, (-1, 2, -3); receiver 1 gets the first pair and the velocity as
    // reported, (1, -2, 3).
    const Case cases[] = {{0, &bodyB, &colliderB, -1.0f}, {1, &bodyA, &colliderA, 1.0f}};
    for (const Case& c : cases)
    {
        // One report serves both receivers; only the side changes, so the conversion must not
        // alter the report itself.
        report.receiverSide = c.side;
        auto* made = static_cast<ScriptingObjectPtr>(ModuleRegistry::Physics()->ConvertCollision(report));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(scripting::ClassOf(made), PhysicsScriptingClassesInstance()->collision);
        Ref<VeltoEngine::Collision> collision = Ref<VeltoEngine::Collision>::FromObject(made);
        EXPECT_EQ(static_cast<ScriptingObjectPtr>(collision->get_rigidbody().Get()), ScriptWrapperOf(c.body));
        EXPECT_EQ(static_cast<ScriptingObjectPtr>(collision->get_collider().Get()), ScriptWrapperOf(c.collider));
        // The impulse is handed on with the same sign to both sides, unlike the relative velocity.
        EXPECT_EQ(collision->GetFirstVector().y, 4.0f);
        EXPECT_EQ(collision->GetSecondVector().x, c.velocitySign * 1.0f);
        EXPECT_EQ(collision->GetSecondVector().y, c.velocitySign * -2.0f);
        // The contact as the receiving side sees it: its own collider first,
        // the normal pointing away from the other one.
        Ref<Array<VeltoEngine::ContactPoint>> contacts = collision->GetContacts();
        ASSERT_NE(contacts.Get(), nullptr);
        ASSERT_EQ(contacts->get_Length(), 1);
        const VeltoEngine::ContactPoint& contact = (*contacts)[0];
        EXPECT_EQ(contact.get_point().y, 1.5f);
        // The reported normal is y 1. Receiver 0 has a sign of -1 and so sees +1, receiver 1 sees
        // -1.
        EXPECT_EQ(contact.get_normal().y, -c.velocitySign);
        EXPECT_EQ(contact.get_separation(), -0.01f);
        // The two branches have different types, and the cast gives the conditional a common base
        // to convert to.
        const ::Collider* self = c.side == 0 ? static_cast<::Collider*>(&colliderA) : &colliderB;
        EXPECT_EQ(contact.GetThisColliderInstanceID(), self->GetInstanceID());
        EXPECT_EQ(contact.GetOtherColliderInstanceID(), c.collider->GetInstanceID());
    }
    // A static other side gives a null body.
    report.receiverSide = 1;
    // For receiver 1 the other side is the first one, so removing the first body is what makes the
    // other side static.
    report.firstBody = nullptr;
    auto* made = static_cast<ScriptingObjectPtr>(ModuleRegistry::Physics()->ConvertCollision(report));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Ref<VeltoEngine::Collision>::FromObject(made)->get_rigidbody().Get(), nullptr);
}
// A ball with a body falls under gravity on the physics steps onto a static
// box; its script's collision message carries a script Collision naming the
// box, with no body on that side.
TEST(PhysicsClassCacheTest, AFallingBodysScriptReceivesTheCollisionWithTheOtherSidesWrappers)
{
    PhysicsNativesScene scene;
    // The ball starts at y 2. Its radius of 0.5 and the box top at 0.5 bring the first touch at a
    // centre height of about 1.
    GameObject& ball = scene.Object("ball", Vector3f(0, 2, 0));
    ::Rigidbody& body = scene.Add<::Rigidbody>(ball);
    scene.Add<::SphereCollider>(ball);
    AddScript<GameScripts::CollisionReceiver>(ball);
    scene.Box("ground", Vector3f(0, 0, 0));
    auto bodyWrapper = Ref<VeltoEngine::Rigidbody>::FromObject(ScriptWrapperOf(&body));
    auto transform = Ref<VeltoEngine::Transform>::FromObject(ScriptWrapperOf(ball.GetTransform()));
    GameScripts::ScriptLog().clear();
    float lowest = 2.0f;
    // At most 100 steps of 0.02, two simulated seconds. The loop ends with the first logged
    // message, so contact that lasts cannot add further entries.
    for (int step = 0; step < 100 && GameScripts::ScriptLog().empty(); ++step)
    {
        GetPhysicsManager()->FixedUpdateWithDelta(0.02f);
        // The height is read through the script transform, which shows that the physics step's
        // movement reaches scripts as well.
        lowest = std::min(lowest, transform->get_position().y);
    }
    // Read back through the natives: the ball came down and does not spin.
    EXPECT_LT(lowest, 1.5f);
    EXPECT_EQ(bodyWrapper->get_angularVelocity().x, 0.0f);
    ASSERT_EQ(GameScripts::ScriptLog().size(), 1u);
    // The dash fills the place of the body's name, since the box has none.
    EXPECT_EQ(GameScripts::ScriptLog()[0], "OnCollisionEnter ground -");
    // The contacts lie on the box's top face (y 0.5), the normal up towards
    // the ball.
    Ref<VeltoEngine::Collision> collision = GameScripts::CollisionReceiver::Last();
    ASSERT_NE(collision.Get(), nullptr);
    Ref<Array<VeltoEngine::ContactPoint>> contacts = collision->GetContacts();
    ASSERT_NE(contacts.Get(), nullptr);
    // The solver may report more than one contact point, so the count is only bounded from below
    // and each point is checked.
    ASSERT_GE(contacts->get_Length(), 1);
    for (int32_t i = 0; i < contacts->get_Length(); ++i)
    {
        const VeltoEngine::ContactPoint& contact = (*contacts)[i];
        EXPECT_NEAR(contact.get_normal().y, 1.0f, 1e-3f);
        EXPECT_NEAR(contact.get_point().y, 0.5f, 0.05f);
        EXPECT_NEAR(contact.get_point().x, 0.0f, 0.05f);
    }
    // The receiver keeps its last collision in static storage. Clearing it stops the script object
    // from being held beyond this test.
    GameScripts::CollisionReceiver::Last() = nullptr;
}
// An Animator's root motion on an object with a real body: the body takes
// the motion as its velocity and the Animator leaves the object where it is;
// without a body the Animator moves the object itself.
TEST(AnimatorRootMotionTest, ARealBodyTakesTheRootMotionAsItsVelocity)
{
    PhysicsNativesScene scene;
    CreatePlayableGraphManager();
    AnimationClip* stride = NewStrideClip();
    AnimatorController* walking = NewAnimatorTestController(stride, stride);
    // The run without a body comes first and shows that the clip really moves the object, so
    // standing still in the second run means something.
    for (const bool withBody : {false, true})
    {
        GameObject& root = scene.Object(withBody ? "carried" : "free", Vector3f(0, 0, 0));
        ::Rigidbody* body = nullptr;
        if (withBody)
        {
            body = &scene.Add<::Rigidbody>(root);
            // Without gravity the vertical velocity stays zero, and whatever velocity the body has
            // comes from the root motion.
            body->SetUseGravity(false);
        }
        auto* animator = NewTestObject<Animator>();
        // The controller has to be set before the component is loaded, as loading is what binds
        // it; the assert below checks that this worked.
        animator->m_Controller = walking;
        animator->m_ApplyRootMotion = true;
        root.AddComponentInternal(animator);
        animator->OnLoaded(0);
        ASSERT_TRUE(animator->IsBound());
        for (int frame = 0; frame < 3; ++frame)
        {
            GetPlayableGraphManager()->SetFrameTimeSource(PlayableTimeSource{0.1f, 0.1f});
            const PlayableFrameConditions playing;
            // The graph phases are run by hand in ascending slot order, three frames of 0.1 each.
            // No physics step is among them, so the body cannot move the object yet.
            for (int32_t slot : {31, 57, 60, 62, 74})
                GetPlayableGraphManager()->RunPhase(slot, playing);
        }
        const float x = root.GetTransform()->GetPosition().x;
        if (withBody)
        {
            // Exactly zero, because the velocity has been set but not yet applied. The step of 0.1
            // further down is what moves the object.
            EXPECT_EQ(x, 0.0f) << "the body took the motion";
            EXPECT_GT(body->GetVelocity().x, 0.0f);
            EXPECT_EQ(body->GetVelocity().y, 0.0f);
            // One physics step carries the object along.
            GetPhysicsManager()->FixedUpdateWithDelta(0.1f);
            EXPECT_GT(root.GetTransform()->GetPosition().x, 0.0f);
        }
        else
            EXPECT_GT(x, 0.1f) << "moved to the avatar root";
        // Each round's object is destroyed before the next begins, so no Animator is left using
        // the controller and clip when they are destroyed below.
        scene.Destroy(root);
    }
    DestroyObject(walking);
    DestroyObject(stride);
    DestroyPlayableGraphManager();
}
} // namespace
