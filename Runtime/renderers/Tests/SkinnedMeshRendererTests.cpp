// SkinnedMeshRenderer: defaults, blend-shape weights and their animation
// binding, the Animator binding (through a stand-in animation module), the
// stored form, skinning into the renderer's buffers and its nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceBatching.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/graphics/mesh/SkinningTask.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/BlendshapePropertyBinding.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SkinnedMeshTracker.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

// The Animator's class ID with nothing behind it: the renderer only looks for
// the component in its parents and hands it to the animation module.
class SkinTestAnimator : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(SkinTestAnimator, Velto::Component)
public:
    SkinTestAnimator(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(SkinTestAnimator, "SkinTestAnimator", "", kAnimatorClassID, kClassFlagsNone)

namespace
{
// Tests create these types through the object system, by class info or NewTestObject, so their
// classes must be registered before a test body runs.
const TestClassRegistration s_SkinnedTestClasses(
    []
    {
        RegisterMeshClasses();
        Shader::RegisterClass();
        Material::RegisterClass();
        SkinnedMeshRenderer::RegisterClass();
        SkinTestAnimator::RegisterClass();
    });

// An animation module that maps every hash to its position and records the
// hashes it was asked for.
class SkeletonMapper final : public IAnimation
{
public:
    // Each output is its position plus 10, so hashes {11, 22} map to indices {10, 11}. The offset
    // keeps a mapped index apart from the root index 0 that a renderer gets without asking the
    // module.
    bool MapBonesToSkeleton(Animator&, const int32_t* hashes, uint64_t count, int16_t* indices) override
    {
        // The hashes are copied because the array belongs to the caller. Each call adds one entry,
        // so tests can check both how many calls were made and in which order.
        calls.emplace_back(hashes, hashes + count);
        for (uint64_t i = 0; i < count; ++i)
            indices[i] = static_cast<int16_t>(i + 10);
        return succeed;
    }
    JobSyncPoint GetEvaluationFence(Animator&) override { return JobSyncPoint(); }
    // With no hook, nothing computes bone matrices for a mapped skeleton. The test of an Animator
    // skeleton without bone matrices relies on this to reach the case where the renderer is not
    // drawn.
    JobFunction GetAnimatorBoneMatrixHook() override { return nullptr; }
    void RegisterBinding(const RuntimeClassInfo* classInfo, int32_t customType,
                         const IAnimationBinding* binding) override
    {
        // Only the pointer is stored. The binding stays owned by whoever registered it, and the
        // blend-shape binding test calls through it later.
        bindings.push_back({classInfo, customType, binding});
    }
    struct Registered
    {
        const RuntimeClassInfo* classInfo;
        int32_t customType;
        const IAnimationBinding* binding;
    };
    std::vector<std::vector<int32_t>> calls;
    std::vector<Registered> bindings;
    bool succeed = true;
};

// Hashes the characters without the terminating zero. Tests use it for channel names and for
// transform paths, and the result must equal the hash the renderer and its binding compute
// themselves.
uint32_t Crc(const char* text)
{
    return Crc32End(Crc32Update(Crc32Begin(), text, std::strlen(text)));
}

// Puts the full weight on a single bone. The other weights and indices keep the values that
// BoneInfluence's default constructor gives them.
BoneInfluence OneBone(int32_t bone)
{
    BoneInfluence influence;
    influence.weight[0] = 1.0f;
    influence.boneIndex[0] = bone;
    return influence;
}

class SkinnedMeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        SetCurrentGfxDevice(&m_Device);
        CreateSkinnedMeshTracker();
        RegisterSkinnedMeshTrackerUpdates();
        // The animation module is process-wide state, so the one found here is kept and put back
        // in TearDown.
        m_PreviousAnimation = ModuleRegistry::Animation();
        ModuleRegistry::SetAnimation(&m_Animation);
    }
    void TearDown() override
    {
        // m_Animation is a member of the fixture and dies with it. Leaving it installed would give
        // the registry a dangling pointer for the next test.
        ModuleRegistry::SetAnimation(m_PreviousAnimation);
        // Game objects go before the meshes, because their renderers refer to those meshes. The
        // list already holds later objects first, so a child is destroyed before its parent.
        for (GameObject* gameObject : m_Objects)
            DestroyTransformObject(gameObject);
        for (auto it = m_Meshes.rbegin(); it != m_Meshes.rend(); ++it)
            DestroyObject(*it);
        GetCullingScene().ApplyPendingChanges();
        // The device is unset after the renderers and meshes have gone, since they hold buffers
        // made by it. m_Device itself is destroyed together with the fixture.
        SetCurrentGfxDevice(nullptr);
    }

    // A unit quad (two triangles) at z = 0 with one bind pose per bone and
    // every vertex on bone 0 unless influences are given.
    Mesh* MakeSkinnedMesh(uint32_t bindPoses = 1, std::vector<BoneInfluence> influences = {})
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Recorded straight away, so that TearDown destroys the mesh even when a later expectation
        // fails.
        m_Meshes.push_back(mesh);
        // Vertex 3 is the corner at (1, 1, 0). AddChannels moves this one, so its x is the value
        // to watch when a blend shape is applied.
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        mesh->SetVertices(positions, 4);
        const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
        EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));
        std::vector<Matrix4x4f> poses(bindPoses);
        for (Matrix4x4f& pose : poses)
            pose.MakeIdentity();
        mesh->SetBindPoses(poses.data(), bindPoses);
        // An empty list means that no influences were given, and the four vertices then follow
        // bone 0 rigidly. A list that is passed in must hold four entries, because the call below
        // reads four whatever its size.
        if (influences.empty())
            influences.assign(4, OneBone(0));
        mesh->SetBoneWeights(influences.data(), 4);
        return mesh;
    }

    // Gives each name a channel with one frame, and each frame one delta that moves vertex 3 by
    // 0.5 along x at full weight 100. On a renderer that already has the mesh, UpdateCachedMesh
    // must follow before the new channels are used.
    void AddChannels(Mesh& mesh, const std::vector<const char*>& names)
    {
        BlendShapeData& data = mesh.GetBlendShapes();
        for (const char* name : names)
        {
            BlendShapeVertex delta;
            delta.vertex = Vector3f(0.5f, 0, 0);
            delta.index = 3;
            MeshBlendShape shape;
            // Taken before the delta is pushed, so it is the index that delta will get. For {"a",
            // "b"} on an empty mesh, "a" starts at vertex entry 0 and "b" at entry 1.
            shape.firstVertex = static_cast<uint32_t>(data.vertices.size());
            shape.vertexCount = 1;
            data.vertices.PushBack(delta);
            MeshBlendShapeChannel channel;
            channel.name = SharedConstString(name);
            channel.nameHash = Crc(name);
            // Read before the shape is pushed, for the same reason: the channel must point at the
            // frame added just below. The shapes and fullWeights arrays grow together, so one
            // frame index serves both.
            channel.frameIndex = static_cast<int32_t>(data.shapes.size());
            channel.frameCount = 1;
            data.shapes.PushBack(shape);
            data.fullWeights.PushBack(100.0f);
            data.channels.push_back(channel);
        }
    }

    GameObject& NewObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = NewTransformObject(name);
        // Inserted at the front so that TearDown meets children before their parents. Destroying a
        // parent takes its children along, and a child still waiting in the list would then be a
        // dangling pointer.
        m_Objects.insert(m_Objects.begin(), gameObject);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
        return *gameObject;
    }

    // The renderer belongs to the game object once it is added and is destroyed with it, so tests
    // must not destroy it themselves. A null mesh becomes instance ID 0.
    SkinnedMeshRenderer& AddSkinned(GameObject& gameObject, Mesh* mesh)
    {
        auto* renderer = NewTestObject<SkinnedMeshRenderer>();
        gameObject.AddComponentInternal(renderer);
        renderer->SetMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
        return *renderer;
    }

    // Runs the node step for one renderer on the main thread's buffer. The result is the index of
    // the node written, or -1 when there is nothing to draw, so it must be checked before it is
    // passed to GetNode.
    int32_t Fill(RenderNodeQueue& queue, SkinnedMeshRenderer& renderer)
    {
        RenderNodeFillItem item;
        item.renderer = &renderer;
        item.buffer = &queue.MainThreadBuffer();
        item.nodeIndex = queue.AddNode();
        return renderer.FillRenderNode(queue, item);
    }

    // Reads back what skinning wrote, so a skinned buffer must exist first, for example after
    // SkinNow returned true. The cast holds because the fixture's device is a RecordingGfxDevice.
    // Test meshes carry positions only, which makes three floats per vertex: vertex v starts at
    // float 3 * v.
    static std::vector<float> SkinnedFloats(const SkinnedMeshRenderer& renderer)
    {
        auto* buffer = static_cast<RecordingGfxBuffer*>(renderer.GetCurrentSkinnedBuffer()->m_Buffer);
        std::vector<float> floats(buffer->m_Data.size() / 4);
        std::memcpy(floats.data(), buffer->m_Data.data(), floats.size() * 4);
        return floats;
    }

    RecordingGfxDevice m_Device;
    SkeletonMapper m_Animation;
    IAnimation* m_PreviousAnimation = nullptr;
    // Newest first, which keeps children ahead of their parents for TearDown.
    std::vector<GameObject*> m_Objects;
    // Owned by the fixture. Renderers refer to these meshes by instance ID and do not destroy
    // them.
    std::vector<Object*> m_Meshes;
};

