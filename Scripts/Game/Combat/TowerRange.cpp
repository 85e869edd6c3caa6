/*
 * Drives a tower's range: it asks for shots when a target is inside, animates its size, and
 * controls the fading range display and a separate glow. TowerRange hooks Tick into the stepped
 * game clock; each tick first tests for a target and fires through the owning Tower, then advances
 * the size animation. The radius used for targeting is measured from the renderer's bounds, so
 * each change of scale is followed by a new measurement. TowerRangeGlow runs on its own Update as
 * a four-state fade that follows whether its tower has a target in range.
 */
#include "Scripts/Game/Combat/TowerRange.h"

#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Effects/ColourFades.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/VeltoEngine/Bounds.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Time.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
namespace
{
// Without a live Level the answer is false, which stops both firing and the size animation.
bool TowerRangeLevelRuns()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) && level->GetState() == kLevelRunning;
}
} // namespace

void TowerRange::Awake()
{
    cachedTransform = get_transform();
    // The owner is the Tower on the direct parent. A range without one never fires, but its size
    // animation still runs.
    Ref<VeltoEngine::Transform> parent = cachedTransform->get_parent();
    if (parent.GetObject() != nullptr)
        owner = parent->GetComponent<Tower>();
    fader = GetComponent<RendererFade>();
    trackedMonsters = New<MonsterList>();
    // Kept in a field because OnDestroy has to hand the same delegate back to the clock.
    postStepHandler = GameClockHandler::Create<&TowerRange::Tick>(Ref<TowerRange>(this));
    GameClock::AddSteppedLate(postStepHandler);
}

// The clock holds its own link to Tick, so without this removal it would keep calling a destroyed
// range.
void TowerRange::OnDestroy()
{
    if (postStepHandler.GetObject() != nullptr)
        GameClock::RemoveSteppedLate(postStepHandler);
    postStepHandler = nullptr;
}

void TowerRange::Tick()
{
    if (!TowerRangeLevelRuns())
        return;
    // The clock calls Tick through a delegate, so the enabled flag is tested by hand. The cheap
    // checks come first, and the search through the monsters runs only when the tower could really
    // fire.
    if (get_enabled() && armed && VeltoEngine::Object::Exists(owner) && owner->IsReady())
    {
        Ref<MonsterManager> monsters = MonsterManager::get_Instance();
        if (VeltoEngine::Object::Exists(monsters) &&
            monsters->AnyTargetInRange(owner, cachedTransform->get_position(), worldRadius))
            owner->Fire();
    }
    // Fire may have destroyed the range with its tower.
    if (VeltoEngine::Object::Exists(Ref<VeltoEngine::Object>(this)))
        StepScaleAnimation();
}

void TowerRange::StepScaleAnimation()
{
    // A speed of zero is the mark for no animation. The exact comparison works because the speed
    // is set to literal zero at the end and in SetDiameter.
    if (animSpeed == 0.0f)
        return;
    const float frameTime = VeltoEngine::Time::get_deltaTime();
    animTime -= frameTime;
    if (animTime > 0.0f)
    {
        scale += animSpeed * frameTime;
    }
    else
    {
        // The last step assigns the target instead of adding to the scale, so uneven frames leave
        // no error. From 4 to 6 at speed 4 with 0.2 s frames, the scale goes 4.8, 5.6 and then
        // exactly 6.
        scale = targetDiameter;
        animTime = 0.0f;
        animSpeed = 0.0f;
    }
    cachedTransform->set_localScale(VeltoEngine::Vector3(scale, scale, scale));
    // Keeps the targeting radius in step with the growing circle. Tick tests targets before this
    // runs, so a new radius counts from the next tick.
    MeasureRadius();
}

