// Camera natives through declarations of the script side's shape: the
// registry's cameras and the too-small array, the main camera, the point
// conversions and the camera raycast's masks.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Mono/IRaycast.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/GUILayer.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/lighting/CullingGroup.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/CullingGroup.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Ray.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Drives the camera, GUI and culling-group natives against live engine objects and compares what
// the script side gets back with engine state. Most tests run in a fixture that sets up a 100 × 50
// screen, a camera registry, graphics settings and a render-texture service, then undoes its
// changes so that cases do not affect each other. A test makes engine cameras, takes their script
// wrappers and calls through those, or through the raw native declarations where it wants the
// native itself. The rendering and physics services are small doubles, so no graphics device or
// physics scene decides a result.
const TestClassRegistration s_CameraNativesClasses(
    []
    {
        ::Camera::RegisterClass();
        ::GUILayer::RegisterClass();
        ::GUITexture::RegisterClass();
        GraphicsSettings::RegisterClass();
    });

using CameraNativesSelf = VeltoEngine::Camera*;
// Used for one purpose here: to call a camera native with a null self.
InternalCall<float(CameraNativesSelf)> s_CameraGetDepth("VeltoEngine.Camera::get_depth()");
// The native answers with an int32_t instead of a bool, so the caller compares it with zero. The
// point goes in by pointer, matching the reference parameter in the signature string.
InternalCall<int32_t(VeltoEngine::GUIElement*, Vector3f*, CameraNativesSelf)> s_GUIElementHitTest(
    "VeltoEngine.GUIElement::INTERNAL_CALL_HitTest(VeltoEngine.GUIElement,VeltoEngine.Vector3&,VeltoEngine.Camera)");
// Called next to the wrapper method of the same name, so that the array built by the native can be
// checked by itself.
InternalCall<Array<VeltoEngine::Camera>*()> s_CameraAllCameras("VeltoEngine.Camera::get_allCameras()");
// The second vector pointer receives the result; the native itself returns nothing.
InternalCall<void(CameraNativesSelf, Vector3f*, Vector3f*)> s_CameraScreenToViewport(
    "VeltoEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint(VeltoEngine.Camera,VeltoEngine.Vector3&,"
    "VeltoEngine.Vector3&)");

// The one texture ID that the service double accepts. A camera whose target is 0, the default in
// NewCamera, counts as a screen camera.
constexpr int32_t kCameraNativesTexture = 4321;
// Giving a game object this tag is what makes its camera a candidate for get_main in the
// main-camera test.
constexpr uint16_t kCameraNativesMainCameraTag = 5;

// One 64 × 64 render texture; nothing else resolves.
class CameraNativesTextures final : public ICameraRenderTextureService
{
public:
    // An unknown ID returns false and leaves info as the caller passed it, so callers have to test
    // the result before reading the size.
    bool GetInfo(RenderTextureID texture, RenderTextureInfo& info) override
    {
        if (texture != kCameraNativesTexture)
            return false;
        info.width = 64;
        info.height = 64;
        return true;
    }
    // From here on the service does nothing: handles come back as 0, requests that can fail report
    // false, and the output references of GetSurfaces are left untouched.
    RenderTextureID GetTemporary(const RenderTextureDesc&) override { return 0; }
    void ReleaseTemporary(RenderTextureID) override {}
    RenderTextureID GetActive() override { return 0; }
    void SetActive(RenderTextureID) override {}
    bool SetActiveTargets(const RenderTextureID*, int32_t, RenderTextureID, uint32_t) override { return false; }
    void DiscardContents(RenderTextureID) override {}
    void SetFilterMode(RenderTextureID, int32_t) override {}
    bool GetSurfaces(RenderTextureID, RenderSurfaceBase*&, RenderSurfaceBase*&) override { return false; }
    void ResolveAntiAliasing(RenderTextureID) override {}
    void DrawFullScreenQuad(GfxDevice&, uint32_t, const Rectf&, bool) override {}
    void GrabScreen(RenderTextureID, int32_t, int32_t, int32_t, int32_t) override {}
};

