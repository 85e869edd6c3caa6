#pragma once
// The level-select globe's test world, on the menus' one. Beside the menu
// natives it answers: the engine time and the main camera (a camera object
// at (0, 0, -10)); the primary button's release and the keys' press and
// release; audio sources, whose plays, stops and pauses are recorded as
// "Play name" and so on; rigidbodies' angular velocities; and a collider's
// own ray test, which also reports the hit point (x, y, depth) of the ray's
// origin; started coroutines are recorded ("StartCoroutine") and not run.
// Sounds and bodies are stand-in wrappers on test objects. The
// loading cover, the screen stack, the localizer (a text is its key
// followed by ":{0}:{1}") and the game centre (local player "me") are
// recording doubles.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/StageMap.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Physics.h"

namespace GameTests
{
struct GlobeNatives
{
    float time = 0.0f;
    VeltoEngine::Camera* camera = nullptr;
    bool mouseUp = false;
    std::set<int32_t> keysDown;
    std::set<int32_t> keysUp;
    std::map<System::Object*, std::string> soundNames;
    std::set<System::Object*> playing;
    std::map<System::Object*, VeltoEngine::Vector3> angularVelocities;
    std::vector<float> delayedPlays;
    // Scenes the build settings do not list; every other name is listed.
    std::set<std::string> scenesNotInBuild;
};
GlobeNatives& GlobeState();

// The cover: Cover is recorded ("Cover") and leaves the state busy.
class GlobeCover : public tovanix::GUILoadingScreen
{
public:
    void Awake() {}
    void Start() {}
    void Update() {}
    void Cover() override;
    static void DescribeClass(ambrel::ClassBuilder<GlobeCover>& c);
};

// A tween that records its commands ("Show name" / "Hide name") and jumps
// straight to the end of each.
class GlobeTween : public tovanix::TweenBase
{
public:
    bool shown = false;
    bool IsVisible() override { return shown; }
    bool IsShown() override { return shown; }
    void Show(bool show) override;
    static void DescribeClass(ambrel::ClassBuilder<GlobeTween>& c);
};

class GlobeFixture : public MenuFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A recorded audio source named `name`.
    Ref<VeltoEngine::AudioSource> Sound(const char* name);
    Ref<VeltoEngine::Rigidbody> Body(const char* name);
    static std::vector<std::string> Plays();
    // One frame's pointer: press or release at a screen point.
    static void PointAt(float x, float y);
    static void Press(float x, float y);
    static void Release(float x, float y);
    static void EndFrame();
    // A marker of the stage at a world position: its visual is a child named
    // "Visual" carrying a stage-tagged box collider over [x0, x1] x [y0, y1]
    // (until a build makes it anew from the shared variants prefab, whose
    // children bear the variant names), and a child "Appear" carries its
    // (disabled) appear effect.
    Ref<tovanix::PlanetStageIcon> MakeMarker(int32_t stageNumber, VeltoEngine::Vector3 at, float x0 = 0.0f,
                                             float y0 = 0.0f, float x1 = 0.0f, float y1 = 0.0f);
    // A map of the markers, in map order.
    Ref<tovanix::StageMap> MakeMap(std::initializer_list<Ref<tovanix::PlanetStageIcon>> markers);
    static void SetSuccessors(Ref<tovanix::PlanetStageIcon> marker,
                              std::initializer_list<Ref<tovanix::PlanetStageIcon>> successors);
    static std::string StatusKey(int32_t stageNumber);
    static std::string CompletedKey(int32_t stageNumber);
    static std::string RewardKey(int32_t stageNumber);
    // An inactive object (scripts added to it wake when it is activated).
    Ref<VeltoEngine::GameObject> MakeInactive(const char* name) { return MakePrefab(name); }
    // An inactive object to instantiate from.
    Ref<VeltoEngine::GameObject> MakePrefab(const char* name);

    // Statics, so the collector sees them.
    static inline Ref<GlobeCover> s_Cover;
    static inline Ref<VeltoEngine::Camera> s_Camera;
    static inline Ref<VeltoEngine::GameObject> s_Variants;
};
} // namespace GameTests
