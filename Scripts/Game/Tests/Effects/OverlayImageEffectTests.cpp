// The overlay image effect's shared material: made once for every instance,
// hidden, destroyed by a disabled instance and made again by the next frame of
// another; and the effect switching itself off where it cannot run. The
// pixels it draws (the overlay laid over the camera's image) are read back
// through the player by the content builder's overlay scene test.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Scripts/Game/Effects/OverlayImageEffect.h"
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::OverlayImageEffect;
using VeltoEngine::Material;

// Shader.Find looks names up in the script mapper; the overlays are 2D
// textures.
const TestClassRegistration s_OverlayEngineClasses(
    []
    {
        ScriptMapper::RegisterClass();
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });

class OverlayImageEffectTest : public MeshEffectsFixture
{
protected:
    void SetUp() override
    {
        MeshEffectsFixture::SetUp();
        m_SavedNPOT = GetGraphicsCaps().npotRenderTextureSupport;
        GetGraphicsCaps().npotRenderTextureSupport = 1;
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kScriptMapperSlot, m_Mapper);
        // Never parsed: it has no program, so it is not supported.
        m_Shader = static_cast<::Shader*>(
            Object::Produce(::Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Mapper->AddShader(m_Shader, "Velto/Overlay Image");
        OverlayImageEffect::s_Statics.effectMaterial = nullptr;
    }
    void TearDown() override
    {
        MeshEffectsFixture::TearDown();
        OverlayImageEffect::s_Statics.effectMaterial = nullptr;
        SetManagerInTable(kScriptMapperSlot, nullptr);
        DestroyObject(m_Mapper);
        DestroyObject(m_Shader);
        GetGraphicsCaps().npotRenderTextureSupport = m_SavedNPOT;
    }
    Ref<OverlayImageEffect> Effect(const char* name)
    {
        Ref<OverlayImageEffect> effect = Add<OverlayImageEffect>(MakeObject(name));
        effect->overlayTexture = New<VeltoEngine::Texture2D>(4, 4);
        return effect;
    }
    static Object* NativeOf(Ref<VeltoEngine::Object> object)
    {
        return VeltoEngine::Object::Exists(object) ? static_cast<Object*>(object->NativePointer()) : nullptr;
    }

    ScriptMapper* m_Mapper = nullptr;
    ::Shader* m_Shader = nullptr;
    int32_t m_SavedNPOT = 0;
};

TEST_F(OverlayImageEffectTest, InstancesShareOneMaterialThatADisabledOneDestroysAndTheNextFrameMakesAgain)
{
    Ref<OverlayImageEffect> first = Effect("First");
    Ref<OverlayImageEffect> second = Effect("Second");
    first->OnRenderImage(nullptr, nullptr);
    Ref<Material> shared = OverlayImageEffect::get_EffectMaterial();
    ASSERT_TRUE(VeltoEngine::Object::Exists(shared));
    EXPECT_EQ(shared->get_hideFlags(), 61);
    EXPECT_EQ(static_cast<int32_t>(m_Shader->GetHideFlags()), 61);
    EXPECT_EQ(NativeOf(shared->get_shader()), m_Shader);
    second->OnRenderImage(nullptr, nullptr);
    EXPECT_EQ(OverlayImageEffect::get_EffectMaterial()->ReadInstanceId(), shared->ReadInstanceId());

    const int32_t old = shared->ReadInstanceId();
    first->OnDisable();
    EXPECT_FALSE(VeltoEngine::Object::Exists(shared));
    EXPECT_EQ(FindInstanceIDInMemory(old), nullptr);
    second->OnRenderImage(nullptr, nullptr);
    Ref<Material> remade = OverlayImageEffect::get_EffectMaterial();
    ASSERT_TRUE(VeltoEngine::Object::Exists(remade));
    EXPECT_NE(remade->ReadInstanceId(), old);
}

TEST_F(OverlayImageEffectTest, StartSwitchesTheEffectOffWhereItCannotRun)
{
    struct Case
    {
        const char* what;
        bool imageEffects;
        bool shaderNamed;
    };
    for (const Case& c : {Case{"no image effects", false, true}, Case{"an unsupported shader", true, true},
                          Case{"no shader of that name", true, false}})
    {
        SCOPED_TRACE(c.what);
        GetGraphicsCaps().npotRenderTextureSupport = c.imageEffects ? 1 : 0;
        m_Mapper->AddShader(m_Shader, c.shaderNamed ? "Velto/Overlay Image" : "Something Else");
        // The shared material of the case before goes, as a disabled
        // instance would destroy it.
        if (VeltoEngine::Object::Exists(OverlayImageEffect::s_Statics.effectMaterial))
            VeltoEngine::Object::DestroyImmediateKeepAssets(OverlayImageEffect::s_Statics.effectMaterial);
        Ref<OverlayImageEffect> effect = Effect("Effect");
        ASSERT_TRUE(effect->get_enabled());
        effect->Start();
        EXPECT_FALSE(effect->get_enabled());
    }
}
} // namespace
} // namespace GameTests