TEST_F(SkinnedMeshRendererTest, NewRendererKeepsMotionVectorsAndDirtyBoundsAndResetKeepsTheBoundsDirty)
{
    auto* renderer = NewTestObject<SkinnedMeshRenderer>();
    EXPECT_TRUE(renderer->GetSkinnedMotionVectors());
    EXPECT_TRUE(renderer->IsAABBDirty());
    EXPECT_EQ(renderer->GetRendererType(), kRendererSkinnedMesh);
    renderer->SetLocalBoundsExplicit(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    renderer->SetSkinnedMotionVectors(false);
    renderer->SetQuality(4);
    renderer->Reset();
    // After explicit bounds and a Reset the flag is down, although the stored box is back at a
    // zero centre. Motion vectors and quality return to their defaults, true and 0.
    EXPECT_FALSE(renderer->IsAABBDirty());
    EXPECT_TRUE(renderer->GetSkinnedMotionVectors());
    EXPECT_EQ(renderer->GetQuality(), 0);
    EXPECT_EQ(renderer->GetStoredAABB().m_Center, Vector3f(0, 0, 0));
    // This renderer was never added to a game object, so TearDown does not know of it and the test
    // has to destroy it.
    DestroyObject(renderer);
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowToTheChannelsAndRefuseIndicesOutsideThem)
{
    Mesh* mesh = MakeSkinnedMesh();
    AddChannels(*mesh, {"a", "b", "c", "d", "e"});
    SkinnedMeshRenderer& renderer = AddSkinned(NewObject("blend"), mesh);
    ASSERT_EQ(renderer.GetBlendShapeChannelCount(), 5u);
    // The first write sizes the weights to the mesh's five channels and fills the others with
    // zero, so setting channel 3 gives {0, 0, 0, 50, 0}.
    renderer.SetBlendShapeWeight(3, 50.0f);
    EXPECT_EQ(std::vector<float>(renderer.GetBlendShapeWeights().begin(), renderer.GetBlendShapeWeights().end()),
              (std::vector<float>{0, 0, 0, 50, 0}));
    EXPECT_EQ(renderer.GetBlendShapeWeight(3), 50.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(4), 0.0f);
    // Reading outside the channels yields 0, whereas the writes below are refused with a log line.
    EXPECT_EQ(renderer.GetBlendShapeWeight(7), 0.0f);
    // 5 is the first index past the end. The negative values show that the lower end is checked
    // too, and that the index is not turned into a large unsigned number in the message.
    for (int32_t bad : {5, -1, -2147483647})
    {
        ScopedLogCapture log;
        renderer.SetBlendShapeWeight(bad, 9.0f);
        EXPECT_EQ(log.Count("Array index (" + std::to_string(bad) + ") is out of bounds (size=5)"), 1u) << bad;
    }
    // The refused writes neither changed a weight nor resized the array.
    EXPECT_EQ(std::vector<float>(renderer.GetBlendShapeWeights().begin(), renderer.GetBlendShapeWeights().end()),
              (std::vector<float>{0, 0, 0, 50, 0}));
}

TEST_F(SkinnedMeshRendererTest, BlendChannelCountDropsTrailingWeightsThatDoNotCount)
{
    Mesh* mesh = MakeSkinnedMesh();
    AddChannels(*mesh, {"a", "b", "c"});
    SkinnedMeshRenderer& renderer = AddSkinned(NewObject("count"), mesh);
    renderer.SetBlendShapeWeight(0, 0.5f);
    renderer.SetBlendShapeWeight(1, 0.00005f);
    // Counting runs from the end and stops at the last weight that matters: {0.5, 0.00005, 0}
    // gives 1, because the second weight is too small to count.
    EXPECT_EQ(renderer.GetBlendChannelCount(), 1);
    // 0.0001 is also too small to count, so no channel is left and blending can be skipped as if
    // all weights were zero.
    renderer.SetBlendShapeWeight(0, 0.0001f);
    EXPECT_EQ(renderer.GetBlendChannelCount(), 0);
}

TEST_F(SkinnedMeshRendererTest, BlendShapeBindingNamesChannelsByTheirHashAndDrivesTheWeights)
{
    Mesh* mesh = MakeSkinnedMesh();
    AddChannels(*mesh, {"smile", "frown"});
    SkinnedMeshRenderer& renderer = AddSkinned(NewObject("face"), mesh);

    // Registers the binding with whichever module is installed at that moment. It is called by
    // hand here because the recording module was only put in place by SetUp.
    SkinnedMeshRenderer::PostInitializeClass();
    ASSERT_EQ(m_Animation.bindings.size(), 1u);
    EXPECT_EQ(m_Animation.bindings[0].classInfo, SkinnedMeshRenderer::GetClassInfoStatic());
    EXPECT_EQ(m_Animation.bindings[0].customType, 20);
    const IAnimationBinding& binding = *m_Animation.bindings[0].binding;

    GenericBinding generic;
    // The prefix "blendShape." is cut off and only the rest is hashed, so the attribute equals the
    // channel's nameHash. The prefix is case-sensitive, as the refused "blendshape.frown" below
    // shows.
    ASSERT_TRUE(binding.GenerateBinding(core::string("blendShape.frown"), false, generic));
    EXPECT_EQ(generic.attribute, Crc("frown"));
    GenericBinding untouched;
    EXPECT_FALSE(binding.GenerateBinding(core::string("blendshape.frown"), false, untouched));
    EXPECT_FALSE(binding.GenerateBinding(core::string("blendShape.frown"), true, untouched));

    CurveTarget target;
    target.target = &renderer;
    // Binding looks the hash up among the mesh's channels and must come before values are set or
    // read through the target. "frown" is the second name, so the write below lands on weight 1.
    ASSERT_NE(binding.BindValue(renderer, generic, target), nullptr);
    binding.SetFloatValue(target, 30.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(1), 30.0f);
    EXPECT_EQ(binding.GetFloatValue(target), 30.0f);
    generic.attribute = Crc("missing");
    // A hash that no channel carries binds to nothing, and the caller learns it from the null
    // result.
    EXPECT_EQ(binding.BindValue(renderer, generic, target), nullptr);

    // The reverse direction: the element index in the property path selects the channel and gives
    // back its curve name. Index 2 is one past the two channels, and a path into another array is
    // not a weight at all; both give an empty string.
    EXPECT_EQ(binding.SerializedPropertyPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[1]"),
              core::string("blendShape.frown"));
    EXPECT_EQ(binding.SerializedPropertyPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[2]"),
              core::string());
    EXPECT_EQ(binding.SerializedPropertyPathToCurveAttribute(renderer, "m_Materials.Array.data[0]"), core::string());
}

TEST_F(SkinnedMeshRendererTest, AnimatorOnTheOwnObjectGivesRootIndexZeroWithoutHashing)
{
    Mesh* mesh = MakeSkinnedMesh(2);
    const uint32_t hashes[2] = {11, 22};
    // The last argument is the stored root hash. Zero means that none is stored, so the root has
    // to be found in another way.
    mesh->SetBoneNameHashes(hashes, 2, 0);
    GameObject& object = NewObject("own");
    object.AddComponentInternal(NewTestObject<SkinTestAnimator>());
    SkinnedMeshRenderer& renderer = AddSkinned(object, mesh);
    renderer.BindToAnimator();
    ASSERT_NE(renderer.GetBoundAnimator(), nullptr);
    EXPECT_EQ(renderer.GetRootSkeletonIndex(), 0);
    // The single call is the one for the bones. The root needed no lookup, because the Animator
    // sits on the renderer's own object.
    ASSERT_EQ(m_Animation.calls.size(), 1u);
    EXPECT_EQ(m_Animation.calls[0], (std::vector<int32_t>{11, 22}));
    ASSERT_EQ(renderer.GetSkeletonIndices().size(), 2u);
    // This 11 is position 1 plus the mapper's offset of 10. That it equals the first hash is a
    // coincidence.
    EXPECT_EQ(renderer.GetSkeletonIndices()[1], 11);
    renderer.UnbindAnimator();
    EXPECT_EQ(renderer.GetBoundAnimator(), nullptr);
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());

    // The Animator tearing its bindings down, or going, unbinds the renderer.
    for (const bool destroy : {false, true})
    {
        // Each round binds again, because the event in the round before has undone the binding.
        renderer.BindToAnimator();
        ASSERT_NE(renderer.GetBoundAnimator(), nullptr);
        // The bound pointer has the type Animator but points at a SkinTestAnimator, so it is
        // turned back into a Component to raise the event. Only the event is sent; the component
        // itself stays alive until TearDown.
        auto* animator = reinterpret_cast<Velto::Component*>(renderer.GetBoundAnimator());
        // 3: bindings torn down; 2: the object model's destroy event.
        animator->InvokeEvent(destroy ? kObjectEventDestroy : 3);
        EXPECT_EQ(renderer.GetBoundAnimator(), nullptr) << destroy;
        EXPECT_TRUE(renderer.GetSkeletonIndices().empty()) << destroy;
    }
}