// Prefers the renderer that the fader works on, so that size and visibility are read from what the
// player sees fade; otherwise takes the one on this object.
Ref<VeltoEngine::Renderer> TowerRange::FadeRenderer()
{
    if (VeltoEngine::Object::Exists(fader) && VeltoEngine::Object::Exists(fader->targetRenderer))
        return fader->targetRenderer;
    return GetComponent<VeltoEngine::Renderer>();
}

void TowerRange::MeasureRadius()
{
    Ref<VeltoEngine::Renderer> renderer = FadeRenderer();
    // Extents are half sizes, so bounds 4 wide give a radius of 2. Without a renderer the previous
    // radius stays in force.
    if (VeltoEngine::Object::Exists(renderer))
        worldRadius = renderer->get_bounds().GetExtents().x;
}

// Jumps to the size and cancels a running animation. Recording the target as well makes a later
// AnimateDiameterTo with the same value do nothing.
void TowerRange::SetDiameter(float diameter)
{
    scale = diameter;
    cachedTransform->set_localScale(VeltoEngine::Vector3(diameter, diameter, diameter));
    MeasureRadius();
    animSpeed = 0.0f;
    targetDiameter = diameter;
}

void TowerRange::AnimateDiameterTo(float diameter)
{
    // Compares with the target, not the current scale, so repeating a request during the animation
    // does not restart its half second.
    if (diameter == targetDiameter)
        return;
    animTime = 0.5f;
    // Doubling the distance gives the speed that covers it in 0.5 s: from 4 to 6 is 2 * 2 = 4
    // units per second. The start is the current scale, so a new target in mid-animation continues
    // without a jump. If the scale already equals the new diameter, the speed is zero and nothing
    // has to move.
    animSpeed = (diameter - scale) * 2.0f;
    targetDiameter = diameter;
}

// Needs a live MonsterManager, unlike Tick, which tolerates its absence.
void TowerRange::CollectMonsters(Ref<DistanceList> out)
{
    MonsterManager::get_Instance()->CollectInRangeSorted(out, cachedTransform->get_position(), worldRadius);
}

// Reads the renderer's enabled state and not the last SetShown request, so the two can differ.
bool TowerRange::IsShown()
{
    Ref<VeltoEngine::Renderer> renderer = FadeRenderer();
    return VeltoEngine::Object::Exists(renderer) && renderer->get_enabled();
}

void TowerRange::Flash()
{
    // The display time comes from the fader's own holdTime. Without a fader the display calls of
    // this class do nothing.
    if (VeltoEngine::Object::Exists(fader))
        fader->ShowFor(fader->holdTime);
}

void TowerRange::SetShown(bool shown)
{
    if (!VeltoEngine::Object::Exists(fader))
        return;
    if (shown)
        fader->Show();
    else
        fader->Hide();
}

void TowerRange::Toggle()
{
    if (VeltoEngine::Object::Exists(fader))
        fader->Toggle();
}

void TowerRange::UseSecondFadeSpeeds()
{
    if (VeltoEngine::Object::Exists(fader))
        fader->UseAlternativeDurations();
}

void TowerRange::ClearTracked()
{
    trackedMonsters->Clear();
}

void TowerRange::PruneTracked()
{
    // Goes backwards because RemoveAt shifts the later entries down; a forward loop would step
    // over the entry after each removed one.
    for (int32_t i = trackedMonsters->Count() - 1; i >= 0; --i)
        if (!VeltoEngine::Object::Exists((*trackedMonsters)[i]))
            trackedMonsters->RemoveAt(i);
}

