// Mesh natives and the raycast texture coordinate through declarations of the
// script side's shape. The test image has no script class of its own for
// meshes or colliders, so their wrappers are VeltoEngine.Object (or Component)
// objects, which is all the natives read.
#include <cstring>
#include <string>
#include <vector>

#include "Platform/corlib/List.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/physics/MeshCollider.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
const TestClassRegistration s_MeshNativesRegisterMesh(&RegisterMeshClasses);
const TestClassRegistration s_MeshNativesRegisterPhysics(&RegisterPhysicsClasses);

using MeshSelf = VeltoEngine::Object*;

// The text spells the script signature and the template argument the native one. They differ in
// places: a System.Boolean or enum parameter is an int32_t here, and an object is a plain pointer.
// Change both together.
InternalCall<void(MeshSelf)> s_MeshCreate("VeltoEngine.Mesh::Internal_Create(VeltoEngine.Mesh)");
InternalCall<void(MeshSelf, int32_t)> s_MeshClear("VeltoEngine.Mesh::Clear(System.Boolean)");
InternalCall<int32_t(MeshSelf)> s_MeshCanAccess("VeltoEngine.Mesh::get_canAccess()");
InternalCall<void(MeshSelf, int32_t)>
    s_MeshCantAccess("VeltoEngine.Mesh::PrintErrorCantAccessMesh(VeltoEngine.Mesh/InternalShaderChannel)");
InternalCall<void(MeshSelf)> s_MeshCantAccessIndices("VeltoEngine.Mesh::PrintErrorCantAccessMeshForIndices()");
InternalCall<void(MeshSelf)> s_MeshBadSubmeshTriangles("VeltoEngine.Mesh::PrintErrorBadSubmeshIndexTriangles()");
InternalCall<void(MeshSelf)> s_MeshBadSubmeshIndices("VeltoEngine.Mesh::PrintErrorBadSubmeshIndexIndices()");
// After the mesh come the channel, the element type, the dimension, the values and how many of
// them to use. For colours, element type 0 goes with Color and 1 with Color32.
InternalCall<void(MeshSelf, int32_t, int32_t, int32_t, System::Array*, int32_t)>
    s_MeshSetChannel("VeltoEngine.Mesh::SetArrayForChannelImpl(VeltoEngine.Mesh/InternalShaderChannel,"
                     "VeltoEngine.Mesh/InternalVertexChannelType,System.Int32,System.Array,System.Int32)");
// Takes the same channel, element type and dimension as the setter, but here they describe the
// array wanted back, not how the channel is stored.
InternalCall<System::Array*(MeshSelf, int32_t, int32_t, int32_t)>
    s_MeshGetChannel("VeltoEngine.Mesh::GetAllocArrayFromChannelImpl(VeltoEngine.Mesh/InternalShaderChannel,"
                     "VeltoEngine.Mesh/InternalVertexChannelType,System.Int32)");
InternalCall<int32_t(MeshSelf, int32_t)>
    s_MeshHasChannel("VeltoEngine.Mesh::HasChannel(VeltoEngine.Mesh/InternalShaderChannel)");
InternalCall<System::Array*(System::Object*)>
    s_MeshExtractArray("VeltoEngine.Mesh::ExtractArrayFromList(System.Object)");
InternalCall<System::Array*(MeshSelf, int32_t)> s_MeshGetIndices("VeltoEngine.Mesh::GetIndicesImpl(System.Int32)");
// Answers 1 when the indices were taken and 0 when they were refused. The first number is the
// submesh, where -1 replaces them all; the count after the array may be smaller than the array.
InternalCall<int32_t(MeshSelf, int32_t, System::Array*, int32_t, int32_t)>
    s_MeshSetTriangles("VeltoEngine.Mesh::SetTrianglesImpl(System.Int32,System.Array,System.Int32,System.Boolean)");
InternalCall<void(MeshSelf)> s_MeshRecalculateBounds("VeltoEngine.Mesh::RecalculateBounds()");
InternalCall<void(MeshSelf)> s_MeshRecalculateNormals("VeltoEngine.Mesh::RecalculateNormals()");
InternalCall<int32_t(MeshSelf)> s_MeshGetSubMeshCount("VeltoEngine.Mesh::get_subMeshCount()");
InternalCall<void(MeshSelf, int32_t)> s_MeshSetSubMeshCount("VeltoEngine.Mesh::set_subMeshCount(System.Int32)");