TEST_F(SkinnedMeshRendererTest, AnimatorAboveMapsTheRootByTheHashOfTheTransformPath)
{
    Mesh* mesh = MakeSkinnedMesh(1);
    const uint32_t hashes[1] = {5};
    mesh->SetBoneNameHashes(hashes, 1, 0);
    GameObject& top = NewObject("Hero");
    top.AddComponentInternal(NewTestObject<SkinTestAnimator>());
    GameObject& middle = NewObject("Body", &top);
    GameObject& leaf = NewObject("Skin", &middle);
    SkinnedMeshRenderer& renderer = AddSkinned(leaf, mesh);
    renderer.BindToAnimator();
    // The root is mapped in a call of its own before the bones, so calls[0] is the root and
    // calls[1] the bones.
    ASSERT_EQ(m_Animation.calls.size(), 2u);
    // The path starts below the Animator's object and ends with the renderer's: "Hero" is left
    // out, which gives "Body/Skin". The signed cast is needed because the module takes its hashes
    // as int32_t.
    EXPECT_EQ(m_Animation.calls[0], (std::vector<int32_t>{static_cast<int32_t>(Crc("Body/Skin"))}));
    // The root is the only hash in its call, so it has position 0 and maps to 10.
    EXPECT_EQ(renderer.GetRootSkeletonIndex(), 10);

    // A stored root hash is used as it is.
    m_Animation.calls.clear();
    // A root hash other than zero replaces the hash of the path, so the module is asked for 77 and
    // the object names no longer matter.
    mesh->SetBoneNameHashes(hashes, 1, 77);
    renderer.BindToAnimator();
    ASSERT_FALSE(m_Animation.calls.empty());
    EXPECT_EQ(m_Animation.calls[0], (std::vector<int32_t>{77}));
}

