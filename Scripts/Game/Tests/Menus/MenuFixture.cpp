/*
 * Replaces the native calls behind the menu scripts with small functions that read and write one
 * shared table, and builds the objects the menu tests need. Tests put input such as the mouse,
 * cameras or planes into MenuState and read colours, texts and settings back from it. Entries are
 * keyed by object address, so a renderer or text needs no engine object behind it, while colliders
 * and cameras are real components whose queries are answered here. The calls are registered once
 * per process, and the table is replaced around each test.
 */
#include "Scripts/Game/Tests/Menus/MenuFixture.h"

#include <bit>
#include <limits>

#include "Runtime/camera/Camera.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/Renderer.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Bounds.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Vector3;

// A material of the doubles: nothing but an identity for the colour table.
class MenuTestMaterial : public VeltoEngine::Material
{
public:
    static void DescribeClass(ambrel::ClassBuilder<MenuTestMaterial>& c) { c.Parent<VeltoEngine::Material>(); }
};
// A renderer of the doubles: a renderer wrapper with no engine object behind
// it (the natives only look at its address); it keeps its material alive for
// the collector, which does not see the natives' table.
class MenuTestRenderer : public VeltoEngine::Renderer
{
public:
    Ref<MenuTestMaterial> material;
    static void DescribeClass(ambrel::ClassBuilder<MenuTestRenderer>& c)
    {
        // Registering the field is what lets the collector follow it. The natives' table holds the
        // material by bare address and would be left dangling if the material were collected.
        c.Parent<VeltoEngine::Renderer>().VELTO_FIELD(MenuTestRenderer, material);
    }
};
// Gives a test object a script handle to reach its game object.
class MenuTestAnchor : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<MenuTestAnchor>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); }
};

// A level whose battle start-up does not run.
class MenuTestLevel : public tovanix::Level
{
public:
    // OnDestroy is empty as well, so this level does not take itself out of Level's static
    // Instance; MenuFixture::TearDown does that.
    void Awake() {}
    void Start() {}
    void OnDestroy() {}
    static void DescribeClass(ambrel::ClassBuilder<MenuTestLevel>& c) { c.Parent<tovanix::Level>(); }
};

// Initialised before main runs, so the classes are announced before a test can ask for them. The
// constant exists only to make that call happen.
const bool kMenuFixtureClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<MenuTestLevel>("GameTests", "MenuTestLevel");
        image.Add<MenuTestMaterial>("GameTests", "MenuTestMaterial");
        image.Add<MenuTestRenderer>("GameTests", "MenuTestRenderer");
        image.Add<MenuTestAnchor>("GameTests", "MenuTestAnchor");
    });
// Real colliders and cameras on the test objects; their queries are doubles.
const TestClassRegistration s_MenuPhysicsClasses(&RegisterPhysicsClasses);
const TestClassRegistration s_MenuCameraClass(&::Camera::RegisterClass);
// Known to the registry, so that a renderer lookup on an object without one
// answers null.
const TestClassRegistration s_MenuRendererClass(
    []
    {
        ::Renderer::RegisterClass();
        MeshRenderer::RegisterClass();
    });

// Only x and y of the origin are compared, because the rays made here run straight along z. The
// edges belong to the rectangle, so two buttons that share an edge are both hit on it.
bool MenuRayHits(const MenuColliderRecord& record, const VeltoEngine::Ray* ray)
{
    const float x = ray->m_Origin.x;
    const float y = ray->m_Origin.y;
    return x >= record.x0 && x <= record.x1 && y >= record.y0 && y <= record.y1;
}

void MenuScreenPointToRay(VeltoEngine::Camera*, Vector3f* point, VeltoEngine::Ray* ray)
{
    // The ray starts at z = -100, which is why the raycasts below report depth + 100 as the
    // distance: a button at depth 5 is 105 away.
    ray->m_Origin = Vector3(point->x, point->y, -100.0f);
    ray->m_Direction = Vector3(0.0f, 0.0f, 1.0f);
}

