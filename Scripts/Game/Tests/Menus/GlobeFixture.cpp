/*
 * Builds the world in which the globe's menus are tested, by answering engine calls from plain
 * records that a test can set and read. EnsureGlobeNatives ties engine call names to small
 * handlers; these read and write the one GlobeState record, share MenuState with the base fixture
 * and append to the Calls log. SetUp needs the base fixture's world first, then resets the record,
 * registers tags and creates the camera, cover and localizer. Tests then build sounds, bodies,
 * markers and maps, and drive frames with Press, PointAt or Release followed by EndFrame. TearDown
 * drops the static references so that nothing reaches the next test.
 */
#include "Scripts/Game/Tests/Menus/GlobeFixture.h"

#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/objects/TagManager.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/Flow/TapSelection.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/MenuButtons.h"
#include "Scripts/Game/Menus/StageSelector.h"
#include "Scripts/Game/Menus/StartStageButton.h"
#include "Scripts/Game/Menus/UnlockShowcase.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/VeltoEngine/Coroutine.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace GameTests
{
namespace
{
using tovanix::PlanetStageIcon;
using VeltoEngine::Vector3;

// An empty script. It gives a game object a native component that the Sound and Body wrappers can
// point at, and it has no Awake that could act while an object is being built.
class GlobeAnchor : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<GlobeAnchor>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); }
};

// Texts are the key followed by ":{0}:{1}".
class GlobeLocalizer : public tovanix::Localizer
{
public:
    Ref<System::String> LookUp(Ref<System::String> key) override
    {
        // The key "StageRankLine" becomes "StageRankLine:{0}:{1}", so a test sees in one string
        // both which text was chosen and which values were filled in.
        return tovanix::Text(tovanix::Utf8(key) + ":{0}:{1}");
    }
    static void DescribeClass(ambrel::ClassBuilder<GlobeLocalizer>& c) { c.Parent<tovanix::Localizer>(); }
};

// The registration runs as the initialiser of a namespace constant, so no test has to ask for it.
// A new script class in this file needs its own line here.
const bool kGlobeFixtureClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<GlobeAnchor>("GameTests", "GlobeAnchor");
        image.Add<GlobeLocalizer>("GameTests", "GlobeLocalizer");
        image.Add<GlobeCover>("GameTests", "GlobeCover");
        image.Add<GlobeTween>("GameTests", "GlobeTween");
    });

int32_t GlobeSceneInBuild(System::String* name)
{
    // A scene counts as built unless a test has put its name in scenesNotInBuild; a null name is
    // answered with 0 before the set is looked at.
    return name != nullptr && GlobeState().scenesNotInBuild.count(tovanix::Utf8(Ref<System::String>(name))) == 0 ? 1
                                                                                                                 : 0;
}

float GlobeTime()
{
    return GlobeState().time;
}

VeltoEngine::Camera* GlobeMainCamera()
{
    return GlobeState().camera;
}

int32_t GlobeMouseUp(int32_t button)
{
    // Just button 0 has a recorded release; for any other button the answer is 0, even in the
    // frame of a Release.
    return button == 0 && GlobeState().mouseUp ? 1 : 0;
}

int32_t GlobeKeyDown(int32_t key)
{
    return GlobeState().keysDown.count(key) != 0 ? 1 : 0;
}

int32_t GlobeKeyUp(int32_t key)
{
    return GlobeState().keysUp.count(key) != 0 ? 1 : 0;
}

std::string GlobeSoundName(VeltoEngine::AudioSource* sound)
{
    auto found = GlobeState().soundNames.find(sound);
    // A source not made by Sound is logged as "?", so an unexpected play still leaves an entry in
    // the log.
    return found != GlobeState().soundNames.end() ? found->second : std::string("?");
}

void GlobeSoundPlay(VeltoEngine::AudioSource* sound, uint64_t)
{
    // The source stays in the playing set until Stop or until a test clears the set. Time does not
    // end a sound here, so code that asks whether it is playing keeps getting 1.
    GlobeState().playing.insert(sound);
    Calls().push_back("Play " + GlobeSoundName(sound));
}