TEST_F(SkinnedMeshRendererTest, BoneHashesThatDoNotMatchTheBindPosesBindNothing)
{
    Mesh* mesh = MakeSkinnedMesh(2);
    const uint32_t hashes[1] = {5};
    // One hash for two bind poses. The mesh accepts this, and the mismatch only shows when the
    // renderer binds.
    mesh->SetBoneNameHashes(hashes, 1, 0);
    GameObject& object = NewObject("mismatch");
    object.AddComponentInternal(NewTestObject<SkinTestAnimator>());
    SkinnedMeshRenderer& renderer = AddSkinned(object, mesh);
    ScopedLogCapture log;
    renderer.BindToAnimator();
    EXPECT_EQ(log.Count("Bones do not match bindpose."), 1u);
    EXPECT_EQ(renderer.GetBoundAnimator(), nullptr);
    // The counts are compared before the module is asked, so a mismatch leaves no partial binding
    // behind.
    EXPECT_TRUE(m_Animation.calls.empty());
}

TEST_F(SkinnedMeshRendererTest, AnimatorSkeletonWithoutBoneMatricesSaysOncePerRendererThatItIsNotDrawn)
{
    // Bones mapped to the Animator's skeleton, but no module computes their
    // matrices: nothing is drawn, and each renderer says so once.
    Mesh* mesh = MakeSkinnedMesh(1);
    const uint32_t hashes[1] = {5};
    mesh->SetBoneNameHashes(hashes, 1, 0);
    GameObject& top = NewObject("Hero");
    top.AddComponentInternal(NewTestObject<SkinTestAnimator>());
    GameObject& body = NewObject("Body", &top);
    GameObject& cape = NewObject("Cape", &top);
    SkinnedMeshRenderer& first = AddSkinned(body, mesh);
    SkinnedMeshRenderer& second = AddSkinned(cape, mesh);
    ScopedLogCapture log;
    // Four frames with two renderers make eight attempts, enough to tell a line per renderer from
    // a line per frame or a single line for all.
    for (int frame = 0; frame < 4; ++frame)
    {
        for (SkinnedMeshRenderer* renderer : {&first, &second})
        {
            // A new queue for each attempt, so that no node from an earlier one can affect the
            // result.
            RenderNodeQueue queue(kMemTempJobAlloc);
            EXPECT_EQ(Fill(queue, *renderer), -1) << frame;
            EXPECT_EQ(renderer->PrepareSkinningTask(nullptr), nullptr) << frame;
        }
    }
    // Nothing in this test calls BindToAnimator, so the renderer found and bound the Animator by
    // itself while it was being prepared for drawing.
    ASSERT_NE(first.GetBoundAnimator(), nullptr);
    const char* line = "Animator skeleton skinning needs an Avatar; the renderer is not drawn";
    EXPECT_EQ(log.Count(line), 2u);
    // The total is checked as well as the count of this line, so the attempts logged nothing else.
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].instanceID, first.GetInstanceID());
    EXPECT_EQ(log.Entries()[1].instanceID, second.GetInstanceID());
}

