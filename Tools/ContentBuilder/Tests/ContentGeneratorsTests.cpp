// The content generators on small sources: every mesh shape's vertex data
// (winding against its normals, UVs, colours, bounds) as the stored mesh
// reads back, the road ribbon on the curve tovanix.RNS evaluates, textures
// from PNG files and the generated kinds, atlases with their frame tables
// and the content shaders, the Animator's clips and controller; bad parameters and paths leaving the data folder
// are refused with the file and the JSON path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/Avatar.h"
#include "Runtime/animation/sorvik/Avatar.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/shaders/Shader.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Tools/ContentBuilder/ContentBuilder.h"
#include "Tools/ContentBuilder/ContentGenerators.h"
#include "Tools/ContentBuilder/FieldData.h"
#include "Tools/ContentBuilder/Tests/ContentTestSupport.h"
#include "Tools/ContentBuilder/TovanixContent.h"

namespace
{
// Fixture of the three suites in this document. A test hands Build a JSON array of objects, then
// looks at the results through Made, Stored or StoredMesh. gtest makes a fresh fixture for each
// test, so no folder or builder is shared between tests.
class ContentGeneratorsTest : public testing::Test
{
protected:
    // Runs once per suite, and the two derived parameterised suites inherit it, so one process
    // that runs them all calls StartTestContentRuntime several times.
    static void SetUpTestSuite() { ASSERT_TRUE(StartTestContentRuntime()); }

    // One scene file "level0" of the given objects; true when it loads.
    bool Build(const std::string& objects)
    {
        // Both files must be on disk before the builder loads. The manifest names the one source,
        // and error texts quote that file name, which is why expected errors can start with
        // "level0.json: ".
        WriteText(m_Temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
        // The text is pasted in unescaped and unchecked, so it has to be a complete JSON array. A
        // slip in it shows up as a failed Load, not as an error here.
        WriteText(m_Temp.Join("level0.json"), R"({"objects": )" + objects + "}");
        // Each call replaces the builder. Pointers taken from Made belong to the builder that was
        // current then, so do not use them after another Build; Error likewise speaks of the
        // latest Build.
        m_Builder = std::make_unique<ContentBuilder>(m_Temp.Path());
        return m_Builder->Load();
    }

    // Linear search by exact key, first match wins. A named object has its name as key, a script
    // component the game object's name, a slash and the script, as in
    // "Sprites/tovanix.SpriteManager".
    const ContentBuilder::MadeObject* Made(const std::string& key) const
    {
        for (const auto& made : m_Builder->Objects())
            if (made->key == key)
                return made.get();
        // Most callers dereference the result straight away, so a key that is misspelt in a test
        // crashes it instead of failing an expectation.
        return nullptr;
    }

    // The object's stored fields as JSON.
    rapidjson::Document Stored(const std::string& key) const
    {
        // Starts as a JSON null and stays so when the key is unknown or the dump fails. Indexing a
        // null document with a member name trips rapidjson's own assertion, so check IsObject
        // first where a miss is possible, as ImageData does.
        rapidjson::Document document;
        const ContentBuilder::MadeObject* made = Made(key);
        std::string dump;
        if (made != nullptr && DumpFieldData(made->tree, made->data.data(), made->data.size(), dump))
            document.Parse(dump.c_str());
        return document;
    }

    // Declared before the builder, hence destroyed after it: the folder outlives the builder that
    // was given its path.
    ContentTempFolder m_Temp;
    std::unique_ptr<ContentBuilder> m_Builder;
};

// A fresh mesh read from the stored data, as the player reads it.
struct StoredMesh
{
    // Owned by this struct: made in the constructor, destroyed in the destructor. That is why
    // copying is deleted, as two copies would destroy the same mesh twice.
    Mesh* mesh = nullptr;
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<uint32_t> indices;

