/*
 * Checks the world and local bounds queries for a game object's renderer against a fake one
 * plugged in through a table of callbacks. The callbacks get no user data, so they answer from one
 * static record that the fixture clears after each test. Adding a renderer fills that record and
 * installs the table; a test then asks for both boxes. With no table, no renderer or a zero
 * extent, both queries must answer false and overwrite the caller's box with zeros.
 */
#include "Runtime/transform/RendererBounds.h"

#include <gtest/gtest.h>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// A renderer as the renderer subsystem would report it: a component found on
// the game object, with a local box and a matrix placing it in the world.
struct FakeRenderer
{
    Velto::Component* component = nullptr;
    AABB localBox;
    // Derived from localBox and localToWorld in AddRenderer; changing one of the three alone would
    // make the fake contradict itself.
    AABB worldBox;
    Matrix4x4f localToWorld;
    Transform* effectiveTransform = nullptr;
};
FakeRenderer s_Renderer;

const RendererBoundsServices kFakeServices = {
    [](GameObject& gameObject) -> Velto::Component*
    {
        // The null check has to come first, since the host is read through the pointer.
        return s_Renderer.component != nullptr && s_Renderer.component->GetGameObject() == &gameObject
                   ? s_Renderer.component
                   : nullptr;
    },
    [](Velto::Component&, AABB& out) { out = s_Renderer.worldBox; },
    [](Velto::Component&, AABB& outBox, Matrix4x4f& outMatrix)
    {
        outBox = s_Renderer.localBox;
        outMatrix = s_Renderer.localToWorld;
    },
    [](Velto::Component&) { return s_Renderer.effectiveTransform; },
};

class RendererBoundsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        m_Object = NewTransformObject("host");
        // The rotation has length 1 (0.36 + 0.64). Together with the scale it makes the world box
        // differ from the local one, so mixing up the two spaces would show.
        m_Object->GetTransform()->SetLocalTRS(Vector3f(4.0f, -2.0f, 1.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f),
                                              Vector3f(2.0f, 2.0f, 2.0f));
    }
    void TearDown() override
    {
        // The table is unplugged and the record cleared before the host goes, so neither still
        // leads to the host or its component.
        SetRendererBoundsServices(nullptr);
        s_Renderer = FakeRenderer();
        DestroyTransformObject(m_Object);
    }

    // Puts a renderer on the host, placed exactly by the host's transform.
    void AddRenderer(const AABB& localBox)
    {
        Velto::Component* component = NewTestObject<TestTransformListener>();
        m_Object->AddComponentInternal(component);
        s_Renderer.component = component;
        s_Renderer.localBox = localBox;
        // The matrix is copied here, so moving the host afterwards would leave the fake renderer
        // behind.
        s_Renderer.localToWorld = m_Object->GetTransform()->GetLocalToWorldMatrix();
        TransformAxisAlignedBox(localBox, s_Renderer.localToWorld, s_Renderer.worldBox);
        s_Renderer.effectiveTransform = m_Object->GetTransform();
        SetRendererBoundsServices(&kFakeServices);
    }

    GameObject* m_Object = nullptr;
};

void ExpectZeroBox(const AABB& box)
{
    EXPECT_EQ(box.m_Center, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(box.m_Extent, Vector3f(0.0f, 0.0f, 0.0f));
}

void ExpectBoundsNear(const Vector3f& actual, const Vector3f& expected)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4f) << "component " << i;
}

TEST_F(RendererBoundsTest, WithoutARendererBothAnswerFalseAndAZeroBox)
{
    // Neither centre nor extent is zero, so a query that fails without writing its output is
    // caught.
    const AABB garbage(Vector3f(7.0f, 7.0f, 7.0f), Vector3f(3.0f, 3.0f, 3.0f));
    // Until the renderer subsystem plugs in, and once it has but the object
    // has no renderer.
    for (bool withServices : {false, true})
    {
        SetRendererBoundsServices(withServices ? &kFakeServices : nullptr);
        AABB world = garbage;
        AABB local = garbage;
        EXPECT_FALSE(GetRendererWorldBounds(*m_Object, world));
        EXPECT_FALSE(GetRendererLocalBounds(*m_Object, local));
        ExpectZeroBox(world);
        ExpectZeroBox(local);
    }
}

TEST_F(RendererBoundsTest, LocalBoundsAreInTheSpaceOfTheEffectiveTransform)
{
    const AABB localBox(Vector3f(0.5f, 1.0f, -1.0f), Vector3f(1.0f, 2.0f, 0.5f));
    AddRenderer(localBox);

    AABB world;
    ASSERT_TRUE(GetRendererWorldBounds(*m_Object, world));
    ExpectBoundsNear(world.m_Center, s_Renderer.worldBox.m_Center);
    ExpectBoundsNear(world.m_Extent, s_Renderer.worldBox.m_Extent);

    // The renderer's matrix is the transform's own, so its box comes back.
    AABB local;
    ASSERT_TRUE(GetRendererLocalBounds(*m_Object, local));
    ExpectBoundsNear(local.m_Center, localBox.m_Center);
    ExpectBoundsNear(local.m_Extent, localBox.m_Extent);
}

TEST_F(RendererBoundsTest, ARendererWithAZeroExtentAnswersFalseAndAZeroBox)
{
    // The centre is deliberately not zero: the answer must clear it too, not just pass on the
    // empty extent.
    AddRenderer(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, 0.0f)));
    AABB world;
    AABB local;
    EXPECT_FALSE(GetRendererWorldBounds(*m_Object, world));
    EXPECT_FALSE(GetRendererLocalBounds(*m_Object, local));
    ExpectZeroBox(world);
    ExpectZeroBox(local);
}
} // namespace