void TowerRange::DescribeClass(ambrel::ClassBuilder<TowerRange>& c)
{
    // Applied to all fields registered below: none is scene data, and Awake and the setters supply
    // the values.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerRange">)
        .VELTO_FIELD(TowerRange, trackedMonsters, kRunTime)
        .VELTO_FIELD(TowerRange, owner, kRunTime)
        .VELTO_FIELD(TowerRange, armed, kRunTime)
        .VELTO_FIELD(TowerRange, scale, kRunTime)
        .VELTO_FIELD(TowerRange, fader, kRunTime)
        .VELTO_FIELD(TowerRange, animTime, kRunTime)
        .VELTO_FIELD(TowerRange, animSpeed, kRunTime)
        .VELTO_FIELD(TowerRange, targetDiameter, kRunTime)
        .VELTO_FIELD(TowerRange, worldRadius, kRunTime)
        .VELTO_FIELD(TowerRange, cachedTransform, kRunTime)
        .VELTO_FIELD(TowerRange, postStepHandler, kRunTime)
        .VELTO_METHOD(TowerRange, Tick)
        .VELTO_METHOD(TowerRange, SetDiameter)
        .VELTO_METHOD(TowerRange, AnimateDiameterTo)
        .VELTO_METHOD(TowerRange, GetCenter)
        .VELTO_METHOD(TowerRange, GetRadius)
        .VELTO_METHOD(TowerRange, GetScale)
        .VELTO_METHOD(TowerRange, SetArmed)
        .VELTO_METHOD(TowerRange, IsArmed)
        .VELTO_METHOD(TowerRange, CollectMonsters)
        .VELTO_METHOD(TowerRange, IsShown)
        .VELTO_METHOD(TowerRange, Flash)
        .VELTO_METHOD(TowerRange, SetShown)
        .VELTO_METHOD(TowerRange, Toggle)
        .VELTO_METHOD(TowerRange, UseSecondFadeSpeeds)
        .VELTO_METHOD(TowerRange, ClearTracked)
        .VELTO_METHOD(TowerRange, PruneTracked);
}

// ---- glow ----

void TowerRangeGlow::Awake()
{
    glowRenderer = GetComponent<VeltoEngine::Renderer>();
    if (VeltoEngine::Object::Exists(glowRenderer))
        glowRenderer->set_enabled(false);
    // The halo is whichever further behaviour the glow object carries.
    Ref<Array<VeltoEngine::Component>> parts = get_gameObject()->GetComponentsOfType(TypeOf<VeltoEngine::Behaviour>());
    // The loop condition also covers a null array. The identity test inside skips this component,
    // which is itself a Behaviour on the object.
    for (int32_t i = 0; parts.GetObject() != nullptr && i < parts->Count(); ++i)
    {
        Ref<VeltoEngine::Component> part = (*parts)[i];
        if (part.GetObject() != static_cast<System::Object*>(this))
        {
            halo = Cast<VeltoEngine::Behaviour>(part);
            break;
        }
    }
    glowTransform = get_transform();
}

void TowerRangeGlow::Start()
{
    repositionHandler = System::Action<>::Create<&TowerRangeGlow::Reposition>(Ref<TowerRangeGlow>(this));
    // Combine keeps the handlers that others have already placed on the tower. The tower must be
    // assigned before Start, as it is used here without a test.
    tower->modelReplaced = System::Delegate::Combine(tower->modelReplaced, repositionHandler);
    Reposition();
    if (VeltoEngine::Object::Exists(glowRenderer))
    {
        // The material's own red, green and blue are remembered once, because ApplyAlpha rewrites
        // the whole colour and varies only the alpha.
        glowMaterial = glowRenderer->get_material();
        const VeltoEngine::Color color = glowMaterial->get_color();
        baseRed = color.r;
        baseGreen = color.g;
        baseBlue = color.b;
        ApplyAlpha();
    }
    if (VeltoEngine::Object::Exists(halo))
        halo->set_enabled(false);
    if (VeltoEngine::Object::Exists(tower->centerPoint))
        center = tower->centerPoint;
}

void TowerRangeGlow::Reposition()
{
    Ref<TowerWeapon> weapon = tower->GetWeapon();
    VeltoEngine::Vector3 position = tower->get_transform()->get_position();
    // With a weapon the glow sits at its bullet offset from the tower, otherwise at the tower's
    // position. Replacing the model runs this again through modelReplaced.
    if (VeltoEngine::Object::Exists(weapon))
        position = position + weapon->bulletOffset;
    glowTransform->set_position(position);
}