    // Copies what the tests compare out of the mesh into plain vectors. The bytes are copied too,
    // so the result stays usable after the builder that made the object has been replaced.
    explicit StoredMesh(const ContentBuilder::MadeObject& made)
    {
        mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.ResizeFill(made.data.size(), 0);
        std::copy(made.data.begin(), made.data.end(), bytes.begin());
        // On a failed read the vectors stay empty, while the mesh pointer is already set for the
        // destructor. Tests notice through their size checks, so assert a size before indexing any
        // of the vectors.
        if (!ReadObjectFromMemory(*mesh, bytes, kTransferNoOptions))
            return;
        const uint32_t count = mesh->GetVertexCount();
        // ExtractPositions is given a bare pointer and no length, so the room for all vertices
        // must be there first.
        positions.resize(count);
        mesh->ExtractPositions(positions.data());
        const VertexData& vertices = mesh->GetVertexData();
        // Copies one vertex channel out of its stream, where the values of one channel lie a
        // stride apart. A channel the mesh lacks has a null pointer and leaves the vector empty,
        // which tells "absent" from "zero".
        const auto channel = [&](int32_t c, auto& out)
        {
            const StridedPointer it = vertices.GetChannelIterator(c, 0);
            out.resize(it.pointer != nullptr ? count : 0);
            // Takes the raw bytes of one element with no format conversion, so the channel must be
            // stored in the same layout as the vector's element type. The 64-bit product keeps the
            // offset from wrapping for large meshes.
            for (uint32_t v = 0; v < out.size(); ++v)
                std::memcpy(&out[v], it.pointer + uint64_t(v) * it.stride, sizeof(out[v]));
        };
        channel(kChannelNormal, normals);
        channel(kChannelTexCoord0, uvs);
        // Sized to the vertex count whether or not the mesh stores colours, so unlike normals and
        // UVs its size says nothing about the channel's presence.
        colors.resize(count);
        mesh->GetColors32(colors.data());
        mesh->GetTriangles(indices);
    }
    // Runs after a failed read as well, since the constructor returns normally in that case.
    ~StoredMesh() { DestroyObject(mesh); }
    StoredMesh(const StoredMesh&) = delete;
    StoredMesh& operator=(const StoredMesh&) = delete;
};

// One shape recipe with the counts and the bounds it must give. The bounds are in the mesh's own
// space, with any offset of the recipe included.
struct MeshCase
{
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // nothing but letters, digits and underscores.
    const char* name;
    // The closing brace must be the very last character and "color" must be absent, because the
    // test inserts a colour member just before that brace.
    const char* recipe;
    // Vertices are counted as stored, with corners repeated where normals or UVs differ. A box has
    // 6 faces of 4 corners, so 24 and not 8.
    size_t vertices;
    // The sphere's poles make one triangle of each quad.
    size_t triangles;
    Vector3f min;
    Vector3f max;
};

// gtest finds this by argument-dependent lookup when it prints the parameter. Without it the
// struct would be shown as raw bytes, pointers included.
void PrintTo(const MeshCase& shape, std::ostream* out)
{
    *out << shape.name;
}

// A rim of 8 segments stores 9 vertices, its first angle repeated at the end. The disc adds a
// centre: 10. The ring has two rims: 18 vertices, and 8 quads or 16 triangles. The cylinder is a
// side of 18 and two caps of 10, with 16 + 8 + 8 = 32 triangles. The sphere has 9 columns by 7
// rows; its 8 * 6 quads would make 96 triangles, less 8 at each pole leaves 80. The cylinder
// stands on y = 0, while the box and the sphere are centred.
const MeshCase kMeshCases[] = {
    {"GuiQuad", R"({"shape": "quad", "size": [4, 2]})", 4, 2, {-2, -1, 0}, {2, 1, 0}},
    {"GroundQuad",
     R"({"shape": "quad", "size": [4, 2], "plane": "xz", "offset": [1, 0, 0]})",
     4,
     2,
     {-1, 0, -1},
     {3, 0, 1}},
    {"Box", R"({"shape": "box", "size": [2, 4, 6]})", 24, 12, {-1, -2, -3}, {1, 2, 3}},
    // The smallest size still has triangles whose winding can be told.
    {"SmallestBox",
     R"({"shape": "box", "size": [0.001, 0.001, 0.001]})",
     24,
     12,
     {-0.0005f, -0.0005f, -0.0005f},
     {0.0005f, 0.0005f, 0.0005f}},
    {"Disc", R"({"shape": "disc", "radius": 2, "segments": 8})", 10, 8, {-2, 0, -2}, {2, 0, 2}},
    {"Ring", R"({"shape": "disc", "radius": 2, "innerRadius": 1.5, "segments": 8})", 18, 16, {-2, 0, -2}, {2, 0, 2}},
    {"UprightRing",
     R"({"shape": "disc", "radius": 2, "innerRadius": 1.5, "segments": 8, "plane": "xy"})",
     18,
     16,
     {-2, -2, 0},
     {2, 2, 0}},
    {"Cylinder",
     R"({"shape": "cylinder", "radius": 1, "height": 3, "segments": 8})",
     18 + 2 * 10,
     32,
     {-1, 0, -1},
     {1, 3, 1}},
    {"Sphere", R"({"shape": "sphere", "radius": 2, "segments": 8, "rings": 6})", 9 * 7, 80, {-2, -2, -2}, {2, 2, 2}},
};

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class MeshShapeTest : public ContentGeneratorsTest, public testing::WithParamInterface<MeshCase>
{
};

// What the player would draw: triangles that face the way their normals do
// (back-face culling keeps that side), unit normals, UVs within the texture,
// the given colour on every vertex, bounds that hold the vertices, all read
// back from the stored mesh.
TEST_P(MeshShapeTest, StoredMeshFacesItsNormalsWithItsColourAndBounds)
{
    const MeshCase& shape = GetParam();
    std::string recipe = shape.recipe;
    // Goes in before the last character: {"shape": "box"} becomes {"shape": "box", "color": [10,
    // 20, 30, 255]}. The four numbers differ from one another, so swapped colour channels would
    // show.
    recipe.insert(recipe.size() - 1, R"(, "color": [10, 20, 30, 255])");
    ASSERT_TRUE(Build(R"([{"class": "Mesh", "name": "m", "generate": {"mesh": )" + recipe + "}}]"))
        << m_Builder->Error();
    StoredMesh stored(*Made("m"));
    // These must be assertions and not expectations, because the loops below index the vectors by
    // the expected counts. A missing normal or UV channel also ends the test here, with size 0.
    ASSERT_EQ(stored.positions.size(), shape.vertices);
    ASSERT_EQ(stored.normals.size(), shape.vertices);
    ASSERT_EQ(stored.uvs.size(), shape.vertices);
    ASSERT_EQ(stored.indices.size(), 3 * shape.triangles);
    // Three indices make a triangle, so t / 3 in the message is the triangle's number.
    for (size_t t = 0; t < stored.indices.size(); t += 3)
    {
        const uint32_t a = stored.indices[t], b = stored.indices[t + 1], c = stored.indices[t + 2];
        // Checked before the indices are used, since one past the vertex count would read beyond
        // the vectors.
        ASSERT_LT(std::max({a, b, c}), shape.vertices);
        // The cross product of two edges points to the side from which the triangle is seen, and
        // its length is twice the area.
        const Vector3f cross =
            Cross(stored.positions[b] - stored.positions[a], stored.positions[c] - stored.positions[a]);
        // The three normals are summed because on a curved shape they differ from each other and
        // from the flat face. A triangle without area gives 0 and fails, so the generator may not
        // emit one at the sphere's poles. For the smallest box the product is about 0.001 * 0.001
        // * 3 = 3e-6, still above 0.
        EXPECT_GT(Dot(cross, stored.normals[a] + stored.normals[b] + stored.normals[c]), 0.0f) << "triangle " << t / 3;
    }
    for (size_t v = 0; v < shape.vertices; ++v)
    {
        // This is the squared length, so a tolerance of 1e-4 allows the length itself to be off by
        // about 5e-5.
        EXPECT_NEAR(Dot(stored.normals[v], stored.normals[v]), 1.0f, 1e-4f) << v;
        EXPECT_TRUE(stored.uvs[v].x >= 0 && stored.uvs[v].x <= 1 && stored.uvs[v].y >= 0 && stored.uvs[v].y <= 1) << v;
        // Compared exactly: the four bytes must survive storing and reading back without rounding.
        EXPECT_EQ(stored.colors[v], ColorRGBA32(10, 20, 30, 255)) << v;
    }
    // These bounds come from the mesh that was read back and are held against the table, on both
    // ends of all three axes.
    const AABB& bounds = stored.mesh->GetLocalAABB();
    for (int k = 0; k < 3; ++k)
    {
        // The tolerance is still a fifth of the smallest box's half size of 0.0005, so that case
        // tells its bounds from an empty box.
        EXPECT_NEAR(bounds.GetMin()[k], shape.min[k], 1e-4f) << k;
        EXPECT_NEAR(bounds.GetMax()[k], shape.max[k], 1e-4f) << k;
    }
}

// The lambda names the tests after their case instead of a running number, giving for example
// ContentGenerators/MeshShapeTest.StoredMeshFacesItsNormalsWithItsColourAndBounds/Box, which a
// test filter can pick.
INSTANTIATE_TEST_SUITE_P(ContentGenerators, MeshShapeTest, testing::ValuesIn(kMeshCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The GUI quad faces a camera looking along +z and the ground quad faces up;
// a sub-rectangle of UVs lands on the corners (v upward).
TEST_F(ContentGeneratorsTest, QuadsFaceTheirPlanesWithTheirUVRectangle)
{
    // The rectangle reads u0, v0, u1, v1: u from 0.25 to 0.75 and v from 0.5 to 1. The ground quad
    // leaves out size and UVs, so it also covers the defaults.
    ASSERT_TRUE(Build(R"([{"class": "Mesh", "name": "gui", "generate": {"mesh": {"shape": "quad", "size": [2, 2],
        "uv": [0.25, 0.5, 0.75, 1]}}}, {"class": "Mesh", "name": "ground", "generate": {"mesh": {"shape": "quad",
        "plane": "xz"}}}])"))
        << m_Builder->Error();
    StoredMesh gui(*Made("gui"));
    StoredMesh ground(*Made("ground"));
    // An absent normal channel would leave the vector empty, so the size is settled before the
    // loop indexes it.
    ASSERT_EQ(gui.normals.size(), 4u);
    ASSERT_EQ(ground.normals.size(), 4u);
    // The quad is centred on the origin, so the signs of x and y tell which corner a vertex is.
    // The check thus holds for any vertex order.
    for (size_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(gui.normals[v], Vector3f(0, 0, -1));
        EXPECT_EQ(ground.normals[v], Vector3f(0, 1, 0));
        // Left corners take u0, top corners v1.
        EXPECT_FLOAT_EQ(gui.uvs[v].x, gui.positions[v].x < 0 ? 0.25f : 0.75f);
        EXPECT_FLOAT_EQ(gui.uvs[v].y, gui.positions[v].y > 0 ? 1.0f : 0.5f);
    }
}

// A ring keeps its outer rim before its inner one, vertex i of each at one
// angle, as a progress ring lights them in pairs; an upright ring starts at
// the top and runs clockwise for a camera looking along +z (x to the right).
TEST_F(ContentGeneratorsTest, RingsStoreTheOuterRimThenTheInnerOneAngleByAngle)
{
    // Four segments put the vertices at quarter turns, where the expected positions are plain unit
    // vectors. Both rings share radius and segments and differ in their plane.
    ASSERT_TRUE(Build(R"([{"class": "Mesh", "name": "flat", "generate": {"mesh": {"shape": "disc", "radius": 2,
        "innerRadius": 1, "segments": 4}}}, {"class": "Mesh", "name": "gui", "generate": {"mesh": {"shape": "disc",
        "radius": 2, "innerRadius": 1, "segments": 4, "plane": "xy"}}}])"))
        << m_Builder->Error();
    StoredMesh flat(*Made("flat"));
    StoredMesh gui(*Made("gui"));
    // Two rims of 4 + 1 vertices: the fifth of a rim sits where its first does, closing the
    // circle.
    ASSERT_EQ(flat.positions.size(), 10u);
    ASSERT_EQ(gui.positions.size(), 10u);
    // Unit directions in stored order. The flat ring starts at +x and turns towards +z; the
    // upright one goes top, right, bottom, left.
    const Vector3f flatRim[5] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}};
    const Vector3f guiRim[5] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}};
    for (size_t i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
        {
            // The outer radius is 2 and the inner one 1, so one direction serves both rims,
            // doubled for the outer. The comparison has a tolerance because the positions come
            // from sines and cosines, which miss an exact 0 slightly.
            EXPECT_NEAR(flat.positions[i][k], 2 * flatRim[i][k], 1e-4f) << "outer " << i;
            // The inner rim begins right after the outer, at segments + 1 = 5. Code that pairs
            // vertex i with i + 5 depends on this layout.
            EXPECT_NEAR(flat.positions[i + 5][k], flatRim[i][k], 1e-4f) << "inner " << i;
            EXPECT_NEAR(gui.positions[i][k], 2 * guiRim[i][k], 1e-4f) << "upright outer " << i;
            EXPECT_NEAR(gui.positions[i + 5][k], guiRim[i][k], 1e-4f) << "upright inner " << i;
        }
    EXPECT_EQ(gui.normals[0], Vector3f(0, 0, -1));
}

