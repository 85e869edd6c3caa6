/*
 * Builds a GUI scene on top of the input battle and swaps the engine calls it makes for natives
 * that a test controls. SetUp installs those natives and resets the shared state; a test then
 * calls BuildGui, which wires the buttons and the GUI camera object while they are inactive and
 * wakes them last. Load requests and the camera list live in Gui(), started coroutines wait in
 * routines until StepRoutines advances them, and recorded effects and presses go to Calls().
 * TearDown releases the static references by hand, since they outlive the fixture object.
 */
#include "Scripts/Game/Tests/Flow/GuiFixture.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Effects/ColourFades.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Effects/MotionEffects.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Coroutine.h"

namespace GameTests
{
namespace
{
// Registration happens during static initialisation, so the script classes are known before a test
// asks for them. Press is registered as a method so that it can be found by name, while PlayAt is
// reached as an ordinary virtual override.
const bool s_GuiTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<FxDouble>("GameTests", "FxDouble",
                            [](ambrel::ClassBuilder<FxDouble>& c) { c.Parent<tovanix::FxManager>(); });
        image.Add<PauseScreenDouble>("GameTests", "PauseScreenDouble",
                                     [](ambrel::ClassBuilder<PauseScreenDouble>& c)
                                     { c.Parent<tovanix::PauseMenu>(); });
        image.Add<GuiPressReceiver>("GameTests", "GuiPressReceiver",
                                    [](ambrel::ClassBuilder<GuiPressReceiver>& c)
                                    { c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(GuiPressReceiver, Press); });
    });

// The live load operation (script objects are reachable from static data).
struct GuiScripts
{
    Ref<VeltoEngine::AsyncOperation> load;
};
GuiScripts s_GuiScripts;

using RayCall = void(VeltoEngine::Camera*, Vector3f*, VeltoEngine::Ray*);
// The ray native that was in place before GuiScreenPointToRay replaced it; null until
// GuiInstallNatives has run.
RayCall* s_GuiInputRay = nullptr;

// Only the GUI camera looks at the ground under the pointer.
void GuiScreenPointToRay(VeltoEngine::Camera* cameraObject, Vector3f* screen, VeltoEngine::Ray* ray)
{
    s_GuiInputRay(cameraObject, screen, ray);
    // The ray is computed normally first, then moved for other cameras: an origin x of 2 becomes
    // 1002, with the direction unchanged. While guiView is null, a real camera does not match it
    // and its ray is moved too.
    if (static_cast<System::Object*>(cameraObject) != GuiFixture::guiView.GetObject())
        ray->m_Origin.x += 1000.0f;
}
int32_t GuiCameraCount()
{
    return static_cast<int32_t>(Gui().cameras.size());
}
int32_t GuiAllCameras(Array<VeltoEngine::Camera>* cameras)
{
    // Fills no more than the array holds: with three cameras and an array of two, the first two
    // are written and 2 is returned. Slots past the count keep their contents.
    const int32_t count = std::min(cameras->get_Length(), GuiCameraCount());
    for (int32_t i = 0; i < count; ++i)
        cameras->begin()[i] = Ref<VeltoEngine::Camera>::FromObject(Gui().cameras[static_cast<size_t>(i)]);
    return count;
}
VeltoEngine::AsyncOperation* GuiLoadScene(System::String* name, int32_t, int32_t additive, int32_t)
{
    // Logs entries such as "Stage_21 additive" or "Stage_21 single"; no scene is loaded.
    Gui().loads.push_back(name->ToUtf8() + (additive != 0 ? " additive" : " single"));
    s_GuiScripts.load = New<VeltoEngine::AsyncOperation>();
    // The raw pointer stays valid because the static reference holds the operation. A second load
    // replaces that reference, so the first operation is then no longer held here.
    return s_GuiScripts.load.Get();
}
int32_t GuiLoadDone(VeltoEngine::AsyncOperation*)
{
    // The operation argument is ignored, so one flag answers for all loads at once.
    return Gui().loadDone ? 1 : 0;
}
VeltoEngine::Coroutine* GuiStartCoroutine(VeltoEngine::MonoBehaviour*, System::Object* routine)
{
    // Not even the first step runs here; it waits for StepRoutines. The caller gets a null
    // coroutine handle.
    GuiFixture::routines->Add(Ref<System::Object>::FromObject(routine));
    return nullptr;
}