TEST_F(SkinnedMeshRendererTest, StoredLodMeshIsReadAsTheMesh)
{
    // No object has this ID, so GetMesh returns null after the read. The stored reference can then
    // be seen only by walking the references, as is done below.
    PPtr<Mesh> stored(4321);
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    // The tree describes a single field. The tolerant reader matches fields by name and leaves
    // those that are absent at their present values.
    builder.BeginField("Base", "SkinnedMeshRenderer", nullptr, 0);
    TransferField(builder, "m_LodMesh", stored);
    builder.EndField();
    const ByteArray bytes =
        WriteWith([&](DirectBinaryWrite& transfer) { TransferField(transfer, "m_LodMesh", stored); });
    auto* renderer = NewTestObject<SkinnedMeshRenderer>();
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { renderer->Transfer(t); }));
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    std::vector<InstanceID> seen;
    class Recorder final : public GenerateIDFunctor
    {
    public:
        explicit Recorder(std::vector<InstanceID>& out)
            : m_Out(out)
        {
        }
        // Returning the ID unchanged turns the remapping walk into a plain listing, and the
        // renderer keeps its reference.
        InstanceID GenerateInstanceID(InstanceID id, FieldMetaFlags) override
        {
            m_Out.push_back(id);
            return id;
        }
        std::vector<InstanceID>& m_Out;
    } recorder(seen);
    IDRemapTransfer visit(kTransferNoOptions, true);
    visit.SetGenerateIDFunctor(&recorder);
    renderer->Transfer(visit);
    EXPECT_NE(std::find(seen.begin(), seen.end(), 4321), seen.end());
    DestroyObject(renderer);
}

// Remaps every reference to a fresh ID and records the order.
class SkinnedReferenceNumbering final : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
    {
        seen.push_back(instanceID);
        // The ID goes back as it came, zero included, so the walk lists the references in order
        // without altering the source.
        return instanceID == 0 ? 0 : instanceID;
    }
    std::vector<InstanceID> seen;
};

