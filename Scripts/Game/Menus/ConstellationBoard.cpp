/*
 * Splits the saved star total into gems already seen and gems newly won, then plays the new ones
 * into the board. Awake reads the counters and works out launchable; Start relies on that, fills
 * the old slots and leaves currentGroup and filledInGroup pointing at the next free slot. Update
 * launches gems at intervals and steps the flights through gathering, flying and landing, and a
 * flight takes its slot from that shared cursor when its gathering ends. Landing in a
 * constellation's last slot adds a GroupFade, which Update runs on the picture's alpha.
 * InitConstellations and InitGems prepare the arrays beforehand.
 */
#include "Scripts/Game/Menus/ConstellationBoard.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/MainMenu.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;
using VeltoEngine::Vector3;

// A curve left unset gives straight-line progress: k comes back unchanged, so a quarter of the
// time means a quarter of the way. A set curve need not finish on 1, because StepFlight puts the
// gem exactly on the target when a leg ends.
float BoardCurve(Ref<VeltoEngine::AnimationCurve> curve, float k)
{
    return curve.GetObject() != nullptr ? curve->Evaluate(k) : k;
}

void BoardCollectEmitters(Ref<VeltoEngine::Transform> at, std::vector<Ref<VeltoEngine::ParticleEmitter>>& out)
{
    // An inactive object cuts off its whole branch: emitters below it are skipped even if their
    // own objects are active. The test reads the object's own flag, not the state of its parents.
    if (!at->get_gameObject()->get_activeSelf())
        return;
    Ref<VeltoEngine::ParticleEmitter> emitter = at->GetComponent<VeltoEngine::ParticleEmitter>();
    if (Object::Exists(emitter))
        out.push_back(emitter);
    for (int32_t i = 0; i < at->get_childCount(); ++i)
        BoardCollectEmitters(at->GetChild(i), out);
}

// The emitters on the object and its active children.
Ref<Array<VeltoEngine::ParticleEmitter>> BoardEmitters(Ref<VeltoEngine::GameObject> object)
{
    std::vector<Ref<VeltoEngine::ParticleEmitter>> found;
    if (Object::Exists(object))
        BoardCollectEmitters(object->get_transform(), found);
    // An object that does not exist leaves the list empty, so the caller gets a zero-length array
    // and not null.
    Ref<Array<VeltoEngine::ParticleEmitter>> emitters =
        Array<VeltoEngine::ParticleEmitter>::New(static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        (*emitters)[static_cast<int32_t>(i)] = found[i];
    return emitters;
}

// The emitters sit on the effect object or below it, so moving that object moves them too. The
// move has to come before Emit, or the burst would appear where the previous gem left the effect.
// The array is collected once in Awake, hence the check on each element at the time of use.
void BoardBurst(Ref<VeltoEngine::GameObject> effect, Ref<Array<VeltoEngine::ParticleEmitter>> emitters, Vector3 at)
{
    if (Object::Exists(effect))
        effect->get_transform()->set_position(at);
    if (emitters.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < emitters->get_Length(); ++i)
        if (Object::Exists((*emitters)[i]))
            (*emitters)[i]->Emit();
}

void BoardPlay(Ref<VeltoEngine::AudioSource> sound)
{
    if (Object::Exists(sound))
        sound->PlayNow();
}
} // namespace

// ---- ConstellationSlot ----

void ConstellationSlot::ShowFilled()
{
    // The empty look has to be destroyed by hand because ShowEmpty detaches it from the slot.
    // Clearing the reference lets a later ShowEmpty build a new one.
    if (Object::Exists(emptyInstance))
        Object::DestroyNoDelay(emptyInstance);
    emptyInstance = nullptr;
    // The state is recorded before the early return, so IsFilled answers true even for a slot
    // without a filled prefab. A repeated call keeps the instance that is already there.
    shown = 1;
    if (!Object::Exists(filledPrefab) || Object::Exists(filledInstance))
        return;
    Ref<VeltoEngine::Transform> prefab = filledPrefab->get_transform();
    filledInstance = Object::InstantiateAt<VeltoEngine::GameObject>(filledPrefab, get_transform()->get_position(),
                                                                    prefab->get_rotation());
    // Parenting with the world pose kept preserves the prefab's rotation; the local position is
    // then overwritten with the prefab's own. A prefab stored at (0, 0, -1) therefore ends at that
    // offset in the slot's space, not on the slot itself.
    Ref<VeltoEngine::Transform> placed = filledInstance->get_transform();
    placed->SetParent(get_transform(), true);
    placed->set_localPosition(prefab->get_localPosition());
}

