// Projectors: the matrices receivers are drawn with, and which cameras and
// renderers a projector's node is made for.
#include <gtest/gtest.h>

#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/lighting/Projector.h"

namespace
{
TEST(ProjectorMatricesTest, DistanceAndClipRunAlongTheProjectorAxis)
{
    ProjectorRecord projector;
    projector.nearClip = 1.0f;
    projector.farClip = 10.0f;
    // With an identity transform, world positions are also projector positions and the axis is
    // world +z.
    projector.worldToLocal.MakeIdentity();
    ProjectorMatrices matrices;
    ComputeProjectorMatrices(projector, matrices);
    const Vector3f point(0, 0, 5.5f);
    // Clip runs from 0 at the near plane to 1 at the far one: (5.5 - 1) / (10 - 1) = 0.5. Distance
    // is measured from the projector itself: 5.5 / 10 = 0.55. Both results are read from x.
    EXPECT_NEAR(0.5f, matrices.clip.MultiplyPoint3(point).x, 1e-6f);
    EXPECT_NEAR(0.55f, matrices.distance.MultiplyPoint3(point).x, 1e-6f);
    // The frustum looks along the axis: the point is inside it, one behind
    // the projector is not.
    Plane planes[6];
    ExtractProjectionPlanes(matrices.frustum, planes);
    EXPECT_TRUE(IntersectAABBPlanes(AABB(point, Vector3f(0.1f, 0.1f, 0.1f)), planes, 6));
    EXPECT_FALSE(IntersectAABBPlanes(AABB(Vector3f(0, 0, -5.5f), Vector3f(0.1f, 0.1f, 0.1f)), planes, 6));
}

class ProjectorNodeTest : public RenderLoopFixture
{
};

TEST_F(ProjectorNodeTest, ANodeOnlyForARenderedLayerWithReceiversOutsideTheIgnoredLayers)
{
    Camera& camera = NewCamera("camera");
    // Only layer 0 is rendered. The receiver's layer 3 is outside this mask too, yet the last case
    // expects a node, so the mask is applied to the projector's layer and not to the receiver's.
    camera.SetCullingMask(1u << 0);
    // AddProjectorRenderNode takes no camera argument, so the current one is set in the registry.
    // That is shared state, hence the reset to 0 at the end of the test.
    GetCameraRegistry()->SetCurrentCameraID(camera.GetInstanceID(), nullptr);
    Shader* shader = NewShader("Test/Projector", {{""}});
    ProjectorRecord projector;
    projector.nearClip = 1.0f;
    projector.farClip = 10.0f;
    projector.worldToLocal.MakeIdentity();
    projector.material = NewMaterial(shader);
    RenderNode& receiver = AddNode("receiver", {projector.material}, Vector3f(0, 0, 5));
    receiver.layer = 3;

    struct Case
    {
        const char* what;
        // A layer number, while ignoreLayers is a bit mask: layer 3 is ignored through 1u << 3.
        uint32_t projectorLayer;
        uint32_t ignoreLayers;
        bool node;
    };
    const Case cases[] = {
        {"the camera does not render the projector's layer", 4, 0, false},
        {"the only receiver's layer is ignored", 0, 1u << 3, false},
        {"a receiver in the frustum", 0, 0, true},
    };
    for (const Case& c : cases)
    {
        projector.layer = c.projectorLayer;
        projector.ignoreLayers = c.ignoreLayers;
        // Counted afresh for each case because the queue is shared; a refused projector must leave
        // the count unchanged.
        const uint32_t before = m_Queue.GetNodeCount();
        EXPECT_EQ(c.node, AddProjectorRenderNode(projector, m_Queue)) << c.what;
        EXPECT_EQ(before + (c.node ? 1u : 0u), m_Queue.GetNodeCount()) << c.what;
    }
    GetCameraRegistry()->SetCurrentCameraID(0, nullptr);
}

// A receiver's subset whose own shader ignores projectors is not drawn again
// with the projector's material; its other subsets are.
TEST_F(ProjectorNodeTest, SubsetsWhoseShaderIgnoresProjectorsAreSkipped)
{
    Camera& camera = NewCamera("camera");
    GetCameraRegistry()->SetCurrentCameraID(camera.GetInstanceID(), nullptr);
    SerializedSubShader ignoring = MakeSubShader({MakePass("")});
    // Tag names and values are both stored as interned IDs, so each string goes through the
    // registry.
    ignoring.m_Tags.tags[ShaderTagRegistry::Intern("IGNOREPROJECTOR")] = ShaderTagRegistry::Intern("true");
    Material* ignoresProjectors = NewMaterial(ShaderOf("Test/NoProjector", {ignoring}));
    Material* receives = NewMaterial(NewShader("Test/Receives", {{""}}));
    ProjectorRecord projector;
    projector.nearClip = 1.0f;
    projector.farClip = 10.0f;
    projector.worldToLocal.MakeIdentity();
    projector.material = NewMaterial(NewShader("Test/Projector", {{""}}));
    // The ignoring subset sits in the middle, so the test tells skipping one subset from stopping
    // at it.
    AddNode("receiver", {receives, ignoresProjectors, receives}, Vector3f(0, 0, 5));
    ASSERT_TRUE(AddProjectorRenderNode(projector, m_Queue));
    // The projector's node is appended, so it is the last in the queue.
    const uint32_t node = m_Queue.GetNodeCount() - 1;
    // Emptied just before the callback runs, so the log holds only the draws of the projector's
    // node.
    RenderLoopDrawLog().clear();
    m_Queue.GetNode(node).customRender(m_Queue, node, 0, 0);
    // The logged numbers are the receiver's own subset indices: the third subset stays 2 although
    // the second was skipped.
    EXPECT_EQ(RenderLoopDrawLog(), (std::vector<std::string>{"receiver/0", "receiver/2"}));
    GetCameraRegistry()->SetCurrentCameraID(0, nullptr);
}
} // namespace
