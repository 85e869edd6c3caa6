// The built-in resources file as the player reads it: written into a
// temporary folder, then loaded back through the persistent manager under the
// path the player maps it to.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/textrendering/Font.h"
#include "Tools/datafolder/DataFolderFiles.h"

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
} // namespace