void ConstellationSlot::ShowEmpty(float scale)
{
    if (Object::Exists(filledInstance))
        Object::DestroyNoDelay(filledInstance);
    filledInstance = nullptr;
    shown = 2;
    if (!Object::Exists(emptyPrefab) || Object::Exists(emptyInstance))
        return;
    Ref<VeltoEngine::Transform> prefab = emptyPrefab->get_transform();
    const float turn = static_cast<float>(VeltoEngine::Random::RangeInt(0, 359));
    emptyInstance = Object::InstantiateAt<VeltoEngine::GameObject>(
        emptyPrefab, get_transform()->get_position(), VeltoEngine::Quaternion::FromEulerDegrees(0.0f, 0.0f, turn));
    // The instance is a child of the slot only long enough to take the prefab's offset in the
    // slot's space. Detaching it with the world pose kept turns its local scale into its world
    // scale, so the factor applies to the size seen: an instance of size 2 with scale 0.8 ends at
    // 1.6. From then on it no longer follows the slot.
    Ref<VeltoEngine::Transform> placed = emptyInstance->get_transform();
    placed->SetParent(get_transform(), true);
    placed->set_localPosition(prefab->get_localPosition());
    placed->SetParent(nullptr, true);
    placed->set_localScale(placed->get_localScale() * scale);
}

void ConstellationSlot::OnDrawGizmos()
{
    EffectGizmos::DrawSphere(get_transform()->get_position(), kGizmoRadius);
}

void ConstellationSlot::DescribeClass(ambrel::ClassBuilder<ConstellationSlot>& c)
{
    // Only the two prefabs are set-up data. The instances and the shown state carry the
    // not-serialized flag, so they start afresh with each load.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ConstellationSlot, filledPrefab)
        .VELTO_FIELD(ConstellationSlot, emptyPrefab)
        .VELTO_FIELD(ConstellationSlot, filledInstance, kRunTime)
        .VELTO_FIELD(ConstellationSlot, emptyInstance, kRunTime)
        .VELTO_FIELD(ConstellationSlot, shown, kRunTime)
        .VELTO_METHOD(ConstellationSlot, OnDrawGizmos)
        .VELTO_METHOD(ConstellationSlot, ShowFilled)
        .VELTO_METHOD(ConstellationSlot, ShowEmpty);
}

void ConstellationGroup::DescribeClass(ambrel::ClassBuilder<ConstellationGroup>& c)
{
    // Serializable: a scene stores its board's constellations.
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(ConstellationGroup, slots)
        .VELTO_FIELD(ConstellationGroup, picture)
        .VELTO_FIELD(ConstellationGroup, completion);
}

void GemFlight::DescribeClass(ambrel::ClassBuilder<GemFlight>& c)
{
    c.VELTO_FIELD(GemFlight, timer)
        .VELTO_FIELD(GemFlight, gemIndex)
        .VELTO_FIELD(GemFlight, position)
        .VELTO_FIELD(GemFlight, start)
        .VELTO_FIELD(GemFlight, delta)
        .VELTO_FIELD(GemFlight, gemScale)
        .VELTO_FIELD(GemFlight, phase)
        .VELTO_FIELD(GemFlight, targetGroup)
        .VELTO_FIELD(GemFlight, targetSlot);
}

void GroupFade::DescribeClass(ambrel::ClassBuilder<GroupFade>& c)
{
    c.VELTO_FIELD(GroupFade, colour).VELTO_FIELD(GroupFade, timer).VELTO_FIELD(GroupFade, group);
}

// ---- ConstellationBoard ----

void ConstellationBoard::Ctor()
{
    flights = New<FlightList>();
    fades = New<FadeList>();
}

