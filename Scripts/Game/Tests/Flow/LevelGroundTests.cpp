// The level's ground on a real mesh renderer and material: the filter mode of
// the ground texture and the corners of the ground's bounds.
#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
const TestClassRegistration s_LevelGroundTextureClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });

class LevelGroundTest : public MeshEffectsFixture
{
protected:
    void TearDown() override
    {
        s_Level = nullptr;
        MeshEffectsFixture::TearDown();
        if (m_Texture != nullptr)
            DestroyObject(m_Texture);
    }
    // A level object (only its script, no scene) whose ground is a mesh
    // object drawing m_Texture as its main texture.
    void MakeGround()
    {
        GameObject* ground = MakeMeshObject("Ground");
        Activate(ground);
        // The ground's material has a main texture slot, as the scene's has.
        auto* material = static_cast<::Material*>(ResolveInstanceID(RendererOf(ground)->GetMaterial(0)));
        material->m_SavedProperties.m_TexEnvs[FastPropertyName("_MainTex")] =
            VeltoTexEnv{{1.0f, 1.0f}, {0.0f, 0.0f}, 0};
        m_Texture = NewTestObject<Texture2D>();
        Ref<VeltoEngine::Renderer> renderer =
            Ref<VeltoEngine::Renderer>::FromObject(ScriptWrapperOf(RendererOf(ground)));
        renderer->get_material()->set_mainTexture(Ref<VeltoEngine::Texture>::FromObject(ScriptWrapperOf(m_Texture)));
        s_Level = New<tovanix::Level>();
        s_Level->groundRenderer = renderer;
    }
    Texture2D* m_Texture = nullptr;
    static inline Ref<tovanix::Level> s_Level;
};

TEST_F(LevelGroundTest, TheFilterModeReachesTheGroundsOwnTexture)
{
    MakeGround();
    for (int32_t mode : {0, 1, 0})
    {
        s_Level->SetGroundFilterMode(mode);
        EXPECT_EQ(m_Texture->GetSettings().m_FilterMode, mode);
    }
    // A level without a ground renderer has nothing to set.
    s_Level->groundRenderer = nullptr;
    s_Level->SetGroundFilterMode(1);
    EXPECT_EQ(m_Texture->GetSettings().m_FilterMode, 0);
}

TEST_F(LevelGroundTest, TheGroundCornersAreThoseOfItsWorldBounds)
{
    MakeGround();
    const VeltoEngine::Bounds bounds = s_Level->groundRenderer->get_bounds();
    const VeltoEngine::Vector3 min = s_Level->GetGroundMin();
    const VeltoEngine::Vector3 max = s_Level->GetGroundMax();
    EXPECT_EQ(min.x, bounds.GetMin().x);
    EXPECT_EQ(min.z, bounds.GetMin().z);
    EXPECT_EQ(max.x, bounds.GetMax().x);
    EXPECT_EQ(max.z, bounds.GetMax().z);
    s_Level->groundRenderer = nullptr;
    EXPECT_THROW(s_Level->GetGroundMin(), ambrel::ManagedExceptionThrow);
}
} // namespace
} // namespace GameTests