// A skinned quad is stored with its identity bind poses and every vertex on
// bone 0, its first stream holding only what skinning deforms; a bone count
// past the limit is refused.
TEST_F(ContentGeneratorsTest, SkinnedQuadKeepsItsBindPosesAndWeights)
{
    // "skin" is the number of bones. Two are asked for, so that a pose other than the first can be
    // looked at.
    ASSERT_TRUE(Build(R"([{"class": "Mesh", "name": "skin", "generate": {"mesh": {"shape": "quad", "skin": 2}}}])"))
        << m_Builder->Error();
    StoredMesh stored(*Made("skin"));
    ASSERT_EQ(stored.mesh->GetBindPoseCount(), 2u);
    // The last of the two poses, through its first matrix element, which is 1 in an identity and 0
    // in a matrix that was left zeroed.
    EXPECT_EQ(stored.mesh->GetBindPoses()[1].m_Data[0], 1.0f);
    EXPECT_TRUE(stored.mesh->VerifyBoneIndices(1));
    // The skin data for one influence per vertex comes back untyped and is read as one 32-bit bone
    // index for each vertex.
    const auto* one = static_cast<const int32_t*>(stored.mesh->GetSkin(1));
    // Must stop the test, as the loop reads through this pointer.
    ASSERT_NE(one, nullptr);
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(one[v], 0) << v;
    // Tests one bit of the stream's channel mask: the colour must lie in another stream than the
    // first.
    EXPECT_EQ(stored.mesh->GetVertexData().GetStream(0).channelMask & (1u << kChannelColor), 0u);
    // This replaces the builder, but the mesh above keeps its own copy of the data. The rejected
    // mesh is called "big" so that "skin" in the error has to come from the member's name and not
    // from the object's.
    EXPECT_FALSE(Build(R"([{"class": "Mesh", "name": "big", "generate": {"mesh": {"shape": "quad", "skin": 65}}}])"));
    EXPECT_NE(m_Builder->Error().find("skin"), std::string::npos) << m_Builder->Error();
}

// The ribbon follows the curve tovanix.RNS evaluates over the child
// transforms' world positions (the path's own transform moves them), its
// edges width apart across the direction of travel, raised by y.
TEST_F(ContentGeneratorsTest, RibbonFollowsTheCurveTheGameEvaluates)
{
    // The path sits at x = 10, so the children's local x of 0, 4 and 8 become 10, 14 and 18 in the
    // world. A generator that used local positions would be off by 10.
    ASSERT_TRUE(Build(R"([{"gameObject": "Road", "transform": {"m_LocalPosition": {"x": 10, "y": 0, "z": 0}},
        "components": [{"script": "tovanix.RNS"}], "children": [
        {"gameObject": "P1", "transform": {"m_LocalPosition": {"x": 0, "y": 0, "z": 0}}},
        {"gameObject": "P2", "transform": {"m_LocalPosition": {"x": 4, "y": 0, "z": 3}}},
        {"gameObject": "P3", "transform": {"m_LocalPosition": {"x": 8, "y": 0, "z": 0}}}]},
        {"class": "Mesh", "name": "road", "generate": {"mesh": {"shape": "ribbon", "path": "Road", "width": 2,
        "y": 0.1, "step": 0.5}}}])"))
        << m_Builder->Error();
    StoredMesh stored(*Made("road"));
    // Chords of 5 and 5: 20 steps, 21 sample pairs.
    ASSERT_EQ(stored.positions.size(), 42u);
    // The world positions worked out by hand, in child order, since the order of the points shapes
    // the curve.
    std::vector<VeltoEngine::Vector3> nodes = {{10, 0, 0}, {14, 0, 3}, {18, 0, 0}};
    Ref<tovanix::RNS> curve = New<tovanix::RNS>();
    // Runs the game's own curve code on those points, so the test follows if the curve's formula
    // changes and no expected samples need updating.
    curve->RebuildFromPoints(nodes.data(), 3);
    for (size_t i = 0; i < 21; ++i)
    {
        // Vertices come in pairs along the path, the left edge at even indices and the right edge
        // at odd ones.
        const Vector3f& left = stored.positions[2 * i];
        const Vector3f& right = stored.positions[2 * i + 1];
        // Sample i of 0 to 20 lies at i / 20 of the curve, so the first and the last pair fall on
        // its two ends.
        const VeltoEngine::Vector3 expected = curve->GetPointAtNormalized(static_cast<float>(i) / 20.0f);
        // The midpoint of the pair must lie on the curve; the edges are checked through their
        // distance.
        const Vector3f centre = (left + right) * 0.5f;
        EXPECT_NEAR(centre.x, expected.x, 1e-4f) << i;
        // The nodes all have y = 0, so the height seen here is the recipe's 0.1 above the curve.
        EXPECT_NEAR(centre.y, expected.y + 0.1f, 1e-4f) << i;
        EXPECT_NEAR(centre.z, expected.z, 1e-4f) << i;
        const Vector3f across = right - left;
        // The full distance between the edges equals the recipe's width of 2, which makes 1 to
        // either side of the centre.
        EXPECT_NEAR(std::sqrt(Dot(across, across)), 2.0f, 1e-4f) << i;
        // Across the road u goes from 0 on the left edge to 1 on the right.
        EXPECT_FLOAT_EQ(stored.uvs[2 * i].x, 0.0f);
        EXPECT_FLOAT_EQ(stored.uvs[2 * i + 1].x, 1.0f);
    }
    // Along the road v goes from 0 at the first pair to 1 at the last.
    EXPECT_FLOAT_EQ(stored.uvs.front().y, 0.0f);
    EXPECT_FLOAT_EQ(stored.uvs.back().y, 1.0f);
    // Walking from the first node towards +x, the right edge lies on the -z side.
    EXPECT_LT(stored.positions[1].z, stored.positions[0].z);
    // The cross product must point up, so the road is drawn when seen from above under back-face
    // culling.
    for (size_t t = 0; t < stored.indices.size(); t += 3)
    {
        const Vector3f cross = Cross(stored.positions[stored.indices[t + 1]] - stored.positions[stored.indices[t]],
                                     stored.positions[stored.indices[t + 2]] - stored.positions[stored.indices[t]]);
        EXPECT_GT(cross.y, 0.0f) << t / 3;
    }
}

