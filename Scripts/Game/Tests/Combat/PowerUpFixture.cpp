/*
 * Runs the real AbilityManager inside the coin tests' scene, with the engine's input, screen,
 * camera and resource calls replaced by functions that read test data. A test writes to
 * TestInput() and TestResources(), the game code reads those values through the replaced calls,
 * and the power-up events come back as text lines in Calls(), which Count searches. SetUp builds
 * on the base fixture and resets this shared state for each test. TearDown detaches the handlers
 * and destroys the effect objects before the base fixture is taken down.
 */
#include "Scripts/Game/Tests/Combat/PowerUpFixture.h"

#include <algorithm>

#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/Meteor.h"
#include "Scripts/VeltoEngine/Camera.h"

namespace GameTests
{
namespace
{
// Initialising this constant hands the class over during static initialisation, ahead of the SetUp
// that adds it as a script. GUICameraDouble is named as its parent.
const bool s_PowerUpTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<PowerUpGuiDouble>("GameTests", "PowerUpGuiDouble",
                                    [](ambrel::ClassBuilder<PowerUpGuiDouble>& c) { c.Parent<GUICameraDouble>(); });
    });

// The button index is ignored, so the held flag answers for whichever button is asked about. The
// released flag below works the same way.
int32_t PowerUpMouseHeld(int32_t)
{
    return TestInput().held ? 1 : 0;
}
int32_t PowerUpMouseUp(int32_t)
{
    return TestInput().released ? 1 : 0;
}
int32_t PowerUpMouseDown(int32_t)
{
    // A press is never reported; tests describe only holding and releasing.
    return 0;
}
void PowerUpMousePosition(Vector3f* out)
{
    *out = Vector3f(TestInput().mouse.x, TestInput().mouse.y, TestInput().mouse.z);
}
int32_t PowerUpKey(int32_t key)
{
    // Only key 32, the space bar, is ever reported, and only while boostKey is set.
    return key == 32 && TestInput().boostKey ? 1 : 0;
}
void PowerUpAcceleration(Vector3f* out)
{
    *out = Vector3f(TestInput().acceleration.x, TestInput().acceleration.y, TestInput().acceleration.z);
}
int32_t PowerUpOrientation()
{
    return TestInput().orientation;
}
int32_t PowerUpCameraCount()
{
    return TestInput().cameras;
}
int32_t PowerUpAllCameras(Array<VeltoEngine::Camera>* cameras)
{
    // Limited by the array's length, so a caller passing a short array is not written past its
    // end. Each slot filled gets the same main camera, and the return value is the number of slots
    // filled.
    const int32_t count = std::min(TestInput().cameras, cameras->Count());
    for (int32_t i = 0; i < count; ++i)
        (*cameras)[i] = VeltoEngine::Camera::get_main();
    return count;
}

VeltoEngine::Object* PowerUpResourcesLoad(System::String* path, System::Type*)
{
    Ref<ResourceList> list = TestResources();
    // A null path, or a list already released by TearDown, ends the loop at once and gives null.
    // Otherwise the first resource with exactly this name wins, and the requested type is not
    // looked at.
    for (int32_t i = 0; path != nullptr && list.GetObject() != nullptr && i < list->Count(); ++i)
        if ((*list)[i]->get_name()->ToUtf8() == path->ToUtf8())
            return (*list)[i].Get();
    return nullptr;
}

// Destroys the root objects carrying T (meteors made by the shower).
template <typename T>
void DestroyStray()
{
    Ref<Array<T>> left = Ref<Array<T>>::FromObject(VeltoEngine::Object::FindObjectsOfType(TypeOf<T>()).GetObject());
    for (int32_t i = 0; left.GetObject() != nullptr && i < left->Count(); ++i)
    {
        // Destroying an earlier entry may have taken this one with it, so each is checked again
        // just before use.
        if (!VeltoEngine::Object::Exists((*left)[i]))
            continue;
        GameObject* native = NativeOf((*left)[i]->get_gameObject());
        // Objects with a parent are left to whoever owns that parent, and those with children are
        // left alone as well.
        if (native != nullptr && native->GetTransform()->GetParent() == nullptr &&
            native->GetTransform()->GetChildrenCount() == 0)
            DestroyScriptTestObject(native);
    }
}