// Channel numbers as the natives take them. The tests also pass bare numbers: 1 for normals, 3 for
// the first texture coordinate set and 7 for tangents.
constexpr int32_t kMeshNativesVertices = 0;
constexpr int32_t kMeshNativesColors = 2;
constexpr int32_t kMeshNativesUV2 = 4;

// Makes a script array of exactly the given length. Hold the Ref for as long as the raw pointer
// from Get() is in use.
template <typename T>
Ref<Array<T>> MeshNativesArray(const std::vector<T>& values)
{
    Ref<Array<T>> array(Array<T>::New(static_cast<int32_t>(values.size())));
    for (size_t i = 0; i < values.size(); ++i)
        array->begin()[i] = values[i];
    return array;
}

// Copies raw bytes, so T may be an engine type laid out like the array's element, as when Vector2f
// reads an array of script Vector2. Its size must equal the element's, since the array's length is
// multiplied by sizeof(T). A null array gives an empty vector.
template <typename T>
std::vector<T> MeshNativesElements(System::Array* array)
{
    std::vector<T> values(array != nullptr ? array->Length() : 0);
    // Also keeps a null array from being dereferenced, because its vector is empty.
    if (!values.empty())
        std::memcpy(values.data(), array->Data(), values.size() * sizeof(T));
    return values;
}

// Gives each test its own recording device and destroys the meshes made through NewScriptMesh. A
// test that destroys one itself must take it out of m_Objects first.
class MeshNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        SetCurrentGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Meshes go while m_Device is still the current device; only then is it unset, before the
        // member itself dies.
        for (Object* object : m_Objects)
            DestroyObject(object);
        SetCurrentGfxDevice(nullptr);
    }

    // A mesh made the way script code makes one: a constructed wrapper handed
    // to Internal_Create.
    Ref<VeltoEngine::Object> NewScriptMesh()
    {
        // The wrapper is constructed first and unbound; Internal_Create attaches the native mesh
        // to it. If that attaches nothing, the wrapper is still returned and no object is
        // recorded, so callers that need the mesh must check.
        Ref<VeltoEngine::Object> wrapper = New<VeltoEngine::Object>();
        s_MeshCreate(wrapper.Get());
        if (Object* mesh = NativeObjectOrNull(wrapper.Get()))
            m_Objects.push_back(mesh);
        return wrapper;
    }

    // Dereferences without a check: the wrapper must be bound to a live mesh.
    static Mesh& MeshOf(const Ref<VeltoEngine::Object>& wrapper)
    {
        return *static_cast<Mesh*>(NativeObjectOrNull(wrapper.Get()));
    }

    // Four vertices, set through the channel native.
    Ref<VeltoEngine::Object> NewScriptMeshWithQuad()
    {
        Ref<VeltoEngine::Object> wrapper = NewScriptMesh();
        // Corners of a unit square, with vertex 3 diagonally opposite vertex 0. No indices are
        // set, so a test that needs triangles adds them.
        Ref<Array<VeltoEngine::Vector3>> positions =
            MeshNativesArray<VeltoEngine::Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        s_MeshSetChannel(wrapper.Get(), kMeshNativesVertices, 0, 3, positions.Get(), 4);
        return wrapper;
    }

    RecordingGfxDevice m_Device;
    std::vector<Object*> m_Objects;
};

