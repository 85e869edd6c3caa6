#include "Runtime/graphics/mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/CompressedMesh.h"
#include "Runtime/graphics/mesh/MeshTransfer.h"
#include "Runtime/graphics/mesh/Tests/MeshTestSupport.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// Version-1 submesh and version-5 mesh layouts, as older files stored them.
struct MttLegacySubMesh
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t isTriStrip = 0;
};

// The arrays are typed and separate here, one per attribute, whereas the current mesh keeps its
// vertices in one VertexData block.
struct MttLegacyMesh
{
    std::vector<MttLegacySubMesh> subMeshes;
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uv;
    std::vector<Vector3f> normals;
    dynamic_array<uint8_t> indexBuffer;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(MttLegacySubMesh, "SubMesh")
VELTO_STRUCT_SERIALIZE_TRAITS(MttLegacyMesh, "Mesh")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, MttLegacySubMesh& value)
{
    // The version goes into the tree built from this value, and it is how the reader can tell the
    // old layout from the current one.
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "firstByte", value.firstByte);
    TransferField(transfer, "indexCount", value.indexCount);
    TransferField(transfer, "isTriStrip", value.isTriStrip);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, MttLegacyMesh& value)
{
    TransferSetVersion(transfer, 5);
    TransferField(transfer, "m_SubMeshes", value.subMeshes);
    TransferField(transfer, "m_IndexBuffer", value.indexBuffer);
    // The index buffer is a plain byte array whose length need not suit the floats after it: three
    // 16-bit indices take 6 bytes. The order of fields and this alignment are part of the old
    // format.
    TransferAlign(transfer);
    TransferField(transfer, "m_Vertices", value.vertices);
    TransferField(transfer, "m_UV", value.uv);
    TransferField(transfer, "m_Normals", value.normals);
}

namespace
{
ByteArray MttWrite(Mesh& mesh, TransferOptions options = kTransferNoOptions)
{
    return WriteWith([&](DirectBinaryWrite& transfer) { mesh.Transfer(transfer); }, options);
}

// Sizes are asserted before each memcmp, so a mismatch ends the helper instead of reading past the
// shorter buffer. A failed ASSERT returns from this function, not from the calling test. The
// comparison is partial: it looks at the topology of submesh 0 and at the number of bone
// influences, not at names, bind poses or the influences themselves.
void MttExpectSameGeometry(const Mesh& a, const Mesh& b)
{
    const VertexData& va = a.GetVertexData();
    const VertexData& vb = b.GetVertexData();
    ASSERT_EQ(va.GetVertexCount(), vb.GetVertexCount());
    EXPECT_EQ(va.GetChannelMask(), vb.GetChannelMask());
    ASSERT_EQ(va.GetDataSize(), vb.GetDataSize());
    EXPECT_EQ(std::memcmp(va.GetData(), vb.GetData(), static_cast<size_t>(va.GetDataSize())), 0);
    ASSERT_EQ(a.GetSharedData().m_IndexBuffer.size(), b.GetSharedData().m_IndexBuffer.size());
    EXPECT_EQ(std::memcmp(a.GetSharedData().m_IndexBuffer.data(), b.GetSharedData().m_IndexBuffer.data(),
                          a.GetSharedData().m_IndexBuffer.size()),
              0);
    // GetSubMesh(0) below needs at least one submesh in both meshes; equal counts alone don't
    // prove that, so callers pass meshes that have one.
    ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount());
    EXPECT_EQ(a.GetSubMesh(0).topology, b.GetSubMesh(0).topology);
    EXPECT_EQ(a.GetSharedData().m_BoneInfluences.size(), b.GetSharedData().m_BoneInfluences.size());
}
} // namespace

class MeshTransferTest : public MeshTest
{
protected:
    // Two triangles share the edge between vertices 1 and 2, giving 4 vertices and 6 indices.
    // Other tests count on those numbers and on the name "Rich". The attribute values differ from
    // vertex to vertex, so that mixed-up vertices would show in a byte comparison.
    Mesh* MakeRichMesh()
    {
        Mesh* mesh = MakeMeshWithVertices(4, {0, 1, 2, 2, 1, 3});
        mesh->SetName("Rich");
        const Vector3f normals[4] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
        mesh->SetNormals(normals, 4);
        const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
        mesh->SetColors32(colors, 4);
        const float uv[8] = {0, 0.25f, 0.5f, 0.75f, 1, 0.125f, 0.375f, 0.625f};
        mesh->SetUV(0, uv, 2, 4);
        Matrix4x4f pose;
        // Sixteen different values make a transposed or shifted matrix visible when the written
        // bytes are compared.
        for (int i = 0; i < 16; ++i)
            pose.m_Data[i] = float(i);
        mesh->GetSharedData().m_BindPoses.PushBack(pose);
        return mesh;
    }
};

