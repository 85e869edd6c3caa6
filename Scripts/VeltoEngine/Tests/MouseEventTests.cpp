// The mouse-event pass against stand-in cameras: engine classes named
// "Camera", "GUILayer" and "GUIElement" (the real ones live in later modules)
// whose natives answer from a per-camera table, and the real input manager.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/services/BuildSettings.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/SendMouseEvents.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

#define VELTO_MOUSE_TEST_CLASS(ClassName)                                                                              \
    class ClassName : public Behaviour                                                                                 \
    {                                                                                                                  \
        VELTO_DECLARE_OBJECT_CLASS(ClassName, Behaviour)                                                               \
        ClassName(MemoryLabel label, ObjectCreationMode mode)                                                          \
            : Behaviour(label, mode)                                                                                   \
        {                                                                                                              \
        }                                                                                                              \
        void AddToManager() override {}                                                                                \
        void RemoveFromManager() override {}                                                                           \
    };

namespace MouseEventStandIns
{
// The namespace keeps these C++ names apart from the VeltoEngine wrapper classes, while the
// registered name strings stay plain.
VELTO_MOUSE_TEST_CLASS(Camera)
VELTO_MOUSE_TEST_CLASS(GUILayer)
VELTO_MOUSE_TEST_CLASS(GUIElement)
VELTO_IMPLEMENT_OBJECT_CLASS(Camera, "Camera", "", 20, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(GUILayer, "GUILayer", "", 92, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(GUIElement, "GUIElement", "", 105, kClassFlagsNone)
} // namespace MouseEventStandIns

namespace
{
using ApiTestScripts::MouseReceiver;
using ApiTestScripts::ReceiverCalls;
using Calls = std::vector<std::string>;
using VeltoEngine::SendMouseEvents;

// Static objects, so the classes are handed over before a test starts. InputManager is among them
// because SetUp produces one from its class info.
const TestClassRegistration s_MouseRegisterCamera(&MouseEventStandIns::Camera::RegisterClass);
const TestClassRegistration s_MouseRegisterLayer(&MouseEventStandIns::GUILayer::RegisterClass);
const TestClassRegistration s_MouseRegisterElement(&MouseEventStandIns::GUIElement::RegisterClass);
const TestClassRegistration s_MouseRegisterInput(&InputManager::RegisterClass);

// What each stand-in camera answers.
struct MouseTestCameraSetup
{
    // All bits set by default, so no layer is masked out; 0 makes the pass skip the ray test for
    // this camera.
    int32_t eventMask = -1;
    bool rendersToTexture = false;
    // The 3D ray test hits left below x 50, right from there on.
    GameObject* left = nullptr;
    // Also hit at exactly x 50, since the ray test compares with less-than.
    GameObject* right = nullptr;
    // The GUI layer's element, if any.
    MouseEventStandIns::GUIElement* element = nullptr;
};

// Cameras in the order the pass is given them. These are plain pointers to components owned by
// their holder objects, so TearDown empties this list and the table before destroying the holders.
std::vector<MouseEventStandIns::Camera*> s_MouseCameras;
// A map, so the reference AddCamera returns stays valid when further cameras are added.
std::map<const Object*, MouseTestCameraSetup> s_MouseSetups;
// Counts 3D ray tests, which lets a test prove that none was made.
int s_MouseRayTests = 0;

const MouseTestCameraSetup& MouseSetupOf(VeltoEngine::Camera* camera)
{
    // at() throws for a camera that did not come from AddCamera, instead of quietly answering with
    // defaults.
    return s_MouseSetups.at(NativeObjectOrThrow<::Object>(camera));
}

int32_t MouseCameraCount()
{
    return static_cast<int32_t>(s_MouseCameras.size());
}

int32_t MouseGetAllCameras(Array<VeltoEngine::Camera>* cameras)
{
    int32_t written = 0;
    for (MouseEventStandIns::Camera* camera : s_MouseCameras)
    {
        // Stops at the end of the caller's array, so cameras beyond its length are left out and
        // the result is the number really written.
        if (written >= cameras->get_Length())
            break;
        (*cameras)[written++] = Ref<VeltoEngine::Camera>::FromObject(ScriptWrapperOf(camera));
    }
    return written;
}

VeltoEngine::Object* MouseTargetTexture(VeltoEngine::Camera* camera)
{
    // The camera itself serves as the texture: what matters here is null or not null.
    return MouseSetupOf(camera).rendersToTexture ? camera : nullptr;
}

// A fixed 100 by 100 rectangle; the pointer positions used by the tests, x 10 to 80 at y 10, lie
// inside it.
void MousePixelRect(VeltoEngine::Camera*, VeltoEngine::Rect* rect)
{
    *rect = VeltoEngine::Rect(0.0f, 0.0f, 100.0f, 100.0f);
}

int32_t MouseEventMask(VeltoEngine::Camera* camera)
{
    return MouseSetupOf(camera).eventMask;
}

// All bits set, so combining it with the event mask leaves the event mask as the deciding value.
int32_t MouseCullingMask(VeltoEngine::Camera*)
{
    return -1;
}

int32_t MouseClearFlags(VeltoEngine::Camera*)
{
    return 1;
}

float MouseNearClip(VeltoEngine::Camera*)
{
    return 0.5f;
}

float MouseFarClip(VeltoEngine::Camera*)
{
    return 100.0f;
}

// Keeps the pointer's x as the ray's origin, which is what MouseRaycastTry uses to choose between
// left and right.
void MouseScreenPointToRay(VeltoEngine::Camera*, Vector3f* point, VeltoEngine::Ray* ray)
{
    ray->m_Origin = VeltoEngine::Vector3(point->x, point->y, 0.0f);
    ray->m_Direction = VeltoEngine::Vector3(0.0f, 0.0f, 1.0f);
}

// Distance and layer mask are ignored. With the pointer at x 20 the origin is 20, so left is hit;
// at x 60 it is right. The chosen object may be null, as after the target was destroyed.
VeltoEngine::GameObject* MouseRaycastTry(VeltoEngine::Camera* camera, VeltoEngine::Ray* ray, float, int32_t)
{
    ++s_MouseRayTests;
    const MouseTestCameraSetup& setup = MouseSetupOf(camera);
    GameObject* hit = ray->m_Origin.x < 50.0f ? setup.left : setup.right;
    return static_cast<VeltoEngine::GameObject*>(ScriptWrapperOf(hit));
}

// Never hits, so a target comes either from the 3D ray or from the GUI layer.
VeltoEngine::GameObject* MouseRaycastTry2D(VeltoEngine::Camera*, VeltoEngine::Ray*, float, int32_t)
{
    return nullptr;
}

// Finds the layer's camera by their common GameObject. The pointer position is ignored: an element
// that is set is hit everywhere.
VeltoEngine::GUIElement* MouseHitTest(VeltoEngine::GUILayer* layer, Vector3f*)
{
    auto* native = NativeObjectOrThrow<MouseEventStandIns::GUILayer>(layer);
    for (const auto& [camera, setup] : s_MouseSetups)
        if (static_cast<const MouseEventStandIns::Camera*>(camera)->GetGameObject() == native->GetGameObject())
            return static_cast<VeltoEngine::GUIElement*>(ScriptWrapperOf(setup.element));
    return nullptr;
}

void MouseRegisterStandIns()
{
    // The natives are added once for the whole process. That works across tests because they look
    // up the camera tables at each call and hold no test's data themselves.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    ambrel::AddInternalCall("VeltoEngine.Camera::get_allCamerasCount", &MouseCameraCount);
    ambrel::AddInternalCall("VeltoEngine.Camera::GetAllCameras", &MouseGetAllCameras);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_targetTexture", &MouseTargetTexture);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_get_pixelRect", &MousePixelRect);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_eventMask", &MouseEventMask);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_cullingMask", &MouseCullingMask);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_clearFlags", &MouseClearFlags);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_nearClipPlane", &MouseNearClip);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_farClipPlane", &MouseFarClip);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay", &MouseScreenPointToRay);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_RaycastTry", &MouseRaycastTry);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_RaycastTry2D", &MouseRaycastTry2D);
    ambrel::AddInternalCall("VeltoEngine.GUILayer::INTERNAL_CALL_HitTest", &MouseHitTest);
}

