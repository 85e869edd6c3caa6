/*
 * Runs the level-select globe: a tap picks a stage marker, the globe turns that marker towards the
 * camera, and the start button stores the chosen scene and closes the loading cover. One state
 * field decides what a frame may do. Update reads input in Idle and advances the turn in Turning,
 * while Intro and Revealing leave both alone. On an ordinary visit the cover's SceneRevealed event
 * starts the map's reveal, and the map's RevealFinished event gives input back. On a first visit
 * the intro coroutine takes the state before the cover is gone, and the StageIntroEvents forwards
 * lead it step by step to Idle. Rotation and selected index go to the save store, so the next
 * visit starts where this one ended.
 */
#include "Scripts/Game/Menus/StageSelector.h"

#include <cmath>
#include <string>

#include "Scripts/Game/Effects/ColourFades.h"
#include "Scripts/Game/Flow/AspectLayout.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/TapSelection.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/DragSpin.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/MenuButtons.h"
#include "Scripts/Game/Menus/StageMap.h"
#include "Scripts/Game/Menus/StartStageButton.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/Game/Menus/UnlockShowcase.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Coroutine.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/SceneManagement.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/YieldInstruction.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Quaternion;
using VeltoEngine::Vector3;

// The scene may leave a sound unassigned; such a sound is skipped, so callers need no check of
// their own.
void SelectorSound(Ref<VeltoEngine::AudioSource> sound)
{
    if (VeltoEngine::Object::Exists(sound))
        sound->PlayNow();
}

void SelectorActive(Ref<VeltoEngine::GameObject> object, bool active)
{
    if (VeltoEngine::Object::Exists(object))
        object->SetActive(active);
}

void SelectorLog(const std::string& text)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text(text)));
}

// The behaviour on the intro title that the intro pauses and resumes.
void EnableTitleBehaviour(Ref<VeltoEngine::GameObject> title, bool enabled)
{
    if (!VeltoEngine::Object::Exists(title))
        return;
    Ref<VeltoEngine::Behaviour> behaviour = title->GetComponent<VeltoEngine::Behaviour>();
    if (VeltoEngine::Object::Exists(behaviour))
        behaviour->set_enabled(enabled);
}

// The stored axis, read as HelperClass's vector save writes it; a damaged
// component is deleted and reads as 0.
Vector3 SelectorStoredAxis()
{
    const std::string key = keys::kSelectorAxis;
    return Vector3(SaveManager::ReadFloatOrReset(Text(key + texts::kVectorXSuffix), 0.0f),
                   SaveManager::ReadFloatOrReset(Text(key + texts::kVectorYSuffix), 0.0f),
                   SaveManager::ReadFloatOrReset(Text(key + texts::kVectorZSuffix), 0.0f));
}

