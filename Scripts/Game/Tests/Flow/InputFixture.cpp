#include "Scripts/Game/Tests/Flow/InputFixture.h"

#include <cmath>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/physics/PhysicsModule.h"
#include "Runtime/physics/SphereCollider.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/Rect.h"

namespace GameTests
{
namespace
{
// The physics classes: the manager brings the physics scene up.
const TestClassRegistration s_InputRegisterPhysics(&::RegisterPhysicsClasses);
// The effect pool looks for particle emitters in the touch effect.
const TestClassRegistration s_InputRegisterParticles(&::RegisterLegacyParticleClasses);

// For the two MonoBehaviour doubles with callbacks, the methods are registered along with the
// class, so that the script runtime knows them by name as well. A callback added to one of these
// doubles needs its own entry here.
const bool s_InputTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<TapReceiverDouble>(
            "GameTests", "TapReceiverDouble",
            [](ambrel::ClassBuilder<TapReceiverDouble>& c)
            { c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(TapReceiverDouble, OnTapped); });
        image.Add<TowerInputDouble>("GameTests", "TowerInputDouble",
                                    [](ambrel::ClassBuilder<TowerInputDouble>& c) { c.Parent<tovanix::Tower>(); });
        image.Add<DraggedDouble>("GameTests", "DraggedDouble",
                                 [](ambrel::ClassBuilder<DraggedDouble>& c)
                                 {
                                     c.Parent<VeltoEngine::MonoBehaviour>()
                                         .VELTO_METHOD(DraggedDouble, OnDragDropped)
                                         .VELTO_METHOD(DraggedDouble, OnDragReleased);
                                 });
        image.Add<TowerSelectDouble>("GameTests", "TowerSelectDouble",
                                     [](ambrel::ClassBuilder<TowerSelectDouble>& c)
                                     { c.Parent<tovanix::GUIMenuTowerSelect>(); });
        image.Add<CameraStandIn>("GameTests", "CameraStandIn",
                                 [](ambrel::ClassBuilder<CameraStandIn>& c)
                                 { c.Parent<VeltoEngine::MonoBehaviour>(); });
    });

// The main camera's component and transform.
System::Object* s_InputMainCamera = nullptr;

// Asks the transform each time, so a camera moved by a script is seen at once. It needs the main
// camera that BuildInputBattle sets up, so the conversions below cannot be used before that.
VeltoEngine::Vector3 InputCameraPosition()
{
    return Ref<VeltoEngine::Component>::FromObject(s_InputMainCamera)->get_transform()->get_position();
}

// World units per pixel: the view is 2 * size high.
float InputWorldPerPixel()
{
    return 2.0f * World().cameraSize / static_cast<float>(World().height);
}

// Measures from the centre of the screen, which lies at the camera's x and z. Take an 800 by 600
// screen, size 3 and the camera at (0, 10, 0): a pixel is 2 * 3 / 600 = 0.01 units, so pixel (500,
// 300) at depth 10 becomes (1, 0, 0).
Vector3f InputScreenToWorld(float sx, float sy, float depth)
{
    const VeltoEngine::Vector3 camera = InputCameraPosition();
    const float unit = InputWorldPerPixel();
    return Vector3f(camera.x + (sx - 0.5f * static_cast<float>(World().width)) * unit, camera.y - depth,
                    camera.z + (sy - 0.5f * static_cast<float>(World().height)) * unit);
}