// Null groups and groups without a slot array count as zero. Awake uses the sum to cap the
// launches.
int32_t ConstellationBoard::TotalSlots()
{
    int32_t total = 0;
    if (groups.GetObject() != nullptr)
        for (int32_t i = 0; i < groups->get_Length(); ++i)
            if ((*groups)[i].GetObject() != nullptr)
                total += (*groups)[i]->SlotCount();
    return total;
}

void ConstellationBoard::Awake()
{
    // The two lists are not serialized, so Awake creates them if the constructor has not run.
    // Launch and Update use them without a null check.
    if (flights.GetObject() == nullptr)
        Ctor();
    // The total is forced into 0 to kMaxGems and written back, and the gain is then capped by the
    // total, so oldCount cannot fall below zero. A total of 20 with a gain of 3 gives 17 old and 3
    // new gems; a stored total of 200 becomes 180.
    const int32_t total = std::clamp(SaveManager::ReadIntOrReset(Text(keys::kTotalStarsKey), 0), 0, kMaxGems);
    SaveManager::SetInt(Text(keys::kTotalStarsKey), total);
    newCount = std::clamp(SaveManager::ReadIntOrReset(Text(keys::kLastLivesGain), 0), 0, total);
    oldCount = total - newCount;
    // The gain is used up here: on the next visit these gems count as old and fill their slots at
    // once.
    SaveManager::SetInt(Text(keys::kLastLivesGain), 0);
    if (debugCounts)
    {
        // The override comes after the saved counters were read and reset, so a debug run uses up
        // the stored gain as well.
        oldCount = std::max(0, debugOldCount);
        newCount = std::max(0, debugNewCount);
    }
    // The smallest of three limits wins. With 17 old gems, 6 new ones, 10 gem objects and 20 slots
    // in total, only 3 slots are free and launchable is 3. The inner max keeps the result from
    // going negative when the old gems outnumber the slots.
    const int32_t gemCount = gems.GetObject() != nullptr ? gems->get_Length() : 0;
    // A gem needs an object to fly and a free slot to land in.
    launchable = std::min({newCount, gemCount, std::max(0, TotalSlots() - oldCount)});
    if (launchable < newCount)
        VeltoEngine::Debug::LogAsWarning(
            Ref<System::Object>(Text("ConstellationBoard: " + std::to_string(newCount) + " new gems, " +
                                     std::to_string(launchable) + " can be shown")));
    // Gems that will not fly are hidden; the others wait visibly at their resting places until
    // their turn.
    for (int32_t i = 0; i < gemCount; ++i)
        if (Object::Exists((*gems)[i]))
            (*gems)[i]->SetActive(i < launchable);
    gatherEmitters = BoardEmitters(gatherEffect);
    landEmitters = BoardEmitters(landEffect);
}

// A null record, a missing picture and a picture without a renderer all give null, which both
// callers handle. The index itself is not checked here, so it must come from a walk over groups or
// from a flight's target.
Ref<VeltoEngine::Material> ConstellationBoard::PictureMaterial(int32_t group)
{
    Ref<ConstellationGroup> record = (*groups)[group];
    if (record.GetObject() == nullptr || !Object::Exists(record->picture))
        return nullptr;
    Ref<VeltoEngine::Renderer> renderer = record->picture->GetComponent<VeltoEngine::Renderer>();
    return Object::Exists(renderer) ? renderer->get_material() : Ref<VeltoEngine::Material>();
}

VeltoEngine::Color ConstellationBoard::PictureColour(int32_t group)
{
    Ref<VeltoEngine::Material> material = PictureMaterial(group);
    return Object::Exists(material) ? material->GetColor(Text(kColorProperty))
                                    : VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
}

void ConstellationBoard::SetPictureAlpha(int32_t group, float alpha)
{
    Ref<VeltoEngine::Material> material = PictureMaterial(group);
    if (!Object::Exists(material))
        return;
    // The colour is read back first so that only its alpha changes and the picture keeps its tint.
    VeltoEngine::Color colour = material->GetColor(Text(kColorProperty));
    colour.a = alpha;
    material->SetColor(Text(kColorProperty), colour);
}