TEST_F(SkinnedMeshRendererTest, StoredFormRoundTripsInEveryBackEnd)
{
    auto* source = NewTestObject<SkinnedMeshRenderer>();
    source->SetQuality(2);
    source->SetUpdateWhenOffscreen(true);
    source->SetSkinnedMotionVectors(false);
    source->SetMesh(901);
    // The empty third bone must survive. Bones are matched to bind poses by position, so dropping
    // one would shift those after it.
    const int32_t bones[3] = {902, 903, 0};
    source->SetBones(bones, 3);
    source->SetRootBone(904);
    source->SetLocalBoundsExplicit(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    Mesh* mesh = MakeSkinnedMesh();
    AddChannels(*mesh, {"a", "b"});
    // The weights need a real mesh with channels, so this replaces the ID set above before
    // SetBlendShapeWeight sizes them to the two channels.
    source->SetMesh(mesh->GetInstanceID());
    source->SetBlendShapeWeight(1, 25.0f);

    TypeTree tree;
    // The tree, the written bytes and the reads all use the same skip flag. With different flags
    // the fields would differ, and the tree would no longer describe the bytes.
    TypeTreeBuilder builder(tree, kTransferSkipOwnerReferences, source, sizeof(SkinnedMeshRenderer));
    source->Transfer(builder);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source->Transfer(t); }, kTransferSkipOwnerReferences);
    SkinnedReferenceNumbering sourceRefs;
    {
        IDRemapTransfer visit(kTransferNoOptions, true);
        visit.SetGenerateIDFunctor(&sourceRefs);
        source->Transfer(visit);
    }
    // Five is one mesh, three bones and one root bone. The check also keeps end() - 5 below from
    // going before the start of the list.
    ASSERT_GE(sourceRefs.seen.size(), 5u);
    // The renderer's own references come last: mesh, every bone, root bone.
    EXPECT_EQ(std::vector<InstanceID>(sourceRefs.seen.end() - 5, sourceRefs.seen.end()),
              (std::vector<InstanceID>{mesh->GetInstanceID(), 902, 903, 0, 904}));

    const auto expect = [&](SkinnedMeshRenderer& read, const char* how)
    {
        SCOPED_TRACE(how);
        EXPECT_EQ(read.GetQuality(), 2);
        EXPECT_TRUE(read.GetUpdateWhenOffscreen());
        EXPECT_FALSE(read.GetSkinnedMotionVectors());
        EXPECT_FALSE(read.IsAABBDirty());
        EXPECT_EQ(read.GetStoredAABB().m_Center, Vector3f(1, 2, 3));
        EXPECT_EQ(read.GetStoredAABB().m_Extent, Vector3f(4, 5, 6));
        EXPECT_EQ(read.GetRootBoneInstanceID(), 904);
        // The sizes are asserted before elements are read, so a failed read ends the check instead
        // of indexing past the array.
        ASSERT_EQ(read.GetBones().size(), 3u);
        EXPECT_EQ(read.GetBones()[1].GetInstanceID(), 903);
        ASSERT_EQ(read.GetBlendShapeWeights().size(), 2u);
        EXPECT_EQ(read.GetBlendShapeWeights()[1], 25.0f);
        EXPECT_EQ(read.GetMesh(), mesh);
    };
    auto* direct = NewTestObject<SkinnedMeshRenderer>();
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(
        bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }, kTransferSkipOwnerReferences));
    expect(*direct, "direct");
    auto* swapped = NewTestObject<SkinnedMeshRenderer>();
    // The swapped input is made from the same bytes: the tree gives the size of each field, so
    // every value can be reversed by its own width.
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); },
        kTransferSkipOwnerReferences | kTransferSwapEndianess));
    expect(*swapped, "swapped");
    auto* tolerant = NewTestObject<SkinnedMeshRenderer>();
    EXPECT_TRUE(ReadTolerantWith(
        tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }, kTransferSkipOwnerReferences));
    expect(*tolerant, "tolerant");

    // A damaged bone count cannot size anything past the bytes that remain.
    // Each bone is stored as {int32 instance ID, int64 path 0}: the count is
    // the int32 before the first bone 902.
    ByteArray damaged = bytes;
    // 902 is 0x0386, stored lowest byte first as 86 03. The ten zeros after it are the upper half
    // of the ID and the eight bytes of the path.
    const uint8_t firstBone[12] = {0x86, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    size_t boneCountOffset = 0;
    // The search starts at 4 so that i - 4 cannot wrap below zero, and an offset of 0 can stand
    // for not found.
    for (size_t i = 4; i + 12 <= bytes.size() && boneCountOffset == 0; ++i)
        if (std::memcmp(bytes.data() + i, firstBone, 12) == 0)
            boneCountOffset = i - 4;
    ASSERT_NE(boneCountOffset, 0u);
    ASSERT_EQ(damaged[boneCountOffset], 3);
    // The count is stored lowest byte first, so this changes its highest byte: 3 becomes
    // 0x7f000003, or 2130706435 bones. At 12 bytes each they would need about 25 GB, far more than
    // the data holds.
    damaged[boneCountOffset + 3] = 0x7f;
    auto* broken = NewTestObject<SkinnedMeshRenderer>();
    // The result of the read is not checked. What matters is that it comes back and leaves no
    // bones.
    ReadWith<DirectBinaryRead>(
        damaged, [&](DirectBinaryRead& t) { broken->Transfer(t); }, kTransferSkipOwnerReferences);
    EXPECT_TRUE(broken->GetBones().empty());
    for (SkinnedMeshRenderer* r : {source, direct, swapped, tolerant, broken})
        DestroyObject(r);
}

