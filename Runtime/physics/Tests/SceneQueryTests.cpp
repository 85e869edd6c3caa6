/*
 * Checks the scene queries, from rays and particle sweeps to overlap tests, against boxes and
 * spheres whose hits can be worked out by hand. Most tests place colliders along the x axis, send
 * the same ray from the origin and compare collider, distance and normal with the computed values.
 * Some ask a collider directly as well, which must agree with the query over the whole scene.
 * Expected misses are part of the tables, so filters and length limits are tested in both
 * directions.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

#include "Runtime/physics/PhysXRaycast.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"

namespace
{
constexpr float kQueryInfinity = std::numeric_limits<float>::infinity();
// The ray starts at the origin with a unit direction, so the distance of a hit equals its x
// coordinate and one number serves for both checks.
const PhysicsRay kAlongX{Vector3f(0, 0, 0), Vector3f(1, 0, 0)};

std::string QueryHitName(const RaycastHit& hit)
{
    // A record without a collider reads as "-", which the case tables use for a miss.
    return hit.collider != nullptr ? hit.collider->GetGameObject()->GetName() : "-";
}
} // namespace

TEST(SceneQueryTest, RaycastHonoursStartInsideMasksAndTriggerRules)
{
    PhysicsTestScene scene;
    PhysXRaycast& raycast = *GetPhysXRaycast();
    scene.Box("inside", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    BoxCollider& layered = scene.Box("layer2", Vector3f(3, 0, 0), Vector3f(1, 1, 1));
    layered.GetGameObject()->SetLayer(2);
    scene.Box("trigger", Vector3f(5, 0, 0), Vector3f(1, 1, 1), true);
    scene.Box("solid", Vector3f(8, 0, 0), Vector3f(1, 1, 1));
    // With the setting off, interaction 0 must skip the trigger, which separates it from
    // interaction 2.
    scene.Manager().m_QueriesHitTriggers = false;

    struct QueryCase
    {
        const char* name;
        int32_t mask;
        int32_t interaction;
        const char* hit;
        float distance;
    };
    // Interaction 0 follows the manager's setting, 1 leaves triggers out and 2 takes them in
    // whatever the setting says. Each distance is the centre minus half an edge: 3 - 0.5 = 2.5, 5
    // - 0.5 = 4.5 and 8 - 0.5 = 7.5.
    const QueryCase cases[] = {
        {"the box the ray starts in is skipped", -1, 0, "layer2", 2.5f},
        {"mask 0 reports nothing", 0, 2, "-", 0.0f},
        {"bit 2 clear skips layer 2", ~(1 << 2), 0, "solid", 7.5f},
        {"triggers skipped by the global setting", ~(1 << 2), 0, "solid", 7.5f},
        {"triggers ignored by the query", ~(1 << 2), 1, "solid", 7.5f},
        {"triggers reported by the query", ~(1 << 2), 2, "trigger", 4.5f},
    };
    for (const QueryCase& c : cases)
    {
        // A new record for each case: after a miss its collider must still be null, and one left
        // from the case before would hide a fault.
        RaycastHit hit;
        const bool found = raycast.Raycast(kAlongX, c.mask, c.interaction, hit, kQueryInfinity);
        EXPECT_EQ(QueryHitName(hit), c.hit) << c.name;
        EXPECT_EQ(found, std::string(c.hit) != "-") << c.name;
        // The yes-or-no query must apply the same mask, trigger and start rules as the one that
        // fills a record.
        EXPECT_EQ(raycast.RaycastTest(kAlongX, c.mask, c.interaction, kQueryInfinity), found) << c.name;
        if (found)
        {
            EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.name;
            EXPECT_NEAR(hit.point.x, c.distance, 1e-3f) << c.name;
            EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f) << c.name;
            // A box has no mesh triangles, so the index stays at -1.
            EXPECT_EQ(hit.triangleIndex, -1) << c.name;
        }
    }
    RaycastHit shortHit;
    // The limit of 7 ends before the solid box at 7.5, and the trigger at 4.5 is still skipped by
    // the setting.
    EXPECT_FALSE(raycast.Raycast(kAlongX, ~(1 << 2), 0, shortHit, 7.0f));
    // The same query with interaction 0 now takes in the trigger, so the setting is read at the
    // time of the query.
    scene.Manager().m_QueriesHitTriggers = true;
    RaycastHit globalHit;
    EXPECT_TRUE(raycast.Raycast(kAlongX, ~(1 << 2), 0, globalHit, kQueryInfinity));
    EXPECT_EQ(QueryHitName(globalHit), "trigger");
}

TEST(SceneQueryTest, ARayStartingOnASurfaceDoesNotReportIt)
{
    PhysicsTestScene scene;
    // An edge of 2 around x = 1 puts the near face at x = 0, exactly where the ray starts. The
    // next box spans 5 to 7.
    scene.Box("touching", Vector3f(1, 0, 0), Vector3f(2, 2, 2));
    BoxCollider& next = scene.Box("next", Vector3f(6, 0, 0), Vector3f(2, 2, 2));
    RaycastHit hit;
    ASSERT_TRUE(GetPhysXRaycast()->Raycast(kAlongX, -1, 0, hit, kQueryInfinity));
    EXPECT_EQ(hit.collider, &next);
    std::vector<RaycastHit> all;
    GetPhysXRaycast()->RaycastAll(kAlongX, -1, 0, all, kQueryInfinity);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].collider, &next);

    // Whatever the kit reports, the post-filter drops a hit at distance 0.
    CastFilter filter(physx::PxQueryHitType::eBLOCK, -1, 0);
    physx::PxRaycastHit atStart;
    atStart.distance = 0.0f;
    EXPECT_EQ(filter.postFilter(physx::PxFilterData(), atStart), physx::PxQueryHitType::eNONE);
    // The limit is tight: a hit 0.001 away is kept and gets the hit type the filter was made with,
    // so surfaces close to the start are not lost.
    atStart.distance = 0.001f;
    EXPECT_EQ(filter.postFilter(physx::PxFilterData(), atStart), physx::PxQueryHitType::eBLOCK);
}

TEST(SceneQueryTest, RaycastAllReportsEveryHitBeyondTheScratchBuffer)
{
    for (const int count : {3, 200})
    {
        // The scene lives inside the loop, so the 3 boxes of the first round are gone before the
        // 200 of the second are made.
        PhysicsTestScene scene;
        for (int i = 0; i < count; ++i)
            scene.Box(("box" + std::to_string(i)).c_str(), Vector3f(2.0f + 2.0f * i, 0, 0), Vector3f(1, 1, 1));
        std::vector<RaycastHit> hits;
        hits.push_back(RaycastHit()); // the caller's earlier records stay
        GetPhysXRaycast()->RaycastAll(kAlongX, -1, 0, hits, kQueryInfinity);
        ASSERT_EQ(hits.size(), static_cast<size_t>(count) + 1);
        std::set<std::string> names;
        // Starts at 1 to pass over the caller's record. The set catches repeats: a collider
        // reported twice in place of another would give the right size but too few names.
        for (size_t i = 1; i < hits.size(); ++i)
            names.insert(QueryHitName(hits[i]));
        EXPECT_EQ(names.size(), static_cast<size_t>(count));
    }
}

TEST(SceneQueryTest, HitsUnderABodyNameTheBodysGameObject)
{
    PhysicsTestScene scene;
    GameObject& parent = scene.Object("vehicle", Vector3f(4, 0, 0));
    Rigidbody& body = scene.Add<Rigidbody>(parent);
    body.SetIsKinematic(true);
    // The position is in world space, so the wheel sits at the centre of the vehicle and is
    // entered at x = 3.5.
    BoxCollider& wheel = scene.Box("wheel", Vector3f(4, 0, 0), Vector3f(1, 1, 1), false, &parent);
    RaycastHit hit;
    ASSERT_TRUE(GetPhysXRaycast()->Raycast(kAlongX, -1, 0, hit, kQueryInfinity));
    // The record names the collider that was struck, while GetHitGameObject goes on to the object
    // that carries the body. An empty record gives null.
    EXPECT_EQ(hit.collider, &wheel);
    EXPECT_EQ(GetPhysXRaycast()->GetHitGameObject(hit), &parent);
    EXPECT_EQ(GetPhysXRaycast()->GetHitGameObject(RaycastHit()), nullptr);

    // A body that does not detect collisions is not hit.
    body.SetDetectCollisions(false);
    EXPECT_FALSE(GetPhysXRaycast()->Raycast(kAlongX, -1, 0, hit, kQueryInfinity));
}

TEST(SceneQueryTest, ColliderRaycastRejectsAHitAtTheStart)
{
    PhysicsTestScene scene;
    BoxCollider& box = scene.Box("target", Vector3f(5, 0, 0), Vector3f(2, 2, 2));
    RaycastHit hit;
    ASSERT_TRUE(box.Raycast(kAlongX, kQueryInfinity, hit));
    // The near face lies at 5 - 1 = 4, which is why the limit of 3 below misses.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_EQ(hit.collider, &box);
    EXPECT_FALSE(box.Raycast(kAlongX, 3.0f, hit));
    // From the centre of the box the ray starts inside it, and that does not count as a hit.
    EXPECT_FALSE(box.Raycast(PhysicsRay{Vector3f(5, 0, 0), Vector3f(1, 0, 0)}, kQueryInfinity, hit));
}

TEST(SceneQueryTest, ParticleSweepsSkipTriggersAndNeedInitialOverlapsToHitFromInside)
{
    PhysicsTestScene scene;
    BoxCollider& wall = scene.Box("wall", Vector3f(5, 0, 0), Vector3f(2, 2, 2));
    scene.Box("ghost", Vector3f(2, 0, 0), Vector3f(1, 1, 1), true);
    // The braces zero every lane, so only the coordinates that differ from 0 are set below.
    CollisionQueryBatch batch{};
    for (int lane = 0; lane < 4; ++lane)
    {
        batch.indices[lane] = lane;
        batch.radius[lane] = 0.1f;
    }
    // Lane 0 flies through the trigger into the wall; lane 1 starts just inside
    // the wall (penetration below one unit); lanes 2 and 3 miss everything.
    batch.startX[0] = 0.0f;
    batch.endX[0] = 10.0f;
    batch.startX[1] = 4.2f;
    batch.endX[1] = 4.7f;
    for (int lane = 2; lane < 4; ++lane)
    {
        // At y = 10 these lanes pass far above the wall, which reaches up to y = 1.
        batch.startY[lane] = batch.endY[lane] = 10.0f;
        batch.endX[lane] = 1.0f;
    }
    struct SweepCase
    {
        int32_t maxColliders;
        bool acceptInitialOverlaps;
        std::vector<int32_t> particles;
    };
    // A limit of 0 colliders reports nothing at all. With 8, lane 0 hits in both cases, while lane
    // 1, which starts 0.2 inside the wall, is reported only when initial overlaps are accepted.
    const SweepCase cases[] = {{0, true, {}}, {8, false, {0}}, {8, true, {0, 1}}};
    for (const SweepCase& c : cases)
    {
        std::vector<ParticleCollisionHit> hits;
        GetPhysXRaycast()->SweepParticles(&batch, 4, hits, -1, true, c.maxColliders, 2, c.acceptInitialOverlaps);
        std::vector<int32_t> particles;
        for (const ParticleCollisionHit& hit : hits)
        {
            particles.push_back(hit.particleIndex);
            EXPECT_EQ(hit.colliderInstanceID, wall.GetInstanceID());
            // The wall has no body, so the collider's own ID stands in the body's field too.
            EXPECT_EQ(hit.rigidbodyInstanceID, wall.GetInstanceID());
        }
        EXPECT_EQ(particles, c.particles) << c.maxColliders << " " << c.acceptInitialOverlaps;
        if (!hits.empty() && hits[0].particleIndex == 0)
        {
            // The position is the centre of the particle at contact, so it lies one radius of 0.1
            // before the face at x = 4.
            EXPECT_NEAR(hits[0].position.x, 4.0f - 0.1f, 1e-2f);
            EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-3f);
        }
    }
}

// A window of particles that starts past index 0 comes with the batches of
// the window alone: the sweep reads those and nothing behind them.
TEST(SceneQueryTest, ParticleSweepsReadOnlyTheBatchesOfTheirWindow)
{
    PhysicsTestScene scene;
    scene.Box("wall", Vector3f(5, 0, 0), Vector3f(2, 2, 2));
    CollisionQueryBatch batches[3] = {};
    for (int b = 0; b < 3; ++b)
        for (int lane = 0; lane < 4; ++lane)
        {
            // The window's batch holds particles 8 to 11; the two after it
            // (stale records of particles 0 to 7) would hit the wall too.
            batches[b].indices[lane] = b == 0 ? 8 + lane : (b - 1) * 4 + lane;
            batches[b].endX[lane] = 10.0f;
            batches[b].radius[lane] = 0.1f;
        }
    std::vector<ParticleCollisionHit> hits;
    // The count of 12 is the end of the particle range and not the number of particles handed
    // over. The first batch starts at index 8, so 12 - 8 = 4 particles are left, which is one
    // batch.
    GetPhysXRaycast()->SweepParticles(batches, 12, hits, -1, true, 8, 2, false);
    std::vector<int32_t> particles;
    for (const ParticleCollisionHit& hit : hits)
        particles.push_back(hit.particleIndex);
    // Reading on into the two stale batches would add particles 0 to 7, since their lanes cross
    // the wall as well.
    EXPECT_EQ(particles, (std::vector<int32_t>{8, 9, 10, 11}));
}

// The any-hit test of the trigger module: the given colliders only, triggers
// included, every lane written, batches far from all colliders untouched.
TEST(SceneQueryTest, ParticleTestsAnswerEveryLaneAgainstTheGivenCollidersOnly)
{
    PhysicsTestScene scene;
    BoxCollider& ghost = scene.Box("ghost", Vector3f(5, 0, 0), Vector3f(2, 2, 2), true);
    scene.Box("other", Vector3f(0, 5, 0), Vector3f(2, 2, 2));
    BoxCollider& hidden = scene.Box("hidden", Vector3f(0, -5, 0), Vector3f(2, 2, 2));
    // Stays in the list given to the query although it is inactive, so the test covers a collider
    // that can be asked for but not hit.
    hidden.GetGameObject()->SetActive(false);
    TriggerQueryBatch batches[2] = {};
    for (int lane = 0; lane < 4; ++lane)
    {
        CollisionQueryBatch& near = batches[0].sweep;
        near.radius[lane] = 0.1f;
        // 7 is neither of the two answers, so a lane that was written with 0 can be told from one
        // that was never written.
        batches[0].results[lane] = 7;
        // Lane 0 crosses the trigger, lane 1 stands still inside it, lane 2
        // crosses the box nobody asked about, lane 3 the inactive one.
        const Vector3f from[4] = {{0, 0, 0}, {5, 0, 0}, {0, 3, 0}, {0, -3, 0}};
        const Vector3f to[4] = {{10, 0, 0}, {5, 0, 0}, {0, 7, 0}, {0, -7, 0}};
        near.startX[lane] = from[lane].x;
        near.startY[lane] = from[lane].y;
        near.endX[lane] = to[lane].x;
        near.endY[lane] = to[lane].y;
        // The second batch is far from every collider.
        batches[1].sweep.startZ[lane] = batches[1].sweep.endZ[lane] = 50.0f;
        batches[1].sweep.radius[lane] = 0.1f;
        batches[1].results[lane] = 7;
    }
    Velto::Component* colliders[2] = {&ghost, &hidden};
    GetPhysXRaycast()->TestParticles(batches, 2, colliders, 2);
    // Lane 1 has the same start and end, so a sweep of length zero must still count as inside.
    // Lane 2 crosses a solid box, but one missing from the list.
    EXPECT_EQ(std::vector<int32_t>(batches[0].results, batches[0].results + 4), (std::vector<int32_t>{1, 1, 0, 0}));
    // A batch that is skipped keeps what was in its results, so a caller has to fill them with a
    // default before the call.
    EXPECT_EQ(std::vector<int32_t>(batches[1].results, batches[1].results + 4), (std::vector<int32_t>{7, 7, 7, 7}));
}

// The kit asks the pre-filter before it tests a body's shapes against the ray;
// a body with children on several layers is still tested for the children the
// mask admits, and the filter hears of each shape once per query.
TEST(SceneQueryTest, AMaskedOutChildInFrontOfAnAdmittedOneIsSkippedAndEachShapeIsFilteredOnce)
{
    PhysicsTestScene scene;
    GameObject& parent = scene.Object("body", Vector3f(3, 0, 0));
    scene.Add<Rigidbody>(parent).SetIsKinematic(true);
    BoxCollider& front = scene.Box("front", Vector3f(3, 0, 0), Vector3f(1, 1, 1), false, &parent);
    front.GetGameObject()->SetLayer(2);
    scene.Box("back", Vector3f(6, 0, 0), Vector3f(1, 1, 1), false, &parent);
    // Along the ray the wall spans 1.25 to 1.75, the front child 2.5 to 3.5 and the back child 5.5
    // to 6.5. Wall and front are on layer 2, the back child is not.
    BoxCollider& wall = scene.Box("wall", Vector3f(1.5f, 0, 0), Vector3f(0.5f, 1, 1));
    wall.GetGameObject()->SetLayer(2);

    PhysXRaycast& raycast = *GetPhysXRaycast();
    RaycastHit hit;
    // Both shapes in front are masked out and must not end the ray. The front child shares its
    // body with the back one, so refusing the body as a whole would lose the hit at 5.5.
    ASSERT_TRUE(raycast.Raycast(kAlongX, ~(1 << 2), 0, hit, kQueryInfinity));
    EXPECT_EQ(QueryHitName(hit), "back");
    EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
    // With every layer admitted the wall is nearest, and with layer 5 alone nothing is left to
    // hit.
    ASSERT_TRUE(raycast.Raycast(kAlongX, -1, 0, hit, kQueryInfinity));
    EXPECT_EQ(QueryHitName(hit), "wall");
    EXPECT_FALSE(raycast.Raycast(kAlongX, 1 << 5, 0, hit, kQueryInfinity));
    std::vector<RaycastHit> all;
    raycast.RaycastAll(kAlongX, ~(1 << 2), 0, all, kQueryInfinity);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(QueryHitName(all[0]), "back");

    struct CountingFilter : physx::PxQueryFilterCallback
    {
        std::map<const physx::PxShape*, int> asked;
        physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData&, const physx::PxShape* shape,
                                              const physx::PxRigidActor*, physx::PxU16&) override
        {
            ++asked[shape];
            // A touch lets the ray go on. A blocking answer would shorten it, and shapes farther
            // away might then never be put to the filter.
            return physx::PxQueryHitType::eTOUCH;
        }
        physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxQueryHit&) override
        {
            return physx::PxQueryHitType::eTOUCH;
        }
    } counting;
    physx::PxRaycastHit touches[8];
    physx::PxRaycastBuffer buffer(touches, 8);
    physx::PxQueryFilterData data;
    // Only the pre-filter is switched on, so postFilter is not called; it is defined because the
    // callback interface requires it.
    data.flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePREFILTER;
    // Starts before all shapes and is long enough to pass all three, and the buffer of 8 has room
    // for each of them.
    PhysicsManager::GetScene()->raycast(physx::PxVec3(-1, 0, 0), physx::PxVec3(1, 0, 0), 100.0f, buffer,
                                        physx::PxHitFlag::eDISTANCE, data, &counting);
    EXPECT_EQ(buffer.nbTouches, 3u);
    EXPECT_EQ(counting.asked.size(), 3u);
    // The count is kept per shape, so a shape asked about twice shows up by the name of its game
    // object, reached through userData.
    for (const auto& [shape, times] : counting.asked)
        EXPECT_EQ(times, 1) << static_cast<Collider*>(shape->userData)->GetGameObject()->GetName();
}

// Spheres and boxes are hit where their geometry says, not within the
// tolerance of an iterative convex cast: the scene query and the collider's
// own query both give the exact distance, point and normal.
TEST(SceneQueryTest, SphereAndBoxHitsMatchTheirGeometry)
{
    // Sine and cosine of 15 degrees, the half angle a quaternion needs for a turn of 30 degrees.
    const float sin15 = 0.25881904f;
    const float cos15 = 0.96592583f;
    struct ExactCase
    {
        const char* name;
        bool sphere;
        Vector3f position;
        Quaternionf rotation;
        float scale;
        float sizeOrRadius;
        float distance;
        Vector3f normal;
    };
    // The normals follow from the same numbers. For the first sphere, (4.2 - 5, 0 - 0.6) is (-0.8,
    // -0.6) at radius 1; for the scaled one, (4.8 - 6, 0 - 0.9) divided by 1.5 gives the same.
    const ExactCase cases[] = {
        // Enters at x = 5 - sqrt(1 - 0.6^2).
        {"an off-centre sphere", true, Vector3f(5, 0.6f, 0), Quaternionf(0, 0, 0, 1), 1.0f, 1.0f, 4.2f,
         Vector3f(-0.8f, -0.6f, 0)},
        // The face turned to (-cos 30, -sin 30) lies 1 from the centre.
        {"a box turned 30 degrees", false, Vector3f(5, 0, 0), Quaternionf(0, 0, sin15, cos15), 1.0f, 2.0f,
         5.0f - 1.0f / 0.86602540f, Vector3f(-0.86602540f, -0.5f, 0)},
        // Radius 0.5 scaled by 3: enters at x = 6 - sqrt(1.5^2 - 0.9^2).
        {"a scaled sphere", true, Vector3f(6, 0.9f, 0), Quaternionf(0, 0, 0, 1), 3.0f, 0.5f, 4.8f,
         Vector3f(-0.8f, -0.6f, 0)},
    };
    for (const ExactCase& c : cases)
    {
        PhysicsTestScene scene;
        GameObject& object = scene.Object(c.name, c.position);
        object.GetTransform()->SetLocalRotation(c.rotation);
        // The scale is on the transform, while the radius set below stays unscaled, so the query
        // has to use 0.5 * 3 = 1.5.
        object.GetTransform()->SetLocalScale(Vector3f(c.scale, c.scale, c.scale));
        Collider* collider = nullptr;
        if (c.sphere)
        {
            SphereCollider& sphere = scene.Add<SphereCollider>(object);
            sphere.SetRadius(c.sizeOrRadius);
            collider = &sphere;
        }
        else
        {
            BoxCollider& box = scene.Add<BoxCollider>(object);
            box.SetSize(Vector3f(c.sizeOrRadius, c.sizeOrRadius, c.sizeOrRadius));
            collider = &box;
        }
        RaycastHit sceneHit;
        ASSERT_TRUE(GetPhysXRaycast()->Raycast(kAlongX, -1, 0, sceneHit, kQueryInfinity)) << c.name;
        RaycastHit colliderHit;
        ASSERT_TRUE(collider->Raycast(kAlongX, kQueryInfinity, colliderHit)) << c.name;
        // Both records are held to the same numbers within 1e-4, so neither path may fall back on
        // a coarser result.
        for (const RaycastHit& hit : {sceneHit, colliderHit})
        {
            EXPECT_EQ(hit.collider, collider) << c.name;
            EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
            EXPECT_NEAR(hit.point.x, c.distance, 1e-4f) << c.name;
            EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f) << c.name;
            EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f) << c.name;
            EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f) << c.name;
            EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4f) << c.name;
        }
    }
}

// Of two hits a hair apart the nearer is the one the geometry puts first,
// whatever the iterative cast says of either: it stops short of a sphere, and
// beyond a box hit next to an edge by the margin it rounds the edges with. A
// shape the geometry puts beyond the ray's end is not hit, by the scene query
// or by the collider's own.
TEST(SceneQueryTest, TheNearestHitIsOrderedByTheExactDistance)
{
    struct Shape
    {
        const char* name;
        bool sphere;
        Vector3f position;
        float size; // radius, or edge of a cube
        float entry;
    };
    // The two entries are 0.0005 apart, five times the tolerance of 1e-4 used below, so taking the
    // wrong sphere fails on distance as well as on name.
    const Shape nearSphere{"near", true, Vector3f(10, 0, 0), 0.5f, 9.5f};
    const Shape farSphere{"far", true, Vector3f(10.0005f, 0, 0), 0.5f, 9.5005f};
    // This box spans y from -0.0125 to 0.9875, so the ray at y = 0 enters just 0.0125 from its
    // lower edge.
    const Shape nearBoxEdge{"near", false, Vector3f(10, 0.4875f, 0), 1.0f, 9.5f};
    // Entered at x = 10 - sqrt(1 - 0.975^2).
    const Shape grazedSphere{"grazed", true, Vector3f(10, 0.975f, 0), 1.0f, 9.7778f};
    struct OrderCase
    {
        const char* name;
        std::vector<Shape> shapes; // in the order they are made
        float maxDistance;
        const char* hit;
        float distance;
    };
    // Each close pair is listed in both orders of creation, so the answer cannot depend on which
    // shape was made first. The grazed sphere is entered at 10 - 0.2222 = 9.7778: a ray of 9.776
    // ends 0.0018 short of it, one of 9.78 reaches it.
    const OrderCase cases[] = {
        {"two spheres 0.5 mm apart, the nearer made first", {nearSphere, farSphere}, kQueryInfinity, "near", 9.5f},
        {"two spheres 0.5 mm apart, the farther made first", {farSphere, nearSphere}, kQueryInfinity, "near", 9.5f},
        {"a box hit next to its edge, a sphere 0.5 mm behind", {nearBoxEdge, farSphere}, kQueryInfinity, "near", 9.5f},
        {"a sphere 0.5 mm behind a box hit next to its edge", {farSphere, nearBoxEdge}, kQueryInfinity, "near", 9.5f},
        {"a sphere entered just past the ray's end", {grazedSphere}, 9.776f, "-", 0.0f},
        {"the same sphere within reach", {grazedSphere}, 9.78f, "grazed", 9.7778f},
    };
    for (const OrderCase& c : cases)
    {
        PhysicsTestScene scene;
        // Filled in the order of c.shapes, so the same index finds a collider and its expected
        // entry in the last loop.
        std::vector<Collider*> colliders;
        for (const Shape& shape : c.shapes)
        {
            GameObject& object = scene.Object(shape.name, shape.position);
            if (shape.sphere)
            {
                SphereCollider& sphere = scene.Add<SphereCollider>(object);
                sphere.SetRadius(shape.size);
                colliders.push_back(&sphere);
            }
            else
            {
                BoxCollider& box = scene.Add<BoxCollider>(object);
                box.SetSize(Vector3f(shape.size, shape.size, shape.size));
                colliders.push_back(&box);
            }
        }
        RaycastHit hit;
        const bool found = GetPhysXRaycast()->Raycast(kAlongX, -1, 0, hit, c.maxDistance);
        EXPECT_EQ(QueryHitName(hit), c.hit) << c.name;
        EXPECT_EQ(found, std::string(c.hit) != "-") << c.name;
        EXPECT_EQ(GetPhysXRaycast()->RaycastTest(kAlongX, -1, 0, c.maxDistance), found) << c.name;
        if (found)
        {
            EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
        }
        for (size_t i = 0; i < c.shapes.size(); ++i)
        {
            RaycastHit own;
            // A collider's own query knows nothing of the other shapes, so the farther one of a
            // pair must report its own entry too. Only the length of the ray decides: with 9.776
            // the grazed sphere is out of reach.
            const bool reached = c.shapes[i].entry <= c.maxDistance;
            EXPECT_EQ(colliders[i]->Raycast(kAlongX, c.maxDistance, own), reached)
                << c.name << ": " << c.shapes[i].name;
            if (reached)
            {
                EXPECT_NEAR(own.distance, c.shapes[i].entry, 1e-4f) << c.name << ": " << c.shapes[i].name;
            }
        }
    }
}