// Indexes out of range are ignored. Only the slot's look changes: currentGroup and filledInGroup
// stay as they are, so gems launched later do not return to a slot emptied this way.
void ConstellationBoard::ShowSlotEmpty(int32_t group, int32_t slot, float scale)
{
    if (groups.GetObject() == nullptr || group < 0 || group >= groups->get_Length())
        return;
    Ref<ConstellationGroup> record = (*groups)[group];
    if (record.GetObject() == nullptr || slot < 0 || slot >= record->SlotCount())
        return;
    Ref<ConstellationSlot> target = (*record->slots)[slot];
    if (Object::Exists(target))
        target->ShowEmpty(scale);
}

void ConstellationBoard::StopLaunchEmitters()
{
    if (launchEmitters.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < launchEmitters->get_Length(); ++i)
        if (Object::Exists((*launchEmitters)[i]))
            (*launchEmitters)[i]->set_emit(false);
}

// In a flight, position is where the current leg begins and start is where it ends, whatever the
// names suggest; delta is the way between them. This first leg runs from the gem's resting place
// to the launch point, or to the world origin if there is no launch point. Gems must be launched
// in index order, since launchedIndex doubles as the count of launches so far.
void ConstellationBoard::Launch(int32_t gem)
{
    Ref<GemFlight> flight = New<GemFlight>();
    flight->gemIndex = gem;
    flight->start = Object::Exists(launchPoint) ? launchPoint->get_transform()->get_position() : Vector3();
    flight->position = (*gems)[gem]->get_transform()->get_position();
    flight->delta = flight->start - flight->position;
    flight->phase = GemFlight::kGathering;
    flights->Add(flight);
    launchedIndex = gem;
    // With launchable at 3, launching gem 2 is the last launch and turns the launch emitters off.
    // With a single gem this happens as early as Start.
    if (launchedIndex + 1 >= launchable)
        StopLaunchEmitters();
}

void ConstellationBoard::Start()
{
    const int32_t groupCount = groups.GetObject() != nullptr ? groups->get_Length() : 0;
    int32_t filledSoFar = 0;
    currentGroup = 0;
    filledInGroup = 0;
    // Skips the constellations that the old gems fill completely. With groups of 5 and 7 slots and
    // 8 old gems, the first is full (8 is not below 5) and the second is not (8 is below 12), so
    // the cursor stops at group 1 with 3 slots filled. An exact 5 would stop it at group 1 with
    // none filled.
    while (currentGroup < groupCount)
    {
        Ref<ConstellationGroup> record = (*groups)[currentGroup];
        const int32_t slotCount = record.GetObject() != nullptr ? record->SlotCount() : 0;
        if (oldCount < filledSoFar + slotCount)
        {
            filledInGroup = oldCount - filledSoFar;
            break;
        }
        SetPictureAlpha(currentGroup, litAlpha);
        if (Object::Exists(record->completion))
            record->completion->SetActive(true);
        for (int32_t s = 0; s < slotCount; ++s)
            if (Object::Exists((*record->slots)[s]))
                (*record->slots)[s]->ShowFilled();
        filledSoFar += slotCount;
        currentGroup += 1;
    }
    // From the cursor onwards only the first filledInGroup slots of the current group are filled;
    // the rest get the empty look at a random size. If the old gems filled every group, the loop
    // does not run.
    for (int32_t g = currentGroup; g < groupCount; ++g)
    {
        Ref<ConstellationGroup> record = (*groups)[g];
        const int32_t slotCount = record.GetObject() != nullptr ? record->SlotCount() : 0;
        for (int32_t s = 0; s < slotCount; ++s)
        {
            Ref<ConstellationSlot> slot = (*record->slots)[s];
            if (!Object::Exists(slot))
                continue;
            if (g == currentGroup && s < filledInGroup)
                slot->ShowFilled();
            else
                slot->ShowEmpty(VeltoEngine::Random::Range(emptyScaleMin, emptyScaleMax));
        }
    }
    // The first gem is launched here and not by Update, which only continues from launchedIndex.
    if (launchable <= 0)
        StopLaunchEmitters();
    else
        Launch(0);
    // While the component is disabled Update does not run, so the gem just launched holds its
    // place and its timer stays at zero until OnRevealed enables the board.
    revealedHandler = System::Action<>::Create<&ConstellationBoard::OnRevealed>(Ref<ConstellationBoard>(this));
    GUILoadingScreen::add_SceneRevealed(revealedHandler);
    // Without a cover there is no reveal to wait for.
    set_enabled(!MenuRevealScene());
}