int32_t MenuColliderRaycast(VeltoEngine::Collider* collider, VeltoEngine::Ray* ray, VeltoEngine::RaycastHit* hit, float)
{
    // A collider without an entry counts as missed. This query is about one given collider, so
    // layer, object activity and the maximum distance play no part, unlike in MenuPhysicsRaycast.
    auto found = MenuState().colliders.find(collider);
    if (found == MenuState().colliders.end() || !MenuRayHits(found->second, ray))
        return 0;
    hit->m_Distance = found->second.depth + 100.0f;
    hit->m_Collider = Ref<VeltoEngine::Collider>(collider);
    return 1;
}

int32_t MenuPhysicsRaycast(Vector3f* origin, Vector3f*, VeltoEngine::RaycastHit* hit, float, int32_t mask, int32_t)
{
    // Recorded before the search, so a test can check the mask even when nothing is hit.
    MenuState().lastLayerMask = mask;
    VeltoEngine::Ray ray;
    ray.m_Origin = Vector3(origin->x, origin->y, origin->z);
    System::Object* best = nullptr;
    float bestDepth = std::numeric_limits<float>::infinity();
    // Looks for the smallest depth among the colliders under the point. Starting from infinity
    // lets the first match win whatever its depth.
    for (const auto& [collider, record] : MenuState().colliders)
    {
        // The layer number is a bit position: layer 5 needs the bit 32 in the mask. At equal depth
        // the record met first stays, so overlapping buttons need different depths for a definite
        // result.
        if ((mask & (1 << record.layer)) == 0 || !MenuRayHits(record, &ray) || record.depth >= bestDepth)
            continue;
        auto* component = static_cast<VeltoEngine::Component*>(collider);
        // A button on a hidden screen keeps its entry in the table, so activity has to be asked of
        // the object, parents included. Without this check a hidden button could cover a visible
        // one.
        if (!component->get_gameObject()->get_activeInHierarchy())
            continue;
        best = collider;
        bestDepth = record.depth;
    }
    if (best == nullptr)
        return 0;
    hit->m_Distance = bestDepth + 100.0f;
    hit->m_Collider = Ref<VeltoEngine::Collider>::FromObject(best);
    return 1;
}

VeltoEngine::Rigidbody* MenuAttachedBody(VeltoEngine::Collider*)
{
    return nullptr;
}

float MenuNearPlane(VeltoEngine::Camera*)
{
    return MenuState().nearPlane;
}

float MenuFarPlane(VeltoEngine::Camera*)
{
    return MenuState().farPlane;
}

VeltoEngine::Material* MenuRendererMaterial(VeltoEngine::Renderer* renderer)
{
    // at() throws for a renderer that has no entry, which shows a test at once that it passed one
    // not made by MakeRenderer.
    return static_cast<VeltoEngine::Material*>(MenuState().rendererMaterials.at(renderer));
}

int32_t MenuPropertyToId(System::String*)
{
    // Every property name gets the same id, and the material functions below ignore it. A material
    // therefore has one colour and one texture offset, whichever property a script names.
    return 7;
}

void MenuSetColor(VeltoEngine::Material* material, int32_t, ColorRGBAf* color)
{
    // bit_cast copies the bytes between the engine's colour type and the script's, and does not
    // compile if their sizes ever differ.
    MenuState().materialColors[material] = std::bit_cast<VeltoEngine::Color>(*color);
}

// A material without an entry gets a default one through operator[], so reading is never an error
// here, in contrast to the renderer lookup above.
void MenuGetColor(VeltoEngine::Material* material, int32_t, ColorRGBAf* color)
{
    *color = std::bit_cast<ColorRGBAf>(MenuState().materialColors[material]);
}

void MenuSetTextureOffset(VeltoEngine::Material* material, int32_t, Vector2f* offset)
{
    MenuState().textureOffsets[material] = std::bit_cast<VeltoEngine::Vector2>(*offset);
}

int32_t MenuMouseHeld(int32_t button)
{
    // Only button 0 is simulated; other buttons read as released whatever the state says.
    return button == 0 && MenuState().mouseHeld ? 1 : 0;
}

