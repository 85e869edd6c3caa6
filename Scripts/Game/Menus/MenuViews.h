#pragma once
// The two views the main menu camera glides to: the credits, which scroll by
// themselves once the camera has arrived and report their end, and the help
// pages, swiped or stepped with arrows, with a pointer that swings around its
// home on every page change (OrbitNudge). Both take input only once the
// camera is (nearly) at the end of its path and raise Closed when they close,
// which sends the camera home. Each view starts its background effect (a
// texture-offset flicker) on open and stops it on close, which also puts the
// texture offset back to zero. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
class KineticScrollBase;
class KineticScrollGlide;
class MainMenuCameraScript;
class RandomOffsetFlicker;
using MenuViewHandler = System::Action<>;

class MenuCredits : public SuperGUI
{
public:
    static constexpr const char* kPlayerPrefixKey = "CreditsPlayer";
    static constexpr const char* kNoPlayerKey = "CreditsNoPlayer";

    Ref<KineticScrollBase> scroller;
    float autoScrollSpeed = 0.05f;
    Ref<RandomOffsetFlicker> backgroundEffect;
    Ref<KineticScrollGlide> content;
    Ref<VeltoEngine::GameObject> closeButton;
    Ref<MainMenuCameraScript> menuCamera;
    Ref<VeltoEngine::ParticleEmitter> emitter;
    Ref<VeltoEngine::Behaviour> extraBehaviour;
    Ref<VeltoEngine::TextMesh> playerLine;
    bool dragging = false;
    bool open = false;
    Ref<MenuViewHandler> openHandler;

    struct StaticFields
    {
        Ref<MenuViewHandler> Closed;
    };
    static inline StaticFields s_Statics;
    static void add_Closed(Ref<MenuViewHandler> handler);
    static void remove_Closed(Ref<MenuViewHandler> handler);

    void Init() override;
    void OnDestroy() override;
    void OnBack() override;
    void Update();
    void Open();
    void Close();
    void OnTouchBegan(int32_t finger);
    void OnTouchMoved(int32_t finger);
    void OnTouchEnded(int32_t finger);
    // The screen stack's pointer calls: a finger on the credits drags the
    // roll (the screen's own buttons still answer a press).
    bool OnPointerDown(int32_t finger, Ref<VeltoEngine::Camera> camera, VeltoEngine::Vector3 position) override;
    void OnPointerMove(int32_t finger, Ref<VeltoEngine::Camera>, VeltoEngine::Vector3) override
    {
        OnTouchMoved(finger);
    }
    void OnPointerUp(int32_t finger, Ref<VeltoEngine::Camera>, VeltoEngine::Vector3) override { OnTouchEnded(finger); }

    static void DescribeClass(ambrel::ClassBuilder<MenuCredits>& c);

private:
    bool initialized = false;
    float CameraPosition();
};

// A pointer object swung around its home: out along an angle, then from
// angle to angle, and back home; a command that comes while it moves waits
// for the move's end.
class OrbitNudge : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kHome = 1;
    static constexpr int32_t kMoving = 2;
    static constexpr int32_t kSwinging = 3;
    static constexpr int32_t kOut = 4;
    static constexpr int32_t kPendingNone = 0;
    static constexpr int32_t kPendingHome = 1;
    static constexpr int32_t kPendingSwing = 4;

    float radius = 0.5f;
    float duration = 1.0f;
    int32_t state = kHome;
    int32_t nextState = kHome;
    int32_t pending = kPendingNone;
    VeltoEngine::Vector3 home{};
    float angle = 0.0f;
    float angleChange = 0.0f;
    float pendingAngle = 0.0f;
    float timer = 0.0f;
    VeltoEngine::Vector3 delta{};
    VeltoEngine::Vector3 start{};

    void Start();
    void Update();
    void Swing(float angleDegrees);
    void ReturnHome();

    static void DescribeClass(ambrel::ClassBuilder<OrbitNudge>& c);

private:
    VeltoEngine::Vector3 Around(float degrees);
    void Finish();
};

class MenuHelp : public SuperGUI
{
public:
    static constexpr const char* kCloseName = "CloseButton";
    static constexpr const char* kNextName = "NextArrow";
    static constexpr const char* kPreviousName = "PreviousArrow";
    static constexpr const char* kNudgeName = "Nudge";
    static constexpr const char* kToggleName = "ModeToggle";
    static constexpr const char* kTogglePref = "HelpModeToggled";
    static constexpr const char* kPagePrefix = "";
    static constexpr const char* kPageSeparator = " / ";
    static constexpr const char* kPageSuffix = "";

    Ref<MainMenuCameraScript> menuCamera;
    Ref<VeltoEngine::TextMesh> pageText;
    Ref<Array<VeltoEngine::GameObject>> pages;
    float easing = 1.0f;
    float spacing = 3.0f;
    float dragSensitivity = 0.01f;
    Ref<RandomOffsetFlicker> backgroundEffect;
    Ref<VeltoEngine::GameObject> indicatorOn;
    Ref<VeltoEngine::GameObject> indicatorOff;
    bool active = false;
    bool dragging = false;
    VeltoEngine::Vector3 lastPointer{};
    int32_t lastIndex = -1;
    float maxX = 0.0f;
    int32_t currentPage = 0;
    Ref<VeltoEngine::GameObject> closeButton;
    Ref<VeltoEngine::GameObject> nextArrow;
    Ref<VeltoEngine::GameObject> previousArrow;
    Ref<OrbitNudge> nudge;
    int32_t dragDirection = 0;
    bool firstTapPending = true;
    float baseEasing = 1.0f;
    Ref<MenuViewHandler> openHandler;
    // Shows the progress store's cloud switch again after it changed.
    Ref<MenuViewHandler> indicatorHandler;

    struct StaticFields
    {
        Ref<MenuViewHandler> Closed;
    };
    static inline StaticFields s_Statics;
    static void add_Closed(Ref<MenuViewHandler> handler);
    static void remove_Closed(Ref<MenuViewHandler> handler);

    int32_t PageCount() { return pages.GetObject() != nullptr ? pages->get_Length() : 0; }

    void Init() override;
    void OnDestroy() override;
    void OnButton(Ref<System::String> buttonName) override;
    void Update();
    void Open();
    void Close();
    void ResetPages();
    void SetIndicators(bool on);
    void RefreshIndicators();

    static void DescribeClass(ambrel::ClassBuilder<MenuHelp>& c);

private:
    bool initialized = false;
    float CameraPosition();
    void LayOut();
    void ShowPageText(bool withCurrent);
    float PageX(int32_t index);
    void SetPageX(int32_t index, float x);
    void Release();
};
} // namespace tovanix