// Rejects NaN as well as both infinities; one bad component is enough to fail the whole vector.
bool SelectorFinite(Vector3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

// The handlers subscribed here are the selector's only link to the cover, the map and the
// showcase, and OnDestroy must remove the same three. The rotation is restored before anything
// else reads the globe's transform.
void StageSelector::Awake()
{
    auto& statics = Statics<StageSelector>();
    // A second selector is logged but not refused: the newest one takes the Instance slot, which
    // is why OnDestroy compares before clearing it.
    if (VeltoEngine::Object::Exists(statics.Instance) && statics.Instance.Get() != this)
        SelectorLog(kDuplicateLog + Utf8(get_gameObject()->get_name()));
    statics.Instance = Ref<StageSelector>(this);
    cachedTransform = get_transform();
    globeBody = GetComponent<VeltoEngine::Rigidbody>();
    GameClock::SetSpeed(1);
    // The turn advances by deltaTime, so a time scale left over from a paused or slowed battle has
    // to be put back first.
    VeltoEngine::Time::set_timeScale(1.0f);
    // With nothing stored, the rotation set in the scene becomes the stored one, so later visits
    // always find a value to restore.
    if (HasStoredRotation())
        RestoreWorldRotation();
    else
        SaveWorldRotation();
    // A missing prefab only costs the effect: selectionEmitters stays null and SetSelectionEmit
    // returns early, while selecting and turning still work.
    if (!VeltoEngine::Object::Exists(selectionEffectPrefab))
        VeltoEngine::Debug::LogAsErrorWithContext(Ref<System::Object>(Text(kNoEffectLog)), Ref<Object>(this));
    turnStart = Quaternion::Identity();
    turnDelta = Quaternion::Identity();
    if (VeltoEngine::Object::Exists(selectionEffectPrefab))
    {
        selectionEffect = VeltoEngine::Object::Instantiate(selectionEffectPrefab);
        // As a child of the globe, the effect stays on its marker when the globe is rotated after
        // it has been placed.
        selectionEffect->get_transform()->SetParent(cachedTransform, true);
        Ref<System::Array> found = selectionEffect->GetComponentsInternal(TypeOf<VeltoEngine::ParticleEmitter>(), true,
                                                                          true, true, false, nullptr);
        // The emitters are collected once and kept, so switching the effect on or off does not
        // search the hierarchy again.
        selectionEmitters = Ref<Array<VeltoEngine::ParticleEmitter>>::FromObject(found.GetObject());
    }
    // The effect stays silent until the first turn ends and it has a marker to sit on.
    SetSelectionEmit(false);
    // introState stays null when the object, its Animation or the clip is missing; the coroutines
    // test it before each use.
    if (VeltoEngine::Object::Exists(introAnimationObject))
        if (Ref<VeltoEngine::Animation> animation = introAnimationObject->GetComponent<VeltoEngine::Animation>();
            VeltoEngine::Object::Exists(animation))
            introState = animation->StateByName(Text(kIntroClip));
    letterbox = GetComponent<CinematicBars>();
    Ref<StageSelector> self(this);
    // The delegates are kept in fields so that OnDestroy can hand the very same objects to the
    // remove calls.
    revealedHandler = System::Action<>::Create<&StageSelector::OnLoadingScreenHidden>(self);
    mapFinishedHandler = System::Action<>::Create<&StageSelector::OnRevealFinished>(self);
    showcaseHandler = System::Action<>::Create<&StageSelector::ResumeIntro>(self);
    GUILoadingScreen::add_SceneRevealed(revealedHandler);
    StageMap::add_RevealFinished(mapFinishedHandler);
    UnlockShowcase::add_Finished(showcaseHandler);
}

// The three events are static and outlive the scene, so a handler left on them would call into a
// destroyed selector.
void StageSelector::OnDestroy()
{
    GUILoadingScreen::remove_SceneRevealed(revealedHandler);
    StageMap::remove_RevealFinished(mapFinishedHandler);
    UnlockShowcase::remove_Finished(showcaseHandler);
    // Clears the slot only if it still holds this selector; a newer one that took it in Awake
    // stays registered.
    if (Statics<StageSelector>().Instance.Get() == this)
        Statics<StageSelector>().Instance = nullptr;
}

// Starts the uncovering and keeps the globe still until OnRevealFinished or OnIntroFinished
// switches the spin on.
void StageSelector::Start()
{
    if (Ref<GUILoadingScreen> cover = LoadingCover("StageSelector"); cover.GetObject() != nullptr)
        cover->Reveal();
    SelectorActive(introTitle, false);
    SelectorActive(introCaption, false);
    EnableGlobeSpin(false);
    // An absent flag reads as 0 and starts the intro. The routine sets the Intro state before its
    // first yield, and OnLoadingScreenHidden relies on that state to leave the map's reveal out.
    if (SaveManager::ReadIntOrReset(keys::kStageIntroSeen, 0) == 0)
        StartCoroutineFromEnumerator(StageSelectorIntroRoutine(Ref<StageSelector>(this)));
}

// Taps are ignored while the globe turns, since HandleInput runs in Idle only; Intro and Revealing
// do nothing here.
void StageSelector::Update()
{
    if (state == StageSelectorState::Idle)
        HandleInput();
    else if (state == StageSelectorState::Turning)
        UpdateTurn();
}

void StageSelector::EnableGlobeSpin(bool enabled)
{
    if (VeltoEngine::Object::Exists(globeSpin))
        globeSpin->SetEnabled(enabled);
}

// ---- saved rotation ----

bool StageSelector::HasStoredRotation()
{
    // The x component stands for the whole rotation, because SaveWorldRotation writes axis, angle
    // and index together.
    return SaveManager::HasKey(Text(std::string(keys::kSelectorAxis) + texts::kVectorXSuffix));
}

// Stores the rotation as axis and angle plus the selected index. Called when a turn has ended,
// when a stage is started, and when there is no usable stored rotation.
void StageSelector::SaveWorldRotation()
{
    // The method does not depend on Awake having filled the cache.
    if (cachedTransform.GetObject() == nullptr)
        cachedTransform = get_transform();
    float angle = 0.0f;
    Vector3 axis;
    cachedTransform->get_rotation().ToAxisAngle(angle, axis);
    HelperClass::SaveVector3(axis, Text(keys::kSelectorAxis));
    SaveManager::SetFloat(Text(keys::kSelectorAngle), angle);
    SaveManager::SetInt(keys::kSelectorIndex, selectedIndex);
}

// Restores rotation and index separately: a damaged rotation ends the method early, while a bad
// index costs only the index.
void StageSelector::RestoreWorldRotation()
{
    if (cachedTransform.GetObject() == nullptr)
        cachedTransform = get_transform();
    const Vector3 axis = SelectorStoredAxis();
    const float angle = SaveManager::ReadFloatOrReset(Text(keys::kSelectorAngle), 0.0f);
    if (!SelectorFinite(axis) || !std::isfinite(angle))
    {
        // A damaged rotation would turn the globe into nothing: it is read
        // as never stored, and the current rotation is stored over it.
        VeltoEngine::Debug::LogAsWarningWithContext(Ref<System::Object>(Text(kBadRotationLog)), Ref<Object>(this));
        // This also stores the selectedIndex held at this moment, so the index in the store is
        // replaced along with the rotation and is not read.
        SaveWorldRotation();
        return;
    }
    // An axis of length 0 gives no direction to turn about, for example when all three components
    // were damaged and read as 0; the globe then takes the identity rotation.
    const Quaternion rotation =
        Vector3::LengthSquaredOfVector(axis) > 0.0f ? Quaternion::AngleAxis(angle, axis) : Quaternion::Identity();
    cachedTransform->set_rotation(rotation);
    selectedIndex = SaveManager::ReadIntOrReset(keys::kSelectorIndex, 0);
    // Without a map the count is 0 and any stored index falls back to 0. With 12 stages, 11 is
    // kept, while 12 and -1 become 0.
    const int32_t count = VeltoEngine::Object::Exists(stageMap) && stageMap->stages.GetObject() != nullptr
                              ? stageMap->stages->get_Length()
                              : 0;
    if (selectedIndex < 0 || selectedIndex >= count)
    {
        // The arrows step from this index: one outside the map is read as
        // never stored.
        VeltoEngine::Debug::LogAsWarningWithContext(
            Ref<System::Object>(Text(kBadIndexLog + std::to_string(selectedIndex))), Ref<Object>(this));
        selectedIndex = 0;
    }
}

// Logs axis, angle and index as three messages. It reads get_transform() instead of the cache, so
// the context menu can call it without Awake having run.
void StageSelector::ShowRotation()
{
    float angle = 0.0f;
    Vector3 axis;
    get_transform()->get_rotation().ToAxisAngle(angle, axis);
    SelectorLog(kRotationLog + std::to_string(axis.x) + ", " + std::to_string(axis.y) + ", " + std::to_string(axis.z));
    SelectorLog(kRotationLog + std::to_string(angle));
    SelectorLog(kRotationLog + std::to_string(selectedIndex));
}

// ---- input ----

void StageSelector::HandleInput()
{
    // The time of the press is all that later separates a tap from a drag; the distance moved
    // plays no part.
    if (TapSelection::GetMouseButtonDown(0))
        pressTime = VeltoEngine::Time::get_time();
    if (TapSelection::GetMouseButtonUp(0))
    {
        // A release within kTapTime may select a marker or press a button. After a longer hold
        // only panel buttons still react, and a release anywhere else deselects, so dragging the
        // globe never picks the marker under the finger.
        if (VeltoEngine::Time::get_time() - pressTime <= kTapTime)
        {
            HandleTap();
        }
        else
        {
            Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
            VeltoEngine::RaycastHit hit;
            const bool hitSomething =
                VeltoEngine::Object::Exists(camera) &&
                VeltoEngine::Physics::Raycast(camera->ScreenPointToRay(VeltoEngine::Input::get_mousePosition()), hit,
                                              VeltoEngine::Mathf::Infinity, VeltoEngine::Physics::DefaultRaycastLayers);
            if (!hitSomething || !HandlePanelHit(hit))
                Deselect();
        }
    }
    // While a marker is selected the body's spin is cancelled on each idle frame, otherwise it
    // would carry the marker away from the camera.
    if (VeltoEngine::Object::Exists(selectedStage) && VeltoEngine::Object::Exists(globeBody))
        globeBody->set_angularVelocity(Vector3(0.0f, 0.0f, 0.0f));
}

void StageSelector::HandleTap()
{
    // A visible blocking screen swallows the tap and leaves the selection as it is.
    if (VeltoEngine::Object::Exists(blockingScreen) && blockingScreen->IsVisible())
        return;
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    VeltoEngine::RaycastHit hit;
    if (!VeltoEngine::Object::Exists(camera) ||
        !VeltoEngine::Physics::Raycast(camera->ScreenPointToRay(VeltoEngine::Input::get_mousePosition()), hit,
                                       VeltoEngine::Mathf::Infinity, VeltoEngine::Physics::DefaultRaycastLayers))
    {
        Deselect();
        return;
    }
    // The panel is asked first. With marker A selected, HandleStageHit refuses at once, so a tap
    // on marker B reaches Deselect below and B needs another tap to be selected.
    if (HandlePanelHit(hit) || HandleStageHit(hit))
        return;
    Deselect();
}

// Returns true when the hit is used up, false when the caller should go on to markers or deselect.
// Buttons other than start are sent the tap message; start stores the scene request and closes the
// cover.
bool StageSelector::HandlePanelHit(VeltoEngine::RaycastHit hit)
{
    if (!VeltoEngine::Object::Exists(hit.m_Collider))
        return false;
    Ref<VeltoEngine::GameObject> object = hit.m_Collider->get_gameObject();
    if (!hit.m_Collider->CompareTag(Text(kPanelButtonTag)))
        return false;
    if (Utf8(object->get_name()) != kStartButtonName)
    {
        // DontRequireReceiver lets a tagged button without a handler for the message pass without
        // an error.
        object->SendMessageWithOptions(Text(texts::kTapMessage), VeltoEngine::SendMessageOptions::DontRequireReceiver);
        return true;
    }
    // Start without a selection has no stage to load: the panel is closed and the hit still counts
    // as used.
    if (!VeltoEngine::Object::Exists(selectedStage))
    {
        if (VeltoEngine::Object::Exists(startPanel))
            startPanel->SetOpen(false);
        SetSelectionEmit(false);
        return true;
    }
    // Saved before leaving, so coming back from the battle shows the globe as it was left.
    SaveWorldRotation();
    if (VeltoEngine::Object::Exists(startPanel))
        startPanel->PlayStartSound();
    Ref<PlanetStageIcon> marker = selectedStage;
    // A stage number the catalogue lacks has no scene name: nothing is stored, the cover stays
    // open and the selection is kept.
    if (!LevelCatalogue::Contains(marker->stageNumber))
        return true;
    // The scene name and the download values are all stored before Cover() is called, so the
    // request is complete when the change of scene begins.
    SaveManager::SetString(Text(keys::kPendingScene), LevelCatalogue::NameOf(marker->stageNumber));
    if (marker->downloadable)
    {
        SaveManager::SetInt(keys::kDownloadPending, 1);
        SaveManager::SetString(Text(keys::kLevelUrl),
                               marker->downloadUrl.GetObject() != nullptr ? marker->downloadUrl : Text(""));
    }
    else
    {
        // Written explicitly, because a 1 left by an earlier downloadable stage would otherwise
        // apply to this one too.
        SaveManager::SetInt(keys::kDownloadPending, 0);
    }
    if (Ref<GUILoadingScreen> cover = LoadingCover("StageSelector"); cover.GetObject() != nullptr)
        cover->Cover();
    return true;
}

// Selects the marker that was hit. False means that the hit was no marker or that a stage is
// already selected, and the caller then deselects.
bool StageSelector::HandleStageHit(VeltoEngine::RaycastHit hit)
{
    if (VeltoEngine::Object::Exists(selectedStage))
        return false;
    if (!VeltoEngine::Object::Exists(hit.m_Collider))
        return false;
    Ref<VeltoEngine::GameObject> object = hit.m_Collider->get_gameObject();
    if (!hit.m_Collider->CompareTag(Text(kStageTag)))
        return false;
    if (VeltoEngine::Object::Exists(selectedObject) && selectedObject.Get() == object.Get())
        return true;
    if (VeltoEngine::Object::Exists(startPanel))
    {
        // A panel that is open without a selection is only closed by this tap. While it is opening
        // or closing the tap is used up without effect, so the panel is not refilled in the middle
        // of its movement.
        const int32_t panel = startPanel->GetState();
        if (panel == PanelState::Open)
        {
            CloseSelection();
            return true;
        }
        if (panel == PanelState::Opening || panel == PanelState::Closing)
            return true;
    }
    // The collider sits on the marker's visual, and the PlanetStageIcon is looked up on that
    // visual's parent.
    Ref<VeltoEngine::Transform> parent = object->get_transform()->get_parent();
    Ref<PlanetStageIcon> marker =
        VeltoEngine::Object::Exists(parent) ? parent->get_gameObject()->GetComponent<PlanetStageIcon>() : nullptr;
    if (!VeltoEngine::Object::Exists(marker))
        return false;
    SelectStage(object, marker);
    // The arrows step from selectedIndex, so it has to follow a tapped marker. A marker that is
    // not in the map's array leaves the index unchanged.
    if (VeltoEngine::Object::Exists(stageMap) && stageMap->stages.GetObject() != nullptr)
        for (int32_t i = 0; i < stageMap->stages->get_Length(); ++i)
            if ((*stageMap->stages)[i].Get() == marker.Get())
            {
                selectedIndex = i;
                break;
            }
    return true;
}

// Common entry for taps and arrows: opens the panel for the marker and prepares the turn that
// UpdateTurn carries out. It needs cachedTransform, so Awake must have run.
void StageSelector::SelectStage(Ref<VeltoEngine::GameObject> object, Ref<PlanetStageIcon> marker)
{
    selectedObject = object;
    selectedStage = marker;
    if (VeltoEngine::Object::Exists(startPanel))
    {
        startPanel->SetOpen(true);
        startPanel->Fill(marker);
    }
    // The effect still sits on the previous marker, so it is off until the turn has ended and it
    // has been moved.
    SetSelectionEmit(false);
    turnTimer = turnTime;
    state = StageSelectorState::Turning;
    // Spin left from a drag would work against the rotation that UpdateTurn writes.
    if (VeltoEngine::Object::Exists(globeBody))
        globeBody->set_angularVelocity(Vector3(0.0f, 0.0f, 0.0f));
    const Vector3 centre = cachedTransform->get_position();
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    // Without a main camera the globe turns the marker towards negative z.
    const Vector3 towardsCamera =
        VeltoEngine::Object::Exists(camera) ? camera->get_transform()->get_position() - centre : Vector3(0, 0, -1);
    // The world rotation that carries the direction from globe centre to marker onto the direction
    // from centre to camera. It is applied on top of turnStart, the globe's rotation at this
    // moment, so a selection made during a turn continues from where the globe is.
    turnDelta = Quaternion::FromToRotation(marker->get_transform()->get_position() - centre, towardsCamera);
    turnStart = cachedTransform->get_rotation();
    EnableGlobeSpin(false);
    const int32_t markerState = marker->state;
    // Revealed and Waiting markers can be selected but get the locked sound.
    if (markerState == StageState::Revealed || markerState == StageState::Waiting)
        SelectorSound(lockedSelectSound);
    else
        SelectorSound(selectSound);
}

// Computes the globe's rotation afresh from turnStart on each frame instead of adding small steps,
// so no rounding error builds up during the turn.
void StageSelector::UpdateTurn()
{
    if (turnTimer <= 0.0f)
        return;
    turnTimer -= VeltoEngine::Time::get_deltaTime();
    // The timer is cut off at 0 so that the last step lands exactly on progress 1: with 0.01 s
    // left and a frame of 0.03 s it would otherwise be -0.02 and overshoot.
    const bool done = turnTimer <= 0.0f;
    if (done)
        turnTimer = 0.0f;
    // The timer counts down, so progress is its complement: with turnTime 2 and 0.5 left it is 1 -
    // 0.25 = 0.75. The curve, where there is one, maps that to the share of the turn.
    const float progress = turnTime > 0.0f ? 1.0f - turnTimer / turnTime : 1.0f;
    const float fraction = turnCurve.GetObject() != nullptr ? turnCurve->Evaluate(progress) : progress;
    // turnDelta is a world rotation, so it is multiplied from the left; at fraction 1 the result
    // is turnDelta * turnStart and the marker faces the camera.
    cachedTransform->set_rotation(Quaternion::Slerp(Quaternion::Identity(), turnDelta, fraction) * turnStart);
    if (!done)
        return;
    SetSelectionEmit(true);
    // The marker has reached its final place only now, after the last rotation has been written.
    if (VeltoEngine::Object::Exists(selectionEffect) && VeltoEngine::Object::Exists(selectedObject))
        selectionEffect->get_transform()->set_position(selectedObject->get_transform()->get_position());
    state = StageSelectorState::Idle;
    // Only a finished turn is stored, never a position halfway.
    SaveWorldRotation();
}

// Drops marker and visual together, since HandleInput and HandleStageHit test them separately.
// Panel and effect are left to the callers.
void StageSelector::ClearSelection()
{
    selectedStage = nullptr;
    selectedObject = nullptr;
    turnTimer = 0.0f;
}

void StageSelector::Deselect()
{
    if (VeltoEngine::Object::Exists(startPanel))
        startPanel->SetOpen(false);
    SetSelectionEmit(false);
    ClearSelection();
}

void StageSelector::CloseSelection()
{
    if (VeltoEngine::Object::Exists(startPanel))
        startPanel->SetOpen(false);
    ClearSelection();
    SetSelectionEmit(false);
}

// Takes the following marker if it exists and is active, otherwise goes back to index 0. With 5
// stages, index 4 leads to 0; index 1 also leads to 0 when marker 2 is inactive.
void StageSelector::SelectNextStage()
{
    if (!VeltoEngine::Object::Exists(stageMap) || stageMap->stages.GetObject() == nullptr ||
        stageMap->stages->get_Length() == 0)
        return;
    Ref<Array<PlanetStageIcon>> stages = stageMap->stages;
    const int32_t candidate = selectedIndex + 1;
    int32_t taken = 0;
    if (candidate >= 0 && candidate < stages->get_Length() && VeltoEngine::Object::Exists((*stages)[candidate]) &&
        (*stages)[candidate]->get_gameObject()->get_activeSelf())
        taken = candidate;
    selectedIndex = taken;
    SelectStage((*stages)[taken]->visual, (*stages)[taken]);
}

// Takes the marker just below if it is active, otherwise the last active one of the whole map.
// From index 0 of 5 with markers 3 and 4 inactive it picks 2.
void StageSelector::SelectPreviousStage()
{
    if (!VeltoEngine::Object::Exists(stageMap) || stageMap->stages.GetObject() == nullptr ||
        stageMap->stages->get_Length() == 0)
        return;
    Ref<Array<PlanetStageIcon>> stages = stageMap->stages;
    const int32_t count = stages->get_Length();
    int32_t taken = -1;
    if (selectedIndex > 0 && selectedIndex <= count && VeltoEngine::Object::Exists((*stages)[selectedIndex - 1]) &&
        (*stages)[selectedIndex - 1]->get_gameObject()->get_activeSelf())
        taken = selectedIndex - 1;
    // Runs only while nothing has been taken, and stops at the first active marker from the end.
    // An inactive neighbour is not stepped over: from index 3 with marker 2 inactive and 4 active,
    // the result is 4.
    for (int32_t i = count - 1; taken < 0 && i >= 0; --i)
        if (VeltoEngine::Object::Exists((*stages)[i]) && (*stages)[i]->get_gameObject()->get_activeSelf())
            taken = i;
    // No marker is active, so index and selection stay as they are.
    if (taken < 0)
        return;
    selectedIndex = taken;
    SelectStage((*stages)[taken]->visual, (*stages)[taken]);
}

void StageSelector::SetSelectionEmit(bool emit)
{
    // The array is null until Awake has created the effect, and stays null without a prefab.
    if (!VeltoEngine::Object::Exists(selectionEffectPrefab) || selectionEmitters.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < selectionEmitters->get_Length(); ++i)
        if (VeltoEngine::Object::Exists((*selectionEmitters)[i]))
            (*selectionEmitters)[i]->set_emit(emit);
}

// The squared length spares the square root, so a caller compares it with a squared limit: a speed
// of 3 reads as 9. Without a body it is 0.
float StageSelector::GetSpinSpeedSquared()
{
    return VeltoEngine::Object::Exists(globeBody) ? Vector3::LengthSquaredOfVector(globeBody->get_angularVelocity())
                                                  : 0.0f;
}

// ---- cover and reveal ----

void StageSelector::OnLoadingScreenHidden()
{
    // Runs once the cover is gone and chooses one of three ways: straight on into a requested
    // stage, the intro, or the map's reveal.
    Ref<System::String> pendingKey = Text(keys::kAutoNextStage);
    if (SaveManager::HasKey(pendingKey))
    {
        Ref<System::String> stage = SaveManager::GetString(pendingKey, Text(kDefaultPendingStage));
        // Deleted before the stage is checked, so a request counts once, whether it can be loaded
        // or not.
        SaveManager::DeleteKey(pendingKey);
        // The engine refuses to load a scene the build does not list, and the
        // loader would wait behind its cover for good: such a request goes,
        // and the level select shows itself as after any visit.
        if (VeltoEngine::SceneManagement::SceneManager::IsSceneInBuild(stage))
        {
            SaveManager::SetString(Text(keys::kPendingScene), stage);
            SaveManager::SetInt(keys::kAutoPlay, 1);
            if (Ref<GUILoadingScreen> cover = LoadingCover("StageSelector"); cover.GetObject() != nullptr)
                cover->Cover();
            return;
        }
        VeltoEngine::Debug::LogAsWarning(
            Ref<System::Object>(Text(kAbsentStageLog + Utf8(stage) + " is not in the build; the request is dropped")));
    }
    // In the intro the map's reveal is not started here; the bars appear and the intro's own
    // events carry on.
    if (state == StageSelectorState::Intro)
    {
        letterbox = GetComponent<CinematicBars>();
        if (VeltoEngine::Object::Exists(letterbox))
            letterbox->Show();
        return;
    }
    // Input stays off until OnRevealFinished enables it again, so each way out of the Revealing
    // state has to pass through there.
    TapSelection::SetInputEnabled(false);
    state = StageSelectorState::Revealing;
    // Without a map no RevealFinished event would arrive, so the end of the reveal is called
    // directly.
    if (VeltoEngine::Object::Exists(stageMap))
        stageMap->StartReveal();
    else
        OnRevealFinished();
}

void StageSelector::OnRevealFinished()
{
    state = StageSelectorState::Idle;
    EnableGlobeSpin(true);
    TapSelection::SetInputEnabled(true);
}

// ---- intro ----

Ref<VeltoEngine::Animation> StageSelector::ParentAnimation()
{
    // The camera clip belongs to an Animation on the selector's parent. Without a parent the
    // result is null, and the callers skip the camera.
    Ref<VeltoEngine::Transform> parent = get_transform()->get_parent();
    if (!VeltoEngine::Object::Exists(parent))
        return nullptr;
    return parent->get_gameObject()->GetComponent<VeltoEngine::Animation>();
}

// The coroutines are static and take the selector as a Ref by value, so the coroutine frame holds
// its own reference across the yields.
Ref<System::Collections::IEnumerator> StageSelector::StageSelectorIntroRoutine(Ref<StageSelector> self)
{
    if (self->introState.GetObject() != nullptr)
        self->introState->set_normalizedTime(kIntroStartTime);
    // Set before the first yield, so the state is in place when the cover reports that it is gone.
    self->state = StageSelectorState::Intro;
    co_yield nullptr;
    // One frame after its time was set the clip is frozen, and it stands still until
    // StageSelectorResumeRoutine sets its speed back to 1.
    if (self->introState.GetObject() != nullptr)
        self->introState->set_speed(0.0f);
    if (VeltoEngine::Object::Exists(self->stageMap))
    {
        // Markers, globe and menu are hidden for the intro; OnIntroFinished brings the menu back.
        self->stageMap->SetStagesActive(false);
        SelectorActive(self->stageMap->globeObject, false);
    }
    SelectorActive(self->menuOverlay, false);
    Ref<VeltoEngine::Animation> camera = self->ParentAnimation();
    // The clip plays for a single frame and is stopped, which puts the camera at the clip's
    // beginning. It holds there for kIntroCameraHold before the clip is played in earnest.
    if (VeltoEngine::Object::Exists(camera))
        camera->PlayByName(Text(kCameraClip));
    co_yield nullptr;
    if (VeltoEngine::Object::Exists(camera))
        camera->StopByName(Text(kCameraClip));
    co_yield New<VeltoEngine::WaitForSeconds>(kIntroCameraHold);
    if (VeltoEngine::Object::Exists(camera))
        camera->PlayByName(Text(kCameraClip));
}

Ref<System::Collections::IEnumerator> StageSelector::StageSelectorResumeRoutine(Ref<StageSelector> self, float seconds)
{
    co_yield New<VeltoEngine::WaitForSeconds>(seconds);
    if (self->introState.GetObject() != nullptr)
        self->introState->set_speed(1.0f);
}

// OnFirstStageReveal has stopped the camera clip, so each path has to lead to ResumeIntro:
// directly when there is nothing to show, otherwise through the showcase's Finished event.
Ref<System::Collections::IEnumerator> StageSelector::StageSelectorRewardRoutine(Ref<StageSelector> self)
{
    co_yield New<VeltoEngine::WaitForSeconds>(kIntroRewardDelay);
    Ref<Array<VeltoEngine::GameObject>> rewards = self->introRewards;
    if (rewards.GetObject() == nullptr || rewards->get_Length() == 0)
    {
        self->ResumeIntro();
        co_return;
    }
    Ref<UnlockShowcase> showcase = UnlockShowcase::get_Instance();
    // Without a showcase no Finished event would come and the camera would stand still for good.
    if (!VeltoEngine::Object::Exists(showcase))
    {
        self->ResumeIntro();
        co_return;
    }
    // Rewards are handed over in array order, one Show call for each entry.
    for (int32_t i = 0; i < rewards->get_Length(); ++i)
        showcase->Show((*rewards)[i]);
}

void StageSelector::StartIntroMusic()
{
    if (VeltoEngine::Object::Exists(introMusic))
        introMusic->PlayDelayed(kIntroMusicDelay);
}

void StageSelector::OnIntroTitle()
{
    // An active title also serves as the mark of a running intro, which ResumeIntro tests.
    SelectorActive(introTitle, true);
    StartIntroMusic();
    SelectorSound(introSoundB);
    StartCoroutineFromEnumerator(StageSelectorResumeRoutine(Ref<StageSelector>(this), kIntroResumeDelay));
}

void StageSelector::OnIntroCaption()
{
    SelectorActive(introCaption, true);
    // Title behaviour and music are halted together here, and ResumeIntro starts both again.
    EnableTitleBehaviour(introTitle, false);
    SelectorSound(introSoundA);
    if (VeltoEngine::Object::Exists(introMusic))
        introMusic->Pause();
}

void StageSelector::OnFirstStageReveal()
{
    SelectorActive(introCaption, false);
    if (VeltoEngine::Object::Exists(stageMap))
        stageMap->OpenFirstStage();
    // The camera holds where it is until the rewards have been shown.
    Ref<VeltoEngine::Animation> camera = ParentAnimation();
    if (VeltoEngine::Object::Exists(camera))
        if (Ref<VeltoEngine::AnimationState> clip = camera->StateByName(Text(kCameraClip)); clip.GetObject() != nullptr)
            clip->set_speed(0.0f);
    StartCoroutineFromEnumerator(StageSelectorRewardRoutine(Ref<StageSelector>(this)));
}

void StageSelector::OnIntroFinished()
{
    SelectorActive(introTitle, false);
    EnableGlobeSpin(true);
    if (VeltoEngine::Object::Exists(introMusic))
        introMusic->Stop();
    // Stored only at the end, so an intro that was broken off plays again on the next visit.
    SaveManager::SetInt(keys::kStageIntroSeen, 1);
    letterbox = GetComponent<CinematicBars>();
    if (VeltoEngine::Object::Exists(letterbox))
        letterbox->Hide();
    // Leaving Intro lets Update read input again; this path does not go through OnRevealFinished.
    state = StageSelectorState::Idle;
    if (VeltoEngine::Object::Exists(menuOverlay))
    {
        menuOverlay->SetActive(true);
        menuOverlay->AddComponent<FadeInOnce>();
    }
    if (VeltoEngine::Object::Exists(stageMap))
        stageMap->ShowFirstStageHint();
}

void StageSelector::ResumeIntro()
{
    // The showcase also finishes after rewards on ordinary visits. The title is inactive outside
    // the intro, from Start and again from OnIntroFinished, so those calls end here.
    if (!VeltoEngine::Object::Exists(introTitle) || !introTitle->get_activeSelf())
        return;
    Ref<VeltoEngine::Animation> camera = ParentAnimation();
    // Undoes the speed of 0 set in OnFirstStageReveal; the clip goes on from where it was held.
    if (VeltoEngine::Object::Exists(camera))
        if (Ref<VeltoEngine::AnimationState> clip = camera->StateByName(Text(kCameraClip)); clip.GetObject() != nullptr)
            clip->set_speed(1.0f);
    EnableTitleBehaviour(introTitle, true);
    if (VeltoEngine::Object::Exists(introMusic))
        introMusic->PlayNow();
}

void StageSelector::DescribeClass(ambrel::ClassBuilder<StageSelector>& c)
{
    // For fields that are filled while the scene runs: they are kept out of serialization, unlike
    // the references and settings listed without this flag.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(StageSelector, turnCurve)
        .VELTO_FIELD(StageSelector, selectionEffectPrefab)
        .VELTO_FIELD(StageSelector, turnTime)
        .VELTO_FIELD(StageSelector, introTitle)
        .VELTO_FIELD(StageSelector, introCaption)
        .VELTO_FIELD(StageSelector, menuOverlay)
        .VELTO_FIELD(StageSelector, introAnimationObject)
        .VELTO_FIELD(StageSelector, stageMap)
        .VELTO_FIELD(StageSelector, globeSpin)
        .VELTO_FIELD(StageSelector, startPanel)
        .VELTO_FIELD(StageSelector, introSoundA)
        .VELTO_FIELD(StageSelector, introMusic)
        .VELTO_FIELD(StageSelector, introSoundB)
        .VELTO_FIELD(StageSelector, selectSound)
        .VELTO_FIELD(StageSelector, lockedSelectSound)
        .VELTO_FIELD(StageSelector, blockingScreen)
        .VELTO_FIELD(StageSelector, introRewards)
        .VELTO_FIELD(StageSelector, turnTimer, kRunTime)
        .VELTO_FIELD(StageSelector, turnStart, kRunTime)
        .VELTO_FIELD(StageSelector, turnDelta, kRunTime)
        .VELTO_FIELD(StageSelector, selectedObject, kRunTime)
        .VELTO_FIELD(StageSelector, selectionEffect, kRunTime)
        .VELTO_FIELD(StageSelector, selectedStage, kRunTime)
        .VELTO_FIELD(StageSelector, selectionEmitters, kRunTime)
        .VELTO_FIELD(StageSelector, letterbox, kRunTime)
        .VELTO_FIELD(StageSelector, selectedIndex, kRunTime)
        .VELTO_FIELD(StageSelector, introState, kRunTime)
        .VELTO_FIELD(StageSelector, pressTime, kRunTime)
        .VELTO_FIELD(StageSelector, state, kRunTime)
        .VELTO_FIELD(StageSelector, cachedTransform, kRunTime)
        .VELTO_FIELD(StageSelector, globeBody, kRunTime)
        .VELTO_FIELD(StageSelector, revealedHandler, kRunTime)
        .VELTO_FIELD(StageSelector, mapFinishedHandler, kRunTime)
        .VELTO_FIELD(StageSelector, showcaseHandler, kRunTime)
        .VELTO_METHOD(StageSelector, SetSelectionEmit, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(StageSelector, Awake)
        .VELTO_METHOD(StageSelector, OnDestroy)
        .VELTO_METHOD(StageSelector, Start)
        .VELTO_METHOD(StageSelector, Update)
        .VELTO_METHOD(StageSelector, OnApplicationQuit)
        .VELTO_METHOD(StageSelector, SelectNextStage)
        .VELTO_METHOD(StageSelector, SelectPreviousStage)
        .VELTO_METHOD(StageSelector, GetSpinSpeedSquared)
        .VELTO_METHOD(StageSelector, ShowRotation)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Show Rotation">)
        .VELTO_METHOD(StageSelector, OnIntroTitle)
        .VELTO_METHOD(StageSelector, OnIntroCaption)
        .VELTO_METHOD(StageSelector, OnFirstStageReveal)
        .VELTO_METHOD(StageSelector, OnIntroFinished)
        .VELTO_METHOD(StageSelector, OnLoadingScreenHidden)
        .VELTO_METHOD(StageSelector, OnRevealFinished)
        .VELTO_METHOD(StageSelector, ResumeIntro)
        .VELTO_METHOD(StageSelector, SaveWorldRotation)
        .VELTO_METHOD(StageSelector, RestoreWorldRotation)
        .Method<&StageSelector::StageSelectorIntroRoutine>("StageSelectorIntroRoutine",
                                                           ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .Method<&StageSelector::StageSelectorResumeRoutine>("StageSelectorResumeRoutine",
                                                            ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .Method<&StageSelector::StageSelectorRewardRoutine>("StageSelectorRewardRoutine",
                                                            ambrel::kMethodPrivate | ambrel::kMethodStatic);
}

// ---- StageIntroEvents ----

#define TOVANIX_FORWARD(Name, Target)                                                                                  \
    void StageIntroEvents::Name()                                                                                      \
    {                                                                                                                  \
        if (VeltoEngine::Object::Exists(selector))                                                                     \
            selector->Target();                                                                                        \
    }
// Each line defines one method that passes its call on to the selector, and does nothing when the
// selector is unset or already destroyed.
TOVANIX_FORWARD(IntroTitle, OnIntroTitle)
TOVANIX_FORWARD(IntroCaption, OnIntroCaption)
TOVANIX_FORWARD(FirstStageReveal, OnFirstStageReveal)
TOVANIX_FORWARD(IntroFinished, OnIntroFinished)
#undef TOVANIX_FORWARD

void StageIntroEvents::DescribeClass(ambrel::ClassBuilder<StageIntroEvents>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(StageIntroEvents, selector)
        .VELTO_METHOD(StageIntroEvents, IntroTitle)
        .VELTO_METHOD(StageIntroEvents, IntroCaption)
        .VELTO_METHOD(StageIntroEvents, FirstStageReveal)
        .VELTO_METHOD(StageIntroEvents, IntroFinished)
        .VELTO_METHOD(StageIntroEvents, IntroMark);
}
} // namespace tovanix
