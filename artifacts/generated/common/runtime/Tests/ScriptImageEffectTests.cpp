// Script components with "OnRenderImage" in a camera's image-effect chain:
// enabling joins the camera's list (opaque or final by the method's
// attributes), component order decides the order whatever the enabling
// order, each effect receives the wrappers of its source and destination,
// and disabling or destroying a component takes it out again.
#include <optional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace ImageEffectScripts
{
// The script classes here write one line per recorded OnRenderImage call into a shared static
// list, and the tests compare that list or look straight at the camera's effect lists. The fixture
// installs a recording texture service and graphics device, puts a camera and scripts on a game
// object, and takes everything down in a fixed order. Describe builds lines from the wrappers an
// effect received, while Call builds the expected ones from plain IDs, so both must keep the same
// format. The shared list outlives each test, which is why SetUp empties it.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// Goes from each wrapper back to its engine object's instance ID, so a wrapper of the wrong
// texture shows up as a wrong number. Source 12 and destination 30 give "First 12 30".
std::string Describe(const char* who, Ref<VeltoEngine::RenderTexture> source,
                     Ref<VeltoEngine::RenderTexture> destination)
{
    return std::string(who) + " " + std::to_string(InstanceIDOfScriptObject(source.GetObject())) + " " +
           std::to_string(InstanceIDOfScriptObject(destination.GetObject()));
}

class First : public VeltoEngine::MonoBehaviour
{
public:
    void OnRenderImage(Ref<VeltoEngine::RenderTexture> source, Ref<VeltoEngine::RenderTexture> destination)
    {
        Calls().push_back(Describe("First", source, destination));
    }
};
class Second : public VeltoEngine::MonoBehaviour
{
public:
    void OnRenderImage(Ref<VeltoEngine::RenderTexture> source, Ref<VeltoEngine::RenderTexture> destination)
    {
        Calls().push_back(Describe("Second", source, destination));
    }
};
// The body is empty because the tests only check which list this effect joins and never run it;
// the same goes for ToLDR.
class Opaque : public VeltoEngine::MonoBehaviour
{
public:
    void OnRenderImage(Ref<VeltoEngine::RenderTexture>, Ref<VeltoEngine::RenderTexture>) {}
};
class ToLDR : public VeltoEngine::MonoBehaviour
{
public:
    void OnRenderImage(Ref<VeltoEngine::RenderTexture>, Ref<VeltoEngine::RenderTexture>) {}
};

// Declares the method under the name the engine looks for. The two attributed classes call this
// first and then add their attribute to the method.
template <typename T>
void DescribeEffect(ambrel::ClassBuilder<T>& c)
{
    c.template Parent<VeltoEngine::MonoBehaviour>().template Method<&T::OnRenderImage>("OnRenderImage",
                                                                                       ambrel::kMethodPrivate);
}

void DescribeEffects(ambrel::ImageBuilder& image)
{
    image.Add<First>("ImageEffectScripts", "First", &DescribeEffect<First>);
    image.Add<Second>("ImageEffectScripts", "Second", &DescribeEffect<Second>);
    image.Add<Opaque>("ImageEffectScripts", "Opaque",
                      [](ambrel::ClassBuilder<Opaque>& c)
                      {
                          DescribeEffect(c);
                          c.MethodAttribute<VeltoEngine::ImageEffectOpaque>();
                      });
    image.Add<ToLDR>("ImageEffectScripts", "ToLDR",
                     [](ambrel::ClassBuilder<ToLDR>& c)
                     {
                         DescribeEffect(c);
                         c.MethodAttribute<VeltoEngine::ImageEffectTransformsToLDR>();
                     });
}
} // namespace ImageEffectScripts

namespace
{
using namespace ImageEffectScripts;

// Runs during static initialisation, so the classes are registered before SetUp calls
// EnsureIcallWorld; SetUp asserts the result.
const bool s_ImageEffectScriptClasses = VeltoEngine::AddVeltoEngineImageExtension(&DescribeEffects);

// Render textures described as 64 × 64; temporaries are lent from a fixed
// texture and their names and returns recorded.
class EffectTextures final : public ICameraRenderTextureService
{
public:
    bool GetInfo(RenderTextureID texture, RenderTextureInfo& info) override
    {
        // ID 0 stands for no texture: the call fails and leaves info untouched.
        if (texture == 0)
            return false;
        info.width = 64;
        info.height = 64;
        return true;
    }
    // Every request gets the same texture, so a test can name the intermediate in advance. That
    // suits a chain of two effects, which needs one; a longer chain could not tell its temporaries
    // apart.
    RenderTextureID GetTemporary(const RenderTextureDesc& desc) override
    {
        // A std::string must not be built from a null pointer, so an unnamed request is recorded
        // as an empty string.
        lent.push_back(desc.name != nullptr ? desc.name : "");
        return temporary;
    }
    void ReleaseTemporary(RenderTextureID texture) override { released.push_back(texture); }
    RenderTextureID GetActive() override { return 0; }
    void SetActive(RenderTextureID) override {}
    bool SetActiveTargets(const RenderTextureID*, int32_t, RenderTextureID, uint32_t) override { return false; }
    void DiscardContents(RenderTextureID) override {}
    void SetFilterMode(RenderTextureID, int32_t) override {}
    bool GetSurfaces(RenderTextureID, RenderSurfaceBase*&, RenderSurfaceBase*&) override { return false; }
    void ResolveAntiAliasing(RenderTextureID) override {}
    void DrawFullScreenQuad(GfxDevice&, uint32_t, const Rectf&, bool) override {}
    void GrabScreen(RenderTextureID, int32_t, int32_t, int32_t, int32_t) override {}

