// Physic materials on the Bullet kit: boxes dropped on a floor and slid along
// it show bounciness, static and dynamic friction and every combine mode; a
// collider whose material is gone takes the default one; the manager's default
// material reaches colliders without one; a slow contact does not bounce;
// stored values out of range are clamped with one warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/physics/PhysicMaterial.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"

namespace
{
constexpr float kMaterialStep = 0.02f;
constexpr float kMaterialGravity = 9.81f;

struct MaterialValues
{
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.0f;
    int32_t frictionCombine = PhysicMaterial::kCombineAverage;
    int32_t bounceCombine = PhysicMaterial::kCombineAverage;
};

// A material as a loaded one stands: checked, then given its kit material.
PhysicMaterial& MakeMaterial(const MaterialValues& values)
{
    auto* material = NewTestObject<PhysicMaterial>();
    material->m_DynamicFriction = values.dynamicFriction;
    material->m_StaticFriction = values.staticFriction;
    material->m_Bounciness = values.bounciness;
    material->m_FrictionCombine = values.frictionCombine;
    material->m_BounceCombine = values.bounceCombine;
    material->OnLoaded(0);
    return *material;
}

// Destroys the materials a test made, after its scene.
class MaterialTestObjects
{
public:
    ~MaterialTestObjects()
    {
        for (PhysicMaterial* material : m_Materials)
            DestroyObject(material);
    }
    PhysicMaterial& Make(const MaterialValues& values)
    {
        m_Materials.push_back(&MakeMaterial(values));
        return *m_Materials.back();
    }

private:
    std::vector<PhysicMaterial*> m_Materials;
};

// A floor whose top lies at y = 0, and a unit crate resting on it or above it.
struct DropWorld
{
    explicit DropWorld(PhysicsTestScene& scene, float crateHeight = 0.5f)
        : floor(scene.Box("floor", Vector3f(0, -0.5f, 0), Vector3f(60, 1, 60)))
        , crate(scene.Object("crate", Vector3f(0, crateHeight, 0)))
        , body(scene.Add<Rigidbody>(crate))
        , box(scene.Add<BoxCollider>(crate))
    {
    }
    float Height() const { return crate.GetTransform()->GetPosition().y; }