void EnsurePowerUpNatives()
{
    // The calls are registered once per process. They look up TestInput() and TestResources() each
    // time they run, so a new test needs new data but no new registration.
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButton", &PowerUpMouseHeld);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonUp", &PowerUpMouseUp);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonDown", &PowerUpMouseDown);
    ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_get_mousePosition", &PowerUpMousePosition);
    ambrel::AddInternalCall("VeltoEngine.Input::GetKeyInt", &PowerUpKey);
    ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_get_acceleration", &PowerUpAcceleration);
    ambrel::AddInternalCall("VeltoEngine.Screen::get_orientation", &PowerUpOrientation);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_allCamerasCount", &PowerUpCameraCount);
    ambrel::AddInternalCall("VeltoEngine.Camera::GetAllCameras", &PowerUpAllCameras);
    ambrel::AddInternalCall("VeltoEngine.Resources::Load", &PowerUpResourcesLoad);
}
} // namespace

PowerUpInput& TestInput()
{
    // One instance for the whole process. SetUp assigns a default value to it instead of replacing
    // it, so no input carries over from one test to the next.
    static PowerUpInput s_Input;
    return s_Input;
}

namespace
{
struct PowerUpStatics
{
    Ref<ResourceList> resources;
};
PowerUpStatics s_PowerUpStatics;
} // namespace

Ref<ResourceList>& TestResources()
{
    // Returned by reference, so SetUp can install a new list and TearDown can drop it.
    return s_PowerUpStatics.resources;
}

void PowerUpFixture::SetUp()
{
    // Comes first because m_Root and the scene behind it are used below.
    CoinFixture::SetUp();
    EnsurePowerUpNatives();
    TestInput() = PowerUpInput();
    TestResources() = New<ResourceList>();
    // The real manager takes over the battle double's slot.
    Statics<tovanix::SingletonBehaviour<tovanix::AbilityManager>>().m_Instance = nullptr;
    GameObject* managerObject = MakeObject("Abilities", m_Root);
    abilities = ScriptOf<tovanix::AbilityManager>(AddScript<tovanix::AbilityManager>(*managerObject));
    GameObject* guiObject = MakeObject("PowerUp GUI", m_Root);
    powerUpGui = ScriptOf<PowerUpGuiDouble>(AddScript<PowerUpGuiDouble>(*guiObject));

    // Makes a handler that logs its label and the power-up type, so the end of type 2 becomes
    // "Ended 2". Only the pointer to the label is captured, which is fine for the string literals
    // passed here.
    auto record = [](const char* what)
    { return [what](int32_t type) { Calls().push_back(std::string(what) + " " + std::to_string(type)); }; };
    // The handlers are kept because TearDown must pass these same objects to the remove calls.
    s_Collected = tovanix::PowerUpEventHandler::FromLambda(record("Collected"));
    s_Started = tovanix::PowerUpEventHandler::FromLambda(record("Started"));
    s_Ended = tovanix::PowerUpEventHandler::FromLambda(record("Ended"));
    tovanix::AbilityManager::add_PowerUpCollected(s_Collected);
    tovanix::AbilityManager::add_PowerUpStarted(s_Started);
    tovanix::AbilityManager::add_PowerUpEnded(s_Ended);
    s_Spawned = tovanix::TemplateEventHandler::FromLambda(
        [](Ref<tovanix::Template> pickup)
        { Calls().push_back("Spawned " + std::to_string(pickup->GetPowerUpType())); });
    s_Lost = tovanix::TemplateEventHandler::FromLambda([](Ref<tovanix::Template>) { Calls().push_back("Lost"); });
    tovanix::Template::add_Spawned(s_Spawned);
    tovanix::Template::add_Lost(s_Lost);
    // Comes last, so calls logged while the scene was being built don't count in a test.
    Calls().clear();
}