void GuiInstallNatives()
{
    static bool s_Ready = false;
    // Natives are process-wide, so they are installed once for all tests. A second pass would
    // resolve GuiScreenPointToRay itself as the saved native, and the function would then call
    // itself without end.
    if (s_Ready)
        return;
    s_Ready = true;
    // This must come before the replacement below, while the name still resolves to the earlier
    // native. The type id has to describe the same signature as the pointer it is cast to.
    s_GuiInputRay = reinterpret_cast<RayCall*>(const_cast<void*>(
        ambrel::ResolveTypedInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay", typeid(RayCall))));
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay", &GuiScreenPointToRay);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_allCamerasCount", &GuiCameraCount);
    ambrel::AddInternalCall("VeltoEngine.Camera::GetAllCameras", &GuiAllCameras);
    ambrel::AddInternalCall("VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal", &GuiLoadScene);
    ambrel::AddInternalCall("VeltoEngine.AsyncOperation::get_isDone", &GuiLoadDone);
    ambrel::AddInternalCall("VeltoEngine.MonoBehaviour::StartCoroutine_Auto_Internal", &GuiStartCoroutine);
}

void GuiParent(GameObject* child, GameObject* parent)
{
    child->GetTransform()->SetParent(parent->GetTransform(), kTransformLocalPositionStays);
}

Ref<VeltoEngine::GameObject> ScriptObjectOf(GameObject* object)
{
    return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
}

void DestroyEveryObjectOf(const RuntimeClassInfo* classInfo)
{
    // Matches are collected before the first one is destroyed, so the search does not run over a
    // changing set of objects.
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(classInfo, found, false);
    for (Object* object : found)
        DestroyObject(object);
}
} // namespace

GuiWorld& Gui()
{
    static GuiWorld s_World;
    return s_World;
}

void FxDouble::PlayAt(int32_t effectId, VeltoEngine::Vector3 position)
{
    char text[96];
    // %g drops trailing zeros, so (1, 0.5, 2) is logged as "(1,0.5,2)". A test that builds the
    // expected text must use the same format.
    std::snprintf(text, sizeof(text), "Fx.PlayAt %d (%g,%g,%g)", effectId, position.x, position.y, position.z);
    Calls().push_back(text);
}

void GuiPressReceiver::Press(int32_t fingerId)
{
    Calls().push_back("GuiPress " + get_gameObject()->get_name()->ToUtf8() + " " + std::to_string(fingerId));
}

void GuiFixture::SetUp()
{
    InputFixture::SetUp();
    GuiInstallNatives();
    // The world is a static that survives between tests; assigning a fresh one clears the load
    // log, the done flag and the camera list.
    Gui() = GuiWorld();
    routines = New<System::Collections::Generic::List<System::Object>>();
    SetCurrentGfxDevice(&m_Device);
    TagManagerInstance()->RegisterTag(TagManager::kFirstGameTag + 110, tovanix::texts::kGuiButtonTag);
}

void GuiFixture::TearDown()
{
    camera = nullptr;
    loading = nullptr;
    guiView = nullptr;
    prefabs = nullptr;
    routines = nullptr;
    s_GuiScripts.load = nullptr;
    // The singleton is a static as well, so it would otherwise carry this test's GUI camera into
    // the next test.
    Statics<tovanix::GUICamera>().Instance = nullptr;
    InputFixture::TearDown();
    DestroyEveryObjectOf(::Mesh::GetClassInfoStatic());
    // MakeMeshObject creates a material per object without adding it to m_Objects, so this sweep
    // by type is what removes those.
    DestroyEveryObjectOf(::Material::GetClassInfoStatic());
    // The device is a member of the fixture, so the global pointer must be cleared before the
    // fixture is destroyed. It comes last so that the meshes and materials go while a device is
    // still set.
    SetCurrentGfxDevice(nullptr);
}