// A tool whose game gives no path curve (the engine's builder alone) refuses
// a ribbon with the reason rather than guess a curve.
TEST_F(ContentGeneratorsTest, RibbonWithoutTheGamesCurveIsRefused)
{
    // Puts the game's steps back in its destructor, so it happens on any way out of the test. The
    // steps are set for the whole process, and the other ribbon tests need the curve they provide.
    struct RestoreSteps
    {
        ~RestoreSteps() { SetContentGameSteps(TovanixContentSteps()); }
    } restore;
    // An empty set of steps stands for a tool without a game. It has to be in place before Build,
    // which generates the mesh.
    SetContentGameSteps({});
    // The path has its script and two points, so the missing curve is the one thing left to
    // refuse. The mesh is objects[1] because the index counts the top-level array; children do not
    // count.
    EXPECT_FALSE(Build(R"([{"gameObject": "Road", "components": [{"script": "tovanix.RNS"}], "children": [
        {"gameObject": "P1"}, {"gameObject": "P2", "transform": {"m_LocalPosition": {"x": 4, "y": 0, "z": 3}}}]},
        {"class": "Mesh", "name": "road", "generate": {"mesh": {"shape": "ribbon", "path": "Road"}}}])"));
    EXPECT_NE(m_Builder->Error().find("objects[1].generate.mesh.path: this content tool has no path curve"),
              std::string::npos)
        << m_Builder->Error();
}

// A PNG file, written bottom row first as the engine stores images.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    // Zeroed first, as libpng's simplified API requires of the fields that are not set here, above
    // all its opaque pointer.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // Eight bits per channel with alpha not premultiplied, so the bytes of rgba go into the file
    // as given.
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows, and the first row of rgba becomes the top of
    // the picture. The vector must hold width * height * 4 bytes, which is not checked. A failed
    // assertion leaves this helper, but the calling test goes on.
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr), 0);
}

// The dump lists the pixels as a JSON array of numbers, one per byte. A null document or one
// without pixels gives an empty vector, so callers check the size before indexing.
std::vector<uint8_t> ImageData(const rapidjson::Document& stored)
{
    std::vector<uint8_t> bytes;
    if (stored.IsObject() && stored.HasMember("image data"))
        for (const rapidjson::Value& byte : stored["image data"].GetArray())
            bytes.push_back(static_cast<uint8_t>(byte.GetUint()));
    return bytes;
}

TEST_F(ContentGeneratorsTest, PngTextureIsStoredBottomRowFirst)
{
    // libpng does not create folders, so the one that holds the picture has to exist first.
    std::filesystem::create_directories(m_Temp.Join("Textures"));
    // Top row red, bottom row blue, as the file holds them.
    WritePng(m_Temp.Join("Textures/two.png"), 1, 2, {255, 0, 0, 255, 0, 0, 255, 128});
    ASSERT_TRUE(Build(R"([{"class": "Texture2D", "name": "t", "generate": {"texture": {"png": "Textures/two.png"}}}])"))
        << m_Builder->Error();
    const rapidjson::Document stored = Stored("t");
    EXPECT_EQ(stored["m_Width"].GetInt(), 1);
    EXPECT_EQ(stored["m_Height"].GetInt(), 2);
    // The two rows have changed places: the file's last row, blue, now comes first. Its alpha of
    // 128 stays, and so does the 255 of its blue, so nothing was multiplied by alpha.
    EXPECT_EQ(ImageData(stored), (std::vector<uint8_t>{0, 0, 255, 128, 255, 0, 0, 255}));
}

// One build makes all the textures. The last three share one noise recipe, and of these "other"
// alone has a different seed.
TEST_F(ContentGeneratorsTest, GeneratedTextureKinds)
{
    ASSERT_TRUE(Build(R"([
        {"class": "Texture2D", "name": "circle", "generate": {"texture": {"width": 16, "height": 16,
            "circle": {"color": [255, 255, 0, 200], "edge": 2}}}},
        {"class": "Texture2D", "name": "gradient", "generate": {"texture": {"width": 2, "height": 3,
            "gradient": {"colors": [[255, 255, 255, 255], [0, 0, 0, 255]]}}}},
        {"class": "Texture2D", "name": "noise", "generate": {"texture": {"width": 32, "height": 32,
            "noise": {"colors": [[0, 100, 0, 255], [100, 200, 0, 255]], "scale": 4, "seed": 3}}}},
        {"class": "Texture2D", "name": "same", "generate": {"texture": {"width": 32, "height": 32,
            "noise": {"colors": [[0, 100, 0, 255], [100, 200, 0, 255]], "scale": 4, "seed": 3}}}},
        {"class": "Texture2D", "name": "other", "generate": {"texture": {"width": 32, "height": 32,
            "noise": {"colors": [[0, 100, 0, 255], [100, 200, 0, 255]], "scale": 4, "seed": 4}}}}])"))
        << m_Builder->Error();
    const std::vector<uint8_t> circle = ImageData(Stored("circle"));
    ASSERT_EQ(circle.size(), 16u * 16 * 4);
    // Four bytes per texel with alpha last: texel (8, 8) has its alpha at (8 * 16 + 8) * 4 + 3 =
    // 547.
    const auto alpha = [&](int x, int y) { return circle[(static_cast<size_t>(y) * 16 + x) * 4 + 3]; };
    // In the middle the colour's own alpha of 200 stands unchanged, and the corner lies outside
    // the circle.
    EXPECT_EQ(alpha(8, 8), 200);
    EXPECT_EQ(alpha(0, 0), 0);
    // The centre of texel (1, 8) is about 6.5 texels from the middle of the picture, close enough
    // to the rim for the soft edge of 2 to reach it. Its alpha must therefore lie strictly between
    // 0 and 200.
    EXPECT_GT(alpha(1, 8), 0);
    EXPECT_LT(alpha(1, 8), 200);

    // Three rows, bottom first: black, grey, white.
    const std::vector<uint8_t> gradient = ImageData(Stored("gradient"));
    // A row takes 2 * 4 = 8 bytes, so bytes 0, 8 and 16 are the red of the first texel in each
    // row.
    ASSERT_EQ(gradient.size(), 2u * 3 * 4);
    EXPECT_EQ(gradient[0], 0);
    // Half way between 0 and 255 is 127.5, which is rounded up here. The colours are listed from
    // the top down, so white, the first one, lies in the last stored row.
    EXPECT_EQ(gradient[8], 128);
    EXPECT_EQ(gradient[16], 255);

    const std::vector<uint8_t> noise = ImageData(Stored("noise"));
    // The same recipe must give the same bytes, so that building the content again does not change
    // it; the seed must make a difference.
    EXPECT_EQ(noise, ImageData(Stored("same")));
    EXPECT_NE(noise, ImageData(Stored("other")));
    // The start values are the wrong way round on purpose, so that the first texel replaces both.
    uint8_t low = 255, high = 0;
    for (size_t i = 0; i < noise.size(); i += 4)
    {
        // Both colours have a green that is 100 above their red, so any blend of them keeps that
        // distance: three tenths of the way gives 30 and 130. A texel off the line between the
        // colours breaks it.
        EXPECT_EQ(noise[i + 1], 100 + noise[i]) << "between the two colours";
        low = std::min(low, noise[i]);
        high = std::max(high, noise[i]);
    }
    // Red can span at most 100 between the two colours; a nearly flat picture would stay below 40.
    EXPECT_GT(high - low, 40) << "the noise varies";
}