int32_t MenuMouseDown(int32_t button)
{
    return button == 0 && MenuState().mouseDown ? 1 : 0;
}

void MenuMousePosition(Vector3f* position)
{
    const Vector3 at = MenuState().mousePosition;
    *position = Vector3f(at.x, at.y, at.z);
}

System::String* MenuGetText(VeltoEngine::Object* text)
{
    // A text that was never set reads as an empty string, as the lookup creates the entry.
    return System::String::New(MenuState().texts[text].c_str());
}

int32_t MenuGetTextAnchor(VeltoEngine::Object* text)
{
    return MenuState().textAnchors[text];
}

void MenuSetText(VeltoEngine::Object* text, System::String* value)
{
    // A null string is stored as an empty one, so a test cannot tell the two apart afterwards.
    MenuState().texts[text] = value != nullptr ? value->ToUtf8() : std::string();
}

void MenuGetTextColor(VeltoEngine::Object* text, ColorRGBAf* color)
{
    *color = std::bit_cast<ColorRGBAf>(MenuState().textColors[text]);
}

void MenuSetTextColor(VeltoEngine::Object* text, ColorRGBAf* color)
{
    MenuState().textColors[text] = std::bit_cast<VeltoEngine::Color>(*color);
}

float MenuGetTextSize(VeltoEngine::Object* text)
{
    // Uses find instead of operator[], because an unset size must be 1: a created entry would be
    // 0, and scripts that scale the size would stay at zero.
    auto found = MenuState().textSizes.find(text);
    return found != MenuState().textSizes.end() ? found->second : 1.0f;
}

void MenuSetTextSize(VeltoEngine::Object* text, float size)
{
    MenuState().textSizes[text] = size;
}

void MenuSetRendererEnabled(VeltoEngine::Renderer* renderer, int32_t enabled)
{
    MenuState().rendererEnabled[renderer] = enabled != 0;
}

int32_t MenuGetRendererEnabled(VeltoEngine::Renderer* renderer)
{
    // A renderer whose state was never set reads as disabled, since the lookup creates a false
    // entry. Tests that need it visible first have to enable it.
    return MenuState().rendererEnabled[renderer] ? 1 : 0;
}

int32_t MenuPlayClip(VeltoEngine::Animation*, System::String* clip, int32_t)
{
    // Nothing is animated: the clip name goes to the call log and the 1 reports that playing
    // began.
    Calls().push_back("Animation.Play " + clip->ToUtf8());
    return 1;
}

int32_t MenuCameraCount()
{
    return static_cast<int32_t>(MenuState().cameras.size());
}

int32_t MenuAllCameras(Array<VeltoEngine::Camera>* cameras)
{
    int32_t written = 0;
    for (System::Object* camera : MenuState().cameras)
    {
        // The array was sized by the caller and may be shorter than the list. With three cameras
        // and room for two, two are written and 2 is returned.
        if (written >= cameras->get_Length())
            break;
        (*cameras)[written++] = Ref<VeltoEngine::Camera>::FromObject(camera);
    }
    return written;
}

void MenuBoxSize(VeltoEngine::BoxCollider* box, Vector3f* size)
{
    const Vector3 value = MenuState().boxSizes[box];
    *size = Vector3f(value.x, value.y, value.z);
}

float MenuTimeScale()
{
    // Comes from the state shared with the base fixture and not from MenuState, so replacing the
    // menu table does not reset the time scale.
    return Natives().timeScale;
}

float MenuFixedDelta()
{
    return MenuState().fixedDelta;
}

VeltoEngine::AsyncOperation* MenuLoadScene(System::String* name, int32_t, int32_t, int32_t)
{
    // The request is only logged, under the text that tests count, for example "LoadScene Loader".
    // No scene is loaded, and the caller gets null in place of an operation to wait for.
    Calls().push_back("LoadScene " + name->ToUtf8());
    return nullptr;
}

void MenuActiveScene(int32_t* handle)
{
    *handle = 1;
}