// Records the queries; every query hits the object it is given.
class CameraNativesPhysics : public IRaycast
{
public:
    void SweepParticles(const CollisionQueryBatch*, int32_t, std::vector<ParticleCollisionHit>&, int32_t, bool, int32_t,
                        int32_t, bool) override
    {
    }
    void TestParticles(TriggerQueryBatch*, size_t, Velto::Component* const*, int32_t) override {}
    // Whether the query hits depends on hitObject alone. The hit record is not filled in, which is
    // enough because GetHitGameObject does not read it either.
    bool Raycast(const PhysicsRay& ray, int32_t layerMask, int32_t, RaycastHit&, float) override
    {
        masks.push_back(layerMask);
        directions.push_back(ray.direction);
        return hitObject != nullptr;
    }
    void RaycastAll(const PhysicsRay&, int32_t, int32_t, std::vector<RaycastHit>&, float) override {}
    // Answers from the field, so it names the same object whichever hit record is passed.
    GameObject* GetHitGameObject(const RaycastHit&) const override { return hitObject; }

    // Grows in step with directions: entry i of both belongs to the same Raycast call, and the
    // size is the number of queries made.
    std::vector<int32_t> masks;
    std::vector<Vector3f> directions;
    // Borrowed, not owned. While it is null each Raycast reports a miss.
    GameObject* hitObject = nullptr;
};

// Each piece of global state that SetUp replaces has a member here that remembers either the old
// value or the fact that this fixture created it. TearDown relies on those members, so a new
// global needs both halves.
class CameraNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        // Held in an optional so that the registration can begin here and end at a chosen point in
        // TearDown, after the cameras are gone.
        m_Textures.emplace(CameraRenderTextureServiceSlot(), &m_TextureRecorder);
        // A 100 × 50 screen.
        m_SavedScreen = GetScreenState();
        // The screen state was saved before this call, so whatever creating the manager changes in
        // it is undone by the restore too.
        CreateScreenManager();
        // 100 by 50 gives an aspect of 2 and the centre pixel (50, 25), on which the expected
        // numbers in the conversion tests rest.
        GetScreenState().width = 100;
        GetScreenState().height = 50;
        // A registry that already exists is used as it is. The flag makes TearDown destroy just
        // the one created here.
        m_OwnsRegistry = GetCameraRegistry() == nullptr;
        if (m_OwnsRegistry)
            CreateCameraRegistry();
        // Settings already in the slot are kept. Otherwise m_Settings becomes non-null, and that
        // also serves as the ownership flag.
        if (GetManagerFromTable(kGraphicsSettingsSlot) == nullptr)
        {
            m_Settings = NewTestObject<GraphicsSettings>();
            SetManagerInTable(kGraphicsSettingsSlot, m_Settings);
        }
    }

    void TearDown() override
    {
        // Game objects go first, newest to oldest, while the registry, the settings and the
        // texture service that their cameras may need are still in place.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyScriptTestObject(*it);
        if (m_Settings != nullptr)
        {
            // The slot is emptied before the object is destroyed, so the manager table does not
            // point at a dead object in between.
            SetManagerInTable(kGraphicsSettingsSlot, nullptr);
            DestroyObject(m_Settings);
        }
        if (m_OwnsRegistry)
            DestroyCameraRegistry();
        GetScreenState() = m_SavedScreen;
        m_Textures.reset();
        // The raycast test registers a double that lives on its own stack; clearing the global
        // pointer keeps the next test from reaching it.
        ModuleRegistry::SetRaycast(nullptr);
    }

    // An enabled camera at the origin looking along +z.
    ::Camera& NewCamera(const char* name, float depth = 0.0f, RenderTextureID target = 0)
    {
        GameObject* gameObject = NewScriptTestObject(name);
        // Just the game object is recorded for TearDown; the camera attached to it has no entry of
        // its own.
        m_Objects.push_back(gameObject);
        auto* camera = NewTestObject<::Camera>();
        // Depth and target are set before the camera is attached and loaded, so it already has its
        // final sorting values when OnLoaded runs.
        camera->SetDepth(depth);
        camera->SetTargetTexture(target);
        gameObject->AddComponentInternal(camera);
        camera->OnLoaded(0);
        return *camera;
    }

    // A null camera gives a Ref made from null, and ScriptWrapperOf is not called for it.
    static Ref<VeltoEngine::Camera> WrapperOf(::Camera* camera)
    {
        return Ref<VeltoEngine::Camera>::FromObject(camera != nullptr ? ScriptWrapperOf(camera) : nullptr);
    }

    // Kept in creation order, which TearDown walks backwards.
    std::vector<GameObject*> m_Objects;
    GraphicsSettings* m_Settings = nullptr;
    bool m_OwnsRegistry = false;
    // Declared before m_Textures on purpose: members are destroyed in reverse order, so the
    // registration that points at this recorder ends before the recorder does.
    CameraNativesTextures m_TextureRecorder;
    std::optional<ScopedOwnerService<ICameraRenderTextureService>> m_Textures;
    IPhoneScreenState m_SavedScreen;
};

