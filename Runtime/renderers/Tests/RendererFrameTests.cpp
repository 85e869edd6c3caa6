// One registry frame on the recording device with the real culling scene:
// what a renderer's state does to the next frame's visible list.
#include <algorithm>
#include <cmath>
#include <functional>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/BillboardParams.h"
#include "Runtime/renderers/LODFade.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

// A minimal concrete renderer. It passes kRendererMesh to the base, the same type the fixture
// registers its callback for, so that callback gets to see it.
class FrameMeshRenderer : public Renderer
{
    VELTO_DECLARE_OBJECT_CLASS(FrameMeshRenderer, Renderer)
    VELTO_DECLARE_TRANSFERS()
public:
    FrameMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
        : Renderer(kRendererMesh, label, mode)
    {
        // Gives culling a small box around the object to test, so the transform's position decides
        // whether it is in view.
        m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS(FrameMeshRenderer, "FrameMeshRenderer", "", 9941, kClassFlagsNone)

template <typename TransferFunction>
void FrameMeshRenderer::TransferFields(TransferFunction& transfer)
{
    // The class adds no fields of its own, so only the base's are transferred.
    Super::TransferFields(transfer);
}
VELTO_IMPLEMENT_TRANSFERS(FrameMeshRenderer)

// Runs an action when its game object's renderer becomes visible.
class FrameVisibleAction : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(FrameVisibleAction, Velto::Component)
public:
    FrameVisibleAction(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    static void InitializeClass()
    {
        // The handler belongs to the class, not to one instance. It is registered once from the
        // class callbacks below, and the receiver tells it which object's action to run.
        GetMessageRegistry().RegisterHandler(
            GetClassInfoStatic(), kOnBecameVisible,
            [](Object* receiver, int32_t, MessageData&)
            {
                auto* self = static_cast<FrameVisibleAction*>(receiver);
                // Calling an empty std::function throws, so a component without an action has to
                // be skipped.
                if (self->m_Action)
                    self->m_Action();
            },
            nullptr);
    }
    // Runs in the middle of a camera's frame, so whatever it changes in the scene takes effect
    // while that frame is still being worked on.
    std::function<void()> m_Action;
};

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(FrameVisibleAction, "FrameVisibleAction", "", 9942, kClassFlagsNone,
                                            &FrameVisibleAction::InitializeClass, nullptr, nullptr)

namespace
{
const TestClassRegistration s_FrameRendererClasses(
    []
    {
        // The base class is registered ahead of the renderer derived from it.
        Renderer::RegisterClass();
        FrameMeshRenderer::RegisterClass();
        FrameVisibleAction::RegisterClass();
    });

// Filled by the callback and emptied by SeenNextFrame. It has file scope because the callback is a
// plain function registered with no user data. The pointers serve for comparison only, as a
// renderer may be destroyed after it was recorded.
std::vector<BaseRenderer*> s_FrameVisible;

void RecordVisibleMeshes(BaseRenderer* const* renderers, size_t count, Camera&, const Matrix4x4f&, void*)
{
    // Appends rather than replaces, so a frame that reports its renderers in several calls still
    // ends up with the full list.
    s_FrameVisible.insert(s_FrameVisible.end(), renderers, renderers + count);
}

class RendererFrameTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        // The camera fixture installs its fakes; the real scene replaces them.
        RegisterRenderersServices();
        // Cleared first so that the recorder is the only callback, and each visible mesh is
        // recorded by it alone.
        ClearVisibleRendererCallbacks();
        RegisterVisibleRendererCallback(kRendererMesh, &RecordVisibleMeshes, nullptr);
    }
    void TearDown() override
    {
        ClearVisibleRendererCallbacks();
        CameraFixture::TearDown();
        // Node removals can still be queued after the base tear-down, so they are applied before
        // counting. A count above 0 means a test left a renderer in the scene.
        GetCullingScene().ApplyPendingChanges();
        EXPECT_EQ(0, GetCullingScene().GetNodeCount());
    }
    // Builds a game object with one renderer and hands it to m_Objects, so a test that destroys
    // the object itself must take it out of that list. The position is set before the renderer is
    // added and loaded, so it enters the scene where it belongs.
    FrameMeshRenderer& AddRenderer(const Vector3f& position)
    {
        GameObject* object = NewTransformObject("renderer");
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(position);
        auto* renderer = NewTestObject<FrameMeshRenderer>();
        object->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        return *renderer;
    }
    // Closes the last visibility frame, renders one new one and looks the renderer up in the
    // result. The list stays filled afterwards, so a test can search it for other renderers of the
    // same frame without rendering again.
    bool SeenNextFrame(FrameMeshRenderer& renderer)
    {
        s_FrameVisible.clear();
        GetCullingScene().FinishVisibilityFrame();
        GetCameraRegistry()->RenderCameras(0, nullptr);
        return std::find(s_FrameVisible.begin(), s_FrameVisible.end(), static_cast<BaseRenderer*>(&renderer)) !=
               s_FrameVisible.end();
    }
};

TEST_F(RendererFrameTest, RendererStateDecidesTheNextFramesVisibleList)
{
    Camera& camera = NewCamera("camera");
    struct Case
    {
        const char* what;
        void (*change)(FrameMeshRenderer& renderer, Camera& camera);
    };
    // Each case hides the renderer in a different way. The entries are lambdas without captures,
    // so they convert to the plain function pointer in Case.
    const Case cases[] = {
        {"moved out of view",
         [](FrameMeshRenderer& r, Camera&) { r.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 500, 5)); }},
        {"disabled", [](FrameMeshRenderer& r, Camera&) { r.SetEnabled(false); }},
        {"layer outside the mask",
         [](FrameMeshRenderer& r, Camera& frameCamera)
         {
             r.GetGameObject()->SetLayer(5); // the node follows through "OnLayersChanged"
             // Clears bit 5 alone, giving the mask 0xFFFFFFDF: layer 5 is hidden and the other 31
             // layers are still drawn.
             frameCamera.SetCullingMask(~(1u << 5));
         }},
        {"shadows only", [](FrameMeshRenderer& r, Camera&) { r.SetCastShadows(3); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The layer case leaves bit 5 cleared on the shared camera, so each round starts from a
        // full mask.
        camera.SetCullingMask(0xffffffffu);
        FrameMeshRenderer& renderer = AddRenderer(Vector3f(0, 0, 5));
        // Stays unchanged beside the tested renderer. Seeing it in the second frame shows that the
        // change hid one renderer, not that the camera drew nothing.
        FrameMeshRenderer& control = AddRenderer(Vector3f(0, 1, 5));
        EXPECT_TRUE(SeenNextFrame(renderer));
        EXPECT_TRUE(renderer.IsVisibleInScene()) << "the culling scene sent OnBecameVisible";
        c.change(renderer, camera);
        EXPECT_FALSE(SeenNextFrame(renderer));
        EXPECT_TRUE(std::find(s_FrameVisible.begin(), s_FrameVisible.end(), static_cast<BaseRenderer*>(&control)) !=
                    s_FrameVisible.end());
        // Takes both out of the scene, so the next case doesn't render with the leftovers of this
        // one.
        renderer.SetEnabled(false);
        control.SetEnabled(false);
    }
}

TEST_F(RendererFrameTest, SkippingCullingKeepsAnOutOfViewRendererWhileLayerAndEnabledStillCount)
{
    Camera& camera = NewCamera("camera");
    camera.SetCullingMask(0xffffffffu);
    // Both far above the view: only their bounds would cull them.
    FrameMeshRenderer& flagged = AddRenderer(Vector3f(0, 500, 5));
    FrameMeshRenderer& plain = AddRenderer(Vector3f(0, 500, 5));
    // The two renderers share a position and differ only in this flag, so the flag alone explains
    // why one is seen and the other is not.
    flagged.SetSkipCulling(true);
    EXPECT_TRUE(SeenNextFrame(flagged));
    EXPECT_TRUE(std::find(s_FrameVisible.begin(), s_FrameVisible.end(), static_cast<BaseRenderer*>(&plain)) ==
                s_FrameVisible.end());

    // The flag outlives leaving and re-entering the scene.
    flagged.SetEnabled(false);
    EXPECT_FALSE(SeenNextFrame(flagged));
    flagged.SetEnabled(true);
    EXPECT_TRUE(SeenNextFrame(flagged));

    flagged.GetGameObject()->SetLayer(5);
    flagged.OnLayerChanged();
    camera.SetCullingMask(~(1u << 5));
    EXPECT_FALSE(SeenNextFrame(flagged)) << "the layer mask still applies";

    camera.SetCullingMask(0xffffffffu);
    // The mask is full again, so layer 5 no longer hides the renderer. With the flag cleared, its
    // height of 500 is the only reason left for it to vanish.
    flagged.SetSkipCulling(false);
    EXPECT_FALSE(SeenNextFrame(flagged)) << "bounds count again once the flag is cleared";
    flagged.SetEnabled(false);
    plain.SetEnabled(false);
}

// A camera's LOD state goes with the camera, not a cross-fade time later.
TEST_F(RendererFrameTest, DestroyingACameraDropsItsLODStateAtOnce)
{
    Camera& camera = NewCamera("camera");
    camera.SetCullingMask(0xffffffffu);
    FrameMeshRenderer& renderer = AddRenderer(Vector3f(0, 0, 5));
    // Other cameras may already have a state, so the test compares against this count instead of a
    // fixed number.
    const size_t before = GetLODDataSet().GetCameraCount();
    EXPECT_TRUE(SeenNextFrame(renderer));
    ASSERT_EQ(GetLODDataSet().GetCameraCount(), before + 1) << "culling made the camera's state";

    Camera& idle = NewCamera("never rendered", 1.0f);
    // Disabled before a frame is rendered, so culling never creates a state for it.
    idle.SetEnabled(false);
    // Detaches the camera from its game object before destroying it, or the object would keep a
    // pointer to a dead component. The loop stops after the removal, since the indices shift. The
    // caller's reference must not be used afterwards.
    const auto destroy = [](Camera& doomed)
    {
        GameObject* gameObject = doomed.GetGameObject();
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (gameObject->GetComponentAtIndex(i) == &doomed)
            {
                gameObject->RemoveComponentAtIndex(i);
                break;
            }
        }
        DestroyObject(&doomed);
    };
    destroy(idle);
    EXPECT_EQ(GetLODDataSet().GetCameraCount(), before + 1) << "a camera without a state removes nothing";
    destroy(camera);
    EXPECT_EQ(GetLODDataSet().GetCameraCount(), before);
    renderer.SetEnabled(false);
}
// A script that destroys another visible renderer from "OnBecameVisible":
// the rest of the camera's frame (will-render messages, per-type callbacks,
// render-node preparation and drawing) never reaches the destroyed renderer,
// and the next frame's visibility pass does not either (ASan shows a stale
// read).
TEST_F(RendererFrameTest, RendererDestroyedWhenAnotherBecomesVisibleIsNeverReachedAgain)
{
    Camera& camera = NewCamera("camera");
    camera.SetCullingMask(0xffffffffu);
    FrameMeshRenderer& watcher = AddRenderer(Vector3f(0, 0, 5));
    FrameMeshRenderer* victim = &AddRenderer(Vector3f(0, 1, 5));
    GameObject* victimObject = victim->GetGameObject();
    // Kept only to compare addresses. Once the action has run, it points to a destroyed renderer
    // and must not be dereferenced.
    const BaseRenderer* victimBase = victim;
    auto* action = NewTestObject<FrameVisibleAction>();
    watcher.GetGameObject()->AddComponentInternal(action);
    action->m_Action = [&]
    {
        // Makes the destruction happen once, even if the message arrives again.
        if (victimObject == nullptr)
            return;
        // The fixture's list has to forget the object first, or tear-down would find a pointer to
        // something already destroyed.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), victimObject));
        DestroyTransformObject(victimObject);
        victimObject = nullptr;
    };
    // Both renderers stand in view, at heights 0 and 1, so without the action the victim would be
    // listed as well.
    EXPECT_TRUE(SeenNextFrame(watcher));
    EXPECT_EQ(victimObject, nullptr) << "the watcher's message ran";
    EXPECT_TRUE(std::find(s_FrameVisible.begin(), s_FrameVisible.end(), victimBase) == s_FrameVisible.end());
    EXPECT_TRUE(SeenNextFrame(watcher));
    // Only the watcher's node remains, so the victim's was removed along with it.
    EXPECT_EQ(GetCullingScene().GetNodeCount(), 1);
    watcher.SetEnabled(false);
}
} // namespace