GameObject* GuiFixture::MakeMeshObject(const char* name)
{
    GameObject* object = NewScriptTestObject(name);
    m_Objects.push_back(object);
    // The object is returned inactive, so a caller can add components and set fields before they
    // wake; the caller has to activate it.
    object->Deactivate(0);
    object->AddComponentInternal(NewTestObject<MeshFilter>());
    auto* renderer = NewTestObject<MeshRenderer>();
    object->AddComponentInternal(renderer);
    ::Material* material = ::Material::CreateWithShader(nullptr, 0);
    // The slot count is set first so that index 0 exists when the material is assigned.
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    return object;
}

Ref<VeltoEngine::Camera> GuiFixture::MakeCamera(const char* name)
{
    GameObject* object = NewScriptTestObject(name);
    m_Objects.push_back(object);
    Ref<VeltoEngine::Camera> view = New<VeltoEngine::Camera>();
    view->m_CachedPtr = AddScript<CameraStandIn>(*object);
    return view;
}

void GuiFixture::BuildGui(const std::vector<std::string>& prefabNames, int32_t offered, bool levelLoaded)
{
    BuildInputBattle();
    loading = tovanix::GUILoadingScreen::get_Instance();
    for (Ref<VeltoEngine::GameObject>* part : {&loading->bar, &loading->progressFrame, &loading->details})
    {
        GameObject* object = NewScriptTestObject("Loading part");
        m_Objects.push_back(object);
        *part = ScriptObjectOf(object);
    }
    GameObject* services = NewScriptTestObject("GUI services");
    m_Objects.push_back(services);
    AddTo<FxDouble>(services);

    prefabs = Array<VeltoEngine::GameObject>::New(static_cast<int32_t>(prefabNames.size()));
    GameObject* root = NewScriptTestObject("TowerButtons");
    m_Objects.push_back(root);
    std::vector<GameObject*> buttonObjects;
    for (size_t i = 0; i < prefabNames.size(); ++i)
    {
        GameObject* prefab = NewScriptTestObject(prefabNames[i].c_str());
        m_Objects.push_back(prefab);
        Ref<TowerDouble> tower = AddTo<TowerDouble>(prefab);
        // Four levels at 100 apiece, so a button's gauge is full at 100 money unless the test
        // changes the costs.
        tower->levelCosts = Array<int32_t>::New(4);
        for (int32_t& cost : *tower->levelCosts)
            cost = 100;
        (*prefabs)[static_cast<int32_t>(i)] = ScriptObjectOf(prefab);

        GameObject* button = MakeMeshObject(("Button" + prefabNames[i]).c_str());
        GuiParent(button, root);
        GameObject* fadeTarget = MakeMeshObject(tovanix::QuadGroupFade::kChildName);
        GuiParent(fadeTarget, button);
        // This sets the child's own switch; it stays inactive in the scene until its parent button
        // is activated.
        fadeTarget->Activate();
        Ref<tovanix::FastGUITextureC> quad = AddTo<tovanix::FastGUITextureC>(button);
        // The gauge tests depend on these numbers: full height 1 and a v band 0.5 tall, starting
        // at 0.25.
        quad->size = VeltoEngine::Vector2(2.0f, 1.0f);
        quad->uvMin = VeltoEngine::Vector2(0.0f, 0.25f);
        quad->uvMax = VeltoEngine::Vector2(1.0f, 0.75f);
        Ref<tovanix::QuadGroupFade> highlight = AddTo<tovanix::QuadGroupFade>(button);
        highlight->quads = Array<tovanix::FastGUITextureC>::New(0);
        if (m_ButtonsSlide)
            AddTo<tovanix::TwoPointMover>(button);
        Ref<tovanix::GUITowerButton> script = AddTo<tovanix::GUITowerButton>(button);
        script->towerPrefab = (*prefabs)[static_cast<int32_t>(i)];
        script->fillQuad = quad;
        script->readyHighlight = highlight;
        script->waitingOverlay = Ref<VeltoEngine::Renderer>::FromObject(
            ScriptWrapperOf(button->FindComponentOfType(MeshRenderer::GetClassInfoStatic())));
        buttonObjects.push_back(button);
    }
    // Waking is a second pass, so the whole row already stands under the root when the first
    // button wakes.
    for (GameObject* button : buttonObjects)
        button->Activate();
    // Requires offered to be no larger than the number of prefab names. With three names and
    // offered 2, the third tower has a button but is not in the level's list.
    level->towerPrefabs = Array<VeltoEngine::GameObject>::New(offered);
    for (int32_t i = 0; i < offered; ++i)
        (*level->towerPrefabs)[i] = (*prefabs)[i];

    guiView = MakeCamera("GUI Camera");
    GameObject* pauseObject = NewScriptTestObject("PauseScreen");
    m_Objects.push_back(pauseObject);
    Ref<PauseScreenDouble> pause = AddTo<PauseScreenDouble>(pauseObject);
    GameObject* info = NewScriptTestObject("InfoPanel");
    m_Objects.push_back(info);
    GameObject* overlayTarget = NewScriptTestObject("OverlayTarget");
    m_Objects.push_back(overlayTarget);

    GameObject* guiObject = NewScriptTestObject("GUICamera");
    m_Objects.push_back(guiObject);
    guiObject->Deactivate(0);
    // Stored before the GUI camera wakes, so a test that wants another scene must change
    // m_PendingScene before calling BuildGui.
    tovanix::SaveManager::SetString(tovanix::Text(tovanix::keys::kPendingScene), tovanix::Text(m_PendingScene));
    camera = AddTo<tovanix::GUICamera>(guiObject);
    camera->towerButtonsRoot = ScriptObjectOf(root);
    camera->guiCamera = guiView;
    camera->pauseScreen = pause;
    camera->infoPanel = ScriptObjectOf(info);
    camera->levelEndScreen = endScreen;
    camera->overlayTarget = ScriptObjectOf(overlayTarget);
    camera->screenStack = gui->screenStack;
    camera->overlay = gui->overlay;
    // The real GUI camera takes over from the battle's double.
    Statics<tovanix::GUICamera>().Instance = nullptr;
    // The level is hidden just while the GUI wakes and put back afterwards, so later calls find it
    // again.
    Ref<tovanix::Level> kept = Statics<tovanix::Level>().Instance;
    if (!levelLoaded)
        Statics<tovanix::Level>().Instance = nullptr;
    // The hook runs after the level has been hidden, so it sees the same singletons as the waking
    // GUI.
    if (m_BeforeGuiWakes)
        m_BeforeGuiWakes();
    guiObject->Activate();
    Statics<tovanix::Level>().Instance = kept;
    // Drops what building and waking recorded, so a test starts with an empty log.
    Calls().clear();
}