int32_t MenuSceneLoaded(int32_t)
{
    // The handle is ignored: one flag answers for whichever scene is asked about.
    return MenuState().sceneLoaded ? 1 : 0;
}

void MenuListenerVolume(float volume)
{
    MenuState().listenerVolume = volume;
}

int32_t MenuGetFullScreen()
{
    return MenuState().fullScreen ? 1 : 0;
}

void MenuSetFullScreen(int32_t value)
{
    MenuState().fullScreen = value != 0;
}

// World bounds of a renderer: a 2 x 2 x 2 box around its object.
void MenuRendererBounds(VeltoEngine::Renderer* renderer, AABB* bounds)
{
    *bounds = VeltoEngine::ToEngineValue(
        VeltoEngine::Bounds(renderer->get_transform()->get_position(), Vector3(2.0f, 2.0f, 2.0f)));
}

// The camera maps world x and y to pixels one to one; z is the depth.
void MenuIdentityPoint(VeltoEngine::Camera*, Vector3f* point, Vector3f* result)
{
    *result = *point;
}

} // namespace

void EnsureMenuNatives()
{
    // The registrations belong to the process and not to a test, so SetUp may call this each time
    // and only the first call does the work.
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    EnsureEffectsNatives();
    // The functions are found by these strings, so a key has to match the class and method name of
    // the native call exactly.
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay", &MenuScreenPointToRay);
    ambrel::AddInternalCall("VeltoEngine.Collider::INTERNAL_CALL_Internal_Raycast", &MenuColliderRaycast);
    ambrel::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast", &MenuPhysicsRaycast);
    ambrel::AddInternalCall("VeltoEngine.Collider::get_attachedRigidbody", &MenuAttachedBody);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_nearClipPlane", &MenuNearPlane);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_farClipPlane", &MenuFarPlane);
    ambrel::AddInternalCall("VeltoEngine.Renderer::get_material", &MenuRendererMaterial);
    ambrel::AddInternalCall("VeltoEngine.Shader::PropertyToID", &MenuPropertyToId);
    ambrel::AddInternalCall("VeltoEngine.Material::INTERNAL_CALL_SetColorImpl", &MenuSetColor);
    ambrel::AddInternalCall("VeltoEngine.Material::INTERNAL_CALL_GetColorImpl", &MenuGetColor);
    ambrel::AddInternalCall("VeltoEngine.Material::INTERNAL_CALL_SetTextureOffsetImpl", &MenuSetTextureOffset);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButton", &MenuMouseHeld);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonDown", &MenuMouseDown);
    ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_get_mousePosition", &MenuMousePosition);
    ambrel::AddInternalCall("VeltoEngine.TextMesh::get_text", &MenuGetText);
    ambrel::AddInternalCall("VeltoEngine.TextMesh::set_text", &MenuSetText);
    ambrel::AddInternalCall("VeltoEngine.TextMesh::get_anchor", &MenuGetTextAnchor);
    ambrel::AddInternalCall("VeltoEngine.TextMesh::INTERNAL_get_color", &MenuGetTextColor);
    ambrel::AddInternalCall("VeltoEngine.TextMesh::INTERNAL_set_color", &MenuSetTextColor);
    ambrel::AddInternalCall("VeltoEngine.TextMesh::get_characterSize", &MenuGetTextSize);
    ambrel::AddInternalCall("VeltoEngine.TextMesh::set_characterSize", &MenuSetTextSize);
    ambrel::AddInternalCall("VeltoEngine.Renderer::set_enabled", &MenuSetRendererEnabled);
    ambrel::AddInternalCall("VeltoEngine.Renderer::get_enabled", &MenuGetRendererEnabled);
    ambrel::AddInternalCall("VeltoEngine.Animation::Play", &MenuPlayClip);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_allCamerasCount", &MenuCameraCount);
    ambrel::AddInternalCall("VeltoEngine.Camera::GetAllCameras", &MenuAllCameras);
    ambrel::AddInternalCall("VeltoEngine.BoxCollider::INTERNAL_get_size", &MenuBoxSize);
    ambrel::AddInternalCall("VeltoEngine.Time::get_timeScale", &MenuTimeScale);
    ambrel::AddInternalCall("VeltoEngine.Time::get_fixedDeltaTime", &MenuFixedDelta);
    ambrel::AddInternalCall("VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
                            &MenuLoadScene);
    ambrel::AddInternalCall("VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene", &MenuActiveScene);
    ambrel::AddInternalCall("VeltoEngine.SceneManagement.Scene::GetIsLoadedInternal", &MenuSceneLoaded);
    ambrel::AddInternalCall("VeltoEngine.AudioListener::set_volume", &MenuListenerVolume);
    ambrel::AddInternalCall("VeltoEngine.Renderer::INTERNAL_get_bounds", &MenuRendererBounds);
    // One function serves both directions, because a one-to-one mapping is its own inverse.
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_WorldToScreenPoint", &MenuIdentityPoint);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", &MenuIdentityPoint);
    ambrel::AddInternalCall("VeltoEngine.Screen::get_fullScreen", &MenuGetFullScreen);
    ambrel::AddInternalCall("VeltoEngine.Screen::set_fullScreen", &MenuSetFullScreen);
}