void GlobeSoundDelayed(VeltoEngine::AudioSource* sound, float delay)
{
    // The delay goes in its own list and the source is not marked as playing, since no clock here
    // would start it later.
    GlobeState().delayedPlays.push_back(delay);
    Calls().push_back("PlayDelayed " + GlobeSoundName(sound));
}

void GlobeSoundStop(VeltoEngine::AudioSource* sound)
{
    GlobeState().playing.erase(sound);
    Calls().push_back("Stop " + GlobeSoundName(sound));
}

void GlobeSoundPause(VeltoEngine::AudioSource* sound)
{
    // A pause is logged but leaves the playing set alone, so get_isPlaying still answers 1 for a
    // paused source that was playing.
    Calls().push_back("Pause " + GlobeSoundName(sound));
}

int32_t GlobeSoundPlaying(VeltoEngine::AudioSource* sound)
{
    return GlobeState().playing.count(sound) != 0 ? 1 : 0;
}

void GlobeGetAngular(VeltoEngine::Rigidbody* body, Vector3f* value)
{
    // Indexing the map adds a default entry for a body whose velocity was never set, so reading
    // first is allowed.
    const Vector3 v = GlobeState().angularVelocities[body];
    *value = Vector3f(v.x, v.y, v.z);
}

void GlobeSetAngular(VeltoEngine::Rigidbody* body, Vector3f* value)
{
    GlobeState().angularVelocities[body] = Vector3(value->x, value->y, value->z);
}

// The menus' rectangle test, with the hit point at the ray's origin in x and
// y and the collider's depth in z.
int32_t GlobeColliderRaycast(VeltoEngine::Collider* collider, VeltoEngine::Ray* ray, VeltoEngine::RaycastHit* hit,
                             float)
{
    // A collider without a record in MenuState is missed, whatever its real shape or position.
    auto found = MenuState().colliders.find(collider);
    if (found == MenuState().colliders.end())
        return 0;
    const MenuColliderRecord& record = found->second;
    const float x = ray->m_Origin.x;
    const float y = ray->m_Origin.y;
    // The edges belong to the rectangle: with x from -10 to 10, an origin at x = 10 hits and one
    // at 10.5 misses.
    if (x < record.x0 || x > record.x1 || y < record.y0 || y > record.y1)
        return 0;
    // The added 100 keeps distances positive for depths above -100 and keeps nearer colliders
    // first. A depth of -5 gives distance 95, with the hit point at z = -5. The ray's length limit
    // is not applied.
    hit->m_Distance = record.depth + 100.0f;
    hit->m_Point = Vector3(x, y, record.depth);
    hit->m_Collider = Ref<VeltoEngine::Collider>(collider);
    return 1;
}

VeltoEngine::Coroutine* GlobeStartCoroutine(VeltoEngine::MonoBehaviour*, System::Object*)
{
    Calls().push_back("StartCoroutine");
    return nullptr;
}

// Handlers return booleans as an int32_t of 0 or 1 and pass vectors through a Vector3f pointer.
// They keep no state of their own, so running this again in each SetUp does not disturb the
// records.
void EnsureGlobeNatives()
{
    ambrel::AddInternalCall("VeltoEngine.MonoBehaviour::StartCoroutine_Auto_Internal", &GlobeStartCoroutine);
    ambrel::AddInternalCall("VeltoEngine.Time::get_time", &GlobeTime);
    ambrel::AddInternalCall("VeltoEngine.SceneManagement.SceneManager::IsSceneInBuildInternal", &GlobeSceneInBuild);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_main", &GlobeMainCamera);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonUp", &GlobeMouseUp);
    ambrel::AddInternalCall("VeltoEngine.Input::GetKeyDownInt", &GlobeKeyDown);
    ambrel::AddInternalCall("VeltoEngine.Input::GetKeyUpInt", &GlobeKeyUp);
    ambrel::AddInternalCall("VeltoEngine.AudioSource::Play", &GlobeSoundPlay);
    ambrel::AddInternalCall("VeltoEngine.AudioSource::PlayDelayed", &GlobeSoundDelayed);
    ambrel::AddInternalCall("VeltoEngine.AudioSource::Stop", &GlobeSoundStop);
    ambrel::AddInternalCall("VeltoEngine.AudioSource::INTERNAL_CALL_Pause", &GlobeSoundPause);
    ambrel::AddInternalCall("VeltoEngine.AudioSource::get_isPlaying", &GlobeSoundPlaying);
    ambrel::AddInternalCall("VeltoEngine.Rigidbody::INTERNAL_get_angularVelocity", &GlobeGetAngular);
    ambrel::AddInternalCall("VeltoEngine.Rigidbody::INTERNAL_set_angularVelocity", &GlobeSetAngular);
    ambrel::AddInternalCall("VeltoEngine.Collider::INTERNAL_CALL_Internal_Raycast", &GlobeColliderRaycast);
}
} // namespace