// Runs the pass with a real input manager and two receivers, A with label 1 and B with label 2.
// SendMouseEvents remembers hits from one pass to the next, so the order of Pass calls within a
// test matters and TearDown has to flush that memory.
class MouseEventTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ApiTestScripts::EnsureApiTestWorld();
        MouseRegisterStandIns();
        m_PreviousInput = GetManagerFromTable(kInputManagerSlot);
        m_Input = static_cast<InputManager*>(
            ::Object::Produce(InputManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Replaces the manager in the table before the first pass; the previous one is kept for
        // TearDown to put back.
        SetManagerInTable(kInputManagerSlot, m_Input);
        s_MouseRayTests = 0;
        ReceiverCalls().clear();
        m_A = Receiver("A", 1);
        m_B = Receiver("B", 2);
    }
    void TearDown() override
    {
        // One pass with nothing under the pointer forgets the hits of this test.
        s_MouseCameras.clear();
        s_MouseSetups.clear();
        // Cleared before and after the release, so the final pass sees neither a held button nor a
        // button that just went up.
        m_Input->ClearFrameInput();
        m_Input->SetKeyState(InputManager::kMouseButtonKeyCode, false);
        m_Input->ClearFrameInput();
        // Must run while the objects still exist, since the remembered hits refer to them.
        SendMouseEvents::DoSendMouseEvents(0);
        for (GameObject* gameObject : m_Objects)
            DestroyScriptTestObject(gameObject);
        // The slot is restored before m_Input is destroyed, so the table never points at a dead
        // manager.
        SetManagerInTable(kInputManagerSlot, m_PreviousInput);
        DestroyObject(m_Input);
    }

    // The label becomes the prefix of each recorded call, as in "1:OnMouseEnter". The object goes
    // into m_Objects, which TearDown destroys.
    GameObject* Receiver(const char* name, int32_t label)
    {
        GameObject* gameObject = NewScriptTestObject(name);
        m_Objects.push_back(gameObject);
        Ref<MouseReceiver> receiver =
            Ref<MouseReceiver>::FromObject(ScriptWrapperOf(AddScript<MouseReceiver>(*gameObject)));
        receiver->m_Label = label;
        return gameObject;
    }

    // The reference lets a test change the answers after the camera exists. The holder is the last
    // entry of m_Objects when this returns, which the GUI layer test relies on.
    MouseTestCameraSetup& AddCamera()
    {
        GameObject* holder = NewScriptTestObject("camera");
        m_Objects.push_back(holder);
        auto* camera = NewTestObject<MouseEventStandIns::Camera>();
        holder->AddComponentInternal(camera);
        s_MouseCameras.push_back(camera);
        MouseTestCameraSetup& setup = s_MouseSetups[camera];
        setup.left = m_A;
        setup.right = m_B;
        return setup;
    }

    // One frame: the pointer at x, the button as given, then the pass.
    Calls Pass(float x, bool held, int32_t skip = 0)
    {
        // Ends the previous frame first, so a press or release counts as new for one pass only.
        m_Input->ClearFrameInput();
        const bool wasHeld = m_Input->GetKey(InputManager::kMouseButtonKeyCode);
        // Set only on a change: passes with held true, true, false give one press, one frame of
        // holding and one release.
        if (held != wasHeld)
            m_Input->SetKeyState(InputManager::kMouseButtonKeyCode, held);
        m_Input->m_MousePosition = Vector2f(x, 10.0f);
        // Cleared just before the pass, so the result holds the calls of this pass alone.
        ReceiverCalls().clear();
        SendMouseEvents::DoSendMouseEvents(skip);
        return ReceiverCalls();
    }

    GameManager* m_PreviousInput = nullptr;
    InputManager* m_Input = nullptr;
    GameObject* m_A = nullptr;
    GameObject* m_B = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(MouseEventTest, MovingFromOneObjectToAnotherSendsExitedThenEnteredAndOver)
{
    AddCamera();
    EXPECT_EQ(Pass(10.0f, false), (Calls{"1:OnMouseEnter", "1:OnMouseOver"}));
    EXPECT_EQ(Pass(20.0f, false), (Calls{"1:OnMouseOver"}));
    EXPECT_EQ(Pass(60.0f, false), (Calls{"1:OnMouseExit", "2:OnMouseEnter", "2:OnMouseOver"}));
}

TEST_F(MouseEventTest, PressAndReleaseOverOneObjectSendDragsBetweenAndReleaseElsewhereSendsReleasedOnly)
{
    AddCamera();
    Pass(10.0f, false);
    // The pass that sees the press sends Down and no Drag; Drag starts with the next held pass.
    EXPECT_EQ(Pass(10.0f, true), (Calls{"1:OnMouseDown", "1:OnMouseOver"}));
    EXPECT_EQ(Pass(12.0f, true), (Calls{"1:OnMouseDrag", "1:OnMouseOver"}));
    EXPECT_EQ(Pass(14.0f, true), (Calls{"1:OnMouseDrag", "1:OnMouseOver"}));
    // Released over the object that was pressed, so UpAsButton comes first, then Up.
    EXPECT_EQ(Pass(14.0f, false), (Calls{"1:OnMouseUpAsButton", "1:OnMouseUp", "1:OnMouseOver"}));

    // Second gesture: pressed on A, released over B. A still gets the drag and the Up but no
    // UpAsButton, and B gets no button message because the press did not begin there.
    Pass(10.0f, true);
    EXPECT_EQ(Pass(70.0f, true), (Calls{"1:OnMouseDrag", "1:OnMouseExit", "2:OnMouseEnter", "2:OnMouseOver"}));
    EXPECT_EQ(Pass(70.0f, false), (Calls{"1:OnMouseUp", "2:OnMouseOver"}));
}

TEST_F(MouseEventTest, ACameraWithoutEventMaskFillsOnlyTheGUILayerEntry)
{
    MouseTestCameraSetup& setup = AddCamera();
    setup.eventMask = 0;
    // Has to be read before Receiver adds the label object, which would then be the last entry.
    GameObject* cameraObject = m_Objects.back();
    auto* layer = NewTestObject<MouseEventStandIns::GUILayer>();
    // On the camera's own object, because MouseHitTest matches layer and camera by GameObject.
    cameraObject->AddComponentInternal(layer);
    GameObject* label = Receiver("label", 3);
    auto* element = NewTestObject<MouseEventStandIns::GUIElement>();
    label->AddComponentInternal(element);
    setup.element = element;

    EXPECT_EQ(Pass(10.0f, false), (Calls{"3:OnMouseEnter", "3:OnMouseOver"}));
    // The message came from the GUI layer; with an event mask of 0 no ray may be cast.
    EXPECT_EQ(s_MouseRayTests, 0);
}

TEST_F(MouseEventTest, TheSkipFlagIgnoresCamerasRenderingIntoATexture)
{
    MouseTestCameraSetup& setup = AddCamera();
    setup.rendersToTexture = true;
    EXPECT_EQ(Pass(10.0f, false, 1), Calls{});
    // The same camera and pointer without the flag do reach A, so the empty result above is due to
    // the flag.
    EXPECT_EQ(Pass(10.0f, false, 0), (Calls{"1:OnMouseEnter", "1:OnMouseOver"}));
}

TEST_F(MouseEventTest, ThePassAfterSetMouseMovedSendsExitedAndTheNextFindsTheObjectAgain)
{
    AddCamera();
    Pass(10.0f, false);
    // Affects one pass: that pass finds nothing although the pointer has not moved, so A is
    // exited, and the one after enters it again.
    SendMouseEvents::SetMouseMoved();
    EXPECT_EQ(Pass(10.0f, false), (Calls{"1:OnMouseExit"}));
    EXPECT_EQ(Pass(10.0f, false), (Calls{"1:OnMouseEnter", "1:OnMouseOver"}));
}

TEST_F(MouseEventTest, ADestroyedTargetGetsNoMessage)
{
    AddCamera();
    // Pressed over A, so the pass remembers A both as the object under the pointer and as the
    // pressed one.
    Pass(10.0f, true);
    DestroyScriptTestObject(m_A);
    // Taken out of the list so that TearDown does not destroy it a second time.
    std::erase(m_Objects, m_A);
    // The only camera's left answer would otherwise still be the destroyed object.
    s_MouseSetups.begin()->second.left = nullptr;
    // Neither Exit for the lost hover nor Up for the released button may be sent.
    EXPECT_EQ(Pass(10.0f, false), Calls{});
}
TEST_F(MouseEventTest, TheEnginesPassRunsWhenTheBuildAsksAndDeliversExitedEnteredOver)
{
    AddCamera();
    GameManager* previous = GetManagerFromTable(kBuildSettingsSlot);
    // Owned by this test while the table holds a plain pointer, so the slot must be restored
    // before build goes out of scope.
    auto build = std::make_unique<BuildSettings>(kMemBaseObject, kCreateObjectDefault);
    build->m_UsesOnMouseEvents = false;
    SetManagerInTable(kBuildSettingsSlot, build.get());
    EXPECT_FALSE(MouseEventsWantedByBuild());
    build->m_UsesOnMouseEvents = true;
    EXPECT_TRUE(MouseEventsWantedByBuild());

    // Drives the engine's entry point directly instead of Pass: x 10 puts A under the pointer,
    // then x 80 puts B there.
    m_Input->m_MousePosition = Vector2f(10.0f, 10.0f);
    SendMouseEventsPass(1);
    m_Input->m_MousePosition = Vector2f(80.0f, 10.0f);
    // Drops the Enter and Over that A received in the first pass.
    ReceiverCalls().clear();
    SendMouseEventsPass(1);
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:OnMouseExit", "2:OnMouseEnter", "2:OnMouseOver"}));
    SetManagerInTable(kBuildSettingsSlot, previous);
}
} // namespace