// The texture camera is made first and has the lowest depth, -5, so neither creation order nor a
// plain sort by depth would give the expected list: front (1), back (2), texture.
TEST_F(CameraNativesTest, AllCamerasListScreenCamerasThenTextureCamerasAndRefuseASmallArray)
{
    ::Camera& texture = NewCamera("texture", -5.0f, kCameraNativesTexture);
    ::Camera& back = NewCamera("back", 2.0f);
    ::Camera& front = NewCamera("front", 1.0f);
    ASSERT_EQ(VeltoEngine::Camera::get_allCamerasCount(), 3);

    // Screen cameras by depth, then the texture camera, whatever its depth.
    const std::vector<ScriptingObjectPtr> expected = {ScriptWrapperOf(&front), ScriptWrapperOf(&back),
                                                      ScriptWrapperOf(&texture)};
    // An array of exactly the needed length is accepted; the return value is the number of cameras
    // written.
    Ref<Array<VeltoEngine::Camera>> exact(Array<VeltoEngine::Camera>::New(3));
    EXPECT_EQ(VeltoEngine::Camera::GetAllCameras(exact), 3);
    Ref<Array<VeltoEngine::Camera>> made(s_CameraAllCameras());
    ASSERT_TRUE(made);
    ASSERT_EQ(made->Length(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ((*exact)[i].Get(), expected[static_cast<size_t>(i)]) << i;
        EXPECT_EQ((*made)[i].Get(), expected[static_cast<size_t>(i)]) << i;
    }
    // The wrapper hands out a new array on every call.
    Ref<Array<VeltoEngine::Camera>> first = VeltoEngine::Camera::get_allCameras();
    Ref<Array<VeltoEngine::Camera>> second = VeltoEngine::Camera::get_allCameras();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Both arrays are still held by a Ref here, so the second cannot have reused the first one's
    // memory and different addresses mean different arrays.
    EXPECT_NE(first.Get(), second.Get());
    ASSERT_EQ(first->Length(), 3);
    EXPECT_EQ((*first)[2].Get(), expected[2]);

    // One element short: refused before anything is written.
    Ref<Array<VeltoEngine::Camera>> small(Array<VeltoEngine::Camera>::New(2));
    // Three cameras against two elements. The text is compared in full, so scripts that match on
    // the message keep working only while its wording stays as it is.
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { VeltoEngine::Camera::GetAllCameras(small); }),
              "Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.");
    EXPECT_EQ((*small)[0].Get(), nullptr);
    // A null array is reported by its own exception type, not by the size message; the returned
    // text is ignored.
    RaisedMessage<System::NullReferenceException>([] { VeltoEngine::Camera::GetAllCameras(nullptr); });

    // A disabled camera leaves the registry.
    back.SetEnabled(false);
    // Three cameras less the disabled one. The object itself still exists and is destroyed in
    // TearDown.
    EXPECT_EQ(VeltoEngine::Camera::get_allCamerasCount(), 2);
}