GlobeNatives& GlobeState()
{
    // Built on first use, so it is ready whichever file asks first. SetUp and TearDown assign over
    // it instead of replacing it, so a reference to it stays valid between tests.
    static GlobeNatives s_State;
    return s_State;
}

void GlobeCover::Cover()
{
    // Update is empty in this class, so nothing here moves the state on from kCovering; a test
    // that needs the cover finished must set the state itself.
    state = kCovering;
    Calls().push_back("Cover");
}

void GlobeCover::DescribeClass(ambrel::ClassBuilder<GlobeCover>& c)
{
    c.Parent<tovanix::GUILoadingScreen>();
}

void GlobeTween::Show(bool show)
{
    shown = show;
    Calls().push_back((show ? "Show " : "Hide ") + get_gameObject()->get_name()->ToUtf8());
}

void GlobeTween::DescribeClass(ambrel::ClassBuilder<GlobeTween>& c)
{
    c.Parent<tovanix::TweenBase>().VELTO_FIELD(GlobeTween, shown);
}

// The base comes first because the objects below are made in its world, and the log is cleared
// last so that a test starts with an empty one.
void GlobeFixture::SetUp()
{
    MenuFixture::SetUp();
    EnsureGlobeNatives();
    // The record's maps are keyed by object address. Entries left from an earlier test could give
    // a new object at the same address an old name or velocity.
    GlobeState() = GlobeNatives();
    // The static makes the registration run once per process, not once per test. It must come
    // before MakeMarker, which sets the stage tag on a marker's visual.
    static const bool s_Tags = []
    {
        TagManager* tags = TagManagerInstance();
        tags->RegisterTag(TagManager::kFirstGameTag + 201, tovanix::StageSelector::kStageTag);
        tags->RegisterTag(TagManager::kFirstGameTag + 202, tovanix::StageSelector::kPanelButtonTag);
        return true;
    }();
    (void)s_Tags;
    s_Camera = MakeCamera();
    s_Camera->get_transform()->set_position(Vector3(0.0f, 0.0f, -10.0f));
    // The record holds a raw pointer; s_Camera is the reference that keeps the camera alive behind
    // it.
    GlobeState().camera = s_Camera.Get();
    s_Cover = AddNew<GlobeCover>("Cover");
    // GlobeCover's Awake is empty and sets no instance, so the singleton is pointed at the double
    // by hand.
    Statics<tovanix::SingletonBehaviour<tovanix::GUILoadingScreen>>().m_Instance = s_Cover;
    AddNew<GlobeLocalizer>("Localizer");
    // These input switches are static, so a test that ended with input off would otherwise affect
    // this one.
    tovanix::TapSelection::SetInputEnabled(true);
    tovanix::TouchController::SetInputEnabled(true);
    Calls().clear();
}

