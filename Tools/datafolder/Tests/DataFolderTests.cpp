// The built-in resources file as the player reads it: written into a
// temporary folder, then loaded back through the persistent manager under the
// path the player maps it to.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Runtime/camera/DeferredLights.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/renderers/BuiltinResourceTable.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/textrendering/Font.h"
#include "Tools/datafolder/DataFolderFiles.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
namespace fs = std::filesystem;

const core::string kBuiltinPath("Library/velto default resources");

class DataFolderTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        PlayerInitRuntime();
        InitializeEngine();
        CreatePersistentManager();
        AsyncReadManager::Initialize();
        PersistentManagerInstance()->SetFileOpener(&OpenSerializedFileForManager);
    }
    static void TearDownTestSuite()
    {
        DestroyPersistentManager();
        PlayerCleanupRuntime();
    }

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "velto-datafolder-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // Everything loaded from the file goes before the runtime does.
        std::set<InstanceID> loaded;
        PersistentManagerInstance()->LiveInstanceIDsOfFile(kBuiltinPath, loaded);
        for (InstanceID id : loaded)
            if (Object* object = ResolveInstanceID(id))
                DestroyObject(object);
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }

    // Writes the file and maps the player's path for it onto the written one.
    bool WriteAndMap(ScriptMapper& mapper)
    {
        PersistentManager& manager = *PersistentManagerInstance();
        const std::string path = m_Folder + "/velto default resources";
        if (!WriteBuiltinResources(manager, path, mapper))
            return false;
        manager.SetPathRemap(core::string("library/velto default resources"), core::string(path.c_str()));
        return true;
    }

    template <typename T>
    T* Load(int64_t localIdentifier)
    {
        return ObjectCast<T>(
            ResolveInstanceID(PersistentManagerInstance()->InstanceIDForPath(kBuiltinPath, localIdentifier)));
    }

    std::string m_Folder;
};

// The font draws through its own material: "Hidden/Internal-Text" sampling
// the font's texture, so text made with the built-in font has a material to
// render with and its glyphs land in the texture the material shows.
TEST_F(DataFolderTest, TheBuiltinFontCarriesTheTextMaterialOverItsTexture)
{
    auto* mapper = static_cast<ScriptMapper*>(
        Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    mapper->Reset();
    ASSERT_TRUE(WriteAndMap(*mapper));
    PersistentManager& manager = *PersistentManagerInstance();
    const InstanceID textShader = manager.InstanceIDForPath(kBuiltinPath, 47);
    ASSERT_EQ(mapper->m_ObjectToName.count(textShader), 1u);
    EXPECT_EQ(mapper->m_ObjectToName[textShader], "Hidden/Internal-Text");
    DestroyObject(mapper);

    auto* font = Load<TextRendering::Font>(10102);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->m_DefaultMaterial.GetInstanceID(), manager.InstanceIDForPath(kBuiltinPath, 10100));
    EXPECT_EQ(font->GetTexture(), manager.InstanceIDForPath(kBuiltinPath, 10103));

    auto* material = Load<Material>(10100);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Arial.ttf");
    EXPECT_EQ(material->m_Shader.GetInstanceID(), textShader);
    const auto mainTex = material->m_SavedProperties.m_TexEnvs.find(FastPropertyName("_MainTex"));
    ASSERT_NE(mainTex, material->m_SavedProperties.m_TexEnvs.end());
    EXPECT_EQ(mainTex->second.m_Texture, manager.InstanceIDForPath(kBuiltinPath, 10103));
}

// The volumes of lights and probes come back from the file by name, and each
// encloses what it stands for: the spheres every point of the unit sphere
// (no face nearer the centre than 1), the pyramid a cone of cotangent 1 and
// length 1, with every triangle facing out.
TEST_F(DataFolderTest, TheBuiltinVolumeMeshesLoadByNameAndEncloseTheirShapes)
{
    auto* mapper = static_cast<ScriptMapper*>(
        Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    mapper->Reset();
    ASSERT_TRUE(WriteAndMap(*mapper));
    DestroyObject(mapper);
    InitializeBuiltinResources();
    InitializeBuiltinMeshes();

    struct Expected
    {
        const char* name;
        uint32_t vertices;
        uint32_t triangles;
        float nearestFace; // smallest distance of a face plane from the origin
        float farthestFace;
    };
    const Expected expected[] = {
        {"Cube.fbx", 24, 12, 0.5f, 0.5f},
        {"icosahedron.fbx", 12, 20, 1.0f, 1.0f},
        {"icosphere.fbx", 162, 320, 1.0f, 1.1f},
        {"pyramid.fbx", 16, 6, 0.0f, 1.0f},
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.name);
        Mesh* mesh = ResolveLightProxyMesh(e.name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetName(), e.name);
        ASSERT_EQ(mesh->GetVertexCount(), e.vertices);
        std::vector<Vector3f> positions(mesh->GetVertexCount());
        mesh->ExtractPositions(positions.data());
        std::vector<uint32_t> triangles;
        mesh->GetTriangles(triangles);
        ASSERT_EQ(triangles.size(), e.triangles * 3u);
        Vector3f centre(0, 0, 0);
        for (const Vector3f& p : positions)
            centre += p;
        centre *= 1.0f / static_cast<float>(positions.size());
        float nearest = 1e9f, farthest = 0.0f;
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const Vector3f& a = positions[triangles[t]];
            const Vector3f normal = Normalize(Cross(positions[triangles[t + 1]] - a, positions[triangles[t + 2]] - a));
            // Outward: the face's plane has the volume's centre behind it.
            EXPECT_GT(Dot(normal, a - centre), 0.0f) << "triangle " << t / 3;
            const float distance = std::fabs(Dot(normal, a));
            nearest = std::min(nearest, distance);
            farthest = std::max(farthest, distance);
        }
        EXPECT_GE(nearest, e.nearestFace * 0.9999f);
        EXPECT_LE(nearest, e.nearestFace * 1.001f + 1e-6f);
        EXPECT_LE(farthest, e.farthestFace * 1.001f);
    }
    const AABB cube = ResolveLightProxyMesh("Cube.fbx")->GetLocalAABB();
    EXPECT_FLOAT_EQ(cube.m_Extent.x, 0.5f);
    const AABB pyramid = ResolveLightProxyMesh("pyramid.fbx")->GetLocalAABB();
    EXPECT_FLOAT_EQ(pyramid.m_Center.z, 0.5f);
    EXPECT_FLOAT_EQ(pyramid.m_Extent.x, 1.0f);
}
// Every object of the built-in file has an identifier of its own: a shader
// added under one another shader or a catalogue row of another class uses
// would share its instance ID, and the file would keep only one of the two.
// (The catalogue's shader rows name the written shaders themselves.)
TEST_F(DataFolderTest, EveryBuiltinShaderHasAnIdentifierNoOtherBuiltinUses)
{
    BuiltinResourceTable catalogue;
    catalogue.Initialize();
    std::map<int64_t, std::string> taken;
    for (const BuiltinResourceTable::Row& row : catalogue.GetRows())
        if (FindClassByID(row.classID) != Shader::GetClassInfoStatic())
            taken.emplace(row.localIdentifier, row.name);
    for (const BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
    {
        const auto [it, added] = taken.emplace(asset.localIdentifier, asset.description.name.c_str());
        EXPECT_TRUE(added) << asset.description.name.c_str() << " takes " << asset.localIdentifier << ", already "
                           << it->second;
    }
}
} // namespace