// ---- stand-in natives ----
VeltoEngine::Camera* InputGetMain()
{
    // Null until BuildInputBattle has run and again after TearDown, so scripts then find no main
    // camera.
    return static_cast<VeltoEngine::Camera*>(s_InputMainCamera);
}
float InputGetSize(VeltoEngine::Camera*)
{
    // The camera argument is ignored here and in the other camera natives, because there is one
    // view and World() describes it.
    return World().cameraSize;
}
void InputSetSize(VeltoEngine::Camera*, float size)
{
    World().cameraSize = size;
}
float InputGetAspect(VeltoEngine::Camera*)
{
    // Both sides are converted first, since whole-number division would turn 800 / 600 into 1
    // instead of about 1.33.
    return static_cast<float>(World().width) / static_cast<float>(World().height);
}
float InputGetFarClip(VeltoEngine::Camera*)
{
    return World().farClip;
}
void InputSetRect(VeltoEngine::Camera*, VeltoEngine::Rect* rect)
{
    // The rectangle is just kept for a test to read. The conversions do not use it and go on
    // treating the view as the full screen.
    World().rect = *rect;
}
void InputScreenToWorldNative(VeltoEngine::Camera*, Vector3f* screen, Vector3f* world)
{
    *world = InputScreenToWorld(screen->x, screen->y, screen->z);
}
// Viewport coordinates run from 0 to 1 across the screen, so they are scaled to pixels first:
// (0.5, 0.5) is the centre and ends up at the camera's x and z.
void InputViewportToWorld(VeltoEngine::Camera*, Vector3f* viewport, Vector3f* world)
{
    *world = InputScreenToWorld(viewport->x * static_cast<float>(World().width),
                                viewport->y * static_cast<float>(World().height), viewport->z);
}
// The inverse of InputScreenToWorld. With the numbers given there, (1, 0, 0) goes back to pixel
// (500, 300) with depth 10 - 0 = 10. A change to one of the two must be made in the other.
void InputWorldToScreen(VeltoEngine::Camera*, Vector3f* world, Vector3f* screen)
{
    const VeltoEngine::Vector3 camera = InputCameraPosition();
    const float unit = InputWorldPerPixel();
    *screen = Vector3f((world->x - camera.x) / unit + 0.5f * static_cast<float>(World().width),
                       (world->z - camera.z) / unit + 0.5f * static_cast<float>(World().height), camera.y - world->y);
}
void InputScreenPointToRay(VeltoEngine::Camera*, Vector3f* screen, VeltoEngine::Ray* ray)
{
    // Depth 0 puts this point at the camera's own height, not on the ground. The view is
    // orthographic, so the rays are parallel and they all point straight down from there.
    const Vector3f ground = InputScreenToWorld(screen->x, screen->y, 0.0f);
    ray->m_Origin = VeltoEngine::Vector3(ground.x, ground.y, ground.z);
    ray->m_Direction = VeltoEngine::Vector3(0.0f, -1.0f, 0.0f);
}
// The engine's RaycastAll, counted: the rays go through the physics scene,
// and the tests can tell when no ray was cast at all.
using InputRaycastAllCall = Array<VeltoEngine::RaycastHit>*(Vector3f*, Vector3f*, float, int32_t, int32_t);
// The engine's own function, saved by EnsureInputNatives before the counting version takes its
// place.
InputRaycastAllCall* s_InputEngineRaycastAll = nullptr;

Array<VeltoEngine::RaycastHit>* InputRaycastAll(Vector3f* origin, Vector3f* direction, float distance, int32_t mask,
                                                int32_t triggers)
{
    // Counts the call whether or not it hits anything. The result comes unchanged from the engine.
    ++World().raycasts;
    return s_InputEngineRaycastAll(origin, direction, distance, mask, triggers);
}
int32_t InputTouchCount()
{
    return static_cast<int32_t>(World().touches.size());
}
void InputGetTouch(int32_t index, void* touch)
{
    // A bad index raises a script exception instead of reading past the end of the vector. With
    // two touches, 0 and 1 are valid.
    if (index < 0 || index >= InputTouchCount())
        Raise<System::ArgumentException>("Index out of bounds.");
    *static_cast<VeltoEngine::Touch*>(touch) = World().touches[static_cast<size_t>(index)];
}
int32_t InputMouseHeld(int32_t button)
{
    // Only button 0 is played, and any other reads as not pressed. Held, down and up are separate
    // flags that a test sets itself: none follows from another, and these functions do not clear
    // them after a read.
    return button == 0 && World().mouseHeld ? 1 : 0;
}
int32_t InputMouseDown(int32_t button)
{
    return button == 0 && World().mouseDown ? 1 : 0;
}
int32_t InputKeyDown(int32_t key)
{
    // A keyDown of 0 stands for no key, so asking for key 0 must not count as a match.
    return key != 0 && key == World().keyDown ? 1 : 0;
}
int32_t InputMouseUp(int32_t button)
{
    return button == 0 && World().mouseUp ? 1 : 0;
}
void InputMousePosition(Vector3f* position)
{
    *position = Vector3f(World().mouse.x, World().mouse.y, World().mouse.z);
}
void InputMouseScroll(Vector2f* value)
{
    *value = Vector2f(World().scroll.x, World().scroll.y);
}
void InputAcceleration(Vector3f* value)
{
    *value = Vector3f(World().acceleration.x, World().acceleration.y, World().acceleration.z);
}
// Accepts the setting and drops it, so scripts can make the call without touching a device. The
// sleep timeout below is treated the same way.
void InputSetMultiTouch(int32_t) {}
int32_t InputDeviceOrientation()
{
    return World().deviceOrientation;
}
int32_t InputScreenWidth()
{
    return World().width;
}
int32_t InputScreenHeight()
{
    return World().height;
}
int32_t InputGetOrientation()
{
    return World().orientation;
}
void InputSetOrientation(int32_t orientation)
{
    World().orientation = orientation;
    // The value above is what scripts read back. This list keeps the whole sequence, repeats
    // included: setting 3 twice leaves two entries.
    World().orientationSets.push_back(orientation);
}
void InputSetSleepTimeout(int32_t) {}
float InputTime()
{
    // Stands still unless World().time is changed, as TouchFrame does, so tests that depend on
    // durations do not vary with the speed of the machine.
    return World().time;
}