void GlobeFixture::TearDown()
{
    // The base takes its world down while the records and doubles still exist, so calls made on
    // the way out are still answered. The clearing of Calls at the end removes whatever they
    // logged.
    MenuFixture::TearDown();
    GlobeState() = GlobeNatives();
    s_Camera = nullptr;
    s_Cover = nullptr;
    s_Variants = nullptr;
    Statics<tovanix::SingletonBehaviour<tovanix::GUILoadingScreen>>().m_Instance = nullptr;
    Statics<tovanix::SingletonBehaviour<tovanix::Localizer>>().m_Instance = nullptr;
    // Static fields outlive the test's objects. Resetting them drops references to dead menus and
    // handlers such as the one a test adds to UnlockShowcase's Finished event.
    Statics<tovanix::GUILoadingScreen>() = {};
    Statics<tovanix::StageMap>() = {};
    Statics<tovanix::UnlockShowcase>() = {};
    Statics<tovanix::StageSelector>() = {};
    Statics<tovanix::StartStageButton>() = {};
    Statics<tovanix::BackToMainMenu>() = {};
    Statics<tovanix::ConfirmDialog>() = {};
    tovanix::TapSelection::SetInputEnabled(true);
    Calls().clear();
}

Ref<VeltoEngine::AudioSource> GlobeFixture::Sound(const char* name)
{
    GameObject* object = MakeObject(name);
    ::MonoBehaviour* native = AddScript<GlobeAnchor>(*object);
    Ref<VeltoEngine::AudioSource> sound = New<VeltoEngine::AudioSource>();
    // The wrapper needs a live native object behind it, and the anchor supplies one. It is a
    // script and not a real audio source, so the wrapper suits just the audio calls answered in
    // this file.
    sound->m_CachedPtr = native;
    // The key is the managed object's address, the same pointer the handlers receive, so the log
    // can name the source.
    GlobeState().soundNames[sound.GetObject()] = name;
    return sound;
}

Ref<VeltoEngine::Rigidbody> GlobeFixture::Body(const char* name)
{
    GameObject* object = MakeObject(name);
    ::MonoBehaviour* native = AddScript<GlobeAnchor>(*object);
    Ref<VeltoEngine::Rigidbody> body = New<VeltoEngine::Rigidbody>();
    // As with Sound, the native object is an anchor. The body has no physics: its angular velocity
    // is whatever was last set, and it never slows down.
    body->m_CachedPtr = native;
    return body;
}

std::vector<std::string> GlobeFixture::Plays()
{
    // The space in the prefix matters: "Play Open" yields "Open", while "PlayDelayed Open" does
    // not match and is left out.
    std::vector<std::string> plays;
    for (const std::string& call : Calls())
        if (call.rfind("Play ", 0) == 0)
            plays.push_back(call.substr(5));
    return plays;
}

void GlobeFixture::PointAt(float x, float y)
{
    MenuState().mousePosition = Vector3(x, y, 0.0f);
}

void GlobeFixture::Press(float x, float y)
{
    PointAt(x, y);
    MenuState().mouseDown = true;
    // EndFrame clears mouseDown but not mouseHeld, so after one Press the button counts as held
    // over later frames until Release.
    MenuState().mouseHeld = true;
    GlobeState().mouseUp = false;
}

void GlobeFixture::Release(float x, float y)
{
    PointAt(x, y);
    MenuState().mouseDown = false;
    MenuState().mouseHeld = false;
    GlobeState().mouseUp = true;
}

void GlobeFixture::EndFrame()
{
    // Presses and releases last one frame. Without this call after an update, the next one would
    // see the same press or key again.
    MenuState().mouseDown = false;
    GlobeState().mouseUp = false;
    GlobeState().keysDown.clear();
    GlobeState().keysUp.clear();
}