// An atlas lays its frames out from the top-left; its frame table reaches a
// sprite manager's frames and a GUI quad's corners, and a quad mesh's UVs.
TEST_F(ContentGeneratorsTest, AtlasFramesFeedTheSpriteAndGuiScripts)
{
    // Three frames in two columns need two rows, and cells of 4 by 4 make a picture of 8 by 8. The
    // fourth cell stays empty. The references to the atlas go into script fields of three forms: a
    // list of frames, single corners and a rectangle.
    ASSERT_TRUE(Build(R"([
        {"class": "Texture2D", "name": "atlas", "generate": {"atlas": {"columns": 2, "cell": [4, 4], "frames": [
            {"name": "red", "colors": [[255, 0, 0, 255]]}, {"name": "green", "colors": [[0, 255, 0, 255]]},
            {"name": "blue", "circle": {"color": [0, 0, 255, 255], "edge": 0}}]}}},
        {"gameObject": "Sprites", "components": [{"script": "tovanix.SpriteManager",
            "fields": {"frames": {"atlasFrames": "atlas"}}}]},
        {"gameObject": "Button", "components": [{"script": "tovanix.FastGUITextureC",
            "fields": {"uvMin": {"atlasFrame": "atlas", "frame": "blue", "corner": "min"},
                       "uvMax": {"atlasFrame": "atlas", "frame": "blue", "corner": "max"}}},
            {"script": "tovanix.OrientedQuad", "fields": {"uvRect": {"atlasFrame": "atlas", "frame": "green",
                "corner": "rect"}}}]},
        {"class": "Mesh", "name": "quad", "generate": {"mesh": {"shape": "quad", "uv": {"atlas": "atlas",
            "frame": "green"}}}}])"))
        << m_Builder->Error();
    const rapidjson::Document atlas = Stored("atlas");
    EXPECT_EQ(atlas["m_Width"].GetInt(), 8);
    EXPECT_EQ(atlas["m_Height"].GetInt(), 8);
    const std::vector<uint8_t> pixels = ImageData(atlas);
    const auto texel = [&](int x, int y)
    {
        // Texels are numbered from the bottom left here, four bytes each, in rows of 8.
        const size_t at = (static_cast<size_t>(y) * 8 + x) * 4;
        return ColorRGBA32(pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]);
    };
    // Rows bottom first: the first row of frames is the upper half.
    EXPECT_EQ(texel(1, 6), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(texel(6, 6), ColorRGBA32(0, 255, 0, 255));
    // The third frame wraps to the second row, which is the lower half. The sample is taken in the
    // middle of its cell, inside the circle.
    EXPECT_EQ(texel(2, 2), ColorRGBA32(0, 0, 255, 255));
    // The cell without a frame stays transparent.
    EXPECT_EQ(texel(6, 2).a, 0);

    const rapidjson::Document sprites = Stored("Sprites/tovanix.SpriteManager");
    // Indexing a member that is missing would trip rapidjson's assertion, so its presence is
    // settled first.
    ASSERT_TRUE(sprites.HasMember("frames"));
    ASSERT_EQ(sprites["frames"].Size(), 3u);
    // Frames keep the order in which the atlas lists them: red, green, blue.
    const rapidjson::Value& blue = sprites["frames"][2];
    EXPECT_FLOAT_EQ(blue["origin"]["x"].GetFloat(), 0.0f);
    // The sprite frames measure y from the top: the second of two rows begins at 0.5. Measured
    // upward, the same frame would begin at 0.
    EXPECT_FLOAT_EQ(blue["origin"]["y"].GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(blue["size"]["x"].GetFloat(), 0.5f);
    const rapidjson::Document button = Stored("Button/tovanix.FastGUITextureC");
    // The two corners also count from the top, so the blue frame covers x from 0 to 0.5 and y from
    // 0.5 to 1. A "corner" of "rect" and a mesh's UVs use v upward instead; take care not to mix
    // the two.
    EXPECT_FLOAT_EQ(button["uvMin"]["y"].GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(button["uvMax"]["x"].GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(button["uvMax"]["y"].GetFloat(), 1.0f);
    // As a Rect, v upward: the green frame is the upper right quarter.
    const rapidjson::Document oriented = Stored("Button/tovanix.OrientedQuad");
    // Green is the second frame of the first row, so it starts half way along x.
    EXPECT_FLOAT_EQ(oriented["uvRect"]["x"].GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(oriented["uvRect"]["y"].GetFloat(), 0.5f);
    StoredMesh quad(*Made("quad"));
    // The mesh names the frame instead of giving four numbers, and its corners must all land in
    // that upper right quarter, v upward.
    for (const Vector2f& uv : quad.uvs)
        EXPECT_TRUE(uv.x >= 0.5f && uv.y >= 0.5f) << uv.x << ", " << uv.y;
}

// A material names a generated shader by its key; the stored shader reads
// back with its programs under its shader name.
TEST_F(ContentGeneratorsTest, GeneratedShaderLoadsUnderItsNameForItsMaterial)
{
    ASSERT_TRUE(Build(R"([{"class": "Shader", "name": "Textured", "generate": {"shader": "transparent-textured"}},
        {"class": "Material", "name": "mat", "fields": {"m_Shader": "Textured"}}])"))
        << m_Builder->Error();
    const ContentBuilder::MadeObject* made = Made("Textured");
    ASSERT_NE(made, nullptr);
    // Belongs to this test and is destroyed below, once its name has been read.
    auto* shader =
        static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.ResizeFill(made->data.size(), 0);
    std::copy(made->data.begin(), made->data.end(), bytes.begin());
    ASSERT_TRUE(ReadObjectFromMemory(*shader, bytes, kTransferNoOptions));
    // The shader's own name comes from the kind that was generated and not from the key
    // "Textured", under which other objects of the source refer to it.
    EXPECT_STREQ(shader->GetName(), "Velto/Transparent Textured");
    DestroyObject(shader);
    const rapidjson::Document material = Stored("mat");
    const ContentBuilder::MadeObject* shaderObject = Made("Textured");
    // The key given as text in the material's field must have become a reference that carries the
    // shader's path ID.
    EXPECT_EQ(material["m_Shader"]["m_PathID"].GetInt64(), shaderObject->pathID);
}

// Loads a made object's stored data into a fresh object of its class, as the
// player reads it.
template <typename T>
T* ReadStored(const ContentBuilder::MadeObject& made)
{
    // The caller owns the result and must pass it to DestroyObject.
    auto* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.ResizeFill(made.data.size(), 0);
    std::copy(made.data.begin(), made.data.end(), bytes.begin());
    // Just an expectation, as an assertion cannot be used in a function that returns a value.
    // After a failed read the caller still gets the object, in whatever state the read left it.
    EXPECT_TRUE(ReadObjectFromMemory(*object, bytes, kTransferNoOptions));
    return object;
}

// Hashes the characters without the closing zero. The tests use it to work out the IDs that the
// animation data stores in place of names and paths.
uint32_t NameHash(const char* text)
{
    return Crc32End(Crc32Update(Crc32Begin(), text, std::strlen(text)));
}

// Avatars made from a game object's hierarchy read back as the Animator
// binds them: one node per transform below the root, identified by its path,
// and for the humanoid the bones found by their names.
TEST_F(ContentGeneratorsTest, AvatarsAreMadeFromASkeletonHierarchy)
{
    // Two sibling objects joined by a comma, with no brackets around them; this is valid only once
    // it is set into a "children" list. Axes that a position leaves out take their default.
    const char* leg = R"({"gameObject": "LeftUpperLeg", "transform": {"m_LocalPosition": {"x": -0.1}}, "children": [
        {"gameObject": "LeftLowerLeg", "transform": {"m_LocalPosition": {"y": -0.45}}, "children": [
        {"gameObject": "LeftFoot", "transform": {"m_LocalPosition": {"y": -0.45}}}]}]},
        {"gameObject": "RightUpperLeg", "transform": {"m_LocalPosition": {"x": 0.1}}, "children": [
        {"gameObject": "RightLowerLeg", "transform": {"m_LocalPosition": {"y": -0.45}}, "children": [
        {"gameObject": "RightFoot", "transform": {"m_LocalPosition": {"y": -0.45}}}]}]})";
    // A single object with the head and both arms as children; it follows the legs, so its nodes
    // are numbered after theirs.
    const char* body = R"({"gameObject": "Spine", "transform": {"m_LocalPosition": {"y": 0.1}}, "children": [
        {"gameObject": "Head", "transform": {"m_LocalPosition": {"y": 0.5}}},
        {"gameObject": "LeftUpperArm", "transform": {"m_LocalPosition": {"x": -0.2, "y": 0.4}}, "children": [
        {"gameObject": "LeftLowerArm", "transform": {"m_LocalPosition": {"x": -0.3}}, "children": [
        {"gameObject": "LeftHand", "transform": {"m_LocalPosition": {"x": -0.25}}}]}]},
        {"gameObject": "RightUpperArm", "transform": {"m_LocalPosition": {"x": 0.2, "y": 0.4}}, "children": [
        {"gameObject": "RightLowerArm", "transform": {"m_LocalPosition": {"x": 0.3}}, "children": [
        {"gameObject": "RightHand", "transform": {"m_LocalPosition": {"x": 0.25}}}]}]}]})";
    // Knight holds Hips, and Hips holds the two legs and the spine. The crate is a second, plain
    // hierarchy for the avatar that is not a humanoid.
    const std::string source = std::string(R"([{"gameObject": "Knight", "children": [
        {"gameObject": "Hips", "transform": {"m_LocalPosition": {"y": 1}}, "children": [)") +
                               leg + ", " + body +
                               R"(]}]},
        {"gameObject": "Crate", "children": [{"gameObject": "Lid", "transform": {"m_LocalPosition": {"y": 2}}}]},
        {"class": "Avatar", "name": "Knight Avatar", "generate": {"avatar": {"skeleton": "Knight", "humanoid": true,
         "footSpacing": 0.1}}},
        {"class": "Avatar", "name": "Crate Avatar", "generate": {"avatar": {"skeleton": "Crate"}}}])";
    ASSERT_TRUE(Build(source.c_str())) << m_Builder->Error();

    auto* knight = ReadStored<Avatar>(*Made("Knight Avatar"));
    ASSERT_TRUE(knight->IsHuman());
    const sorvik::AvatarConstant& constant = *knight->GetConstant();
    const sorvik::Skeleton& skeleton = *constant.m_AvatarSkeleton.Get();
    // The root, Hips, 6 leg nodes, and the spine with its head and 6 arm nodes: 1 + 1 + 6 + 8 =
    // 16.
    ASSERT_EQ(skeleton.nodeCount, 16u);
    // Nodes are numbered depth first, parents before children: Knight 0, Hips 1, then the left leg
    // 2, 3 and 4. The hashed path starts below the root, so "Knight" is not part of it.
    EXPECT_EQ(skeleton.ids.Get()[4], NameHash("Hips/LeftUpperLeg/LeftLowerLeg/LeftFoot"));
    // Node 1 is Hips, which the source places at y = 1; the default pose is taken from the
    // transforms.
    EXPECT_FLOAT_EQ(constant.m_AvatarSkeletonPose.Get()->m_X[1].t.y, 1.0f);
    const sorvik::HumanConstant& human = *constant.m_Human.Get();
    EXPECT_FLOAT_EQ(human.footSpacing, 0.1f);
    // Two steps: the human bone gives an index into the human skeleton, and that array turns it
    // into a node of the avatar's skeleton. The right hand is the last node visited depth first,
    // hence 15.
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray.Get()[human.humanBoneIndex[sorvik::kRightHand]], 15);
    DestroyObject(knight);

    auto* crate = ReadStored<Avatar>(*Made("Crate Avatar"));
    // An avatar that is not a humanoid still needs its constant, which the lines below read.
    ASSERT_NE(crate->GetConstant(), nullptr);
    EXPECT_FALSE(crate->IsHuman());
    // The root counts as a node of its own, next to the lid.
    EXPECT_EQ(crate->GetConstant()->m_AvatarSkeleton.Get()->nodeCount, 2u);
    // This array holds hashes of names, where the ids above hold hashes of paths. For a direct
    // child of the root, such as the lid, the two texts are the same.
    EXPECT_EQ(crate->GetConstant()->m_SkeletonNameIDArray.Get()[1], NameHash("Lid"));
    DestroyObject(crate);
}