// The physics manager in its slot with the module installed, reset to its
// defaults (a scene without the last test's colliders' pairs).
void EnsureInputPhysics()
{
    auto* manager = static_cast<PhysicsManager*>(GetManagerFromTable(kPhysicsManagerSlot));
    // The manager is created and the module installed once, and both are then kept for later
    // tests. The reset and load steps below run each time.
    if (manager == nullptr)
    {
        manager = static_cast<PhysicsManager*>(
            Object::Produce(PhysicsManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kPhysicsManagerSlot, manager);
        InstallPhysicsModule();
    }
    manager->Reset();
    manager->OnLoaded(0);
}

void EnsureInputNatives()
{
    static bool s_Ready = false;
    // Running the registration again would do more than waste time: the RaycastAll lookup would
    // then find InputRaycastAll itself, which would go on calling itself without end.
    if (s_Ready)
        return;
    s_Ready = true;
    ambrel::AddInternalCall("VeltoEngine.Camera::get_main", &InputGetMain);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_orthographicSize", &InputGetSize);
    ambrel::AddInternalCall("VeltoEngine.Camera::set_orthographicSize", &InputSetSize);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_aspect", &InputGetAspect);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_farClipPlane", &InputGetFarClip);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_set_rect", &InputSetRect);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", &InputScreenToWorldNative);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint", &InputViewportToWorld);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_WorldToScreenPoint", &InputWorldToScreen);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay", &InputScreenPointToRay);
    // Must happen before the replacement is registered under the same name. The typeid gives the
    // signature the pointer is cast to, which has to agree with InputRaycastAllCall.
    s_InputEngineRaycastAll = reinterpret_cast<InputRaycastAllCall*>(const_cast<void*>(ambrel::ResolveTypedInternalCall(
        "VeltoEngine.Physics::INTERNAL_CALL_RaycastAll",
        typeid(Array<VeltoEngine::RaycastHit> * (Vector3f*, Vector3f*, float, int32_t, int32_t)))));
    // Without the engine's function there is nothing to forward to, so the counting version is not
    // installed and the test is marked as failed.
    if (s_InputEngineRaycastAll == nullptr)
        ADD_FAILURE() << "the engine's RaycastAll native is not registered";
    else
        ambrel::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_RaycastAll", &InputRaycastAll);
    ambrel::AddInternalCall("VeltoEngine.Input::get_touchCount", &InputTouchCount);
    ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_CALL_GetTouch", &InputGetTouch);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButton", &InputMouseHeld);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonDown", &InputMouseDown);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonUp", &InputMouseUp);
    ambrel::AddInternalCall("VeltoEngine.Input::GetKeyDownInt", &InputKeyDown);
    ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_get_mousePosition", &InputMousePosition);
    ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_get_acceleration", &InputAcceleration);
    ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_get_mouseScrollDelta", &InputMouseScroll);
    ambrel::AddInternalCall("VeltoEngine.Input::set_multiTouchEnabled", &InputSetMultiTouch);
    ambrel::AddInternalCall("VeltoEngine.Input::get_deviceOrientation", &InputDeviceOrientation);
    ambrel::AddInternalCall("VeltoEngine.Screen::get_width", &InputScreenWidth);
    ambrel::AddInternalCall("VeltoEngine.Screen::get_height", &InputScreenHeight);
    ambrel::AddInternalCall("VeltoEngine.Screen::get_orientation", &InputGetOrientation);
    ambrel::AddInternalCall("VeltoEngine.Screen::set_orientation", &InputSetOrientation);
    ambrel::AddInternalCall("VeltoEngine.Screen::set_sleepTimeout", &InputSetSleepTimeout);
    ambrel::AddInternalCall("VeltoEngine.Time::get_time", &InputTime);
    // The tags the battlefield's objects carry.
    TagManager* tags = TagManagerInstance();
    // AddBox sets tags by name, so the names have to be known to the tag manager first. Each one
    // gets a number of its own.
    tags->RegisterTag(TagManager::kFirstGameTag + 101, tovanix::texts::kTapTargetTag);
    tags->RegisterTag(TagManager::kFirstGameTag + 102, tovanix::texts::kPickupTag);
    tags->RegisterTag(TagManager::kFirstGameTag + 103, tovanix::texts::kTowerTag);
}
} // namespace