TEST_F(CameraNativesTest, MainCameraIsTheEnabledTaggedOneSearchedOnEveryCall)
{
    ::Camera& untagged = NewCamera("untagged");
    ::Camera& tagged = NewCamera("tagged");
    // Two enabled cameras exist, but neither has the tag, so there is no fallback to just any
    // camera.
    EXPECT_EQ(VeltoEngine::Camera::get_main().Get(), nullptr);
    tagged.GetGameObject()->SetTag(kCameraNativesMainCameraTag);
    EXPECT_EQ(VeltoEngine::Camera::get_main().Get(), ScriptWrapperOf(&tagged));
    // The tag stays on this camera, so the null that follows comes from the disabled state alone.
    // An answer remembered from the previous call would fail here.
    tagged.SetEnabled(false);
    EXPECT_EQ(VeltoEngine::Camera::get_main().Get(), nullptr);
    // Both cameras now have the tag, but the other is still disabled, so exactly one qualifies.
    untagged.GetGameObject()->SetTag(kCameraNativesMainCameraTag);
    EXPECT_EQ(VeltoEngine::Camera::get_main().Get(), ScriptWrapperOf(&untagged));
}

TEST_F(CameraNativesTest, PointConversionsOfAnOrthographicCamera)
{
    // Size 5 on a 100 x 50 screen: 10 world units high, 20 wide.
    ::Camera& camera = NewCamera("orthographic");
    camera.SetOrthographic(true);
    Ref<VeltoEngine::Camera> wrapper = WrapperOf(&camera);
    // The size is half the visible height: 5 gives 10 units over 50 pixels, so one world unit is 5
    // pixels in both directions.
    wrapper->set_orthographicSize(5.0f);
    EXPECT_EQ(wrapper->get_orthographicSize(), 5.0f);
    EXPECT_FLOAT_EQ(wrapper->get_aspect(), 2.0f);

    // x is (75 - 50) / 5 = 5 and y is (25 - 25) / 5 = 0. The z of a screen point is the distance
    // in front of the camera, which equals world z for a camera at the origin.
    const VeltoEngine::Vector3 world = wrapper->ScreenToWorldPoint(VeltoEngine::Vector3(75.0f, 25.0f, 10.0f));
    EXPECT_NEAR(world.x, 5.0f, 1e-4f);
    EXPECT_NEAR(world.y, 0.0f, 1e-4f);
    EXPECT_NEAR(world.z, 10.0f, 1e-4f);
    // The way back: x is 50 - 5 · 5 = 25, y is 25 + 2.5 · 5 = 37.5, and z keeps the distance 3.
    const VeltoEngine::Vector3 screen = wrapper->WorldToScreenPoint(VeltoEngine::Vector3(-5.0f, 2.5f, 3.0f));
    EXPECT_NEAR(screen.x, 25.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 37.5f, 1e-3f);
    EXPECT_NEAR(screen.z, 3.0f, 1e-4f);
    // Viewport (0, 1) is the upper left corner, half the width to the left and half the height up:
    // (-10, 5).
    const VeltoEngine::Vector3 viewportWorld = wrapper->ViewportToWorldPoint(VeltoEngine::Vector3(0.0f, 1.0f, 4.0f));
    EXPECT_NEAR(viewportWorld.x, -10.0f, 1e-3f);
    EXPECT_NEAR(viewportWorld.y, 5.0f, 1e-3f);

    Vector3f point(25.0f, 12.5f, 3.0f);
    Vector3f viewport;
    // 25 / 100 and 12.5 / 50 both give 0.25, and z passes through. A quarter has an exact float
    // value, so the result can be compared without a tolerance.
    s_CameraScreenToViewport(wrapper.Get(), &point, &viewport);
    EXPECT_EQ(viewport, Vector3f(0.25f, 0.25f, 3.0f));

    // The screen point's z does not move the ray.
    const VeltoEngine::Ray near = wrapper->ScreenPointToRay(VeltoEngine::Vector3(75.0f, 25.0f, 0.0f));
    const VeltoEngine::Ray far = wrapper->ScreenPointToRay(VeltoEngine::Vector3(75.0f, 25.0f, 500.0f));
    // Compared byte by byte: a point z of 0 and one of 500 must give the very same ray, not just a
    // close one.
    EXPECT_EQ(std::memcmp(&near, &far, sizeof(near)), 0);
    // The origin sits on the near plane under the pixel, at x = (75 - 50) / 5 = 5, and the
    // direction stays parallel to the view axis.
    EXPECT_NEAR(near.m_Origin.x, 5.0f, 1e-4f);
    EXPECT_NEAR(near.m_Origin.z, camera.GetNearClipPlane(), 1e-4f);
    EXPECT_NEAR(near.m_Direction.z, 1.0f, 1e-6f);
}