void ConstellationBoard::OnRevealed()
{
    set_enabled(true);
}

void ConstellationBoard::OnDestroy()
{
    // The event belongs to the loading screen class and the handler refers to this board, so
    // without the removal a later reveal would call a destroyed board. The handler is null if
    // Start has not run.
    if (revealedHandler.GetObject() != nullptr)
        GUILoadingScreen::remove_SceneRevealed(revealedHandler);
}

void ConstellationBoard::StepFlight(Ref<GemFlight> flight, float delta)
{
    // A gem object that has disappeared ends its flight without filling a slot.
    Ref<VeltoEngine::GameObject> gem = (*gems)[flight->gemIndex];
    if (!Object::Exists(gem))
    {
        flight->phase = GemFlight::kDone;
        return;
    }
    Ref<VeltoEngine::Transform> gemTransform = gem->get_transform();
    if (flight->phase == GemFlight::kGathering)
    {
        flight->timer += delta;
        // Testing the time before dividing by it means that a gatherTime of 0 goes straight to the
        // end of the leg and does not divide by zero. The flying leg and the picture fade follow
        // the same pattern.
        if (flight->timer < gatherTime)
        {
            gemTransform->set_position(flight->position +
                                       flight->delta * BoardCurve(gatherCurve, flight->timer / gatherTime));
            return;
        }
        gemTransform->set_position(flight->start);
        flight->timer = 0.0f;
        BoardBurst(gatherEffect, gatherEmitters, flight->start);
        flight->position = flight->start;
        const int32_t groupCount = groups.GetObject() != nullptr ? groups->get_Length() : 0;
        if (currentGroup >= groupCount)
        {
            // Counted out at start-up; kept as a guard against scene data
            // with empty constellations.
            flight->phase = GemFlight::kDone;
            return;
        }
        flight->phase = GemFlight::kFlying;
        // The slot is reserved at departure, not on landing, because several gems can be in the
        // air at once: with the default times a flight lasts 1 second and launches come every 0.5.
        // Taking slot 4 of a group of 5 moves the cursor to slot 0 of the next group.
        flight->targetGroup = currentGroup;
        flight->targetSlot = filledInGroup;
        filledInGroup += 1;
        if (filledInGroup >= (*groups)[currentGroup]->SlotCount())
        {
            currentGroup += 1;
            filledInGroup = 0;
        }
        Ref<ConstellationSlot> slot = (*(*groups)[flight->targetGroup]->slots)[flight->targetSlot];
        // The same fields now describe the second leg, from the launch point to the slot. A
        // missing slot object gives a leg of zero length, so the gem lands on the spot. The scale
        // is kept as the base that the scale curve multiplies on each frame.
        flight->start = Object::Exists(slot) ? slot->get_transform()->get_position() : flight->position;
        flight->delta = flight->start - flight->position;
        flight->gemScale = gemTransform->get_localScale();
        return;
    }
    if (flight->phase == GemFlight::kFlying)
    {
        flight->timer += delta;
        if (flight->timer < flyTime)
        {
            const float k = flight->timer / flyTime;
            gemTransform->set_localScale(flight->gemScale * BoardCurve(flyScaleCurve, k));
            // Each axis has its own curve over the same k, which is what bends the path. Equal
            // curves would give a straight line.
            gemTransform->set_position(flight->position + Vector3(flight->delta.x * BoardCurve(flyCurveX, k),
                                                                  flight->delta.y * BoardCurve(flyCurveY, k),
                                                                  flight->delta.z * BoardCurve(flyCurveZ, k)));
            return;
        }
        // Only the gem's own renderer is switched off; its object stays active. The slot is filled
        // by the next Update, in the landed phase, so the burst and the sound start first.
        gemTransform->SetParent(nullptr, true);
        Ref<VeltoEngine::Renderer> renderer = gem->GetComponent<VeltoEngine::Renderer>();
        if (Object::Exists(renderer))
            renderer->set_enabled(false);
        gemTransform->set_position(flight->start);
        flight->timer = 0.0f;
        flight->phase = GemFlight::kLanded;
        BoardBurst(landEffect, landEmitters, flight->start);
        BoardPlay(landSound);
        return;
    }
    if (flight->phase == GemFlight::kLanded)
    {
        Ref<ConstellationGroup> record = (*groups)[flight->targetGroup];
        Ref<ConstellationSlot> slot = (*record->slots)[flight->targetSlot];
        if (Object::Exists(slot))
            slot->ShowFilled();
        // All gems need the same time for both legs, so they land in launch order and the last
        // slot is the last to fill. The fade added here runs in the second half of the same
        // Update.
        if (flight->targetSlot == record->SlotCount() - 1)
        {
            Ref<GroupFade> fade = New<GroupFade>();
            fade->colour = PictureColour(flight->targetGroup);
            fade->group = flight->targetGroup;
            fades->Add(fade);
            BoardPlay(groupCompleteSound);
        }
        flight->phase = GemFlight::kDone;
    }
}