    BoxCollider& floor;
    GameObject& crate;
    Rigidbody& body;
    BoxCollider& box;
};

// Drops the crate from rest and answers the peak of its first rebound as a
// fraction of the fall (0: it stays down).
float ReboundFraction(PhysicsTestScene& scene, DropWorld& world, float dropHeight)
{
    constexpr float kRest = 0.5f;
    float previous = world.Height();
    bool rising = false;
    float peak = kRest;
    for (int i = 0; i < 150; ++i)
    {
        scene.Manager().FixedUpdateWithDelta(kMaterialStep);
        const float height = world.Height();
        if (height > previous + 1e-4f)
            rising = true;
        else if (rising && height < previous)
            break;
        if (rising)
            peak = std::max(peak, height);
        previous = height;
    }
    return (peak - kRest) / (dropHeight - kRest);
}

struct BounceCase
{
    const char* name;
    MaterialValues crate;
    MaterialValues floor;
    float expected; // rebound fraction: the combined bounciness squared
};

MaterialValues Bouncy(float bounciness, int32_t combine = PhysicMaterial::kCombineAverage)
{
    MaterialValues values;
    values.bounciness = bounciness;
    values.bounceCombine = combine;
    return values;
}

const BounceCase kBounceCases[] = {
    {"NoBounceStaysDown", Bouncy(0), Bouncy(0), 0.0f},
    {"FullBounceReturnsNearItsHeight", Bouncy(1), Bouncy(1), 1.0f},
    // 0.8 against 0.5 gives a different bounce under each mode.
    {"Average", Bouncy(0.8f), Bouncy(0.5f), 0.65f * 0.65f},
    {"Minimum", Bouncy(0.8f, PhysicMaterial::kCombineMinimum), Bouncy(0.5f), 0.25f},
    {"Multiply", Bouncy(0.8f), Bouncy(0.5f, PhysicMaterial::kCombineMultiply), 0.16f},
    {"Maximum", Bouncy(0.8f, PhysicMaterial::kCombineMaximum), Bouncy(0.5f), 0.64f},
    // Of two modes the higher one counts, whichever side names it.
    {"MaximumOverMinimum", Bouncy(0.8f, PhysicMaterial::kCombineMinimum), Bouncy(0.5f, PhysicMaterial::kCombineMaximum),
     0.64f},
    {"FullAgainstNoneUnderMinimum", Bouncy(1, PhysicMaterial::kCombineMinimum), Bouncy(0), 0.0f},
};

class PhysicMaterialBounceTest : public testing::TestWithParam<BounceCase>
{
};

TEST_P(PhysicMaterialBounceTest, ABoxDroppedOnTheFloorReboundsByTheCombinedBounciness)
{
    PhysicsTestScene scene;
    MaterialTestObjects materials;
    constexpr float kDropHeight = 2.5f;
    DropWorld world(scene, kDropHeight);
    world.box.SetMaterial(materials.Make(GetParam().crate).GetInstanceID());
    world.floor.SetMaterial(materials.Make(GetParam().floor).GetInstanceID());
    EXPECT_NEAR(ReboundFraction(scene, world, kDropHeight), GetParam().expected, 0.06f);
}

INSTANTIATE_TEST_SUITE_P(Physics, PhysicMaterialBounceTest, testing::ValuesIn(kBounceCases),
                         [](const auto& param) { return std::string(param.param.name); });

struct SlideCase
{
    const char* name;
    int32_t crateCombine;
    int32_t floorCombine;
    float friction; // the combined dynamic friction of 0.2 (crate) and 0.6 (floor)
};

const SlideCase kSlideCases[] = {
    {"Average", PhysicMaterial::kCombineAverage, PhysicMaterial::kCombineAverage, 0.4f},
    {"Minimum", PhysicMaterial::kCombineAverage, PhysicMaterial::kCombineMinimum, 0.2f},
    {"Multiply", PhysicMaterial::kCombineMultiply, PhysicMaterial::kCombineAverage, 0.12f},
    {"Maximum", PhysicMaterial::kCombineAverage, PhysicMaterial::kCombineMaximum, 0.6f},
    {"MaximumOverMinimum", PhysicMaterial::kCombineMaximum, PhysicMaterial::kCombineMinimum, 0.6f},
};

class PhysicMaterialSlideTest : public testing::TestWithParam<SlideCase>
{
};

// A crate pushed along the floor stops after v² / (2 μ g).
TEST_P(PhysicMaterialSlideTest, ASlidingBoxStopsAfterTheDistanceOfItsCombinedFriction)
{
    PhysicsTestScene scene;
    MaterialTestObjects materials;
    DropWorld world(scene);
    MaterialValues crate;
    crate.dynamicFriction = crate.staticFriction = 0.2f;
    crate.frictionCombine = GetParam().crateCombine;
    MaterialValues floor;
    floor.dynamicFriction = floor.staticFriction = 0.6f;
    floor.frictionCombine = GetParam().floorCombine;
    world.box.SetMaterial(materials.Make(crate).GetInstanceID());
    world.floor.SetMaterial(materials.Make(floor).GetInstanceID());
    for (int i = 0; i < 5; ++i)
        scene.Manager().FixedUpdateWithDelta(kMaterialStep);

    constexpr float kSpeed = 4.0f;
    world.body.SetVelocity(Vector3f(kSpeed, 0, 0));
    for (int i = 0; i < 300; ++i)
        scene.Manager().FixedUpdateWithDelta(kMaterialStep);
    const float expected = kSpeed * kSpeed / (2.0f * GetParam().friction * kMaterialGravity);
    EXPECT_NEAR(world.crate.GetTransform()->GetPosition().x, expected, expected * 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Physics, PhysicMaterialSlideTest, testing::ValuesIn(kSlideCases),
                         [](const auto& param) { return std::string(param.param.name); });
} // namespace

// On a 20° slope (tan 0.36) a crate of static friction 0.5 stays put and one
// of 0.3 breaks loose and then slides on its low dynamic friction.
TEST(PhysicMaterialTest, StaticFrictionHoldsACrateOnASlopeThatDynamicFrictionCannot)
{
    for (const float staticFriction : {0.5f, 0.3f})
    {
        SCOPED_TRACE(staticFriction);
        PhysicsTestScene scene;
        MaterialTestObjects materials;
        MaterialValues values;
        values.dynamicFriction = 0.1f;
        values.staticFriction = staticFriction;
        PhysicMaterial& material = materials.Make(values);
        const float half = 10.0f * 3.14159265f / 180.0f;
        const Quaternionf tilt(0, 0, std::sin(half), std::cos(half));
        BoxCollider& slope = scene.Box("slope", Vector3f(0, -0.5f, 0), Vector3f(60, 1, 60));
        slope.GetGameObject()->GetTransform()->SetRotation(tilt);
        slope.SetMaterial(material.GetInstanceID());
        GameObject& crate = scene.Object("crate");
        crate.GetTransform()->SetRotation(tilt);
        crate.GetTransform()->SetPosition(RotateVectorByQuat(tilt, Vector3f(0, 0.5f, 0)));
        scene.Add<Rigidbody>(crate);
        scene.Add<BoxCollider>(crate).SetMaterial(material.GetInstanceID());
        const Vector3f start = crate.GetTransform()->GetPosition();
        for (int i = 0; i < 100; ++i)
            scene.Manager().FixedUpdateWithDelta(kMaterialStep);
        const float moved = Magnitude(crate.GetTransform()->GetPosition() - start);
        if (staticFriction > 0.4f)
            EXPECT_LT(moved, 0.1f);
        else
            EXPECT_GT(moved, 2.0f);
    }
}

TEST(PhysicMaterialTest, AColliderWhoseMaterialIsGoneTakesTheDefaultMaterial)
{
    PhysicsTestScene scene;
    DropWorld world(scene, 2.5f);
    PhysicMaterial& bouncy = MakeMaterial(Bouncy(1, PhysicMaterial::kCombineMaximum));
    world.box.SetMaterial(bouncy.GetInstanceID());
    physx::PxMaterial* used = nullptr;
    ASSERT_EQ(world.box.GetShape()->getMaterials(&used, 1), 1);
    EXPECT_EQ(used, bouncy.GetKitMaterial());

    // The material lets its kit material go, which the shape keeps while it
    // holds it: stepping with it is safe.
    physx::PxPhysics& kit = *PhysicsManager::GetKitPhysics();
    const physx::PxU32 kitMaterials = kit.getNbMaterials();
    DestroyObject(&bouncy);
    EXPECT_EQ(kit.getNbMaterials(), kitMaterials - 1);
    scene.Manager().FixedUpdateWithDelta(kMaterialStep);

    physx::PxMaterial* kitDefault = nullptr;
    ASSERT_EQ(kit.getMaterials(&kitDefault, 1, 0), 1u);
    world.box.ReCreate();
    ASSERT_EQ(world.box.GetShape()->getMaterials(&used, 1), 1);
    EXPECT_EQ(used, kitDefault);
    world.body.SetPosition(Vector3f(0, 2.5f, 0));
    world.body.SetVelocity(Vector3f());
    EXPECT_LT(ReboundFraction(scene, world, 2.5f), 0.05f);
}

TEST(PhysicMaterialTest, TheManagersDefaultMaterialReachesCollidersWithoutOne)
{
    PhysicsTestScene scene;
    DropWorld world(scene, 2.5f);
    PhysicMaterial& bouncy = MakeMaterial(Bouncy(1, PhysicMaterial::kCombineMaximum));
    scene.Manager().m_DefaultMaterial = bouncy.GetInstanceID();
    scene.Manager().UpdateDefaultMaterial();
    EXPECT_EQ(scene.Manager().GetResolvedDefaultMaterial(), &bouncy);
    EXPECT_GT(ReboundFraction(scene, world, 2.5f), 0.9f);

    // Gone, it is no longer the resolved default, and the built-in values
    // come back with average modes.
    DestroyObject(&bouncy);
    EXPECT_EQ(scene.Manager().GetResolvedDefaultMaterial(), nullptr);
    scene.Manager().UpdateDefaultMaterial();
    physx::PxMaterial* kitDefault = nullptr;
    ASSERT_EQ(PhysicsManager::GetKitPhysics()->getMaterials(&kitDefault, 1, 0), 1u);
    EXPECT_EQ(kitDefault->getDynamicFriction(), 0.6f);
    EXPECT_EQ(kitDefault->getStaticFriction(), 0.6f);
    EXPECT_EQ(kitDefault->getRestitution(), 0.0f);
    EXPECT_EQ(kitDefault->getRestitutionCombineMode(), physx::PxCombineMode::eAVERAGE);
    world.body.SetPosition(Vector3f(0, 2.5f, 0));
    world.body.SetVelocity(Vector3f());
    EXPECT_LT(ReboundFraction(scene, world, 2.5f), 0.05f);
}

TEST(PhysicMaterialTest, TheKitGetsABouncinessClampedToZeroToOne)
{
    EnsurePhysicsTestManager();
    const struct
    {
        float bounciness;
        float restitution;
    } cases[] = {{-0.5f, 0.0f}, {0.3f, 0.3f}, {1.5f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases)
    {
        PhysicMaterial& material = MakeMaterial(Bouncy(c.bounciness));
        EXPECT_EQ(material.GetKitMaterial()->getRestitution(), c.restitution) << c.bounciness;
        DestroyObject(&material);
    }
}

TEST(PhysicMaterialTest, StoredValuesOutOfRangeAreClampedWithOneWarning)
{
    EnsurePhysicsTestManager();
    MaterialValues stored;
    stored.dynamicFriction = -1.0f;
    stored.staticFriction = 0.4f;
    stored.bounciness = 1.5f;
    stored.frictionCombine = 7;
    stored.bounceCombine = PhysicMaterial::kCombineMultiply;
    PhysicMaterial& source = MakeMaterial(stored);
    source.SetName("Rubber");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(source, bytes, kTransferNoOptions));
    PhysicMaterial* loaded = NewTestObject<PhysicMaterial>();
    ASSERT_TRUE(ReadObjectFromMemory(*loaded, bytes, kTransferNoOptions));

    ScopedLogCapture log;
    loaded->CheckConsistency();
    loaded->OnLoaded(0);
    EXPECT_EQ(loaded->m_DynamicFriction, 0.0f);
    EXPECT_EQ(loaded->m_StaticFriction, 0.4f);
    EXPECT_EQ(loaded->m_Bounciness, 1.0f);
    EXPECT_EQ(loaded->m_FrictionCombine, PhysicMaterial::kCombineAverage);
    EXPECT_EQ(loaded->m_BounceCombine, PhysicMaterial::kCombineMultiply);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings()[0], "PhysicMaterial 'Rubber': values out of range clamped (m_DynamicFriction -1 -> 0, "
                                 "m_Bounciness 1.5 -> 1, m_FrictionCombine 7 -> 0)");
    EXPECT_TRUE(log.Errors().empty());