TEST_F(MeshNativesTest, CreateBindsTheConstructedWrapperToALoadedReadableMesh)
{
    Ref<VeltoEngine::Object> wrapper = NewScriptMesh();
    Object* object = NativeObjectOrNull(wrapper.Get());
    ASSERT_NE(object, nullptr);
    ASSERT_NE(ObjectCast<Mesh>(object), nullptr);
    // The binding runs both ways: wrapper to mesh above, mesh back to wrapper here.
    EXPECT_EQ(ScriptWrapperOf(object), wrapper.Get());
    EXPECT_NE(MeshOf(wrapper).GetMeshID(), 0u) << "loaded";
    EXPECT_EQ(s_MeshCanAccess(wrapper.Get()), 1);
    EXPECT_EQ(s_MeshGetSubMeshCount(wrapper.Get()), 1);

    // The test destroys the mesh itself, so the list is emptied first; otherwise TearDown would
    // destroy it a second time.
    m_Objects.clear();
    DestroyObject(object);
    // The wrapper outlives its mesh. Natives that need the mesh then raise with an empty message
    // rather than answer 0.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_MeshCanAccess(wrapper.Get()); }), "");
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_MeshClear(wrapper.Get(), 0); }), "");
    // The submesh printers take the instance ID and do not raise.
    ScopedLogCapture log;
    s_MeshBadSubmeshTriangles(wrapper.Get());
    s_MeshBadSubmeshIndices(nullptr);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Failed getting triangles. Submesh index is out of bounds.");
    // The mesh behind this wrapper is gone, so the entry carries instance ID 0. With a live mesh
    // the same printer reports the mesh's own ID.
    EXPECT_EQ(entries[0].instanceID, 0);
    EXPECT_EQ(entries[1].message, "Failed getting indices. Submesh index is out of bounds.");
}

TEST_F(MeshNativesTest, ChannelsGoInFromArraysAndListsAndComeOutAsVectorsOfTheAskedDimension)
{
    Ref<VeltoEngine::Object> wrapper = NewScriptMeshWithQuad();
    Mesh& mesh = MeshOf(wrapper);
    ASSERT_EQ(mesh.GetVertexCount(), 4u);

    // A list's items array is longer than the list; the count says how much counts.
    using Vector3List = System::Collections::Generic::List<VeltoEngine::Vector3>;
    // Four elements match the four vertices; the fifth, (9, 9, 9), lies past the count passed
    // below and must not reach the mesh.
    Ref<Vector3List> list = New<Vector3List>();
    for (int i = 0; i < 4; ++i)
        list->Add(VeltoEngine::Vector3(float(i), 0.5f, 0.25f));
    list->Add(VeltoEngine::Vector3(9, 9, 9));
    System::Array* items = s_MeshExtractArray(list.Get());
    ASSERT_NE(items, nullptr);
    EXPECT_GT(items->Length(), 4u);
    s_MeshSetChannel(wrapper.Get(), kMeshNativesUV2, 0, 3, items, 4);
    // The channel's dimension follows the elements supplied: 12 bytes are three floats, so texture
    // coordinates can hold three components.
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kMeshNativesUV2).dimension, 3) << "12-byte elements into set 1";
    EXPECT_EQ(s_MeshExtractArray(nullptr), nullptr);

    System::Array* uv2 = s_MeshGetChannel(wrapper.Get(), kMeshNativesUV2, 0, 2);
    ASSERT_NE(uv2, nullptr);
    // The dimension asked for picks the element class: 2 yields a Vector2 array although the
    // channel stores three components.
    EXPECT_EQ(scripting::ClassOf(uv2), scripting::ClassOf(Array<VeltoEngine::Vector2>::New(0)));
    const auto pairs = MeshNativesElements<Vector2f>(uv2);
    ASSERT_EQ(pairs.size(), 4u);
    // Element 3 went in as (3, 0.5, 0.25); reading two components drops the 0.25.
    EXPECT_EQ(pairs[3].x, 3.0f);
    EXPECT_EQ(pairs[3].y, 0.5f);
    // A dimension with no vector type answers null instead of raising.
    EXPECT_EQ(s_MeshGetChannel(wrapper.Get(), kMeshNativesUV2, 0, 5), nullptr);

    struct ChannelCase
    {
        // Channels 0 and 4 were set above; 1 and 7 are valid but empty. -1 and 8 lie outside the
        // range and must answer 0 as well, not fail.
        int32_t channel;
        int32_t present;
    };
    for (const ChannelCase& c : {ChannelCase{-1, 0}, ChannelCase{0, 1}, ChannelCase{1, 0}, ChannelCase{4, 1},
                                 ChannelCase{7, 0}, ChannelCase{8, 0}})
        EXPECT_EQ(s_MeshHasChannel(wrapper.Get(), c.channel), c.present) << c.channel;

    // Colours in either element type, read back in the other.
    Ref<Array<VeltoEngine::Color32>> bytes = MeshNativesArray<VeltoEngine::Color32>(
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {51, 102, 153, 0}});
    // Element type 1 marks four-byte colours; the read below asks for type 0 and so gets floats.
    s_MeshSetChannel(wrapper.Get(), kMeshNativesColors, 1, 4, bytes.Get(), 4);
    const auto floats =
        MeshNativesElements<VeltoEngine::Color>(s_MeshGetChannel(wrapper.Get(), kMeshNativesColors, 0, 4));
    ASSERT_EQ(floats.size(), 4u);
    // Green went in as 102, and 102 / 255 = 0.4.
    EXPECT_FLOAT_EQ(floats[3].g, 0.4f);
    EXPECT_EQ(floats[3].a, 0.0f);
    Ref<Array<VeltoEngine::Color>> colors =
        MeshNativesArray<VeltoEngine::Color>({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.2f, 0.4f, 0.6f, 0}});
    s_MeshSetChannel(wrapper.Get(), kMeshNativesColors, 0, 4, colors.Get(), 4);
    const auto packed =
        MeshNativesElements<VeltoEngine::Color32>(s_MeshGetChannel(wrapper.Get(), kMeshNativesColors, 1, 4));
    ASSERT_EQ(packed.size(), 4u);
    // The way back: blue is 0.6, and 0.6 x 255 = 153.
    EXPECT_EQ(packed[3].b, 153);

    // A null array removes the channel.
    s_MeshSetChannel(wrapper.Get(), kMeshNativesColors, 1, 4, nullptr, 0);
    EXPECT_EQ(s_MeshHasChannel(wrapper.Get(), kMeshNativesColors), 0);
}

