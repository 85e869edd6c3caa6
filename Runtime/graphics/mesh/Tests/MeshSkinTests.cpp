// Blend shapes, the mesh's skin forms and bone bounds, skinning tasks and the
// skinning kernels (scalar and vector against the weighted-matrix sum).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/BlendShapes.h"
#include "Runtime/graphics/mesh/SkinningTask.h"
#include "Runtime/graphics/mesh/Tests/MeshTestSupport.h"

namespace
{
// Marks empty boxes: minimum at +infinity and maximum at -infinity, so that adding any point
// replaces both.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Two frames on vertex 1 of two stride-12 vertices: frame 0 moves x by 1,
// frame 1 moves y by 10.
struct BlendFixture
{
    // The task below points into these members, so a fixture must stay where it was built; a
    // copy's task would still refer to the first one.
    BlendShapeData data;
    std::vector<float> source = {0, 0, 0, 1, 1, 1};
    // The filler differs from all the source and expected values, so a float the blend failed to
    // write shows up.
    std::vector<float> output = std::vector<float>(6, -99.0f);
    // Read through the task's pointer, so a test can set it after construction.
    float weight = 0.0f;
    SkinningTask task;

    explicit BlendFixture(std::vector<float> fullWeights)
    {
        BlendShapeVertex a;
        a.vertex = Vector3f(1, 0, 0);
        // Deltas are sparse and name their vertex by index. Both belong to vertex 1, so vertex 0
        // must come out as a plain copy.
        a.index = 1;
        BlendShapeVertex b;
        b.vertex = Vector3f(0, 10, 0);
        b.index = 1;
        data.vertices.PushBack(a);
        data.vertices.PushBack(b);
        // Frame f owns just delta f, so at most two full weights may be passed.
        for (uint32_t f = 0; f < fullWeights.size(); ++f)
        {
            MeshBlendShape shape;
            shape.firstVertex = f;
            shape.vertexCount = 1;
            data.shapes.PushBack(shape);
            data.fullWeights.PushBack(fullWeights[f]);
        }
        MeshBlendShapeChannel channel;
        channel.frameIndex = 0;
        channel.frameCount = static_cast<int32_t>(fullWeights.size());
        data.channels.push_back(channel);
        task.source = reinterpret_cast<const uint8_t*>(source.data());
        task.sourceStride = 12;
        task.destinationStride = 12;
        task.vertexCount = 2;
        task.blendChannelCount = 1;
        // The destination is left unset, because ApplyBlendShapes takes the output as an argument.
        task.blendWeights = &weight;
        task.blendShapes = &data;
    }
};

struct BlendCase
{
    const char* name;
    std::vector<float> fullWeights;
    float weight;
    Vector3f expected; // vertex 1 after the blend
};

// Weights are relative to the frames' full weights. At 75 between 50 and 100 both frames count
// half: x = 1 + 0.5, y = 1 + 5. Below the first frame, 25 / 50 gives half of frame 0 alone. Past
// the last, that frame is held at full strength and not extrapolated. The threshold weight and
// negative ones add nothing.
const BlendCase kBlendCases[] = {
    {"OneFrameHalfWeight", {100.0f}, 50.0f, Vector3f(1.5f, 1, 1)},
    {"BetweenTwoFrames", {50.0f, 100.0f}, 75.0f, Vector3f(1.5f, 6, 1)},
    {"BelowTheFirstFrame", {50.0f, 100.0f}, 25.0f, Vector3f(1.5f, 1, 1)},
    {"PastTheLastFrame", {50.0f, 100.0f}, 150.0f, Vector3f(1, 11, 1)},
    {"AtTheThreshold", {100.0f}, 0.0001f, Vector3f(1, 1, 1)},
    {"Negative", {100.0f}, -40.0f, Vector3f(1, 1, 1)},
};

class BlendShapeWeightTest : public testing::TestWithParam<BlendCase>
{
};

TEST_P(BlendShapeWeightTest, AddsTheFramesTheWeightSelects)
{
    BlendFixture fixture(GetParam().fullWeights);
    fixture.weight = GetParam().weight;
    ApplyBlendShapes(fixture.task, reinterpret_cast<uint8_t*>(fixture.output.data()));
    EXPECT_FLOAT_EQ(fixture.output[0], 0.0f);
    EXPECT_FLOAT_EQ(fixture.output[3], GetParam().expected.x);
    EXPECT_FLOAT_EQ(fixture.output[4], GetParam().expected.y);
    EXPECT_FLOAT_EQ(fixture.output[5], GetParam().expected.z);
}

// The case name becomes the test name, so it may hold only letters, digits and underscores and
// must be unique.
INSTANTIATE_TEST_SUITE_P(Mesh, BlendShapeWeightTest, testing::ValuesIn(kBlendCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(BlendShapeTest, OutputWithTangentsButNoNormalsGetsPositionDeltasOnly)
{
    // One vertex: position at 0, tangent at 12 (stride 28).
    float source[7] = {0, 0, 0, 1, 0, 0, 1};
    float output[7] = {};
    BlendShapeData data;
    BlendShapeVertex delta;
    // The delta carries a normal and a tangent as well, with different values on different axes,
    // so one applied in the wrong place would be seen.
    delta.vertex = Vector3f(2, 0, 0);
    delta.normal = Vector3f(0, 5, 0);
    delta.tangent = Vector3f(0, 0, 7);
    data.vertices.PushBack(delta);
    MeshBlendShape shape;
    shape.vertexCount = 1;
    shape.hasNormals = true;
    shape.hasTangents = true;
    data.shapes.PushBack(shape);
    data.fullWeights.PushBack(100.0f);
    MeshBlendShapeChannel channel;
    channel.frameCount = 1;
    data.channels.push_back(channel);
    float weight = 100.0f;
    SkinningTask task;
    task.source = reinterpret_cast<const uint8_t*>(source);
    task.sourceStride = 28;
    task.vertexCount = 1;
    // hasNormals stays unset. The tangent delta has to be left out too, even though the shape has
    // one and the output has room for it.
    task.hasTangents = 1;
    task.tangentOffset = 12;
    task.blendChannelCount = 1;
    task.blendWeights = &weight;
    task.blendShapes = &data;
    // The weight equals the full weight, so the position delta is added whole: x goes from 0 to 2,
    // and the tangent stays (1, 0, 0, 1).
    ApplyBlendShapes(task, reinterpret_cast<uint8_t*>(output));
    const float expected[7] = {2, 0, 0, 1, 0, 0, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(output[i], expected[i]) << i;

    // The four-vertex form finds the vertex by its index and skips the others.
    const uint32_t indices[4] = {3, 0, 9, 0};
    float positions[3][4] = {};
    float normals[3][4] = {};
    // With normals switched on the normal delta is applied as well. The arrays are indexed by
    // axis, then lane, so normals[1][1] is the y of lane 1.
    task.hasNormals = 1;
    ApplyBlendShapesToVertices(task, indices, positions, normals);
    EXPECT_FLOAT_EQ(positions[0][1], 2.0f);
    EXPECT_FLOAT_EQ(positions[0][3], 2.0f);
    EXPECT_FLOAT_EQ(positions[0][0], 0.0f);
    EXPECT_FLOAT_EQ(normals[1][1], 5.0f);
}

TEST(BlendShapeTest, AChannelNamingFramesTheDataLacksIsSkipped)
{
    BlendFixture fixture({100.0f});
    // The channel now claims frames 0 to 2 while the data holds one. Following it would read past
    // the shapes, so the channel is left out and the output equals the source.
    fixture.data.channels[0].frameCount = 3;
    fixture.weight = 100.0f;
    ApplyBlendShapes(fixture.task, reinterpret_cast<uint8_t*>(fixture.output.data()));
    EXPECT_EQ(fixture.output, fixture.source);
}

// ---- Skin forms and bone bounds ----

class MeshSkinTest : public MeshTest
{
protected:
    // Three vertices at (i, 2i, 3i).
    Mesh* MakeSkinnedMesh(const std::vector<BoneInfluence>& influences, uint32_t bindPoses)
    {
        Mesh* mesh = MakeMeshWithVertices(3, {0, 1, 2});
        // Identity poses keep bind space equal to mesh space unless a test replaces them.
        std::vector<Matrix4x4f> poses(bindPoses);
        for (Matrix4x4f& pose : poses)
            pose.MakeIdentity();
        mesh->SetBindPoses(poses.data(), bindPoses);
        // An empty list leaves the mesh without weights, which is a case of its own in the tests
        // below.
        if (!influences.empty())
            mesh->SetBoneWeights(influences.data(), static_cast<uint32_t>(influences.size()));
        return mesh;
    }

    // The other three weights stay at their defaults, so the vertex follows this bone alone.
    static BoneInfluence OneBone(int32_t bone)
    {
        BoneInfluence influence;
        influence.weight[0] = 1.0f;
        influence.boneIndex[0] = bone;
        return influence;
    }
};

TEST_F(MeshSkinTest, AnInfluenceWithANegativeBoneLogsOncePerCallAndGivesNoBoxes)
{
    // The bad influence sits between two good ones, so one bad entry is enough to withhold the
    // boxes of all the bones.
    Mesh* mesh = MakeSkinnedMesh({OneBone(0), OneBone(-1), OneBone(1)}, 2);
    ScopedLogCapture log;
    EXPECT_TRUE(mesh->GetBoneBounds().empty());
    EXPECT_EQ(log.Count("Bone influences index is not within the number of bones."), 1u);
    // The empty result is not taken as final: asking again reports the problem again, hence the
    // count of 2.
    EXPECT_TRUE(mesh->GetBoneBounds().empty());
    EXPECT_EQ(log.Count("Bone influences index is not within the number of bones."), 2u);
    // The failure is remembered, even for a larger bone count...
    EXPECT_FALSE(mesh->VerifyBoneIndices(100));
    // ...until the derived data goes with the fixed weights.
    const BoneInfluence fixed[3] = {OneBone(0), OneBone(1), OneBone(1)};
    mesh->SetBoneWeights(fixed, 3);
    // The highest index is now 1, which needs two bones; a count of 1 is refused because the index
    // must be below it.
    EXPECT_TRUE(mesh->VerifyBoneIndices(2));
    EXPECT_FALSE(mesh->VerifyBoneIndices(1));
}

TEST_F(MeshSkinTest, WithoutWeightsEveryBindPoseGetsAnEmptyBox)
{
    // No influences but two bind poses: the number of boxes follows the poses.
    Mesh* mesh = MakeSkinnedMesh({}, 2);
    const dynamic_array<MinMaxAABB>& boxes = mesh->GetBoneBounds();
    ASSERT_EQ(boxes.size(), 2u);
    for (const MinMaxAABB& box : boxes)
    {
        // An inverted box holds no point, so a caller must test for it before using its centre or
        // size.
        EXPECT_EQ(box.m_Min.x, kInf);
        EXPECT_EQ(box.m_Max.x, -kInf);
    }
}

TEST_F(MeshSkinTest, BoneBoxesAreInBindSpaceAndWidenedByBlendShapes)
{
    Mesh* mesh = MakeSkinnedMesh({OneBone(0), OneBone(1), OneBone(1)}, 2);
    Matrix4x4f poses[2];
    poses[0].MakeIdentity();
    poses[1].MakeTranslation(Vector3f(0, 0, -10));
    // Replaces the helper's identity poses. Bone 1 now shifts its vertices by -10 in z, which
    // tells bind space from mesh space.
    mesh->SetBindPoses(poses, 2);
    BlendShapeVertex delta;
    delta.vertex = Vector3f(0, -5, 0);
    delta.index = 1;
    // The delta is added without a shape or channel, so the boxes must take it from the vertex
    // list itself, at full strength: y = 2 - 5 = -3.
    mesh->GetBlendShapes().vertices.PushBack(delta);
    const dynamic_array<MinMaxAABB>& boxes = mesh->GetBoneBounds();
    ASSERT_EQ(boxes.size(), 2u);
    // Bone 0 has just vertex 0 at the origin, so its box is a single point, which is not the same
    // as an empty one.
    EXPECT_EQ(boxes[0].m_Min, Vector3f(0, 0, 0));
    EXPECT_EQ(boxes[0].m_Max, Vector3f(0, 0, 0));
    // Vertices (1, 2, 3) with its blend (1, -3, 3) and (2, 4, 6), moved by -10 in z.
    EXPECT_EQ(boxes[1].m_Min, Vector3f(1, -3, -7));
    EXPECT_EQ(boxes[1].m_Max, Vector3f(2, 4, -4));
}

TEST_F(MeshSkinTest, TwoAndOneBoneFormsAreDerivedFromTheFourBoneWeights)
{
    // The largest weight is deliberately in the third slot. The two-bone form takes the first two
    // as they stand, without sorting, and scales them to sum to 1: 0.3 / 0.4 = 0.75 and 0.1 / 0.4
    // = 0.25.
    BoneInfluence a;
    a.weight[0] = 0.3f;
    a.weight[1] = 0.1f;
    a.weight[2] = 0.6f;
    a.boneIndex[0] = 2;
    a.boneIndex[1] = 1;
    BoneInfluence zero;
    zero.weight[2] = 1.0f;
    zero.boneIndex[0] = 1;
    Mesh* mesh = MakeSkinnedMesh({a, zero, OneBone(0)}, 3);
    // GetSkin returns an untyped pointer, so the cast has to match the number of bones asked for.
    const auto* two = static_cast<const BoneInfluence2*>(mesh->GetSkin(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].boneIndex[0], 2);
    EXPECT_EQ(two[0].boneIndex[1], 1);
    // First two weights both zero: the vertex follows its first bone instead of
    // getting non-finite weights.
    EXPECT_FLOAT_EQ(two[1].weight[0], 1.0f);
    EXPECT_FLOAT_EQ(two[1].weight[1], 0.0f);
    const auto* one = static_cast<const int32_t*>(mesh->GetSkin(1));
    ASSERT_NE(one, nullptr);
    // The one-bone form is a bare array of first bone indices; the weights play no part in it.
    EXPECT_EQ(one[0], 2);
    EXPECT_EQ(one[2], 0);
    // Forms exist for one, two and four bones. Any lookup without a matching form, or on a mesh
    // without weights, gives null.
    EXPECT_EQ(mesh->GetSkin(3), nullptr);
    EXPECT_EQ(MakeSkinnedMesh({}, 1)->GetSkin(4), nullptr);
}

TEST_F(MeshSkinTest, SkinBufferIsMadeOnceWithTheElementSizeOfItsForm)
{
    Mesh* mesh = MakeSkinnedMesh({OneBone(0), OneBone(1), OneBone(1)}, 2);
    GfxBuffer* four = mesh->GetSkinBuffer(4);
    ASSERT_NE(four, nullptr);
    // A second request returns the same buffer, so callers can ask each frame without creating
    // another.
    EXPECT_EQ(mesh->GetSkinBuffer(4), four);
    GfxBuffer* one = mesh->GetSkinBuffer(1);
    ASSERT_NE(one, nullptr);
    // A four-bone element is four floats and four 32-bit indices, 32 bytes; a one-bone element is
    // a single 32-bit index, 4 bytes.
    EXPECT_EQ(four->GetDesc().size, 32u * 3u);
    EXPECT_EQ(one->GetDesc().size, 4u * 3u);
    EXPECT_EQ(mesh->GetSkinBuffer(3), nullptr);
}

// ---- Kernels ----

Matrix4x4f MakeBone(int32_t i)
{
    Matrix4x4f m;
    // Position, rotation and scale all depend on i, so a kernel that picks the wrong bone gives a
    // visibly different result. The scale is uneven, which also separates a plain matrix product
    // from an inverse transpose for normals.
    m.SetTRS(Vector3f(float(i), 0.5f * float(i), -float(i)),
             Normalize(Quaternionf(0.1f * float(i), 0.2f, 0.05f * float(i), 1.0f)),
             Vector3f(1.0f + 0.1f * float(i), 1.0f, 0.9f));
    return m;
}

struct KernelCase
{
    const char* name;
    int32_t bones;
    bool normals;
    bool tangents;
};

// Each bone count is paired with each of three layouts. Tangents come only together with normals
// here; tangents alone are tested separately below.
const KernelCase kKernelCases[] = {
    {"OneBonePosition", 1, false, false},   {"OneBoneNormal", 1, true, false},   {"OneBoneTangent", 1, true, true},
    {"TwoBonesPosition", 2, false, false},  {"TwoBonesNormal", 2, true, false},  {"TwoBonesTangent", 2, true, true},
    {"FourBonesPosition", 4, false, false}, {"FourBonesNormal", 4, true, false}, {"FourBonesTangent", 4, true, true},
};

class SkinningKernelTest : public testing::TestWithParam<KernelCase>
{
protected:
    // Not a multiple of four, so a kernel that works on groups of four also has to handle three
    // vertices left over.
    static constexpr int32_t kVertices = 7;

    void SetUp() override
    {
        const KernelCase& c = GetParam();
        // Position and normal take 12 bytes each and the tangent 16 with its w: 12, 24 or 40 in
        // all.
        stride = c.tangents ? 40 : (c.normals ? 24 : 12);
        for (int32_t b = 0; b < 5; ++b)
            bones[b] = MakeBone(b);
        source.resize(size_t(kVertices) * size_t(stride) / 4);
        // Values repeat every 13 floats and run from -1 to 2. No layout has a stride of 13 floats,
        // so neighbouring vertices differ.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = 0.25f * float(i % 13) - 1.0f;
        for (int32_t v = 0; v < kVertices; ++v)
        {
            BoneInfluence influence;
            // The weights are unequal and sum to 1, so swapped weights would change the result.
            influence.weight[0] = 0.4f;
            influence.weight[1] = 0.3f;
            influence.weight[2] = 0.2f;
            influence.weight[3] = 0.1f;
            for (int32_t k = 0; k < 4; ++k)
                influence.boneIndex[k] = (v + k) % 5;
            four.push_back(influence);
            BoneInfluence2 pair;
            pair.weight[0] = 0.6f;
            pair.weight[1] = 0.4f;
            pair.boneIndex[0] = v % 5;
            pair.boneIndex[1] = (v + 2) % 5;
            two.push_back(pair);
            one.push_back((v * 3) % 5);
        }
        task.bonesPerVertex = c.bones;
        // The pointer is untyped, so the array chosen must agree with bonesPerVertex or the kernel
        // would misread it.
        task.boneInfluences =
            c.bones == 4 ? static_cast<const void*>(four.data())
                         : (c.bones == 2 ? static_cast<const void*>(two.data()) : static_cast<const void*>(one.data()));
        task.boneCount = 5;
        task.boneMatrices = bones;
        task.source = reinterpret_cast<const uint8_t*>(source.data());
        task.sourceStride = stride;
        task.destinationStride = stride;
        task.hasNormals = c.normals ? 1 : 0;
        task.hasTangents = c.tangents ? 1 : 0;
        // The offsets are set for all layouts; the two flags above decide whether they are used.
        task.normalOffset = 12;
        task.tangentOffset = 24;
        task.vertexCount = kVertices;
    }

    // Builds the reference result: the bone matrices are summed by weight first and the vertex is
    // transformed once. Because the transform is linear, this equals the weighted sum of the
    // vertex transformed by each bone.
    Matrix4x4f Blend(int32_t v) const
    {
        Matrix4x4f m;
        // Starts from all zeros and not from identity, since the sum must contain nothing but the
        // weighted bones.
        std::memset(m.m_Data, 0, sizeof(m.m_Data));
        const auto add = [&m, this](int32_t bone, float w)
        {
            for (int32_t e = 0; e < 16; ++e)
                m.m_Data[e] += w * bones[bone].m_Data[e];
        };
        if (GetParam().bones == 4)
            for (int32_t k = 0; k < 4; ++k)
                add(four[size_t(v)].boneIndex[k], four[size_t(v)].weight[k]);
        else if (GetParam().bones == 2)
            for (int32_t k = 0; k < 2; ++k)
                add(two[size_t(v)].boneIndex[k], two[size_t(v)].weight[k]);
        else
            add(one[size_t(v)], 1.0f);
        return m;
    }

    // Runs a kernel into a buffer one float longer than the vertices and checks
    // the results and the canary after them.
    void CheckKernel(bool vector)
    {
        std::vector<float> out(source.size() + 1, 0.0f);
        const float canary = 12345.0f;
        out.back() = canary;
        // Points at this call's local buffer, so it is set anew on every call.
        task.destination = reinterpret_cast<uint8_t*>(out.data());
        if (vector)
            ASSERT_TRUE(TrySkinVerticesNeon(task));
        else
            SkinVerticesScalar(task);
        EXPECT_EQ(out.back(), canary);
        const size_t floats = size_t(stride) / 4;
        for (int32_t v = 0; v < kVertices; ++v)
        {
            const Matrix4x4f m = Blend(v);
            const float* in = source.data() + floats * size_t(v);
            const float* o = out.data() + floats * size_t(v);
            // A point takes the translation; the normals and tangents below are directions and do
            // not. They are compared without normalising, so a kernel must keep their lengths as
            // the blend gives them.
            const Vector3f p = m.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
            for (int32_t a = 0; a < 3; ++a)
                EXPECT_NEAR(o[a], p[a], 1e-4f) << "vertex " << v;
            if (GetParam().normals)
            {
                const Vector3f n = m.MultiplyVector3(Vector3f(in[3], in[4], in[5]));
                for (int32_t a = 0; a < 3; ++a)
                    EXPECT_NEAR(o[3 + a], n[a], 1e-4f) << "vertex " << v;
            }
            if (GetParam().tangents)
            {
                const Vector3f t = m.MultiplyVector3(Vector3f(in[6], in[7], in[8]));
                for (int32_t a = 0; a < 3; ++a)
                    EXPECT_NEAR(o[6 + a], t[a], 1e-4f) << "vertex " << v;
                // The tangent's w is a sign and not a direction, so it must be copied exactly,
                // with no tolerance.
                EXPECT_EQ(o[9], in[9]);
            }
        }
    }

    int32_t stride = 12;
    // The task keeps pointers to this array and the vectors below, so they must not be resized
    // once SetUp has filled it.
    Matrix4x4f bones[5];
    std::vector<float> source;
    std::vector<BoneInfluence> four;
    std::vector<BoneInfluence2> two;
    std::vector<int32_t> one;
    SkinningTask task;
};

TEST_P(SkinningKernelTest, ScalarFormMatchesTheWeightedBoneSum)
{
    CheckKernel(false);
}

TEST_P(SkinningKernelTest, VectorFormMatchesTheWeightedBoneSum)
{
    CheckKernel(true);
}

INSTANTIATE_TEST_SUITE_P(Mesh, SkinningKernelTest, testing::ValuesIn(kKernelCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(SkinningTaskTest, TangentsWithoutNormalsGoToTheScalarPositionFormAndKeepTheirValues)
{
    // Position at 0, tangent at 12, stride 28: the vector kernels refuse it.
    float source[7] = {1, 2, 3, 0, 1, 0, -1};
    // One float more than the vertex has; the last 9 must survive the run.
    float out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    Matrix4x4f bone;
    bone.MakeTranslation(Vector3f(10, 0, 0));
    const int32_t index = 0;
    // Room for one bone matrix and no blend weights. The storage belongs to the task, which is why
    // the bone is copied in instead of pointed to.
    SkinningTask* task = NewSkinningTask(1, 0);
    std::memcpy(task->boneMatrices, &bone, sizeof(bone));
    task->bonesPerVertex = 1;
    task->boneInfluences = &index;
    task->source = reinterpret_cast<const uint8_t*>(source);
    // The output is given through destinationSlot here, not destination, and the job has to pick
    // it up from there.
    task->destinationSlot = out;
    task->sourceStride = task->destinationStride = 28;
    task->hasTangents = 1;
    task->tangentOffset = 12;
    task->vertexCount = 1;
    // The refusal comes first and must leave the output alone, because the job then does the work
    // on the same task.
    EXPECT_FALSE(TrySkinVerticesNeon(*task));
    SkinningTaskJob(task); // releases the task
    // The position moves by 10 in x. The tangent is copied as it was, untransformed, and the
    // eighth float is untouched.
    const float expected[8] = {11, 2, 3, 0, 1, 0, -1, 9};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(SkinningTaskTest, BlendShapesApplyBeforeTheBones)
{
    BlendFixture fixture({100.0f});
    fixture.weight = 100.0f;
    SkinningTask* task = NewSkinningTask(1, 1);
    // A scale shows the order: blending first gives x = (1 + 1) * 2 = 4, while scaling first would
    // give 1 * 2 + 1 = 3.
    task->boneMatrices[0].MakeScale(Vector3f(2, 2, 2));
    task->blendWeights[0] = 100.0f;
    task->blendShapes = &fixture.data;
    const int32_t indices[2] = {0, 0};
    task->bonesPerVertex = 1;
    task->boneInfluences = indices;
    task->source = reinterpret_cast<const uint8_t*>(fixture.source.data());
    task->sourceStride = task->destinationStride = 12;
    task->vertexCount = 2;
    task->destination = reinterpret_cast<uint8_t*>(fixture.output.data());
    // Keeps the task alive after the run, because it is used a second time and then released by
    // hand.
    task->releaseAfterRun = 0;
    RunSkinningTask(*task);
    EXPECT_EQ(fixture.output, (std::vector<float>{0, 0, 0, 4, 2, 2}));
    // Without destination nothing is written.
    std::fill(fixture.output.begin(), fixture.output.end(), -1.0f);
    task->destination = nullptr;
    // A null destination is a valid state: the run returns without touching the old output.
    RunSkinningTask(*task);
    EXPECT_EQ(fixture.output, std::vector<float>(6, -1.0f));
    // Needed because releaseAfterRun is 0. The fixture's shapes and vertices are not part of the
    // task and go with the fixture.
    ReleaseSkinningTask(task);
}
} // namespace