    // Values in range load without a word.
    log.Clear();
    loaded->CheckConsistency();
    EXPECT_TRUE(log.Warnings().empty());
    DestroyObject(loaded);
    DestroyObject(&source);
}

// When an unload leaves the kit's scene empty the scene is made again, and
// the materials with it: colliders made afterwards use each material's own.
TEST(PhysicMaterialTest, MaterialsOutliveTheSceneBeingMadeAgain)
{
    MaterialTestObjects materials;
    PhysicMaterial& bouncy = materials.Make(Bouncy(1, PhysicMaterial::kCombineMaximum));
    EnsurePhysicsTestManager();
    ASSERT_EQ(
        PhysicsManager::GetScene()->getNbActors(physx::PxActorType::eRIGID_DYNAMIC | physx::PxActorType::eRIGID_STATIC),
        0u);
    GetEngineCallbacks().LevelUnloaded.Invoke();
    ASSERT_NE(bouncy.GetKitMaterial(), nullptr);
    EXPECT_EQ(bouncy.GetKitMaterial()->getRestitution(), 1.0f);

    PhysicsTestScene scene;
    DropWorld world(scene, 2.5f);
    world.box.SetMaterial(bouncy.GetInstanceID());
    physx::PxMaterial* used = nullptr;
    ASSERT_EQ(world.box.GetShape()->getMaterials(&used, 1), 1);
    EXPECT_EQ(used, bouncy.GetKitMaterial());
    EXPECT_GT(ReboundFraction(scene, world, 2.5f), 0.9f);
}

// A drop of 0.1 m meets the floor at 1.4 m/s: below the default bounce
// threshold of 2 m/s even a full bounce stays down; under a threshold of
// 0.5 m/s it rebounds.
TEST(PhysicMaterialTest, AContactSlowerThanTheBounceThresholdDoesNotBounce)
{
    for (const float threshold : {2.0f, 0.5f})
    {
        SCOPED_TRACE(threshold);
        PhysicsTestScene scene;
        MaterialTestObjects materials;
        scene.Manager().m_BounceThreshold = threshold;
        scene.Manager().OnLoaded(0);
        DropWorld world(scene, 0.6f);
        world.box.SetMaterial(materials.Make(Bouncy(1, PhysicMaterial::kCombineMaximum)).GetInstanceID());
        const float rebound = ReboundFraction(scene, world, 0.6f);
        if (threshold > 1.4f)
            EXPECT_LT(rebound, 0.2f);
        else
            EXPECT_GT(rebound, 0.7f);
    }
}