TEST_F(MeshNativesTest, ACountTheArrayCannotBackIsRefusedBeforeAnythingChanges)
{
    Ref<VeltoEngine::Object> wrapper = NewScriptMeshWithQuad();
    Mesh& mesh = MeshOf(wrapper);
    // Kept so that a refused call that still added or dropped a channel would show up below.
    const uint32_t channelsBefore = mesh.GetVertexData().GetChannelMask();
    // Each array is too small for a call below: two positions for a count of 3, three indices for
    // a count of 6.
    Ref<Array<VeltoEngine::Vector3>> two = MeshNativesArray<VeltoEngine::Vector3>({{1, 1, 1}, {2, 2, 2}});
    Ref<Array<int32_t>> triangle = MeshNativesArray<int32_t>({0, 1, 2});
    // Vector2 elements are too small for normals even at the right length.
    Ref<Array<VeltoEngine::Vector2>> flat = MeshNativesArray<VeltoEngine::Vector2>({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    // Starts after the quad is set, so it holds messages from the refused calls only.
    ScopedLogCapture log;
    s_MeshSetChannel(wrapper.Get(), kMeshNativesVertices, 0, 3, two.Get(), 3);
    // A negative count gets the same refusal as one that is too large.
    s_MeshSetChannel(wrapper.Get(), kMeshNativesVertices, 0, 3, two.Get(), -1);
    // The length is right, so the bytes decide: four Vector2 elements hold 32 bytes, while four
    // normals of three floats need 48. That is why the message says a count of 4 does not fit 4
    // elements.
    s_MeshSetChannel(wrapper.Get(), 1, 0, 3, flat.Get(), 4);
    EXPECT_EQ(s_MeshSetTriangles(wrapper.Get(), 0, triangle.Get(), 6, 1), 0);
    const std::vector<std::string> expected = {
        "Failed setting vertices. The count 3 does not fit the supplied array of 2 elements.",
        "Failed setting vertices. The count -1 does not fit the supplied array of 2 elements.",
        "Failed setting normals. The count 4 does not fit the supplied array of 4 elements.",
        "Failed setting triangles. The count 6 does not fit the supplied array of 3 elements.",
    };
    EXPECT_EQ(log.Errors(), expected);
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
    EXPECT_EQ(mesh.GetVertexData().GetChannelMask(), channelsBefore);
    // The refused triangles must not have been stored in part either.
    EXPECT_EQ(MeshNativesElements<int32_t>(s_MeshGetIndices(wrapper.Get(), 0)).size(), 0u);
}

TEST_F(MeshNativesTest, TrianglesReplaceEverySubmeshForMinusOneAndRefuseNegativeIndices)
{
    Ref<VeltoEngine::Object> wrapper = NewScriptMeshWithQuad();
    // Starting from three submeshes makes the collapse to one visible when -1 is passed.
    s_MeshSetSubMeshCount(wrapper.Get(), 3);
    ASSERT_EQ(s_MeshGetSubMeshCount(wrapper.Get()), 3);
    // Six indices form two triangles. The seventh, 7, is no vertex of the quad; it passes
    // unnoticed with a count of 6 and serves the count of 7 below.
    Ref<Array<int32_t>> quad = MeshNativesArray<int32_t>({0, 1, 2, 2, 1, 3, 7});
    EXPECT_EQ(s_MeshSetTriangles(wrapper.Get(), -1, quad.Get(), 6, 1), 1);
    EXPECT_EQ(s_MeshGetSubMeshCount(wrapper.Get()), 1);
    System::Array* indices = s_MeshGetIndices(wrapper.Get(), 0);
    ASSERT_NE(indices, nullptr);
    // Indices come back as an array of the same class that went in, 32-bit integers.
    EXPECT_EQ(scripting::ClassOf(indices), scripting::ClassOf(quad.Get()));
    EXPECT_EQ(MeshNativesElements<int32_t>(indices), (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));

    ScopedLogCapture log;
    Ref<Array<int32_t>> negative = MeshNativesArray<int32_t>({0, 1, -1});
    // Index -1 is refused as out of bounds; the mesh has vertices 0 to 3.
    EXPECT_EQ(s_MeshSetTriangles(wrapper.Get(), 0, negative.Get(), 3, 1), 0);
    // 7 is not a multiple of 3. Its last index is out of bounds too, but the count is what gets
    // reported.
    EXPECT_EQ(s_MeshSetTriangles(wrapper.Get(), 0, quad.Get(), 7, 1), 0);
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 2u);
    // Only part of the text is compared; the second message is matched whole.
    EXPECT_NE(errors[0].find("Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"),
              std::string::npos)
        << errors[0];
    EXPECT_EQ(errors[1], "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
    // Both refusals must leave the earlier six indices in place.
    EXPECT_EQ(MeshNativesElements<int32_t>(s_MeshGetIndices(wrapper.Get(), 0)),
              (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));

    // Clear keeping the layout keeps the channels but drops the triangles.
    s_MeshClear(wrapper.Get(), 1);
    EXPECT_EQ(s_MeshHasChannel(wrapper.Get(), kMeshNativesVertices), 1);
    EXPECT_EQ(MeshNativesElements<int32_t>(s_MeshGetIndices(wrapper.Get(), 0)).size(), 0u);
}

TEST_F(MeshNativesTest, AnUnreadableMeshIsReportedByNameWithTheDocumentedInstanceIDs)
{
    Ref<VeltoEngine::Object> wrapper = NewScriptMeshWithQuad();
    Mesh& mesh = MeshOf(wrapper);
    // The name is set because the messages quote it; the mesh turns unreadable only after its
    // vertices are in.
    mesh.SetName("Rock");
    mesh.SetReadable(false);
    EXPECT_EQ(s_MeshCanAccess(wrapper.Get()), 0);

    ScopedLogCapture log;
    s_MeshCantAccess(wrapper.Get(), 7);
    s_MeshCantAccessIndices(wrapper.Get());
    s_MeshBadSubmeshTriangles(wrapper.Get());
    s_MeshRecalculateBounds(wrapper.Get());
    s_MeshRecalculateNormals(wrapper.Get());
    s_MeshSetSubMeshCount(wrapper.Get(), -1);
    // One row for each expected log entry, in the order of the calls above; a new call needs its
    // row at the same place.
    struct Expected
    {
        const char* message;
        InstanceID instanceID;
    };
    const Expected expected[] = {
        {"Not allowed to access tangents on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import "
         "settings)",
         0},
        {"Not allowed to access triangles/indices on mesh 'Rock' (isReadable is false; Read/Write must be enabled in "
         "import settings)",
         0},
        {"Failed getting triangles. Submesh index is out of bounds.", mesh.GetInstanceID()},
        {"Not allowed to call RecalculateBounds() on mesh 'Rock'", 0},
        {"Not allowed to call RecalculateNormals() on mesh 'Rock'", 0},
        {"subMeshCount can't be set to negative value", 0},
    };
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].message, expected[i].message);
        EXPECT_EQ(entries[i].instanceID, expected[i].instanceID) << expected[i].message;
        // Masked, because the mode may carry other bits besides the error ones.
        EXPECT_EQ(entries[i].mode & kLogModeError, kLogModeError) << expected[i].message;
    }
    // The refused -1 leaves the count as it was.
    EXPECT_EQ(s_MeshGetSubMeshCount(wrapper.Get()), 1);
    EXPECT_FALSE(mesh.GetVertexData().HasChannel(1)) << "no normals computed";
}