// The controller reads back with its states on its own clips and the names
// it plays them by; a clip reads back as the Animator's kind, sampled along
// its keys and bound to the transform at its path.
TEST_F(ContentGeneratorsTest, AnimatorControllerAndClipsReadBackAsTheAnimatorPlaysThem)
{
    // A key is a time followed by x, y and z. The controller's states choose their clips by
    // position in m_AnimationClips, so Still is 0 and Pulse is 1.
    ASSERT_TRUE(Build(R"([
        {"class": "AnimationClip", "name": "Still", "generate": {"animatorClip": {
            "path": "Rig/Gem", "keys": [[0, 1, 1, 1], [1, 1, 1, 1]]}}},
        {"class": "AnimationClip", "name": "Pulse", "generate": {"animatorClip": {
            "path": "Rig/Gem", "channel": "scale", "rate": 10, "loop": true, "keys": [[0, 1, 1, 1], [0.5, 3, 2, 1], [1, 1, 1, 1]]}}},
        {"class": "AnimatorController", "name": "Gem Controller", "fields": {"m_AnimationClips": ["Still", "Pulse"]},
         "generate": {"animatorController": {"layer": "Base Layer", "states": [
             {"name": "Rest", "clip": 0}, {"name": "Glow", "clip": 1, "speed": 2}]}}}])"))
        << m_Builder->Error();

    auto* clip = ReadStored<AnimationClip>(*Made("Pulse"));
    EXPECT_FALSE(clip->IsLegacy());
    ASSERT_NE(clip->GetMuscleClip(), nullptr);
    const sorvik::ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    // The clip ends at the time of its last key.
    EXPECT_FLOAT_EQ(muscle.m_StopTime, 1.0f);
    EXPECT_TRUE(muscle.m_LoopTime);
    const sorvik::DenseClip& dense = muscle.m_Clip->m_DenseClip;
    // One second at a rate of 10 gives 10 steps, and 11 frames with both ends counted. A scale has
    // three curves, one per axis.
    ASSERT_EQ(dense.m_FrameCount, 11);
    ASSERT_EQ(dense.m_CurveCount, 3u);
    // Frame 0, the peak at frame 5 and a frame half way up to it.
    EXPECT_FLOAT_EQ(dense.m_SampleArray[0], 1.0f);
    // The samples lie frame by frame with the three axes side by side, so frame f and axis a are
    // at f * 3 + a. Frame 5 is at 0.5 seconds, the middle key of (3, 2, 1).
    EXPECT_FLOAT_EQ(dense.m_SampleArray[5 * 3 + 0], 3.0f);
    EXPECT_FLOAT_EQ(dense.m_SampleArray[5 * 3 + 1], 2.0f);
    // Frame 2 is at 0.2 seconds, two fifths of the way to the key at 0.5: 1 + 2 * 0.4 = 1.8, a
    // straight line between the keys.
    EXPECT_NEAR(dense.m_SampleArray[2 * 3 + 0], 1.8f, 1e-5f);
    EXPECT_FLOAT_EQ(dense.m_SampleArray[10 * 3 + 0], 1.0f);
    // One binding stands for all three curves of the channel, so there is one entry and not three.
    ASSERT_EQ(clip->m_ClipBindingConstant.genericBindings.size(), 1u);
    const GenericBinding& binding = clip->m_ClipBindingConstant.genericBindings[0];
    // The transform is found by the hash of its path, exactly as the recipe wrote it.
    EXPECT_EQ(binding.path, NameHash("Rig/Gem"));
    EXPECT_EQ(binding.attribute, 3u) << "the scale channel";
    EXPECT_EQ(binding.typeID, 4);
    DestroyObject(clip);

    auto* controller = ReadStored<AnimatorController>(*Made("Gem Controller"));
    const sorvik::ControllerConstant* constant = controller->GetControllerConstant();
    ASSERT_NE(constant, nullptr);
    // The check returns a text that is empty when the controller's data is in order. It comes
    // before the lines that follow pointers into that data.
    EXPECT_TRUE(sorvik::ValidateControllerConstant(*constant).empty());
    // The recipe has a single layer, which makes a single state machine.
    ASSERT_EQ(constant->m_StateMachineArray.size(), 1u);
    const sorvik::StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateConstantArray.size(), 2u);
    const sorvik::StateConstant& glow = *machine.m_StateConstantArray[1];
    // A state has two IDs: the hash of its bare name, and that of the layer's name, a dot and the
    // state's name. It can be played by either.
    EXPECT_EQ(glow.m_NameID, NameHash("Glow"));
    EXPECT_EQ(glow.m_FullPathID, NameHash("Base Layer.Glow"));
    EXPECT_FLOAT_EQ(glow.m_Speed, 2.0f);
    // The state's motion is a tree with one node, which holds the clip's position in the
    // controller's list: 1 for Pulse.
    EXPECT_EQ(glow.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID, 1u);
    // The controller also keeps the texts, so an ID can be turned back into its name, for the
    // short form and the full one.
    EXPECT_EQ(controller->StringFromID(NameHash("Rest")), "Rest");
    EXPECT_EQ(controller->StringFromID(NameHash("Base Layer.Glow")), "Base Layer.Glow");
    ASSERT_EQ(controller->GetAnimationClips().size(), 2u);
    DestroyObject(controller);
}

