// Physics benchmarks. Raycasts: 1,000 rays through PhysXRaycast::Raycast (the
// engine's filter, the kit's shapes and hit conversion) against 1,000
// closest-hit ray tests on a bare Bullet world holding the same 100 boxes.
// The masked case puts 800 boxes of a layer outside the rays' mask in front of
// those 100: the rays must find the same hits as without them, and the cost of
// the boxes they skip is what the case measures.
// Fixed step: PhysicsManager::FixedUpdateWithDelta with 500 moving bodies
// (simulation, write-back to transforms, message pass) against one
// stepSimulation of a bare world of 500 spheres.
// Moving static colliders: 1,000 spheres resting on a static floor (1,000
// touching pairs and more), 200 of them under a static box each; every
// step moves the 200 boxes through their transforms, which wakes the spheres
// they touch, and runs the fixed step. The baseline is a bare world of the same
// objects whose step moves the same 200 boxes, wakes their spheres from a list
// kept per box, and steps. Both check at the end that the touched spheres are
// awake and the others asleep.
//
// Moving static colliders, measured 2027-01-01 on a shared 15-core machine,
// pinned to core 5, CPU time per step, the kit at f66bb292 (every actor
// over a compound of its shapes) against the kit at dc6caa29 (a lone shape at
// its body's frame is the collision shape; the step's passes over contact
// points resolve shapes, filters and touches once per manifold run, keep
// points only for reported pairs, and walk the old and new pairs side by
// side). Each program ran with 10 repetitions in random interleaving of its
// two rows, the two programs alternated four times (40 repetitions a row):
//   load 28-39:  before 2174 us against 1066 us bare (2.04x; single
//                repetitions 1762-6019 and 1015-1943); after 1496 us against
//                1054 us (1.42x; 1332-2732 and 977-1578; per program
//                1.35-1.51x)
//   load 53-71:  before 2.10x (2251 / 1074 us), after 1.42x (1564 / 1102 us)
//   load 63-86:  before 2.53x (2952 / 1168 us), after 1.57x (1833 / 1170 us;
//                per program 1.52-1.65x)
// The bare world's time hardly moves with the load; the engine's step (the
// transforms, messages and the kit's pair maps, 16% of its samples in a
// profile, Bullet's narrow phase and solver 60%) grows with it. The raycast
// and 500-body rows did not change (137 against 141 us, 254 against 250 us
// medians at load 78-81).
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/physics/PhysXRaycast.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/physics/SphereCollider.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

