// The collision and trigger modules against colliders of the physics kit:
// a world collision bounces off a box, trigger volumes kill or list
// particles, and only the first collider of a referenced object counts.
#include <gtest/gtest.h>

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"
#include "Runtime/physics/PhysXRaycast.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"

namespace
{
class ParticlePhysicsTest : public ParticleHarness
{
protected:
    ParticlePhysicsTest()
    {
        m_Previous = ModuleRegistry::Raycast();
        ModuleRegistry::SetRaycast(GetPhysXRaycast());
        block.settings.moveWithTransform = kParticleSimulationWorld;
        context.mainSettings = &block.settings;
        context.state = &block.state;
    }
    ~ParticlePhysicsTest() override { ModuleRegistry::SetRaycast(m_Previous); }

    // Particles of size 1 at the given points, all moving by velocity.
    void Place(std::initializer_list<Vector3f> points, const Vector3f& velocity)
    {
        particles.Resize(0);
        Emit(points.size());
        size_t i = 0;
        for (const Vector3f& point : points)
        {
            SetParticle(i++, point, velocity);
        }
    }
    void Trigger(float dt = 0.1f)
    {
        const float steps[4] = {dt, dt, dt, dt};
        block.modules.trigger.Update(context, particles, 0, steps);
    }
    std::vector<uint32_t> List(const dynamic_array<uint32_t>& list) const
    {
        return std::vector<uint32_t>(list.begin(), list.end());
    }

    PhysicsTestScene scene;
    ParticleSystemUpdateContext context;

private:
    IRaycast* m_Previous;
};
} // namespace

TEST_F(ParticlePhysicsTest, AWorldCollisionBouncesOffABoxCollider)
{
    BoxCollider& floor = scene.Box("floor", Vector3f(0, -1, 0), Vector3f(10, 2, 10));
    CollisionModule& collision = block.modules.collision;
    collision.enabled = true;
    collision.type = 1;
    collision.collisionMessages = true;
    collision.SeedRandom(block.settings);
    // Falling at 4 units/s: over the last 0.1 s the sphere (radius 0.5) reached
    // the floor at height 0.5 and sank to 0.3.
    Place({{0, 0.3f, 0}, {20, 0.3f, 0}}, Vector3f(0, -4, 0));
    const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    collision.PrepareUpdate(context);
    collision.Update(context, particles, 0, steps);
    EXPECT_NEAR(particles.velocityY[0], 4.0f, 1e-3f) << "bounced";
    EXPECT_NEAR(particles.positionY[0], 0.7f, 1e-3f) << "mirrored about the contact";
    EXPECT_EQ(particles.velocityY[1], -4.0f) << "beside the floor";
    ASSERT_EQ(particles.collisionEvents.size(), 1u);
    EXPECT_EQ(particles.collisionEvents[0].firstObjectID, floor.GetInstanceID());
    EXPECT_NEAR(particles.collisionEvents[0].normal.y, 1.0f, 1e-3f);
}

TEST_F(ParticlePhysicsTest, TriggerVolumesKillOrListTheirParticles)
{
    BoxCollider& volume = scene.Box("volume", Vector3f(0, 0, 0), Vector3f(2, 2, 2), true);
    TriggerModule& trigger = block.modules.trigger;
    trigger.enabled = true;
    trigger.collisionShapes[2] = PPtr<Velto::Component>(volume.GetInstanceID());

    // Defaults: touching particles reach age 100 (the next age step removes
    // them); nothing is listed.
    Place({{0, 0, 0}, {10, 0, 0}}, Vector3f(0, 0, 0));
    Trigger();
    EXPECT_EQ(particles.agePercent[0], 100.0f);
    EXPECT_EQ(particles.agePercent[1], 10.0f);
    EXPECT_TRUE(particles.triggerInside.empty() && particles.triggerEnter.empty());

    // Enter listed once, again only after an update outside.
    trigger.inside = kParticleTriggerIgnore;
    trigger.enter = kParticleTriggerCallback;
    Place({{0, 0, 0}, {10, 0, 0}}, Vector3f(0, 0, 0));
    Trigger();
    EXPECT_EQ(List(particles.triggerEnter), (std::vector<uint32_t>{0}));
    Trigger();
    EXPECT_EQ(List(particles.triggerEnter), (std::vector<uint32_t>{0})) << "still inside: not listed again";
    particles.positionX[0] = 10.0f;
    Trigger();
    particles.positionX[0] = 0.0f;
    Trigger();
    EXPECT_EQ(List(particles.triggerEnter), (std::vector<uint32_t>{0, 0}));

    // Exit 1 with no references: tracked particles die and the bits clear.
    trigger.enter = kParticleTriggerIgnore;
    trigger.exit = kParticleTriggerKill;
    Trigger();
    EXPECT_TRUE(particles.triggerInsideBits.Test(0));
    for (PPtr<Velto::Component>& shape : trigger.collisionShapes)
        shape = PPtr<Velto::Component>();
    Trigger();
    EXPECT_EQ(particles.agePercent[0], 100.0f);
    EXPECT_EQ(particles.agePercent[1], 10.0f);
    EXPECT_FALSE(particles.triggerInsideBits.Test(0));
}

TEST_F(ParticlePhysicsTest, OnlyTheFirstColliderOfAReferencedObjectCounts)
{
    // The referenced object's first box is far from the particle; a second
    // box on the same object covers it.
    BoxCollider& first = scene.Box("pair", Vector3f(0, 0, 0), Vector3f(1, 1, 1), true);
    GameObject& owner = *first.GetGameObject();
    first.SetCenter(Vector3f(20, 0, 0));
    scene.Add<BoxCollider>(owner).SetSize(Vector3f(2, 2, 2));
    TriggerModule& trigger = block.modules.trigger;
    trigger.enabled = true;
    trigger.inside = kParticleTriggerCallback;
    // The reference names the object's transform: any component of it.
    trigger.collisionShapes[0] = PPtr<Velto::Component>(owner.GetTransform()->GetInstanceID());
    Place({{0, 0, 0}, {20, 0, 0}}, Vector3f(0, 0, 0));
    Trigger();
    EXPECT_EQ(List(particles.triggerInside), (std::vector<uint32_t>{1}));
}
