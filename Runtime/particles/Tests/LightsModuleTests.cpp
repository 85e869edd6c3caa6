// The lights module: which new particles carry a light, the pooled nodes the
// post pass builds from a template Light, and what the light culling takes
// of them.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/VisibleLights.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleLightNode.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"

namespace
{
const TestClassRegistration s_LightClasses([] { Light::RegisterClass(); });

// Drives the module in the order it needs: LitParticles marks the particles, Template sets the
// light to copy, Update builds the nodes, and CollectVisibleLights hands them to a culling state.
class LightsModuleTest : public ParticleHarness
{
protected:
    LightsModuleTest()
    {
        // In world space the particle positions are already the node positions, so the tests can
        // compare them directly.
        block.settings.moveWithTransform = kParticleSimulationWorld;
        context.mainSettings = &block.settings;
        context.state = &block.state;
        Lights().enabled = true;
        Lights().SeedRandom(block.settings);
    }
    ~LightsModuleTest() override
    {
        // The nodes built from the template go first, then the template itself.
        Lights().DestroyLights();
        if (m_Light != nullptr)
            DestroyObject(m_Light);
    }

    LightsModule& Lights() { return block.modules.lights; }

    std::vector<bool> Bits() const
    {
        std::vector<bool> out;
        for (size_t i = 0; i < particles.count(); ++i)
            out.push_back(particles.lightBits.Test(i));
        return out;
    }
    // n particles at x = 0, 1, 2 … standing still, every one lit.
    void LitParticles(size_t n)
    {
        Lights().ratio = 1.0f;
        Emit(n);
        for (size_t i = 0; i < n; ++i)
        {
            particles.positionX[i] = float(i);
            particles.positionY[i] = particles.positionZ[i] = 0.0f;
            particles.velocityX[i] = particles.velocityY[i] = particles.velocityZ[i] = 0.0f;
            // Both velocity sets are cleared, so no direction of motion is left for an oriented
            // light to follow.
            particles.animatedVelocityX[i] = particles.animatedVelocityY[i] = particles.animatedVelocityZ[i] = 0.0f;
        }
        Lights().AssignLights(particles, 0, n);
    }
    // Overwrites m_Light without destroying the previous one, so a test that wants a second
    // template destroys the first beforehand.
    void Template(int32_t type)
    {
        m_Light = NewTestObject<Light>();
        m_Light->Reset();
        m_Light->EditData().type = type;
        m_Light->EditData().range = 2.0f;
        m_Light->RecalculateDerived();
        Lights().light = m_Light;
        // Comes after the light is set, so that the module prepares with the new template.
        Lights().PrepareUpdate(false);
    }
    // A culling state that sees everything.
    static void SeeEverything(CameraVisibleLights& culling)
    {
        // All planes are the same distant one instead of a real frustum, which leaves particles at
        // z = 0 with a range of 2 far inside.
        for (Plane& plane : culling.shadowCulling.cameraCullingPlanes)
            plane = Plane(Vector3f(0.0f, 0.0f, 1.0f), 1000.0f);
        culling.shadowCulling.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
        culling.shadowCulling.position = Vector3f(0.0f, 0.0f, -10.0f);
        // Must come last, because the input is filled from the planes, direction and position set
        // above.
        FillLightCullingInput(culling.shadowCulling, culling.input);
    }
    // Each collected light holds a reference to its node. Until it is dropped here, the module
    // cannot reuse that node.
    static void Release(std::vector<CameraLight>& lights)
    {
        for (CameraLight& light : lights)
            light.data->Unref(light.data->GetLabel());
        lights.clear();
    }

    ParticleSystemUpdateContext context;
    Light* m_Light = nullptr;
};
} // namespace