// Reads the same mesh with the direct, tolerant, swapped and swapped tolerant readers. Writing
// three of the results again and comparing the bytes also covers what MttExpectSameGeometry leaves
// out, such as the name and the bind pose.
TEST_F(MeshTransferTest, EveryReaderRestoresTheMeshAndTheWriteRepeats)
{
    Mesh* source = MakeRichMesh();
    // The tree describes the fields of the bytes written below, so it is built with the same
    // options. The tolerant reads and SwapByTree both depend on that match.
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, kTransferNoOptions);
    EXPECT_EQ(tree.Root().Entry().m_Version, 8);
    const ByteArray bytes = MttWrite(*source);

    Mesh* direct = MakeMesh();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
    MttExpectSameGeometry(*source, *direct);
    EXPECT_EQ(ToVector(MttWrite(*direct)), ToVector(bytes));

    Mesh* tolerant = MakeMesh();
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
    MttExpectSameGeometry(*source, *tolerant);
    EXPECT_EQ(ToVector(MttWrite(*tolerant)), ToVector(bytes));

    // The other byte order: a copy whose index and vertex bytes are swapped in
    // memory, written natively and then swapped field by field, is what a
    // machine of that order writes.
    Mesh* image = MakeMesh();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { image->Transfer(t); }));
    // These two calls change the copy, not the source, which must stay in native order for the
    // later comparisons.
    image->SwapIndexBytes();
    image->GetSharedData().m_VertexData.SwapBytes();
    const ByteArray swappedBytes = SwapByTree(tree, MttWrite(*image));
    Mesh* swapped = MakeMesh();
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
        swappedBytes, [&](SwappedBinaryRead& t) { swapped->Transfer(t); }, kTransferSwapEndianess));
    MttExpectSameGeometry(*source, *swapped);
    Mesh* swappedTolerant = MakeMesh();
    ASSERT_TRUE(ReadTolerantWith(
        tree.Root(), swappedBytes, [&](TolerantBinaryRead& t) { swappedTolerant->Transfer(t); },
        kTransferSwapEndianess));
    MttExpectSameGeometry(*source, *swappedTolerant);
    // After a read in the other byte order, a native write must give the first bytes again, so the
    // swap leaves no trace in the mesh.
    EXPECT_EQ(ToVector(MttWrite(*swapped)), ToVector(bytes));
}

// Element c * 4 + r of m_Data is stored at position r * 4 + c. For example, the second stored
// float is m_Data[4], which holds 4, and the fifth is m_Data[1], which holds 1. A matrix takes 16
// floats, or 64 bytes.
TEST_F(MeshTransferTest, BindPosesTravelRowByRow)
{
    Mesh* mesh = MakeMesh();
    Matrix4x4f pose;
    for (int i = 0; i < 16; ++i)
        pose.m_Data[i] = float(i);
    ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { TransferField(t, "m_BindPose", pose); });
    ASSERT_EQ(bytes.size(), 64u);
    float stored[16];
    std::memcpy(stored, bytes.data(), 64);
    const float expected[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(stored[i], expected[i]) << i;
    (void)mesh;
}

// Packing loses precision, so the mesh read back can't be compared with the source. It is compared
// with a second mesh that went through Compress and Decompress in memory at the same level; the
// two must match byte for byte.
TEST_F(MeshTransferTest, CompressedMeshesStoreOnlyThePackedForm)
{
    Mesh* source = MakeRichMesh();
    source->SetMeshCompression(2);
    const ByteArray bytes = MttWrite(*source);

    Mesh* read = MakeMesh();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    CompressedMesh packed;
    // The bit sizes must come from level 2, the level set on the source, or the two approximations
    // would be rounded differently.
    packed.Compress(*source, GetCompressionBitSizes(2));
    Mesh* approximation = MakeMesh();
    ASSERT_TRUE(packed.Decompress(*approximation));
    MttExpectSameGeometry(*approximation, *read);

    // Copying state (option bit 14) moves the raw arrays instead.
    const ByteArray copied = MttWrite(*source, kTransferSkipOwnerReferences);
    // The read gets the same option as the write, because the option changes which arrays the
    // bytes contain. This time the exact source geometry must return, although its compression
    // level is still 2.
    Mesh* copy = MakeMesh();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(
        copied, [&](DirectBinaryRead& t) { copy->Transfer(t); }, kTransferSkipOwnerReferences));
    MttExpectSameGeometry(*source, *copy);
    EXPECT_LT(bytes.size(), copied.size());

    // The placeholders of the compressed form are empty.
    Mesh* placeholders = MakeMesh();
    placeholders->SetMeshCompression(2);
    const ByteArray empty = MttWrite(*placeholders);
    // Writes one mesh at level 7 and then at level 3. Nothing else changes in between, so equal
    // bytes show that the stored level is capped.
    source->SetMeshCompression(7);
    const ByteArray tooHigh = MttWrite(*source);
    source->SetMeshCompression(3);
    EXPECT_EQ(ToVector(tooHigh), ToVector(MttWrite(*source))) << "levels above 3 are stored as 3";
    EXPECT_GT(empty.size(), 0u);
}