void TowerRangeGlow::SetVisualsEnabled(bool enabled)
{
    if (VeltoEngine::Object::Exists(glowRenderer))
        glowRenderer->set_enabled(enabled);
    if (VeltoEngine::Object::Exists(halo))
        halo->set_enabled(enabled);
}

void TowerRangeGlow::ApplyAlpha()
{
    appliedAlpha = alpha;
    if (VeltoEngine::Object::Exists(glowMaterial))
        glowMaterial->set_color(VeltoEngine::Color(baseRed, baseGreen, baseBlue, alpha));
}

void TowerRangeGlow::Update()
{
    // In this tower state the glow freezes: neither its alpha nor its fade state changes until the
    // state is different.
    if (!VeltoEngine::Object::Exists(tower) || tower->GetState() == 0)
        return;
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    // Distance is measured from the tower's centre point if it has one, not from the glow's own
    // position.
    const VeltoEngine::Vector3 point =
        VeltoEngine::Object::Exists(center) ? center->get_position() : tower->get_transform()->get_position();
    const bool target =
        VeltoEngine::Object::Exists(monsters) && monsters->AnyTargetInRange(tower, point, tower->GetRangeRadius());
    const float frameTime = VeltoEngine::Time::get_deltaTime();
    switch (glowState)
    {
    case TowerGlowIdle:
        if (target)
        {
            // The visuals are switched on before the fade begins, since they are disabled while
            // idle and a changing alpha would not show.
            SetVisualsEnabled(true);
            glowState = TowerGlowFadingIn;
        }
        break;
    case TowerGlowFadingIn:
        if (!target)
        {
            // Only the direction changes in this frame. The alpha stays where it is, so the next
            // frame fades out from there without a jump.
            glowState = TowerGlowFadingOut;
            break;
        }
        alpha += fadeSpeed * frameTime;
        // Clamped so that a long frame cannot overshoot: at fadeSpeed 2 and 0.1 s per frame, 0.9
        // would become 1.1 and is set to 1.
        if (alpha >= 1.0f)
        {
            alpha = 1.0f;
            glowState = TowerGlowFull;
        }
        ApplyAlpha();
        break;
    case TowerGlowFull:
        if (!target)
            glowState = TowerGlowFadingOut;
        break;
    case TowerGlowFadingOut:
        if (target)
        {
            glowState = TowerGlowFadingIn;
            break;
        }
        alpha -= fadeSpeed * frameTime;
        if (alpha <= 0.0f)
        {
            alpha = 0.0f;
            glowState = TowerGlowIdle;
            // Renderer and halo are switched off only at zero alpha, so the halo stays on through
            // the whole fade. ApplyAlpha still runs afterwards and leaves the material at zero for
            // the next fade-in.
            SetVisualsEnabled(false);
        }
        ApplyAlpha();
        break;
    default:
        break;
    }
}

// Only tower and fadeSpeed are left open to scene data; the rest is found in Awake and Start or
// belongs to the running fade.
void TowerRangeGlow::DescribeClass(ambrel::ClassBuilder<TowerRangeGlow>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TowerRangeGlow, tower)
        .VELTO_FIELD(TowerRangeGlow, fadeSpeed)
        .VELTO_FIELD(TowerRangeGlow, glowRenderer, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, glowTransform, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, glowState, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, alpha, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, baseRed, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, baseGreen, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, baseBlue, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, appliedAlpha, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, glowMaterial, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, halo, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, center, kRunTime)
        .VELTO_FIELD(TowerRangeGlow, repositionHandler, kRunTime)
        .VELTO_METHOD(TowerRangeGlow, Reposition)
        .VELTO_METHOD(TowerRangeGlow, GetGlowState)
        .VELTO_METHOD(TowerRangeGlow, GetAlpha);
}
} // namespace tovanix