TEST_F(MeshNativesTest, RaycastTextureCoordinateBlendsTheHitTrianglesUVsAndIsZeroWithoutACollider)
{
    // The result comes back through the first pointer. After the collider come the barycentric
    // coordinate, the hit point, the triangle index and the texture coordinate set, counted from
    // 0.
    static InternalCall<void(Vector2f*, VeltoEngine::Object*, Vector2f*, Vector3f*, int32_t, int32_t)> s_TexCoord(
        "VeltoEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord(VeltoEngine.Vector2&,VeltoEngine.Collider,"
        "VeltoEngine.Vector2&,VeltoEngine.Vector3&,System.Int32,System.Int32)");
    Ref<VeltoEngine::Object> wrapper = NewScriptMeshWithQuad();
    // Each vertex's UV equals its x and y, which makes the blend easy to work out by hand.
    Ref<Array<VeltoEngine::Vector2>> uvs = MeshNativesArray<VeltoEngine::Vector2>({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    s_MeshSetChannel(wrapper.Get(), 3, 0, 2, uvs.Get(), 4);
    Ref<Array<int32_t>> quad = MeshNativesArray<int32_t>({0, 1, 2, 2, 1, 3});
    ASSERT_EQ(s_MeshSetTriangles(wrapper.Get(), 0, quad.Get(), 6, 1), 1);

    // Not recorded in m_Objects: the test destroys the collider below, before TearDown destroys
    // the mesh it uses.
    auto* collider = static_cast<MeshCollider*>(
        Object::Produce(MeshCollider::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(collider, nullptr);
    collider->Reset();
    collider->SetSharedMesh(MeshOf(wrapper).GetInstanceID());
    // The Ref keeps the wrapper alive past the collider's destruction; the loop at the end passes
    // that very wrapper.
    Ref<VeltoEngine::Object> colliderRef = Ref<VeltoEngine::Object>::FromObject(ScriptWrapperOf(collider));
    VeltoEngine::Object* colliderWrapper = colliderRef.Get();
    ASSERT_NE(colliderWrapper, nullptr);

    // x weighs the triangle's second vertex and y its third; the first gets the rest, 1 - 0.5 -
    // 0.25 = 0.25.
    Vector2f barycentric(0.5f, 0.25f);
    Vector3f point(0, 0, 0);
    // Starts at a value no blend of these UVs can give, so a native that writes nothing is
    // noticed.
    Vector2f result(-1, -1);
    // Second triangle (2, 1, 3): 0.25 x (0, 1) + 0.5 x (1, 0) + 0.25 x (1, 1).
    s_TexCoord(&result, colliderWrapper, &barycentric, &point, 1, 0);
    EXPECT_FLOAT_EQ(result.x, 0.75f);
    EXPECT_FLOAT_EQ(result.y, 0.5f);
    // Set 1 is missing: the first set stands in.
    result = Vector2f(-1, -1);
    s_TexCoord(&result, colliderWrapper, &barycentric, &point, 1, 1);
    EXPECT_FLOAT_EQ(result.x, 0.75f);

    DestroyObject(collider);
    // First a wrapper whose collider is gone, then no wrapper at all. Both must write zero over
    // the -1 and not raise.
    for (VeltoEngine::Object* target : {colliderWrapper, static_cast<VeltoEngine::Object*>(nullptr)})
    {
        result = Vector2f(-1, -1);
        s_TexCoord(&result, target, &barycentric, &point, 1, 0);
        EXPECT_EQ(result.x, 0.0f);
        EXPECT_EQ(result.y, 0.0f);
    }
}
} // namespace