MenuNatives& MenuState()
{
    // The natives are free functions without access to the fixture, so they and the tests have to
    // meet in one object. It is created on first use, which also makes it usable during static
    // initialisation.
    static MenuNatives s_State;
    return s_State;
}

void MenuFixture::SetUp()
{
    // The base goes first, then the natives, then a fresh table, so nothing the base setup wrote
    // into the menu table reaches the test.
    EffectsFixture::SetUp();
    EnsureMenuNatives();
    MenuState() = MenuNatives();
    // A default of a tenth of a second; tests with exact timings set their own delta.
    SetFrameDelta(0.1f);
}

void MenuFixture::TearDown()
{
    // The base teardown runs while the tables are still filled. Emptied first, a native called
    // during it could find no entry, and the at() lookups would throw.
    EffectsFixture::TearDown();
    MenuState() = MenuNatives();
    // These statics keep references to objects of the finished test. Left in place, the next test
    // would find its predecessor's level or screen stack.
    Statics<tovanix::Level>().Instance = nullptr;
    auto& stackStatics = Statics<tovanix::ScreenStack>();
    stackStatics.ScreenOpened = nullptr;
    Statics<tovanix::SingletonBehaviour<tovanix::ScreenStack>>().m_Instance = nullptr;
}

// The rectangle, depth and layer live only in the table. Moving the object does not move the area
// that is hit, and the layer tested by the raycast is the one given here, not the game object's
// own.
Ref<VeltoEngine::Collider> MenuFixture::MakeButton(Ref<VeltoEngine::Component> parent, const char* name, float x0,
                                                   float y0, float x1, float y1, float depth, int32_t layer)
{
    GameObject* object = MakeObject(name);
    Ref<VeltoEngine::Component> anchor = Add<MenuTestAnchor>(object);
    // A null parent leaves the button at the top level, where only its own active state decides
    // whether it can be hit.
    if (parent.GetObject() != nullptr)
        anchor->get_transform()->SetParent(parent->get_transform(), true);
    Ref<VeltoEngine::Collider> collider = anchor->get_gameObject()->AddComponent<VeltoEngine::BoxCollider>();
    MenuState().colliders[collider.GetObject()] = MenuColliderRecord{x0, y0, x1, y1, depth, layer};
    return collider;
}

Ref<VeltoEngine::Camera> MenuFixture::MakeCamera()
{
    // The camera is not entered in MenuState().cameras, so a test that wants it listed by
    // GetAllCameras has to add it there.
    Ref<MenuTestAnchor> anchor = Add<MenuTestAnchor>(MakeObject("GUICamera"));
    return anchor->get_gameObject()->AddComponent<VeltoEngine::Camera>();
}