TEST_F(SkinnedMeshRendererTest, ABoneMovedByHalfAUnitMovesTheSkinnedVertices)
{
    Mesh* mesh = MakeSkinnedMesh();
    GameObject& object = NewObject("skinned");
    GameObject& bone = NewObject("bone", &object);
    bone.GetTransform()->SetLocalPosition(Vector3f(0.5f, 0, 0));
    SkinnedMeshRenderer& renderer = AddSkinned(object, mesh);
    const int32_t bones[1] = {bone.GetTransform()->GetInstanceID()};
    renderer.SetBones(bones, 1);
    ASSERT_TRUE(renderer.SkinNow());
    // The root stands at the origin and the bind pose is the identity, so each x grows by the
    // bone's 0.5 while y and z stay: (1, 0, 0) becomes (1.5, 0, 0).
    EXPECT_EQ(SkinnedFloats(renderer), (std::vector<float>{0.5f, 0, 0, 1.5f, 0, 0, 0.5f, 1, 0, 1.5f, 1, 0}));
    // The buffer is the renderer's own dynamic vertex buffer of stream 0's size.
    const GfxBufferDesc& desc = renderer.GetCurrentSkinnedBuffer()->m_Buffer->GetDesc();
    // Four vertices of three floats, 4 bytes each.
    EXPECT_EQ(desc.size, 48u);
    EXPECT_EQ(desc.usage, 1u);
    SharedGfxBuffer* first = renderer.GetCurrentSkinnedBuffer();
    ASSERT_TRUE(renderer.SkinNow());
    // Skinning again writes into the same buffer. It is exchanged only when
    // StorePreviousFrameMatrix hands it on as last frame's.
    EXPECT_EQ(renderer.GetCurrentSkinnedBuffer(), first);

    // Blend shapes apply before the bones, in mesh space.
    AddChannels(*mesh, {"push"});
    // The channel was added after the renderer took the mesh, so its cached view has to be
    // refreshed before a weight can be set on it.
    renderer.UpdateCachedMesh();
    renderer.SetBlendShapeWeight(0, 100.0f);
    ASSERT_TRUE(renderer.SkinNow());
    // Float 9 is the x of vertex 3: 1 from the mesh, 0.5 from the shape at full weight and 0.5
    // from the bone.
    EXPECT_FLOAT_EQ(SkinnedFloats(renderer)[9], 2.0f);
}

TEST_F(SkinnedMeshRendererTest, UnresolvedBonesStandAtTheIdentityAndShortBoneListsSkinNothing)
{
    Matrix4x4f poses[2];
    poses[0].MakeTranslation(Vector3f(0, 0, 3));
    poses[1].MakeIdentity();
    // Vertices 0 and 1 follow the first bone, 2 and 3 the second, so one result shows a resolved
    // and an unresolved bone side by side.
    Mesh* mesh = MakeSkinnedMesh(2, {OneBone(0), OneBone(0), OneBone(1), OneBone(1)});
    mesh->SetBindPoses(poses, 2);
    GameObject& object = NewObject("partial");
    GameObject& bone = NewObject("bone", &object);
    bone.GetTransform()->SetLocalPosition(Vector3f(0, 5, 0));
    SkinnedMeshRenderer& renderer = AddSkinned(object, mesh);

    // One bone for two bind poses: no task, and a renderer never skinned
    // writes no node.
    const int32_t one[1] = {bone.GetTransform()->GetInstanceID()};
    renderer.SetBones(one, 1);
    EXPECT_EQ(renderer.PrepareSkinningTask(nullptr), nullptr);
    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_EQ(Fill(queue, renderer), -1);

    // A second bone that names nothing leaves its vertices at root x bind pose.
    const int32_t two[2] = {bone.GetTransform()->GetInstanceID(), 987654};
    renderer.SetBones(two, 2);
    ASSERT_TRUE(renderer.SkinNow());
    const std::vector<float> floats = SkinnedFloats(renderer);
    // Vertex 0 starts at the origin. The bind pose moves it to z = 3 and the bone then adds 5 to
    // y.
    EXPECT_EQ(std::vector<float>(floats.begin(), floats.begin() + 3), (std::vector<float>{0, 5, 3}));
    // Vertex 2 is on the bone that was not found. With an identity bind pose and the root at the
    // origin, it stays at (0, 1, 0).
    EXPECT_EQ(std::vector<float>(floats.begin() + 6, floats.begin() + 9), (std::vector<float>{0, 1, 0}));
}

TEST_F(SkinnedMeshRendererTest, InfluencesPastTheBindPosesLogAndDrawNothing)
{
    // Vertex 1 names bone 3 although there is one bind pose. Skinning it would read a matrix past
    // the end of the bone array, so the whole renderer is left out instead.
    Mesh* mesh = MakeSkinnedMesh(1, {OneBone(0), OneBone(3), OneBone(0), OneBone(0)});
    GameObject& object = NewObject("broken");
    SkinnedMeshRenderer& renderer = AddSkinned(object, mesh);
    const int32_t bones[1] = {object.GetTransform()->GetInstanceID()};
    renderer.SetBones(bones, 1);
    ScopedLogCapture log;
    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_EQ(Fill(queue, renderer), -1);
    EXPECT_EQ(log.Count("Bone influences do not match bones."), 1u);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].instanceID, renderer.GetInstanceID());
}

TEST_F(SkinnedMeshRendererTest, QualityZeroTakesTheLevelsBlendWeights)
{
    auto* quality = NewTestObject<QualitySettings>();
    GameManager* previous = GetManagerFromTable(kQualitySettingsSlot);
    SetManagerInTable(kQualitySettingsSlot, quality);
    // The renderer's own quality is left at its default of 0, which means that the current quality
    // level decides. That level is set to two weights here.
    quality->m_QualitySettings[size_t(quality->m_CurrentQuality)].blendWeights = 2;
    // Three weights are in use, so a limit of two makes a visible difference: the mesh has to
    // supply a reduced skin.
    BoneInfluence pair;
    pair.weight[0] = 0.5f;
    pair.weight[1] = 0.25f;
    pair.weight[2] = 0.25f;
    pair.boneIndex[1] = 1;
    Mesh* mesh = MakeSkinnedMesh(2, {pair, pair, pair, pair});
    GameObject& object = NewObject("quality");
    SkinnedMeshRenderer& renderer = AddSkinned(object, mesh);
    const int32_t bones[2] = {object.GetTransform()->GetInstanceID(), object.GetTransform()->GetInstanceID()};
    renderer.SetBones(bones, 2);
    SkinningTask* task = renderer.PrepareSkinningTask(nullptr);
    // The table is global, so the previous manager goes back before the assertion that could end
    // the test early.
    SetManagerInTable(kQualitySettingsSlot, previous);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->bonesPerVertex, 2);
    // The task points straight at the mesh's two-weight skin and does not copy it, so the mesh
    // must outlive the task.
    EXPECT_EQ(task->boneInfluences, mesh->GetSkin(2));
    ReleaseSkinningTask(task);
    DestroyObject(quality);
}