// A source that must be refused, with the part of the error that tells why.
struct BadRecipe
{
    const char* name;
    // The whole array of objects, unlike the mesh cases, which hold one recipe. Where a helper
    // object comes first, the faulty one is objects[1] in the expected path.
    const char* objects;
    // Looked for anywhere in the error, so it may leave out the beginning or the end. It should
    // keep the JSON path, as that is what leads an author to the mistake.
    const char* expected;
};

// Same purpose as the printer for MeshCase: the case's name in place of raw bytes.
void PrintTo(const BadRecipe& bad, std::ostream* out)
{
    *out << bad.name;
}

// Each source is meant to hold one mistake, so that no other check answers first. Some cases sit
// right on a limit: an inner radius equal to the radius is refused, and so is a key at the same
// time as the one before. The PNG cases rely on files the test lays out: Textures/a.png is a real
// picture, so the extra width is what is refused, and Outside/x.png exists through a link, so its
// real location is what counts.
const BadRecipe kBadRecipes[] = {
    {"UnknownShape", R"([{"class": "Mesh", "name": "m", "generate": {"mesh": {"shape": "torus"}}}])",
     "level0.json: objects[0].generate.mesh.shape: expected \"quad\""},
    {"MisspeltMember",
     R"([{"class": "Mesh", "name": "m", "generate": {"mesh": {"shape": "box", "sizes": [1, 1, 1]}}}])",
     "level0.json: objects[0].generate.mesh.sizes: unknown member"},
    {"RingInsideOut",
     R"([{"class": "Mesh", "name": "m", "generate": {"mesh": {"shape": "disc", "radius": 1, "innerRadius": 1}}}])",
     "objects[0].generate.mesh.innerRadius: a ring's inner radius lies below its radius"},
    {"DiscInAnUnknownPlane",
     R"([{"class": "Mesh", "name": "m", "generate": {"mesh": {"shape": "disc", "plane": "yz"}}}])",
     "objects[0].generate.mesh.plane: expected \"xy\" or \"xz\""},
    {"TooFewSegments", R"([{"class": "Mesh", "name": "m", "generate": {"mesh": {"shape": "disc", "segments": 2}}}])",
     "objects[0].generate.mesh.segments: expected a whole number from 3 to 256"},
    {"MeshOnATexture", R"([{"class": "Texture2D", "name": "t", "generate": {"mesh": {"shape": "box"}}}])",
     "objects[0].generate.mesh: the mesh generator makes a Mesh"},
    {"RibbonWithoutPath",
     R"([{"gameObject": "Road"}, {"class": "Mesh", "name": "m", "generate": {"mesh": {"shape": "ribbon", "path": "Road"}}}])",
     "objects[1].generate.mesh.path: the game object \"Road\" has no tovanix.RNS"},
    {"RibbonOfOnePoint",
     R"([{"gameObject": "Road", "components": [{"script": "tovanix.RNS"}], "children": [{"gameObject": "P"}]},
            {"class": "Mesh", "name": "m", "generate": {"mesh": {"shape": "ribbon", "path": "Road"}}}])",
     "objects[1].generate.mesh.path: the path has 1 points; a curve needs two"},
    {"PngAbsolute", R"([{"class": "Texture2D", "name": "t", "generate": {"texture": {"png": "/etc/passwd"}}}])",
     "objects[0].generate.texture.png: \"/etc/passwd\" is an absolute path"},
    {"PngClimbing",
     R"([{"class": "Texture2D", "name": "t", "generate": {"texture": {"png": "Textures/../../x.png"}}}])",
     "objects[0].generate.texture.png: \"Textures/../../x.png\" climbs out with \"..\""},
    {"PngThroughALink", R"([{"class": "Texture2D", "name": "t", "generate": {"texture": {"png": "Outside/x.png"}}}])",
     "objects[0].generate.texture.png: \"Outside/x.png\" resolves outside the data folder"},
    {"PngMissing", R"([{"class": "Texture2D", "name": "t", "generate": {"texture": {"png": "Textures/none.png"}}}])",
     "objects[0].generate.texture.png: \"Textures/none.png\" does not exist below the data folder"},
    {"PngNotAnImage", R"([{"class": "Texture2D", "name": "t", "generate": {"texture": {"png": "level0.json"}}}])",
     "objects[0].generate.texture.png: not a PNG file"},
    {"PngWithASize",
     R"([{"class": "Texture2D", "name": "t", "generate": {"texture": {"png": "Textures/a.png", "width": 4}}}])",
     "objects[0].generate.texture.width: unknown member (a PNG texture takes its size from the file)"},
    {"TwoImageKinds", R"([{"class": "Texture2D", "name": "t", "generate": {"texture": {"circle": {},
        "gradient": {"colors": [[0, 0, 0, 0], [1, 1, 1, 1]]}}}}])",
     "objects[0].generate.texture: one of \"circle\", \"noise\" and \"gradient\" at most"},
    {"AtlasRepeatsAFrame", R"([{"class": "Texture2D", "name": "t", "generate": {"atlas": {"cell": [4, 4],
        "frames": [{"name": "a"}, {"name": "a"}]}}}])",
     "objects[0].generate.atlas.frames[1].name: \"a\" is used twice"},
    {"UnknownAtlasFrame", R"([{"class": "Texture2D", "name": "t", "generate": {"atlas": {"cell": [4, 4],
        "frames": [{"name": "a"}]}}}, {"gameObject": "B", "components": [{"script": "tovanix.GUIQuad",
        "fields": {"uvMin": {"atlasFrame": "t", "frame": "b", "corner": "min"}}}]}])",
     "objects[1].components[0].fields.uvMin.frame: the atlas has no frame \"b\""},
    {"FramesOfNoAtlas", R"([{"gameObject": "S", "components": [{"script": "tovanix.SpriteManager",
        "fields": {"frames": {"atlasFrames": "none"}}}]}])",
     "objects[0].components[0].fields.frames.atlasFrames: no atlas texture has the key \"none\""},
    {"UnknownShaderKind", R"([{"class": "Shader", "name": "s", "generate": {"shader": "glow"}}])",
     "objects[0].generate.shader: expected a shader kind (\"unlit-colour\""},
    {"ShaderWithFields",
     R"([{"class": "Shader", "name": "s", "generate": {"shader": "textured"}, "fields": {"m_Name": "x", "m_X": 1}}])",
     "objects[0].generate.shader: a generated shader takes no fields"},
    {"ShaderNamesNotAList",
     R"([{"class": "ScriptMapper", "name": "m", "generate": {"builtinShaderNames": true},
        "fields": {"m_Shaders": [1, 2]}}])",
     "objects[0].generate.builtinShaderNames: m_Shaders must be {\"m_ObjectToName\": [...]}"},
    {"ClipKeysOutOfOrder", R"([{"class": "AnimationClip", "name": "c", "generate": {"animatorClip": {
        "path": "G", "keys": [[0, 1, 1, 1], [0.5, 2, 2, 2], [0.5, 1, 1, 1]]}}}])",
     "objects[0].generate.animatorClip.keys[2][0]: the first key is at 0 and each later one after the one before"},
    {"ClipUnknownChannel", R"([{"class": "AnimationClip", "name": "c", "generate": {"animatorClip": {
        "path": "G", "channel": "rotation", "keys": [[0, 1, 1, 1], [1, 1, 1, 1]]}}}])",
     "objects[0].generate.animatorClip.channel: expected \"position\" or \"scale\""},
    {"ClipMisspeltMember", R"([{"class": "AnimationClip", "name": "c", "generate": {"animatorClip": {
        "path": "G", "looping": true, "keys": [[0, 1, 1, 1], [1, 1, 1, 1]]}}}])",
     "objects[0].generate.animatorClip.looping: unknown member"},
    {"ClipOnAMesh", R"([{"class": "Mesh", "name": "m", "generate": {"animatorClip": {"path": "G"}}}])",
     "objects[0].generate.animatorClip: the animator clip generator makes an AnimationClip"},
    {"AvatarOnAMesh", R"([{"class": "Mesh", "name": "m", "generate": {"avatar": {"skeleton": "G"}}}])",
     "objects[0].generate.avatar: the avatar generator makes an Avatar"},
    {"AvatarOfNoGameObject", R"([{"class": "Avatar", "name": "a", "generate": {"avatar": {"skeleton": "G"}}}])",
     "objects[0].generate.avatar.skeleton: no game object \"G\" in this source"},
    {"HumanoidWithoutItsBones", R"([{"gameObject": "G", "children": [{"gameObject": "Hips"}]},
        {"class": "Avatar", "name": "a", "generate": {"avatar": {"skeleton": "G", "humanoid": true}}}])",
     "objects[1].generate.avatar: the skeleton \"G\" makes no avatar: the human bone LeftUpperLeg is not mapped"},
    {"StateOnAMissingClip", R"([{"class": "AnimatorController", "name": "a", "generate": {"animatorController": {
        "layer": "Base", "states": [{"name": "Idle", "clip": 0}]}}}])",
     "objects[0].generate.animatorController.states[0].clip: expected the index of one of the 0 clips"},
    {"StateNamedTwice", R"([{"class": "AnimationClip", "name": "c"}, {"class": "AnimatorController", "name": "a",
        "fields": {"m_AnimationClips": ["c"]}, "generate": {"animatorController": {"layer": "Base",
        "states": [{"name": "Idle", "clip": 0}, {"name": "Idle", "clip": 0}]}}}])",
     "objects[1].generate.animatorController.states[1].name: \"Idle\" is already a name of this controller"},
};