// Makes a renderer that consists of a wrapper and two table entries: renderer to material, and
// material to colour. Reading a colour back follows the same two steps.
Ref<VeltoEngine::Renderer> MenuFixture::MakeRenderer(VeltoEngine::Color color)
{
    Ref<MenuTestRenderer> stand = New<MenuTestRenderer>();
    Ref<MenuTestMaterial> material = New<MenuTestMaterial>();
    // The renderer is what keeps the material alive after this method returns, so the caller has
    // to keep the renderer referenced for as long as its colour is used.
    stand->material = material;
    MenuState().rendererMaterials[stand.GetObject()] = material.GetObject();
    MenuState().materialColors[material.GetObject()] = color;
    return Ref<VeltoEngine::Renderer>::FromObject(stand.GetObject());
}

VeltoEngine::Color MenuFixture::ColorOf(Ref<VeltoEngine::Renderer> renderer)
{
    // Both lookups throw when there is no entry, so a renderer from AddRenderer cannot be used
    // here unless the test has entered a material for it.
    return MenuState().materialColors.at(MenuState().rendererMaterials.at(renderer.GetObject()));
}

// Unlike MakeRenderer this attaches a real MeshRenderer to the owner's engine object, for scripts
// that look the component up. It gets no material entry in the table.
Ref<VeltoEngine::Renderer> MenuFixture::AddRenderer(Ref<VeltoEngine::Component> owner)
{
    GameObject& gameObject = *NativeOf(owner->get_gameObject());
    auto* renderer = static_cast<Velto::Component*>(
        Object::Produce(MeshRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The component is brought to its default values before it is attached, and the adding is
    // finished only after that, so the object never holds a half-prepared renderer.
    renderer->Reset();
    gameObject.AttachComponentNoNotify(renderer);
    gameObject.FinishAddingComponent(renderer);
    // Fetched through the ordinary component lookup, so the caller gets the same wrapper that a
    // script would find.
    return owner->GetComponent<VeltoEngine::Renderer>();
}

// The text is not attached to a game object. Only its colour is entered; until a script sets them,
// the string reads as empty and the character size as 1.
Ref<VeltoEngine::TextMesh> MenuFixture::MakeText(VeltoEngine::Color color)
{
    Ref<VeltoEngine::TextMesh> text = New<VeltoEngine::TextMesh>();
    MenuState().textColors[text.GetObject()] = color;
    return text;
}

Ref<VeltoEngine::Material> MenuFixture::MakeMaterial()
{
    Ref<MenuTestMaterial> material = New<MenuTestMaterial>();
    // White, and not linked to a renderer. The table holds only the address, so the caller must
    // keep the returned reference while the material is in use.
    MenuState().materialColors[material.GetObject()] = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
    return material;
}

Ref<tovanix::Level> MenuFixture::MakeLevel(int32_t state)
{
    Ref<MenuTestLevel> level = AddNew<MenuTestLevel>("Level");
    // The state is set before the level is published as Instance, so code that reaches it through
    // the static sees the wanted state. Publishing is done by hand because the test level's Awake
    // is empty.
    level->SetState(state);
    Statics<tovanix::Level>().Instance = level;
    return level;
}

Ref<VeltoEngine::AnimationCurve> MenuFixture::LinearCurve()
{
    // The value equals the time from 0 to 1, so a test can use the progress itself as the expected
    // result: 0.25 gives 0.25.
    return VeltoEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
}

Ref<VeltoEngine::AnimationCurve> MenuFixture::Curve(std::initializer_list<std::pair<float, float>> keys)
{
    // The array takes its length from the list, so the index below runs exactly to its end; an
    // empty list gives a curve built from no keys.
    Ref<Array<VeltoEngine::Keyframe>> frames = Array<VeltoEngine::Keyframe>::New(static_cast<int32_t>(keys.size()));
    int32_t i = 0;
    for (const auto& [time, value] : keys)
        (*frames)[i++] = VeltoEngine::Keyframe{time, value, 0.0f, 0.0f};
    return VeltoEngine::AnimationCurve::FromKeys(frames);
}

Ref<System::String> MenuFixture::Name(const char* text)
{
    return Ref<System::String>(System::String::New(text));
}
} // namespace GameTests