namespace
{
// Every camera render hands billboard shaders its viewer: a camera at
// (1, 2, 3) looking along -x sees billboards face +z with yaw 0, and the
// quality level (the highest built-in one without settings) has them face the
// camera's position.
TEST_F(RendererFrameTest, CameraRenderSetsTheBillboardParametersOfItsViewer)
{
    // The keywords have to exist before the render can set one and before the last check can ask
    // for it.
    ShaderKeywordRegistry::InitBuiltins();
    CreateGlobalPassApplyContext();
    Camera& camera = NewCamera("camera");
    Transform* transform = camera.GetGameObject()->GetTransform();
    transform->SetPosition(Vector3f(1, 2, 3));
    // Turns the default forward direction, +z, to -x.
    transform->SetRotation(QuaternionFromToRotation(Vector3f(0, 0, 1), Vector3f(-1, 0, 0)));
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const BuiltinShaderState& state = m_Device.GetBuiltinState();
    int32_t normal = -1, params = -1;
    // The indices start at -1 and are filled in by the lookup. ASSERT ends the test if a name is
    // unknown, as -1 would otherwise index the vectors below.
    ASSERT_TRUE(FindBuiltinVector("velto_BillboardNormal", normal));
    ASSERT_TRUE(FindBuiltinVector("velto_BillboardCameraParams", params));
    EXPECT_NEAR(state.vectors[normal].x, 0.0f, 1e-5f);
    EXPECT_NEAR(state.vectors[normal].z, 1.0f, 1e-5f);
    EXPECT_NEAR(state.vectors[params].x, 1.0f, 1e-5f);
    EXPECT_NEAR(state.vectors[params].y, 2.0f, 1e-5f);
    EXPECT_NEAR(state.vectors[params].z, 3.0f, 1e-5f);
    // The yaw sits in w. The remainder folds whole turns away, so 0 and 2 pi are accepted alike.
    EXPECT_NEAR(std::fmod(state.vectors[params].w, 2.0f * 3.14159265f), 0.0f, 1e-4f);
    EXPECT_TRUE(GetGlobalPassApplyContext()->keywords.Test(BillboardFaceCameraPositionKeyword()));
    DestroyGlobalPassApplyContext();
}
} // namespace