TEST_F(CameraNativesTest, PerspectiveRayRunsFromTheNearPlaneThroughThePoint)
{
    ::Camera& camera = NewCamera("perspective");
    Ref<VeltoEngine::Camera> wrapper = WrapperOf(&camera);
    // (50, 25) is the centre of the screen, so this ray runs straight along the view axis.
    const VeltoEngine::Ray centre = wrapper->ScreenPointToRay(VeltoEngine::Vector3(50.0f, 25.0f, 0.0f));
    EXPECT_NEAR(centre.m_Origin.z, wrapper->get_nearClipPlane(), 1e-4f);
    EXPECT_NEAR(centre.m_Direction.z, 1.0f, 1e-5f);
    // Off centre the ray leans towards the point and stays unit length.
    const VeltoEngine::Ray right = wrapper->ScreenPointToRay(VeltoEngine::Vector3(100.0f, 25.0f, 0.0f));
    // A loose bound: it asks for a clear lean to the right without tying the test to the camera's
    // default field of view.
    EXPECT_GT(right.m_Direction.x, 0.1f);
    const VeltoEngine::Vector3 d = right.m_Direction;
    // The unit length matters below, where ten times the direction is taken as a step of 10 units.
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1e-5f);
    // The point 10 units along the ray lies under the same screen point.
    const VeltoEngine::Vector3 along(right.m_Origin.x + d.x * 10.0f, right.m_Origin.y + d.y * 10.0f,
                                     right.m_Origin.z + d.z * 10.0f);
    // Starting on the near plane and moving along the ray must not shift the projection: x stays
    // at the 100 the ray was made from.
    EXPECT_NEAR(wrapper->WorldToScreenPoint(along).x, 100.0f, 1e-2f);

    // The self check: no camera behind the call.
    RaisedMessage<System::NullReferenceException>([] { s_CameraGetDepth(nullptr); });
}