// A fixture of its own because TEST_P ties the parameter type to the suite.
class BadRecipeTest : public ContentGeneratorsTest, public testing::WithParamInterface<BadRecipe>
{
};

TEST_P(BadRecipeTest, IsRefusedWithTheFileAndThePath)
{
    // Everything the PNG cases refer to must be in place before Build loads the source. It is laid
    // out for all cases alike, though most do not use it.
    std::filesystem::create_directories(m_Temp.Join("Textures"));
    WritePng(m_Temp.Join("Textures/a.png"), 1, 1, {1, 2, 3, 4});
    // A link inside the data folder to a folder outside it.
    ContentTempFolder outside;
    // A valid picture, so that neither a missing file nor a bad format can be the reason for the
    // refusal. The folder lives to the end of the test and thus through Build.
    WritePng(outside.Join("x.png"), 1, 1, {1, 2, 3, 4});
    // symlink returns 0 on success. The name is free, since each test has a data folder of its
    // own. Were the link missing, the case would fail with another message, so the test stops
    // here.
    ASSERT_EQ(symlink(outside.Path().c_str(), m_Temp.Join("Outside").c_str()), 0);
    EXPECT_FALSE(Build(GetParam().objects));
    // Checks the reason as well as the refusal; a source rejected for some other mistake fails
    // here and prints the error it got.
    EXPECT_NE(m_Builder->Error().find(GetParam().expected), std::string::npos) << m_Builder->Error();
}

// The case names again become test names, so a failing recipe can be run alone by its name.
INSTANTIATE_TEST_SUITE_P(ContentGenerators, BadRecipeTest, testing::ValuesIn(kBadRecipes),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });
} // namespace