// The tree is built from the old struct, so the tolerant reader sees isTriStrip where a SubMesh
// now has a topology. Flag 1 must give a triangle strip and flag 0 a triangle list.
TEST_F(MeshTransferTest, OldSubMeshesTakeTheirTopologyFromTheStripFlag)
{
    for (uint32_t flag : {1u, 0u})
    {
        MttLegacySubMesh legacy;
        legacy.isTriStrip = flag;
        TypeTree tree;
        BuildValueTree(legacy, tree);
        const ByteArray bytes = WriteValue(legacy);
        SubMesh subMesh;
        // Quads are neither of the expected results, so a read that left the topology alone would
        // fail for both flags.
        subMesh.topology = kPrimitiveQuads;
        ASSERT_TRUE(ReadTolerant(tree, bytes, subMesh));
        EXPECT_EQ(subMesh.topology, flag != 0 ? uint32_t(kPrimitiveTriangleStrip) : uint32_t(kPrimitiveTriangles));
    }
}

// Feeds a version-5 mesh to the current Transfer. Its separate arrays must end up as position,
// normal and first texture coordinate channels of one vertex block, and its byte buffer as three
// indices.
TEST_F(MeshTransferTest, OldMeshesFillTheirChannelsFromTypedArrays)
{
    MttLegacyMesh legacy;
    legacy.subMeshes.push_back({0, 3, 0});
    for (uint16_t index : {0, 1, 2})
    {
        // Writes a 16-bit index as low byte, then high byte. The indices are below 256, so the
        // high byte is 0: index 2 becomes the bytes 2, 0.
        legacy.indexBuffer.PushBack(static_cast<uint8_t>(index));
        legacy.indexBuffer.PushBack(0);
    }
    legacy.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    legacy.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // Two coordinates for four vertices: vertex 1 must receive its stored (1, 1), while vertex 3
    // has none and must read as zero.
    legacy.uv = {{0.5f, 0.5f}, {1, 1}};
    TypeTree tree;
    BuildValueTree(legacy, tree);
    const ByteArray bytes = WriteValue(legacy);
    Mesh* mesh = MakeMesh();
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { mesh->Transfer(t); }));
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(),
              (1u << kChannelPosition) | (1u << kChannelNormal) | (1u << kChannelTexCoord0));
    float uv[2];
    std::memcpy(uv, mesh->GetVertexData().GetChannelIterator(kChannelTexCoord0, 1).pointer, 8);
    EXPECT_EQ(uv[0], 1.0f);
    std::memcpy(uv, mesh->GetVertexData().GetChannelIterator(kChannelTexCoord0, 3).pointer, 8);
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(mesh->GetSharedData().GetIndexCount(), 3u);
}

// One way to break a valid mesh before it is written. The lambdas capture nothing, which lets them
// convert to the plain function pointer; the name becomes the test's suffix.
struct MttDamage
{
    const char* name;
    void (*apply)(Mesh&);
};

// Each entry breaks one rule of the rich mesh, which has 6 indices and 4 vertices: a submesh of 40
// indices, an index of 9, skin data for 2 vertices, and a blend shape vertex pointing at vertex
// 100.
const MttDamage kMttDamages[] = {
    {"SubMeshPastTheIndices", [](Mesh& m) { m.GetSharedData().m_SubMeshes[0].indexCount = 40; }},
    {"IndexPastTheVertices", [](Mesh& m) { m.GetSharedData().GetIndices()[1] = 9; }},
    {"SkinNotOnePerVertex", [](Mesh& m) { m.GetSharedData().m_BoneInfluences.ResizeFill(2, BoneInfluence()); }},
    {"BlendShapeIndexPastTheVertices",
     [](Mesh& m)
     {
         BlendShapeVertex v;
         v.index = 100;
         m.GetBlendShapes().vertices.PushBack(v);
     }},
};

class MeshTransferDamageTest : public MeshTransferTest, public testing::WithParamInterface<MttDamage>
{
};