InputWorld& World()
{
    static InputWorld s_World;
    return s_World;
}

// ---- doubles ----
void TapReceiverDouble::OnTapped(VeltoEngine::Vector3)
{
    // Records who was tapped and leaves the position out: an object called "Target" gives "Tap
    // Target".
    Calls().push_back("Tap " + get_gameObject()->get_name()->ToUtf8());
}

void TowerInputDouble::Select()
{
    // Takes the place of the tower's own selection, so a test sees that the call arrived without
    // its effects.
    Calls().push_back("Tower.Select " + get_gameObject()->get_name()->ToUtf8());
}

void DraggedDouble::OnDragDropped()
{
    Calls().push_back("Dropped " + get_gameObject()->get_name()->ToUtf8());
}

void DraggedDouble::OnDragReleased(bool released)
{
    Calls().push_back("Released " + get_gameObject()->get_name()->ToUtf8() + (released ? " true" : " false"));
    // Starts the next drag from inside the release of the current one, which tests that Drag copes
    // with being called again before it has finished. m_Next is not cleared, so each further
    // release grabs it again.
    if (m_Next.GetObject() != nullptr)
        tovanix::Level::get_Instance()->drag->Grab(m_Next, 9, 0.0f, 0.0f);
}

// ---- the fixture ----
void InputFixture::SetUp()
{
    BattleFixture::SetUp();
    // The physics scene the taps' rays are cast into.
    EnsureInputPhysics();
    EnsureInputNatives();
    // Clears touches, buttons, counters and time left by the last test. It has to come before a
    // test fills in its own values.
    World() = InputWorld();
    // Static data lives as long as the process, so the class's static constructor is run by hand
    // to give each test the same starting values.
    tovanix::TouchController::StaticConstructor();
    tovanix::TapSelection::SetInputEnabled(true);
}

void InputFixture::BuildInputBattle()
{
    // The camera and the input objects first: the level's awake step finds
    // the intro on the main camera, and their frames run from the first one.
    GameObject* cameraObject = NewScriptTestObject("Battle Camera");
    m_Objects.push_back(cameraObject);
    ::MonoBehaviour* standIn = AddScript<CameraStandIn>(*cameraObject);
    // The main camera's script object, on the camera object's component
    // (the stand-in natives answer for the camera itself).
    mainCamera = New<VeltoEngine::Camera>();
    // The script camera finds its object and transform through this pointer, so it must be set
    // before get_transform is called below.
    mainCamera->m_CachedPtr = standIn;
    // A plain pointer that does not keep the camera alive. The mainCamera reference does that.
    s_InputMainCamera = mainCamera.Get();
    cameraTransform = mainCamera->get_transform();
    // AddBox places its targets at height 0, so the camera must stand above them for the downward
    // rays to reach them.
    cameraTransform->set_position(VeltoEngine::Vector3(0.0f, 10.0f, 0.0f));
    intro = AddTo<tovanix::CameraIntroZoom>(cameraObject);
    // Straight lines from (0, 0) to (1, 1) make expected values easy to work out: a quarter of the
    // way in time is a quarter of the way in position and size.
    intro->positionCurve = VeltoEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    intro->sizeCurve = VeltoEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    cameraInput = AddTo<tovanix::CameraInput>(cameraObject);

    GameObject* inputObject = NewScriptTestObject("Battle Input");
    m_Objects.push_back(inputObject);
    touch = AddTo<tovanix::TouchController>(inputObject);
    tap = AddTo<tovanix::TapSelection>(inputObject);
    helper = AddTo<tovanix::HelperClass>(inputObject);
    GameObject* dragObject = NewScriptTestObject("Drag");
    m_Objects.push_back(dragObject);
    drag = AddTo<tovanix::Drag>(dragObject);

    // Creates the level, the GUI and the menus, so the links between them and the input objects
    // can be made only after this line.
    BuildBattle();
    level->drag = drag;
    // The battle keeps these under their general types. The casts give tests access to what the
    // doubles add.
    guiDouble = Cast<GUICameraDouble>(gui);
    screens = Cast<ScreenStackDouble>(gui->screenStack);
    touch->screenStack = screens;
    towerMenu = Cast<TowerMenuDouble>(tovanix::TowerMenu::get_Instance());
    GameObject* menus = NewScriptTestObject("Tower Select");
    m_Objects.push_back(menus);
    AddTo<TowerSelectDouble>(menus);
    // Drops what was logged while building, so a test's log starts with its own input.
    Calls().clear();
}