Ref<tovanix::PlanetStageIcon> GlobeFixture::MakeMarker(int32_t stageNumber, Vector3 at, float x0, float y0, float x1,
                                                       float y1)
{
    const std::string name = "Stage" + std::to_string(stageNumber);
    Ref<tovanix::PlanetStageIcon> marker = AddNew<tovanix::PlanetStageIcon>(name.c_str());
    marker->stageNumber = stageNumber;
    marker->get_transform()->set_position(at);
    Ref<VeltoEngine::Collider> visual = MakeButton(marker, "Visual", x0, y0, x1, y1);
    visual->get_gameObject()->set_tag(tovanix::Text(tovanix::StageSelector::kStageTag));
    visual->get_transform()->set_position(at);
    marker->visual = visual->get_gameObject();
    // The entrance as the sample's markers carry it: a disabled pop that
    // disables itself at its end.
    GameObject* appearObject = MakeObject("Appear");
    // The object is inactive while the effect is added and set up, so the effect cannot wake or
    // start its pop with default values. It is disabled before the object is activated again, so
    // it then stays at rest.
    appearObject->Deactivate(0);
    Ref<tovanix::TransitionEffect> appear = Add<tovanix::TransitionEffect>(appearObject);
    appear->kind = tovanix::kTransitionPop;
    appear->endAction = tovanix::TransitionEndAction::Disable;
    appear->set_enabled(false);
    appear->get_transform()->SetParent(marker->get_transform(), false);
    appearObject->Activate();
    // The first marker of a test makes the prefab and later ones share it. TearDown clears the
    // reference, so a prefab from a finished test is not reused.
    if (s_Variants.GetObject() == nullptr)
    {
        s_Variants = MakePrefab("Variants");
        for (const char* variant : {PlanetStageIcon::kLockedVariant, PlanetStageIcon::kCompletedVariant,
                                    PlanetStageIcon::kCompletedAltVariant, PlanetStageIcon::kOpenVariant,
                                    PlanetStageIcon::kCountedVariant, PlanetStageIcon::kWaitingVariant})
            AddNew<GlobeAnchor>(variant)->get_transform()->SetParent(s_Variants->get_transform(), false);
    }
    marker->variantsPrefab = s_Variants;
    // An empty array, not null, stands for a marker that leads nowhere; SetSuccessors replaces it.
    marker->successors = Array<VeltoEngine::GameObject>::New(0);
    return marker;
}

Ref<tovanix::StageMap> GlobeFixture::MakeMap(std::initializer_list<Ref<tovanix::PlanetStageIcon>> markers)
{
    Ref<tovanix::StageMap> map = AddNew<tovanix::StageMap>("Map");
    map->stages = Array<tovanix::PlanetStageIcon>::New(static_cast<int32_t>(markers.size()));
    // The index follows the order of the list, not the stage numbers: markers 13 and 11 given in
    // that order take places 0 and 1.
    int32_t index = 0;
    for (const Ref<tovanix::PlanetStageIcon>& marker : markers)
        (*map->stages)[index++] = marker;
    return map;
}

void GlobeFixture::SetSuccessors(Ref<tovanix::PlanetStageIcon> marker,
                                 std::initializer_list<Ref<tovanix::PlanetStageIcon>> successors)
{
    // The array holds the markers' game objects, not their icon scripts, and a second call
    // replaces the earlier list.
    marker->successors = Array<VeltoEngine::GameObject>::New(static_cast<int32_t>(successors.size()));
    int32_t index = 0;
    for (const Ref<tovanix::PlanetStageIcon>& successor : successors)
        (*marker->successors)[index++] = successor->get_gameObject();
}

std::string GlobeFixture::StatusKey(int32_t stageNumber)
{
    // The key is built from the catalogue's name and the shared suffix, so tests follow the game
    // if either changes. The two functions below differ just in the suffix.
    return tovanix::Utf8(tovanix::LevelCatalogue::NameOf(stageNumber)) + tovanix::keys::kStateSuffix;
}

std::string GlobeFixture::CompletedKey(int32_t stageNumber)
{
    return tovanix::Utf8(tovanix::LevelCatalogue::NameOf(stageNumber)) + tovanix::keys::kPlayedSuffix;
}

std::string GlobeFixture::RewardKey(int32_t stageNumber)
{
    return tovanix::Utf8(tovanix::LevelCatalogue::NameOf(stageNumber)) + tovanix::keys::kRewardPendingSuffix;
}

Ref<VeltoEngine::GameObject> GlobeFixture::MakePrefab(const char* name)
{
    Ref<VeltoEngine::GameObject> prefab = AddNew<GlobeAnchor>(name)->get_gameObject();
    // The object is switched off once it exists with only its anchor on it, so scripts added later
    // do not wake until a test activates it or a copy of it.
    prefab->SetActive(false);
    return prefab;
}
} // namespace GameTests