TEST_F(SkinnedMeshRendererTest, NodeDrawsTheSkinnedStreamAndTheMotionPassAddsLastFrame)
{
    Mesh* mesh = MakeSkinnedMesh();
    GameObject& object = NewObject("drawn");
    SkinnedMeshRenderer& renderer = AddSkinned(object, mesh);
    const int32_t bones[1] = {object.GetTransform()->GetInstanceID()};
    renderer.SetBones(bones, 1);

    // Fills a node, runs one of its callbacks and returns the vertex streams of the last draw.
    // With motion set it runs the node's first draw callback, otherwise the ordinary one. Each
    // call also skins the renderer again, so the current buffer may be a new one afterwards.
    const auto drawStreams = [&](bool motion, uint32_t channels = 1u)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        const int32_t index = Fill(queue, renderer);
        EXPECT_GE(index, 0);
        // An ASSERT cannot leave a lambda that returns a value, so the failed case returns by hand
        // before the queue is indexed with -1.
        if (index < 0)
            return std::vector<VertexStream>();
        RenderNode& node = queue.GetNode(uint32_t(index));
        m_Device.m_Draws.clear();
        (motion ? node.drawCallbacks[0] : node.customRender)(queue, uint32_t(index), channels, 0);
        // Cleanup releases what the node holds, so it has to come after the draw and before the
        // queue goes.
        node.cleanup(queue, uint32_t(index));
        return m_Device.m_Draws.empty() ? std::vector<VertexStream>() : m_Device.m_Draws.back().streams;
    };

    renderer.SetSkinnedMotionVectors(false);
    std::vector<VertexStream> streams = drawStreams(true);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].buffer, renderer.GetCurrentSkinnedBuffer()->m_Buffer);
    renderer.StorePreviousFrameMatrix();
    // With skinned motion vectors off, the frame change keeps no earlier buffer, and the motion
    // pass has only the current stream.
    EXPECT_EQ(renderer.GetPreviousSkinnedBuffer(), nullptr);

    renderer.SetSkinnedMotionVectors(true);
    renderer.StorePreviousFrameMatrix(); // this frame's buffer becomes last frame's
    ASSERT_NE(renderer.GetPreviousSkinnedBuffer(), nullptr);
    // Read before the next fill, so the comparison shows that the second stream is the buffer
    // skinned in the previous frame and not the one about to be written.
    GfxBuffer* last = renderer.GetPreviousSkinnedBuffer()->m_Buffer;
    streams = drawStreams(true);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1].buffer, last);
    // Both frames share the layout of the mesh's stream 0, so the strides must match.
    EXPECT_EQ(streams[1].stride, streams[0].stride);
    // The ordinary pass does not read last frame's positions, even when they are there.
    EXPECT_EQ(drawStreams(false).size(), 1u);

    // A required channel the mesh lacks is fed after last frame's stream,
    // where the declaration numbers its default stream.
    const uint32_t saved = GetGraphicsCaps().autoFilledVertexChannels;
    GetGraphicsCaps().autoFilledVertexChannels = 1u << kChannelColor;
    renderer.StorePreviousFrameMatrix();
    streams = drawStreams(true, 1u | (1u << kChannelColor));
    GetGraphicsCaps().autoFilledVertexChannels = saved;
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[1].buffer, renderer.GetPreviousSkinnedBuffer()->m_Buffer);
    EXPECT_EQ(streams[2].buffer, GetDefaultVertexBuffer(m_Device, 0, mesh->GetVertexCount(), nullptr));
}

TEST_F(SkinnedMeshRendererTest, NonSkinnedMeshWithDirtyBoundsTakesTheMeshBounds)
{
    // Built by hand instead of with MakeSkinnedMesh, because this mesh must have neither bind
    // poses nor bone weights.
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Meshes.push_back(mesh);
    const Vector3f positions[3] = {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}};
    mesh->SetVertices(positions, 3);
    GameObject& object = NewObject("plain");
    object.GetTransform()->SetPosition(Vector3f(10, 0, 0));
    SkinnedMeshRenderer& renderer = AddSkinned(object, mesh);
    renderer.UpdateTransformInfo();
    EXPECT_FALSE(renderer.IsAABBDirty());
    // The vertices span 0 to 2 in x and 0 to 4 in y, so the centre is (1, 2, 0). The stored box is
    // local; the object's offset of 10 shows only in the world bounds, at x = 11.
    EXPECT_EQ(renderer.GetStoredAABB().m_Center, Vector3f(1, 2, 0));
    EXPECT_EQ(renderer.GetRendererData().worldBounds.m_Center, Vector3f(11, 2, 0));
}
} // namespace