void ConstellationBoard::Update()
{
    const float delta = VeltoEngine::Time::get_deltaTime();
    // At most one gem is launched per frame, and the timer restarts from zero without carrying
    // over the excess, so slow frames stretch the intervals.
    if (launchedIndex + 1 < launchable)
    {
        launchTimer += delta;
        if (launchTimer >= launchInterval)
        {
            launchTimer = 0.0f;
            Launch(launchedIndex + 1);
        }
    }
    // Finished flights stay in the list. Their done phase matches no branch of StepFlight, so
    // stepping them changes nothing.
    for (int32_t i = 0; i < flights->get_Count(); ++i)
        StepFlight((*flights)[i], delta);
    // Runs backwards so that RemoveAt does not make the loop skip an entry. The alpha climbs from
    // 0 to litAlpha: with both defaults at 0.5, a timer of 0.25 gives 0.25. The last step sets
    // litAlpha exactly, whatever the frame time was.
    for (int32_t i = fades->get_Count() - 1; i >= 0; --i)
    {
        Ref<GroupFade> fade = (*fades)[i];
        fade->timer += delta;
        if (fade->timer < groupFadeTime)
            SetPictureAlpha(fade->group, litAlpha * fade->timer / groupFadeTime);
        else
        {
            SetPictureAlpha(fade->group, litAlpha);
            fades->RemoveAt(i);
        }
    }
}

void ConstellationBoard::InitConstellations()
{
    const int32_t count = groups.GetObject() != nullptr ? groups->get_Length() : 0;
    for (int32_t g = 0; g < count; ++g)
    {
        Ref<ConstellationGroup> group = (*groups)[g];
        // A group without a picture keeps the slots it already has.
        if (group.GetObject() == nullptr || !VeltoEngine::Object::Exists(group->picture))
            continue;
        Ref<VeltoEngine::Transform> picture = group->picture->get_transform();
        // Two passes over the children: script references may live only in
        // script arrays, which the collector scans, never in a std:: vector.
        int32_t found = 0;
        for (int32_t i = 0; i < picture->get_childCount(); ++i)
            if (VeltoEngine::Object::Exists(picture->GetChild(i)->get_gameObject()->GetComponent<ConstellationSlot>()))
                ++found;
        // The child order under the picture becomes the fill order, because Start and the flights
        // walk this array by index. Only direct children that carry a ConstellationSlot count.
        group->slots = Array<ConstellationSlot>::New(found);
        int32_t next = 0;
        for (int32_t i = 0; i < picture->get_childCount() && next < found; ++i)
        {
            Ref<ConstellationSlot> slot = picture->GetChild(i)->get_gameObject()->GetComponent<ConstellationSlot>();
            if (!VeltoEngine::Object::Exists(slot))
                continue;
            (*group->slots)[next] = slot;
            ++next;
            slot->get_gameObject()->set_name(Text(kSlotNamePrefix + std::to_string(next)));
        }
    }
}