bool GuiFixture::StepRoutines()
{
    bool any = false;
    // Count is read again on each pass, so a routine started during a step is appended and stepped
    // in the same call. After a removal the index steps back: in [A, B], when A ends, B moves to 0
    // and is still stepped. Yielded values are not read, so a wait lasts one step.
    for (int32_t i = 0; i < routines->Count(); ++i)
    {
        auto routine = Cast<System::Collections::IEnumerator>((*routines)[i]);
        if (routine->MoveNext())
            any = true;
        else
            routines->RemoveAt(i--);
    }
    return any;
}

Ref<VeltoEngine::GameObject> GuiFixture::PrefabOf(const std::string& prefabName)
{
    for (int32_t i = 0; i < prefabs->get_Length(); ++i)
        if ((*prefabs)[i]->get_name()->ToUtf8() == prefabName)
            return (*prefabs)[i];
    return nullptr;
}

Ref<tovanix::GUITowerButton> GuiFixture::ButtonOf(const std::string& prefabName)
{
    Ref<tovanix::GUITowerButton> button;
    // The bar's map is keyed by prefab object, so the name is resolved to its prefab first.
    camera->towerBar->buttonsByPrefab->TryGetValue(PrefabOf(prefabName), button);
    return button;
}

std::vector<float> GuiFixture::ShownX()
{
    std::vector<float> xs;
    auto shown = camera->GetShownTowerButtons();
    for (int32_t i = 0; i < shown->Count(); ++i)
        xs.push_back((*shown)[i]->get_transform()->get_position().x);
    return xs;
}
} // namespace GameTests