namespace
{
const TestClassRegistration s_BenchGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_BenchTransforms(&RegisterTransformModule);
const TestClassRegistration s_BenchPhysics(&RegisterPhysicsClasses);

constexpr int kBenchRayCount = 1000;
constexpr int kBenchBoxGrid = 10;
constexpr int kBenchBodyCount = 500;

template <typename T>
T* BenchNew()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

GameObject* BenchObject(const Vector3f& position)
{
    GameObject* gameObject = BenchNew<GameObject>();
    gameObject->AddComponentInternal(BenchNew<Transform>());
    gameObject->SetActive(true);
    gameObject->GetTransform()->SetPosition(position);
    return gameObject;
}

PhysicsManager* BenchManager()
{
    EnsureObjectModelForTests();
    auto* manager = static_cast<PhysicsManager*>(GetManagerFromTable(kPhysicsManagerSlot));
    if (manager == nullptr)
    {
        manager = BenchNew<PhysicsManager>();
        SetManagerInTable(kPhysicsManagerSlot, manager);
    }
    return manager;
}

Vector3f BenchBoxPosition(int i)
{
    return Vector3f(static_cast<float>(i % kBenchBoxGrid) * 3.0f, static_cast<float>(i / kBenchBoxGrid) * 3.0f, 20.0f);
}

PhysicsRay BenchRay(int i)
{
    const float x = static_cast<float>(i % 30) - 1.0f;
    const float y = static_cast<float>((i / 30) % 30) - 1.0f;
    return PhysicsRay{Vector3f(x, y, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
}

// The grid of boxes the rays are cast at, on layer 0.
std::vector<GameObject*> BenchBoxGrid()
{
    std::vector<GameObject*> objects;
    for (int i = 0; i < kBenchBoxGrid * kBenchBoxGrid; ++i)
    {
        GameObject* gameObject = BenchObject(BenchBoxPosition(i));
        gameObject->AddComponentInternal(BenchNew<BoxCollider>());
        objects.push_back(gameObject);
    }
    return objects;
}

void BM_RaycastThroughPhysXRaycast(benchmark::State& state)
{
    BenchManager();
    std::vector<GameObject*> objects = BenchBoxGrid();
    PhysXRaycast& raycast = *GetPhysXRaycast();
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kBenchRayCount; ++i)
        {
            RaycastHit hit;
            hits += raycast.Raycast(BenchRay(i), -1, 0, hit, 100.0f) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    for (GameObject* gameObject : objects)
        gameObject->SetActive(false);
}
BENCHMARK(BM_RaycastThroughPhysXRaycast)->Unit(benchmark::kMicrosecond);

int BenchMaskedRayHits(PhysXRaycast& raycast, int32_t layerMask)
{
    int hits = 0;
    for (int i = 0; i < kBenchRayCount; ++i)
    {
        RaycastHit hit;
        hits += raycast.Raycast(BenchRay(i), layerMask, 0, hit, 100.0f) ? 1 : 0;
    }
    return hits;
}

void BM_RaycastPastMaskedOutColliders(benchmark::State& state)
{
    constexpr uint32_t kHiddenLayer = 9;
    constexpr int kHiddenPlanes = 8;
    constexpr int32_t kMask = 1; // layer 0 only
    BenchManager();
    std::vector<GameObject*> objects = BenchBoxGrid();
    PhysXRaycast& raycast = *GetPhysXRaycast();
    const int expected = BenchMaskedRayHits(raycast, kMask);
    for (int plane = 0; plane < kHiddenPlanes; ++plane)
    {
        for (int i = 0; i < kBenchBoxGrid * kBenchBoxGrid; ++i)
        {
            Vector3f position = BenchBoxPosition(i);
            position.z = 4.0f + 2.0f * static_cast<float>(plane);
            GameObject* gameObject = BenchObject(position);
            gameObject->SetLayer(kHiddenLayer);
            gameObject->AddComponentInternal(BenchNew<BoxCollider>());
            objects.push_back(gameObject);
        }
    }
    for (auto _ : state)
    {
        const int hits = BenchMaskedRayHits(raycast, kMask);
        if (hits != expected)
        {
            state.SkipWithError("masked-out colliders changed the hits");
            break;
        }
        benchmark::DoNotOptimize(hits);
    }
    for (GameObject* gameObject : objects)
        gameObject->SetActive(false);
}
BENCHMARK(BM_RaycastPastMaskedOutColliders)->Unit(benchmark::kMicrosecond);

struct BenchBulletWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    ~BenchBulletWorld()
    {
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
    }
};

void BM_RaycastThroughBareBullet(benchmark::State& state)
{
    BenchManager(); // Bullet's allocations go through the engine's, as in the other case
    BenchBulletWorld bullet;
    for (int i = 0; i < kBenchBoxGrid * kBenchBoxGrid; ++i)
    {
        bullet.shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(bullet.shapes.back().get());
        const Vector3f p = BenchBoxPosition(i);
        object->getWorldTransform().setOrigin(btVector3(p.x, p.y, p.z));
        bullet.world.addCollisionObject(object.get());
        bullet.objects.push_back(std::move(object));
    }
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kBenchRayCount; ++i)
        {
            const PhysicsRay ray = BenchRay(i);
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            const btVector3 to = from + btVector3(0, 0, 100.0f);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            bullet.world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_RaycastThroughBareBullet)->Unit(benchmark::kMicrosecond);

void BM_FixedUpdateOf500Bodies(benchmark::State& state)
{
    PhysicsManager* manager = BenchManager();
    std::vector<GameObject*> objects;
    for (int i = 0; i < kBenchBodyCount; ++i)
    {
        GameObject* gameObject =
            BenchObject(Vector3f(static_cast<float>(i % 25) * 3.0f, static_cast<float>(i / 25) * 3.0f, 100.0f));
        auto* body = BenchNew<Rigidbody>();
        gameObject->AddComponentInternal(body);
        gameObject->AddComponentInternal(BenchNew<SphereCollider>());
        body->SetUseGravity(false);
        body->SetVelocity(Vector3f(0.0f, 0.0f, 1.0f));
        objects.push_back(gameObject);
    }
    for (auto _ : state)
        manager->FixedUpdateWithDelta(0.02f);
    for (GameObject* gameObject : objects)
        gameObject->SetActive(false);
}
BENCHMARK(BM_FixedUpdateOf500Bodies)->Unit(benchmark::kMicrosecond);

void BM_StepSimulationOf500Bodies(benchmark::State& state)
{
    BenchManager();
    BenchBulletWorld bullet;
    bullet.world.setGravity(btVector3(0, 0, 0));
    bullet.shapes.push_back(std::make_unique<btSphereShape>(0.5f));
    for (int i = 0; i < kBenchBodyCount; ++i)
    {
        btVector3 inertia;
        bullet.shapes[0]->calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, bullet.shapes[0].get(), inertia);
        info.m_startWorldTransform.setOrigin(
            btVector3(static_cast<float>(i % 25) * 3.0f, static_cast<float>(i / 25) * 3.0f, 100.0f));
        auto body = std::make_unique<btRigidBody>(info);
        body->setLinearVelocity(btVector3(0, 0, 1));
        bullet.world.addRigidBody(body.get());
        bullet.objects.push_back(std::move(body));
    }
    for (auto _ : state)
        bullet.world.stepSimulation(0.02f, 0);
}
BENCHMARK(BM_StepSimulationOf500Bodies)->Unit(benchmark::kMicrosecond);

constexpr int kBenchRestingSpheres = 1000;
constexpr int kBenchMovedStatics = 200;
constexpr int kBenchRestingRow = 40;
// Steps before the timed loop: the spheres settle, and those no box touches
// fall asleep (Bullet deactivates a body after two seconds at rest).
constexpr int kBenchSettleSteps = 150;

Vector3f BenchRestingSpherePosition(int i)
{
    return Vector3f(static_cast<float>(i % kBenchRestingRow) * 2.0f, 0.5f,
                    static_cast<float>(i / kBenchRestingRow) * 2.0f);
}

// The box resting on sphere i, pressed down by a tenth of a millimetre on
// every other step (the floor holds the sphere in place).
Vector3f BenchMovedStaticPosition(int i, int step)
{
    return BenchRestingSpherePosition(i) + Vector3f(0.0f, 1.0f - ((step & 1) != 0 ? 0.0001f : 0.0f), 0.0f);
}

void BM_Move200StaticCollidersPerStep(benchmark::State& state)
{
    PhysicsManager* manager = BenchManager();
    std::vector<GameObject*> objects;
    GameObject* floor = BenchObject(Vector3f(40.0f, -0.5f, 25.0f));
    auto* floorBox = BenchNew<BoxCollider>();
    floor->AddComponentInternal(floorBox);
    floorBox->SetSize(Vector3f(100.0f, 1.0f, 60.0f));
    objects.push_back(floor);
    std::vector<Rigidbody*> spheres;
    for (int i = 0; i < kBenchRestingSpheres; ++i)
    {
        GameObject* gameObject = BenchObject(BenchRestingSpherePosition(i));
        auto* body = BenchNew<Rigidbody>();
        gameObject->AddComponentInternal(body);
        gameObject->AddComponentInternal(BenchNew<SphereCollider>());
        spheres.push_back(body);
        objects.push_back(gameObject);
    }
    std::vector<Transform*> moved;
    for (int i = 0; i < kBenchMovedStatics; ++i)
    {
        GameObject* gameObject = BenchObject(BenchMovedStaticPosition(i, 0));
        gameObject->AddComponentInternal(BenchNew<BoxCollider>());
        moved.push_back(gameObject->GetTransform());
        objects.push_back(gameObject);
    }
    int step = 0;
    auto oneStep = [&]
    {
        ++step;
        for (int i = 0; i < kBenchMovedStatics; ++i)
            moved[static_cast<size_t>(i)]->SetPosition(BenchMovedStaticPosition(i, step));
        manager->FixedUpdateWithDelta(0.02f);
    };
    for (int i = 0; i < kBenchSettleSteps; ++i)
        oneStep();
    for (auto _ : state)
        oneStep();
    int awakeTouched = 0;
    int awakeOthers = 0;
    for (int i = 0; i < kBenchRestingSpheres; ++i)
        if (!spheres[static_cast<size_t>(i)]->GetActor()->isSleeping())
            ++(i < kBenchMovedStatics ? awakeTouched : awakeOthers);
    if (awakeTouched != kBenchMovedStatics || awakeOthers != 0)
        state.SkipWithError("the spheres under the boxes are not the ones awake");
    for (GameObject* gameObject : objects)
        gameObject->SetActive(false);
}
BENCHMARK(BM_Move200StaticCollidersPerStep)->Unit(benchmark::kMicrosecond);

void BM_Move200StaticObjectsInBareBullet(benchmark::State& state)
{
    BenchManager();
    BenchBulletWorld bullet;
    bullet.world.setGravity(btVector3(0, -9.81f, 0));
    bullet.shapes.push_back(std::make_unique<btBoxShape>(btVector3(50.0f, 0.5f, 30.0f)));
    bullet.shapes.push_back(std::make_unique<btSphereShape>(0.5f));
    bullet.shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
    auto addStatic = [&](btCollisionShape* shape, const Vector3f& p)
    {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape);
        object->getWorldTransform().setOrigin(btVector3(p.x, p.y, p.z));
        bullet.world.addCollisionObject(object.get());
        bullet.objects.push_back(std::move(object));
        return bullet.objects.back().get();
    };
    addStatic(bullet.shapes[0].get(), Vector3f(40.0f, -0.5f, 25.0f));
    std::vector<btRigidBody*> spheres;
    for (int i = 0; i < kBenchRestingSpheres; ++i)
    {
        btVector3 inertia;
        bullet.shapes[1]->calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, bullet.shapes[1].get(), inertia);
        const Vector3f p = BenchRestingSpherePosition(i);
        info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
        auto body = std::make_unique<btRigidBody>(info);
        bullet.world.addRigidBody(body.get());
        spheres.push_back(body.get());
        bullet.objects.push_back(std::move(body));
    }
    std::vector<btCollisionObject*> moved;
    for (int i = 0; i < kBenchMovedStatics; ++i)
        moved.push_back(addStatic(bullet.shapes[2].get(), BenchMovedStaticPosition(i, 0)));
    // The bodies each box touches, listed again after every step from the
    // contact manifolds.
    std::unordered_map<const btCollisionObject*, std::vector<btCollisionObject*>> touching;
    auto listTouching = [&]
    {
        for (auto& [object, bodies] : touching)
            bodies.clear();
        btDispatcher* dispatcher = bullet.world.getDispatcher();
        for (int m = 0; m < dispatcher->getNumManifolds(); ++m)
        {
            btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
            if (manifold->getNumContacts() == 0)
                continue;
            auto* a = const_cast<btCollisionObject*>(manifold->getBody0());
            auto* b = const_cast<btCollisionObject*>(manifold->getBody1());
            touching[a].push_back(b);
            touching[b].push_back(a);
        }
    };
    int step = 0;
    auto oneStep = [&]
    {
        ++step;
        for (int i = 0; i < kBenchMovedStatics; ++i)
        {
            btCollisionObject* box = moved[static_cast<size_t>(i)];
            const Vector3f p = BenchMovedStaticPosition(i, step);
            box->getWorldTransform().setOrigin(btVector3(p.x, p.y, p.z));
            bullet.world.updateSingleAabb(box);
            const auto found = touching.find(box);
            if (found == touching.end())
                continue;
            for (btCollisionObject* other : found->second)
                if (!other->isStaticOrKinematicObject())
                    other->activate(true);
        }
        bullet.world.stepSimulation(0.02f, 0);
        listTouching();
    };
    for (int i = 0; i < kBenchSettleSteps; ++i)
        oneStep();
    for (auto _ : state)
        oneStep();
    int awakeTouched = 0;
    int awakeOthers = 0;
    for (int i = 0; i < kBenchRestingSpheres; ++i)
        if (spheres[static_cast<size_t>(i)]->isActive())
            ++(i < kBenchMovedStatics ? awakeTouched : awakeOthers);
    if (awakeTouched != kBenchMovedStatics || awakeOthers != 0)
        state.SkipWithError("the spheres under the boxes are not the ones awake");
}
BENCHMARK(BM_Move200StaticObjectsInBareBullet)->Unit(benchmark::kMicrosecond);

void PhysicsBenchPrepare()
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<BaselineRatio> ratios = {
        {"BM_RaycastThroughPhysXRaycast", "BM_RaycastThroughBareBullet"},
        {"BM_FixedUpdateOf500Bodies", "BM_StepSimulationOf500Bodies"},
        {"BM_Move200StaticCollidersPerStep", "BM_Move200StaticObjectsInBareBullet"},
    };
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios), &PhysicsBenchPrepare);
}