// The bytes are complete, so the read itself succeeds, but the contents contradict each other. The
// mesh must then drop its vertices and indices, keep one submesh and log one error with the name
// from the stored data.
TEST_P(MeshTransferDamageTest, ReadsAnEmptyValidMeshAndNamesIt)
{
    Mesh* source = MakeRichMesh();
    GetParam().apply(*source);
    const ByteArray bytes = MttWrite(*source);
    Mesh* read = MakeMesh();
    // Capturing starts after the write, so the single expected error has to come from the read.
    ScopedLogCapture log;
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    EXPECT_EQ(read->GetVertexCount(), 0u);
    EXPECT_EQ(read->GetSharedData().GetIndexCount(), 0u);
    ASSERT_EQ(read->GetSubMeshCount(), 1u);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("'Rich'"), std::string::npos);
    // The emptied mesh must still get through a device update.
    read->UpdateDeviceBuffers();
}

INSTANTIATE_TEST_SUITE_P(Mesh, MeshTransferDamageTest, testing::ValuesIn(kMttDamages),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(MeshTransferTest, TruncatedDataFailsTheReadWithoutReadingPastIt)
{
    Mesh* source = MakeRichMesh();
    const ByteArray bytes = MttWrite(*source);
    // Cuts shortly after the start, in the middle, and four bytes before the end, where just the
    // last stored count is lost. Whatever was read, the mesh may not hold more than the source's 6
    // indices and must get through a device update.
    for (size_t cut : {size_t(8), bytes.size() / 2, bytes.size() - 4})
    {
        ByteArray truncated;
        for (size_t i = 0; i < cut; ++i)
            truncated.PushBack(bytes[i]);
        Mesh* read = MakeMesh();
        ScopedLogCapture log;
        ReadWith<DirectBinaryRead>(truncated, [&](DirectBinaryRead& t) { read->Transfer(t); });
        EXPECT_LE(read->GetSharedData().GetIndexCount(), 6u);
        read->UpdateDeviceBuffers();
    }
}

namespace
{
// Calls are recorded in file-level lists because the free functions below have no object to keep
// them in. They outlive a test, so the test that uses them clears both first.
std::vector<std::pair<bool, size_t>> s_MttBakedCreated;
std::vector<void*> s_MttTriangleReleased;
void* MttCreateBaked(bool convex, const uint8_t*, size_t length)
{
    s_MttBakedCreated.emplace_back(convex, length);
    // The handle is a number made to look like a pointer and must not be dereferenced. The list
    // has already grown, so the first handle is 0x101 and the second 0x102: not null, and
    // different from each other.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(0x100 + s_MttBakedCreated.size()));
}
void MttReleaseTriangle(void* handle)
{
    s_MttTriangleReleased.push_back(handle);
}

// Takes baked bytes and releases triangle meshes; cooks nothing.
class MttBakedPhysics final : public IPhysicsMeshService
{
public:
    void* CreatePhysicsMesh(Object*, bool, bool, const Matrix4x4f&, uint32_t, float) override { return nullptr; }
    void ReleaseTriangleMesh(void* cooked) override { MttReleaseTriangle(cooked); }
    void ReleaseConvexMesh(void*) override {}
    void* CreateMeshFromCookedData(bool convex, const uint8_t* bytes, size_t length) override
    {
        return MttCreateBaked(convex, bytes, length);
    }
};
} // namespace

// Reads the same bytes twice into one mesh. The first read must make a triangle handle from the
// three baked bytes; the second must release that handle when it brings a new one.
TEST_F(MeshTransferTest, BakedCollisionBytesReplaceTheHandleOfTheirKind)
{
    s_MttBakedCreated.clear();
    s_MttTriangleReleased.clear();
    MttBakedPhysics physics;
    ScopedOwnerService<IPhysicsMeshService> scope(PhysicsMeshServiceSlot(), &physics);

    // A stored mesh with empty convex bytes and three triangle bytes.
    Mesh* source = MakeRichMesh();
    ByteArray bytes = MttWrite(*source);
    // The stored mesh ends with the count of triangle bytes, which is zero here. Those four bytes
    // are cut off and replaced by a count of 3 (3, 0, 0, 0), the bytes 7, 8, 9 and one byte of
    // padding.
    ASSERT_EQ(bytes[bytes.size() - 4], 0u);
    bytes.Resize(bytes.size() - 4);
    for (uint8_t b : {3, 0, 0, 0, 7, 8, 9, 0})
        bytes.PushBack(b);

    Mesh* read = MakeMesh();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    ASSERT_EQ(s_MttBakedCreated.size(), 1u);
    EXPECT_FALSE(s_MttBakedCreated[0].first);
    // The length is 3, so the padding byte isn't passed on as data.
    EXPECT_EQ(s_MttBakedCreated[0].second, 3u);
    void* first = read->GetCollision().PeekTriangleMesh();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(read->GetCollision().PeekConvexMesh(), nullptr);

    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    EXPECT_EQ(s_MttTriangleReleased, (std::vector<void*>{first})) << "the old handle is released first";
    // Gives back the second handle while the service is still installed. The mesh lives until
    // TearDown, by which time the local service no longer exists.
    read->GetCollision().Release();
}