TEST_F(CameraNativesTest, CameraRaycastUsesTheCamerasMasksWithoutIgnoreRaycast)
{
    ::Camera& camera = NewCamera("raycaster");
    // The two masks share the low byte: 0x0000ffff & 0x00ff00ff = 0x000000ff. Without the Ignore
    // Raycast layer, bit 2, that leaves 0xfb, the mask expected below.
    camera.SetCullingMask(0x0000ffffu);
    camera.SetEventMask(0x00ff00ffu);
    Ref<VeltoEngine::Camera> wrapper = WrapperOf(&camera);
    CameraNativesPhysics physics;
    // The double reports the camera's own game object, so the script call has to return that
    // object's wrapper.
    physics.hitObject = camera.GetGameObject();
    ModuleRegistry::SetRaycast(&physics);

    // The direction has length 3 so that the check below can tell a normalised direction, (0, 0,
    // -1), from one passed on as given.
    const VeltoEngine::Ray ray(VeltoEngine::Vector3(0.0f, 0.0f, 0.0f), VeltoEngine::Vector3(0.0f, 0.0f, -3.0f));
    // The last argument is 0, yet the query still goes out with the camera's mask, so that
    // argument does not narrow the layers.
    EXPECT_EQ(wrapper->RaycastTry(ray, 100.0f, 0).Get(), ScriptWrapperOf(camera.GetGameObject()));
    // Has to stop the test on failure, because the next lines read element 0.
    ASSERT_EQ(physics.masks.size(), 1u);
    EXPECT_EQ(physics.masks[0], 0x000000fb);
    EXPECT_EQ(physics.directions[0], Vector3f(0.0f, 0.0f, -1.0f));

    // No distance, no direction and no 2D physics: nothing is asked.
    EXPECT_EQ(wrapper->RaycastTry(ray, 0.0f, -1).Get(), nullptr);
    VeltoEngine::Ray still;
    still.m_Origin = VeltoEngine::Vector3(0.0f, 0.0f, 0.0f);
    // A zero vector has no direction to normalise, so the call returns null before physics is
    // asked.
    still.m_Direction = VeltoEngine::Vector3(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(wrapper->RaycastTry(still, 100.0f, -1).Get(), nullptr);
    EXPECT_EQ(wrapper->RaycastTry2D(ray, 100.0f, -1).Get(), nullptr);
    // Still the one query from the first call: none of the three calls above reached the double.
    EXPECT_EQ(physics.masks.size(), 1u);
}
// The camera's render reaches the script side's three static callback lists
// by name, in render order, with the camera; from its cull to the end of its
// render the camera is the current one, and none is current outside. A subscriber that throws is logged by the engine's
// call and the render goes on to the next list.
TEST_F(CameraNativesTest, RenderFiresTheScriptCallbacksInOrderWithTheCurrentCamera)
{
    ::Camera& camera = NewCamera("rendered");
    Ref<VeltoEngine::Camera> wrapper = WrapperOf(&camera);
    // A reference to the live static fields: subscribing through it changes what the engine's
    // render calls.
    VeltoEngine::Camera::StaticFields& lists = Statics<VeltoEngine::Camera>();
    // The handlers below refer to this case's locals: the lists are emptied
    // however the case ends.
    struct EmptyListsAfterwards
    {
        // A destructor also runs when a failed assertion leaves the test early, so no handler
        // stays behind with references to dead locals.
        ~EmptyListsAfterwards() { Statics<VeltoEngine::Camera>() = VeltoEngine::Camera::StaticFields{}; }
    } emptyListsAfterwards;
    std::vector<std::string> calls;
    using Callback = VeltoEngine::Camera::CameraEventCallback;
    // Builds a handler that writes down its list's name, whether it was handed this camera, and
    // whether this camera is current. A correct call reads "pre-cull camera current"; "none" or
    // "?" in the last place means no current camera or a different one.
    auto record = [&calls, &wrapper](const char* name)
    {
        return Callback::FromLambda(
            [&calls, &wrapper, name](Ref<VeltoEngine::Camera> rendered)
            {
                std::string entry = name;
                entry += rendered.Get() == wrapper.Get() ? " camera" : " other";
                const Ref<VeltoEngine::Camera> current = VeltoEngine::Camera::get_current();
                entry += current.Get() == wrapper.Get() ? " current" : (current.Get() == nullptr ? " none" : " ?");
                calls.push_back(entry);
            });
    };
    // Subscribed in the reverse of the render order, so the expected sequence can come only from
    // the order in which the lists fire.
    VeltoEngine::AddToDelegateField(lists.postRenderCallbacks, record("post-render"));
    VeltoEngine::AddToDelegateField(lists.preRenderCallbacks, record("pre-render"));
    VeltoEngine::AddToDelegateField(lists.preCullCallbacks, record("pre-cull"));
    EXPECT_EQ(VeltoEngine::Camera::get_current().Get(), nullptr);
    wrapper->Render();
    EXPECT_EQ(calls, (std::vector<std::string>{"pre-cull camera current", "pre-render camera current",
                                               "post-render camera current"}));
    EXPECT_EQ(VeltoEngine::Camera::get_current().Get(), nullptr);

    calls.clear();
    // Added behind the recording handler of the same list, so that one has already run when this
    // one throws and its entry is still expected.
    VeltoEngine::AddToDelegateField(
        lists.preRenderCallbacks,
        Callback::FromLambda([](Ref<VeltoEngine::Camera>) { ambrel::RaiseInvalidOperation("pre-render failed"); }));
    {
        ScopedLogCapture log;
        wrapper->Render();
        bool logged = false;
        // Searched for as a part of each error, because the log entry may hold more than the
        // exception's message.
        for (const std::string& error : log.Errors())
            logged = logged || error.find("pre-render failed") != std::string::npos;
        EXPECT_TRUE(logged);
    }
    // Same three entries as in the clean render: the post-render list is still reached, with the
    // camera still current.
    EXPECT_EQ(calls, (std::vector<std::string>{"pre-cull camera current", "pre-render camera current",
                                               "post-render camera current"}));
}

// The mouse-event pass asks each camera for its GUI layer: a camera without
// one answers null, not the camera itself (the nearest engine class of the
// layer's script class would otherwise be Behaviour).
TEST_F(CameraNativesTest, AGuiLayerLookupFindsTheLayerOrNothing)
{
    ::Camera& camera = NewCamera("layered");
    Ref<VeltoEngine::Camera> wrapper = WrapperOf(&camera);
    EXPECT_EQ(wrapper->GetComponent<VeltoEngine::GUILayer>().Get(), nullptr);
    auto* layer = NewTestObject<::GUILayer>();
    // Attached without an OnLoaded call; being on the game object is enough for the lookup to find
    // the layer.
    camera.GetGameObject()->AddComponentInternal(layer);
    EXPECT_EQ(wrapper->GetComponent<VeltoEngine::GUILayer>().Get(), ScriptWrapperOf(layer));
}

// An element's hit test lays it out in the camera's pixel rectangle, or on
// the whole screen without a live camera; the near edges hit, the far ones miss.
TEST_F(CameraNativesTest, AGuiElementHitTestLaysTheElementOutInTheCamerasViewport)
{
    ::Camera& camera = NewCamera("half");
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f)); // 50 × 25 pixels
    GameObject* holder = NewScriptTestObject("picture");
    m_Objects.push_back(holder);
    // The position is a fraction of the viewport: 0.5 of 50 × 25 gives (25, 12.5), and 0.5 of the
    // whole screen gives (50, 25).
    holder->GetTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    // With no scale the element's size comes from the pixel inset alone, so the rectangle is 10 ×
    // 10 pixels wherever it is laid out.
    holder->GetTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
    auto* picture = NewTestObject<::GUITexture>();
    picture->SetPixelInset(Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    holder->AddComponentInternal(picture);
    auto* element = static_cast<VeltoEngine::GUIElement*>(ScriptWrapperOf(picture));
    auto* cameraWrapper = static_cast<CameraNativesSelf>(ScriptWrapperOf(&camera));
    struct Case
    {
        float x, y;
        bool withCamera, hits;
    };
    // The rectangle starts at (25, 12.5) in the camera's viewport, (50, 25) on the screen.
    const Case cases[] = {
        {25.0f, 12.5f, true, true},  {34.9f, 22.4f, true, true},   {35.0f, 15.0f, true, false},
        {30.0f, 22.5f, true, false}, {30.0f, 15.0f, false, false}, {50.0f, 25.0f, false, true},
        {59.9f, 34.9f, false, true}, {60.0f, 30.0f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << (c.withCamera ? " with camera" : " on the screen"));
        // The z is arbitrary and takes no part in the result. Each case gets a fresh point because
        // the native takes it by non-const pointer.
        Vector3f point(c.x, c.y, 99.0f);
        // With the camera the rectangle ends at (35, 22.5), so (34.9, 22.4) hits while x = 35 or y
        // = 22.5 misses. The point (30, 15) misses without a camera, because the rectangle then
        // begins at x = 50.
        EXPECT_EQ(s_GUIElementHitTest(element, &point, c.withCamera ? cameraWrapper : nullptr) != 0, c.hits);
    }
}