void ConstellationBoard::InitGems()
{
    if (!VeltoEngine::Object::Exists(launchPoint))
        return;
    Ref<VeltoEngine::Transform> holder = launchPoint->get_transform()->Find(Text(kGemHolderName));
    // Without the holder the existing gem array is left untouched.
    if (!VeltoEngine::Object::Exists(holder))
    {
        VeltoEngine::Debug::LogAsWarning(Ref<System::Object>(
            Text("InitGems: " + Utf8(launchPoint->get_name()) + " has no child named " + kGemHolderName)));
        return;
    }
    // The holder's child order is the launch order, since gem indexes are launched from 0 upwards.
    gems = Array<VeltoEngine::GameObject>::New(holder->get_childCount());
    for (int32_t i = 0; i < holder->get_childCount(); ++i)
        (*gems)[i] = holder->GetChild(i)->get_gameObject();
}

void ConstellationBoard::DescribeClass(ambrel::ClassBuilder<ConstellationBoard>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    // The fields without a flag are the values set up in the scene; those with kRunTime are
    // rebuilt by Awake and Start. Each context menu attribute follows the method it belongs to, so
    // keep the pairs together when reordering.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Constructor<&ConstellationBoard::Ctor>()
        .VELTO_FIELD(ConstellationBoard, litAlpha)
        .VELTO_FIELD(ConstellationBoard, groups)
        .VELTO_FIELD(ConstellationBoard, launchPoint)
        .VELTO_FIELD(ConstellationBoard, launchEmitters)
        .VELTO_FIELD(ConstellationBoard, gems)
        .VELTO_FIELD(ConstellationBoard, gatherTime)
        .VELTO_FIELD(ConstellationBoard, gatherCurve)
        .VELTO_FIELD(ConstellationBoard, gatherEffect)
        .VELTO_FIELD(ConstellationBoard, emptyScaleMin)
        .VELTO_FIELD(ConstellationBoard, emptyScaleMax)
        .VELTO_FIELD(ConstellationBoard, flyTime)
        .VELTO_FIELD(ConstellationBoard, flyCurveX)
        .VELTO_FIELD(ConstellationBoard, flyCurveY)
        .VELTO_FIELD(ConstellationBoard, flyCurveZ)
        .VELTO_FIELD(ConstellationBoard, flyScaleCurve)
        .VELTO_FIELD(ConstellationBoard, landEffect)
        .VELTO_FIELD(ConstellationBoard, landSound)
        .VELTO_FIELD(ConstellationBoard, groupCompleteSound)
        .VELTO_FIELD(ConstellationBoard, launchInterval)
        .VELTO_FIELD(ConstellationBoard, groupFadeTime)
        .VELTO_FIELD(ConstellationBoard, debugCounts)
        .VELTO_FIELD(ConstellationBoard, debugOldCount)
        .VELTO_FIELD(ConstellationBoard, debugNewCount)
        .VELTO_FIELD(ConstellationBoard, oldCount, kRunTime)
        .VELTO_FIELD(ConstellationBoard, newCount, kRunTime)
        .VELTO_FIELD(ConstellationBoard, launchedIndex, kRunTime)
        .VELTO_FIELD(ConstellationBoard, currentGroup, kRunTime)
        .VELTO_FIELD(ConstellationBoard, filledInGroup, kRunTime)
        .VELTO_FIELD(ConstellationBoard, launchTimer, kRunTime)
        .VELTO_FIELD(ConstellationBoard, gatherEmitters, kRunTime)
        .VELTO_FIELD(ConstellationBoard, landEmitters, kRunTime)
        .VELTO_FIELD(ConstellationBoard, flights, kRunTime)
        .VELTO_FIELD(ConstellationBoard, fades, kRunTime)
        .VELTO_FIELD(ConstellationBoard, launchable, kRunTime)
        .VELTO_FIELD(ConstellationBoard, revealedHandler, kRunTime)
        .VELTO_METHOD(ConstellationBoard, OnRevealed)
        .VELTO_METHOD(ConstellationBoard, ShowSlotEmpty)
        .VELTO_METHOD(ConstellationBoard, InitConstellations)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"InitConstellations">)
        .VELTO_METHOD(ConstellationBoard, InitGems)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"InitGems">);
}
} // namespace tovanix