    RenderTextureID temporary = 0;
    std::vector<std::string> lent;
    std::vector<RenderTextureID> released;
};

class ScriptImageEffectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ImageEffectScriptClasses);
        EnsureIcallWorld();
        RegisterCameraServices();
        // Installed after RegisterCameraServices and reset before UnregisterCameraServices, so the
        // recorder's time in the slot lies inside that of the camera services.
        m_Textures.emplace(CameraRenderTextureServiceSlot(), &m_TextureRecorder);
        SetCurrentGfxDevice(&m_Device);
        m_Source = NewTexture();
        m_Destination = NewTexture();
        m_TextureRecorder.temporary = NewTexture();
        Calls().clear();
    }
    void TearDown() override
    {
        // Game objects go first, newest to oldest, while the textures, the recorder and the device
        // are all still in place for whatever their destruction calls.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyScriptTestObject(*it);
        for (Object* texture : m_RenderTextures)
            DestroyObject(texture);
        // The device is a member of the fixture, so the global pointer has to be cleared before
        // the fixture dies.
        SetCurrentGfxDevice(nullptr);
        m_Textures.reset();
        UnregisterCameraServices();
    }

    RenderTextureID NewTexture()
    {
        auto* texture = NewTestObject<::RenderTexture>();
        m_RenderTextures.push_back(texture);
        return texture->GetInstanceID();
    }

    GameObject& NewObject(const char* name)
    {
        GameObject* gameObject = NewScriptTestObject(name);
        m_Objects.push_back(gameObject);
        return *gameObject;
    }

    // OnLoaded is called by hand once the camera is attached, since it needs its game object to
    // find the scripts already enabled there.
    static ::Camera& AddCamera(GameObject& gameObject)
    {
        auto* camera = NewTestObject<::Camera>();
        gameObject.AddComponentInternal(camera);
        camera->OnLoaded(4);
        return *camera;
    }

    std::string Call(const char* who, RenderTextureID source, RenderTextureID destination) const
    {
        return std::string(who) + " " + std::to_string(source) + " " + std::to_string(destination);
    }

    RecordingGfxDevice m_Device;
    EffectTextures m_TextureRecorder;
    // Optional so that the override starts in SetUp and ends in TearDown rather than living as
    // long as the fixture object.
    std::optional<ScopedOwnerService<ICameraRenderTextureService>> m_Textures;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_RenderTextures;
    RenderTextureID m_Source = 0;
    RenderTextureID m_Destination = 0;
};

TEST_F(ScriptImageEffectTest, EffectsRunInComponentOrderWithTheirTexturesWhateverTheEnablingOrder)
{
    GameObject& gameObject = NewObject("camera");
    ::Camera& camera = AddCamera(gameObject);
    ::MonoBehaviour* first = AddScript<First>(gameObject);
    ASSERT_NE(AddScript<Second>(gameObject), nullptr);
    ASSERT_NE(first, nullptr);
    // Re-enabling the first puts it back before the second, once.
    first->SetEnabled(false);
    first->SetEnabled(true);
    // Two entries, not three, show that disabling removed the first effect and enabling added it
    // back once.
    ASSERT_EQ(camera.GetRenderLoop().finalImageEffects.size(), 2u);
    EXPECT_TRUE(camera.GetRenderLoop().opaqueImageEffects.empty());

    RunImageEffects(camera, m_Source, m_Destination, camera.GetRenderLoop().finalImageEffects);

    const RenderTextureID temporary = m_TextureRecorder.temporary;
    // The first effect writes to the temporary and the second reads from it. With source 10,
    // temporary 30 and destination 20 the lines are "First 10 30" and "Second 30 20".
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{Call("First", m_Source, temporary), Call("Second", temporary, m_Destination)}));
    // Two effects need a single intermediate, so there is exactly one loan and one matching
    // return.
    EXPECT_EQ(m_TextureRecorder.lent, std::vector<std::string>{"ImageEffects Temp"});
    EXPECT_EQ(m_TextureRecorder.released, std::vector<RenderTextureID>{temporary});
}

TEST_F(ScriptImageEffectTest, AttributesChooseTheListAndDisablingOrDestroyingLeavesIt)
{
    GameObject& gameObject = NewObject("camera");
    // Scripts enabled before the camera exists join when it is loaded.
    ::MonoBehaviour* opaque = AddScript<Opaque>(gameObject);
    ::MonoBehaviour* toLDR = AddScript<ToLDR>(gameObject);
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(toLDR, nullptr);
    ::Camera& camera = AddCamera(gameObject);
    // Held by reference, so the later checks see the lists change as scripts are disabled and
    // destroyed.
    RenderLoop& loop = camera.GetRenderLoop();
    // The size is asserted rather than expected because the next lines index the first element.
    ASSERT_EQ(loop.opaqueImageEffects.size(), 1u);
    EXPECT_EQ(loop.opaqueImageEffects[0].component, opaque);
    EXPECT_EQ(loop.opaqueImageEffects[0].transformsToLDR, 0);
    ASSERT_EQ(loop.finalImageEffects.size(), 1u);
    EXPECT_EQ(loop.finalImageEffects[0].component, toLDR);
    EXPECT_EQ(loop.finalImageEffects[0].transformsToLDR, 1);

    opaque->SetEnabled(false);
    EXPECT_TRUE(loop.opaqueImageEffects.empty());
    // Only the component is destroyed; its game object stays in m_Objects for TearDown. The toLDR
    // pointer must not be used after this.
    DestroyScriptTestComponent(toLDR);
    EXPECT_TRUE(loop.finalImageEffects.empty());
}

} // namespace