// A script culling group owns its native group: Dispose frees it once; a
// group never disposed of is freed by the finaliser, which says so.
TEST(CullingGroupNativesTest, DisposeAndTheFinaliserFreeTheNativeGroupOnce)
{
    // This test does not use the camera fixture, so it has to bring up the script world itself.
    EnsureIcallWorld();
    Ref<VeltoEngine::CullingGroup> group = New<VeltoEngine::CullingGroup>();
    // The test supplies the native group by hand; from here the script object is responsible for
    // freeing it.
    group->m_Ptr = VELTO_NEW(::CullingGroup, kMemCulling);
    group->Dispose();
    // Clearing the pointer is what makes a second Dispose harmless: it no longer has anything to
    // free.
    EXPECT_EQ(group->m_Ptr, nullptr);
    group->Dispose(); // nothing left to free

    group->m_Ptr = VELTO_NEW(::CullingGroup, kMemCulling);
    ScopedLogCapture log;
    // Called directly, so the test does not depend on when a garbage collection would run it.
    group->Finalize();
    EXPECT_EQ(group->m_Ptr, nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Culling group was not disposed. You have to call Dispose explicitly from the main "
                               "thread. This will likely result in a crash.");
    group->Finalize(); // a disposed group finalises quietly
    // The count stays at the one error from before: with m_Ptr null the finaliser neither frees
    // nor logs.
    EXPECT_EQ(log.Errors().size(), 1u);
}
} // namespace
