// Skinned quads drawn by the forward loop on the OpenGL ES device (Mesa's
// llvmpipe): the skinned copy of stream 0 is what the draw reads, whether a
// bone or a blend shape moved the vertices.
#include <array>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SkinnedMeshTracker.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
const TestClassRegistration s_SkinnedGpuClasses([] { SkinnedMeshRenderer::RegisterClass(); });

constexpr std::array<int, 4> kQuadColour{230, 140, 20, 255};
constexpr std::array<int, 4> kClearColour{51, 102, 153, 255};

class SkinnedGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        CreateSkinnedMeshTracker();
        RegisterSkinnedMeshTrackerUpdates();
    }

    // The fixture's unit quad with every vertex on one bone at its bind pose.
    SkinnedMeshRenderer& AddSkinnedQuad(GameObject*& boneOut)
    {
        Mesh* mesh = ColouredQuad(ColorRGBA32{230, 140, 20, 255});
        Matrix4x4f pose;
        pose.MakeIdentity();
        mesh->SetBindPoses(&pose, 1);
        BoneInfluence influence;
        influence.weight[0] = 1.0f;
        const BoneInfluence influences[4] = {influence, influence, influence, influence};
        mesh->SetBoneWeights(influences, 4);
        GameObject* quad = NewTransformObject("skinned");
        m_Objects.push_back(quad);
        GameObject* bone = NewTransformObject("bone");
        // Destroyed with its parent.
        bone->GetTransform()->SetParent(quad->GetTransform(), 0);
        auto* renderer = NewTestObject<SkinnedMeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(UnlitMaterial(2000)->GetInstanceID(), 0);
        quad->AddComponentInternal(renderer);
        renderer->SetMesh(mesh->GetInstanceID());
        const int32_t bones[1] = {bone->GetTransform()->GetInstanceID()};
        renderer->SetBones(bones, 1);
        boneOut = bone;
        return *renderer;
    }

    void ExpectShiftedQuad(const std::vector<uint8_t>& frame)
    {
        // The quad spans x in [0, 1] after the move: pixels 32..63.
        EXPECT_EQ(Texel(frame, PixelAt(0.75f, 1.0f), 32), kQuadColour);
        EXPECT_EQ(Texel(frame, PixelAt(0.25f, 1.0f), 32), kQuadColour);
        // Where it stood before, only the clear colour is left.
        EXPECT_EQ(Texel(frame, PixelAt(-0.25f, 1.0f), 32), kClearColour);
        EXPECT_EQ(Texel(frame, PixelAt(-0.45f, 1.0f), 32), kClearColour);
    }
};

TEST_F(SkinnedGpuTest, ABoneMovedByHalfAUnitMovesTheDrawnQuad)
{
    OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    GameObject* bone = nullptr;
    AddSkinnedQuad(bone);
    bone->GetTransform()->SetLocalPosition(Vector3f(0.5f, 0, 0));
    const std::vector<uint8_t> first = RenderFrame();
    ExpectShiftedQuad(first);
    EXPECT_EQ(RenderFrame(), first) << "a second frame draws the same";
}

TEST_F(SkinnedGpuTest, ABlendShapeAtFullWeightMovesTheDrawnQuad)
{
    OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    GameObject* bone = nullptr;
    SkinnedMeshRenderer& renderer = AddSkinnedQuad(bone);
    Mesh* mesh = renderer.GetCachedMesh();
    BlendShapeData& data = mesh->GetBlendShapes();
    for (uint32_t v = 0; v < 4; ++v)
    {
        BlendShapeVertex delta;
        delta.vertex = Vector3f(0.5f, 0, 0);
        delta.index = v;
        data.vertices.PushBack(delta);
    }
    MeshBlendShape shape;
    shape.vertexCount = 4;
    data.shapes.PushBack(shape);
    data.fullWeights.PushBack(100.0f);
    MeshBlendShapeChannel channel;
    channel.name = SharedConstString("slide");
    channel.frameCount = 1;
    data.channels.push_back(channel);
    renderer.UpdateCachedMesh();
    renderer.SetBlendShapeWeight(0, 100.0f);
    // The bounds cover the moved vertices too (bone boxes widened by the deltas).
    const std::vector<uint8_t> first = RenderFrame();
    ExpectShiftedQuad(first);
    EXPECT_EQ(RenderFrame(), first) << "a second frame draws the same";
}
} // namespace