TEST_F(LightsModuleTest, EvenShareLightsEveryOtherParticleAcrossEmissionsAndRatioOneLightsAll)
{
    Lights().randomDistribution = false;
    Lights().ratio = 0.5f;
    block.modules.initial.maxNumParticles = 100;
    const size_t first = Emit(3);
    Lights().AssignLights(particles, first, 3);
    const size_t second = Emit(5);
    Lights().AssignLights(particles, second, 5);
    // The share carries over between calls. With ratio 0.5 the first three particles give dark,
    // lit, dark, and the half left over lights index 3, the first of the second emission. A count
    // restarted per call would leave it dark.
    EXPECT_EQ(Bits(), (std::vector<bool>{false, true, false, true, false, true, false, true}));

    particles.Resize(0);
    // Ratios 1 and 0 fix the outcome whatever the random values are, so exact results can be
    // expected in random mode too.
    Lights().randomDistribution = true;
    Lights().ratio = 1.0f;
    Lights().AssignLights(particles, Emit(6), 6);
    EXPECT_EQ(Bits(), std::vector<bool>(6, true));
    Lights().ratio = 0.0f;
    Lights().AssignLights(particles, Emit(2), 2);
    // The earlier six keep their lights: a call changes only the range it is given.
    EXPECT_EQ(Bits(), (std::vector<bool>{true, true, true, true, true, true, false, false}));
}

TEST_F(LightsModuleTest, NodesFollowTheirParticlesAndTheCullingTakesAtMostMaxLights)
{
    LitParticles(5);
    // No template: nothing is built.
    Lights().Update(context, particles, block.modules);
    EXPECT_TRUE(Lights().LitNodes().empty());

    Template(kLightPoint);
    Lights().Update(context, particles, block.modules);
    ASSERT_EQ(Lights().LitNodes().size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(Lights().LitNodes()[i]->GetPosition(), Vector3f(float(i), 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(Lights().LitNodes()[0]->range, 2.0f) << "size 1 times the template's range";
    // Per-light renderer state (cached shadows) is keyed by the ID: every
    // node has its own, neither its template's nor another node's.
    std::set<int32_t> ids{int32_t(m_Light->GetInstanceID())};
    // The set starts with the template's ID, so insertion fails on a clash with the template as
    // well as with another node.
    for (const ParticleLightNode* node : Lights().LitNodes())
    {
        EXPECT_NE(node->ownerID, 0);
        EXPECT_TRUE(ids.insert(node->ownerID).second) << node->ownerID;
    }

    // The limit applies when lights are collected, not when nodes are built: five nodes exist, and
    // the first two in particle order are taken.
    Lights().maxLights = 2;
    CameraVisibleLights culling;
    SeeEverything(culling);
    std::vector<CameraLight> taken;
    Lights().CollectVisibleLights(culling, kLightPoint, taken);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].data, Lights().LitNodes()[0]);
    EXPECT_EQ(taken[1].data, Lights().LitNodes()[1]);
    // Collecting appends to the list, so an unchanged size means no spot light was added.
    Lights().CollectVisibleLights(culling, kLightSpot, taken);
    EXPECT_EQ(taken.size(), 2u) << "not the type being culled";

    // A node a camera still holds is passed over by the next post pass.
    Lights().Update(context, particles, block.modules);
    ASSERT_EQ(Lights().LitNodes().size(), 5u);
    EXPECT_NE(Lights().LitNodes()[0], taken[0].data);
    Release(taken);
    Lights().Update(context, particles, block.modules);
    // Two of the five nodes were held during the second update, which could reuse three and had to
    // add two. That makes 7; after the release five are lit again and two are free.
    EXPECT_EQ(Lights().LitNodes().size() + Lights().FreeNodeCount(), 7u) << "pooled, none lost";
}

TEST_F(LightsModuleTest, AStillOrientedLightLooksAlongXAndAnAreaTemplateNeverReachesTheCamera)
{
    LitParticles(1);
    Template(kLightSpot);
    Lights().Update(context, particles, block.modules);
    ASSERT_EQ(Lights().LitNodes().size(), 1u);
    // The particle has no velocity to point along, so the forward direction falls back to +x.
    EXPECT_EQ(Lights().LitNodes()[0]->GetForward(), Vector3f(1.0f, 0.0f, 0.0f));
    DestroyObject(m_Light);
    m_Light = nullptr;

    Template(kLightArea);
    Lights().Update(context, particles, block.modules);
    // The area type is turned away only at collection; the node itself is still built for the one
    // particle.
    ASSERT_EQ(Lights().LitNodes().size(), 1u) << "built";
    CameraVisibleLights culling;
    SeeEverything(culling);
    std::vector<CameraLight> taken;
    Lights().CollectVisibleLights(culling, kLightArea, taken);
    EXPECT_TRUE(taken.empty()) << "an area light fails the light test";
}