void PowerUpFixture::TearDown()
{
    // The events belong to the classes and not to one manager. A handler left attached would go on
    // logging in later tests.
    tovanix::AbilityManager::remove_PowerUpCollected(s_Collected);
    tovanix::AbilityManager::remove_PowerUpStarted(s_Started);
    tovanix::AbilityManager::remove_PowerUpEnded(s_Ended);
    tovanix::Template::remove_Spawned(s_Spawned);
    tovanix::Template::remove_Lost(s_Lost);
    s_Collected = s_Started = s_Ended = nullptr;
    s_Spawned = s_Lost = nullptr;
    Statics<tovanix::GUICamera>().Instance = gui;
    // Effect objects made from prefabs live outside the fixture's roots.
    auto destroy = [](Ref<VeltoEngine::GameObject> instance)
    {
        if (VeltoEngine::Object::Exists(instance))
            if (GameObject* native = NativeOf(instance))
                DestroyScriptTestObject(native);
    };
    // These instances are reached through the manager, so they must go before its reference is
    // dropped below.
    destroy(abilities->slowCloudInstance);
    destroy(abilities->stormCloudInstance);
    destroy(abilities->tornadoInstance);
    destroy(abilities->crasherInstance);
    // The manager fields destroyed above hold no meteors, so these have to be found by type.
    DestroyStray<tovanix::Meteor>();
    abilities = nullptr;
    powerUpGui = nullptr;
    TestResources() = nullptr;
    CoinFixture::TearDown();
    // Cleared after the base has finished, so the next test does not start with this test's
    // manager in the slot.
    Statics<tovanix::SingletonBehaviour<tovanix::AbilityManager>>().m_Instance = nullptr;
}

// Wires by hand the references a button needs: an icon quad on a child object, and a hint that is
// a separate object under the root and starts hidden.
Ref<tovanix::GUIButtonPowerUp> PowerUpFixture::MakeButton(const std::string& name)
{
    GameObject* object = MakeObject(name, m_Root);
    GameObject* iconObject = MakeObject(name + " icon", object);
    auto* filter = NewTestObject<MeshFilter>();
    iconObject->AddComponentInternal(filter);
    Ref<tovanix::FastGUITextureC> quad =
        ScriptOf<tovanix::FastGUITextureC>(AddScript<tovanix::FastGUITextureC>(*iconObject));
    GameObject* hint = MakeObject(name + " hint", m_Root);
    Ref<tovanix::GUIButtonPowerUp> button =
        ScriptOf<tovanix::GUIButtonPowerUp>(AddScript<tovanix::GUIButtonPowerUp>(*object));
    button->icon = quad;
    button->hint = ScriptObject(hint);
    button->hint->SetActive(false);
    return button;
}

void PowerUpFixture::SetSlots(Ref<tovanix::GUIButtonPowerUp> first, Ref<tovanix::GUIButtonPowerUp> second)
{
    // A null second button gives an array of one slot, not two slots with an empty one.
    abilities->slots = Array<tovanix::GUIButtonPowerUp>::New(second.GetObject() != nullptr ? 2 : 1);
    (*abilities->slots)[0] = first;
    if (second.GetObject() != nullptr)
        (*abilities->slots)[1] = second;
}

void PowerUpFixture::TapAndCollect(Ref<tovanix::Template> pickup)
{
    pickup->OnTapped(pickup->GetPosition());
    // The tap is handed over directly, without going through the mouse. The frame after it lets
    // the pickup react.
    Frame();
}

void PowerUpFixture::FrameWithManager()
{
    Frame();
    // Frame alone does not step the manager. It is updated once here, after the scene, so one call
    // advances the timed effects by exactly one frame.
    abilities->Update();
}

int32_t PowerUpFixture::Count(const std::string& line)
{
    // Whole lines are compared, so "Ended 2" does not also count a line that merely begins that
    // way.
    return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), line));
}
} // namespace GameTests