// Makes a sphere, not a box: half is the radius around (x, 0, z). With half 1, a tap 0.9 off in
// both x and z passes about 1.27 from the centre and misses. A null tag leaves the object's tag as
// it is.
GameObject* InputFixture::AddBox(const char* name, int32_t layer, float x, float z, float half, const char* tag)
{
    GameObject* object = NewScriptTestObject(name);
    m_Objects.push_back(object);
    auto* collider = NewTestObject<::SphereCollider>();
    collider->m_Radius = half;
    object->AddComponentInternal(collider);
    Ref<VeltoEngine::Collider> wrapper = Ref<VeltoEngine::Collider>::FromObject(ScriptWrapperOf(collider));
    Ref<VeltoEngine::GameObject> scriptObject = wrapper->get_gameObject();
    scriptObject->set_layer(layer);
    if (tag != nullptr)
        scriptObject->set_tag(tovanix::Text(tag));
    // Height 0 is the plane that ScreenOf works with, so ScreenOf(x, z) gives the pixel right over
    // the centre.
    scriptObject->get_transform()->set_position(VeltoEngine::Vector3(x, 0.0f, z));
    return object;
}

VeltoEngine::Touch InputFixture::MakeTouch(int32_t finger, int32_t phase, float x, float y)
{
    // The braces zero the fields that are not set here. The position is in pixels, as ScreenOf
    // returns it.
    VeltoEngine::Touch made{};
    made.m_FingerId = finger;
    made.m_Position = VeltoEngine::Vector2(x, y);
    made.m_Phase = phase;
    return made;
}

void InputFixture::TouchFrame()
{
    // Time moves first, so the touch step already sees the new value: with a frameDelta of 0.1,
    // the third call after a reset runs at about 0.3. This runs the touch controller's step alone,
    // not a whole script frame.
    World().time += Natives().frameDelta;
    touch->Update();
}

// Gives the pixel that shows a point on the ground, for use in touches and mouse positions. It
// repeats the arithmetic of InputWorldToScreen with z left at 0, so the two must be kept in step
// or taps will land beside their targets.
VeltoEngine::Vector3 InputFixture::ScreenOf(float x, float z)
{
    const float unit = 2.0f * World().cameraSize / static_cast<float>(World().height);
    const VeltoEngine::Vector3 camera = cameraTransform->get_position();
    return VeltoEngine::Vector3((x - camera.x) / unit + 0.5f * static_cast<float>(World().width),
                                (z - camera.z) / unit + 0.5f * static_cast<float>(World().height), 0.0f);
}

void InputFixture::TearDown()
{
    // The pointer leads to a component on the camera object, which the battle's teardown destroys,
    // so it is cleared first. The check covers tests that never built the input battle.
    if (mainCamera.GetObject() != nullptr)
        mainCamera->m_CachedPtr = nullptr;
    BattleFixture::TearDown();
    s_InputMainCamera = nullptr;
    mainCamera = nullptr;
    // Dropped after the battle's teardown, so that these references do not hold on to scripts
    // whose objects are gone.
    touch = nullptr;
    tap = nullptr;
    helper = nullptr;
    cameraInput = nullptr;
    intro = nullptr;
    drag = nullptr;
    cameraTransform = nullptr;
    screens = nullptr;
    guiDouble = nullptr;
    towerMenu = nullptr;
    // Every listener left with its object; the process-wide flags go back.
    auto& events = Statics<tovanix::TouchController>();
    // The objects are destroyed by now, and their scripts should have taken their listeners with
    // them. One left over would still be called in later tests, so it is reported in the test that
    // caused it, before the static data is reset below.
    EXPECT_EQ(events.TouchBegan.GetObject(), nullptr);
    EXPECT_EQ(events.TouchHeld.GetObject(), nullptr);
    EXPECT_EQ(events.TouchEnded.GetObject(), nullptr);
    EXPECT_EQ(events.BackRequested.GetObject(), nullptr);
    tovanix::TouchController::StaticConstructor();
    tovanix::TapSelection::SetInputEnabled(true);
    // Shared by the whole process, so an aspect worked out for one test's screen size would
    // otherwise still be there for the next.
    Statics<tovanix::CameraAspectSize>().sharedAspect = 0.0f;
}
} // namespace GameTests
