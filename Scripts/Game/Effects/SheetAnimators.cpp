/*
 * Plays flip-books by moving a material's main texture offset from cell to cell, and sets up
 * legacy animation states once at start. Start takes the renderer's material and scales it to one
 * cell; Update then waits until the clock passes nextFrameTime, picks a cell, turns it into an
 * offset with CellOffset and sets the next due time. A sheet animator's position is sequenceIndex,
 * frameIndex and passes together, and FinishSequence moves it on once the drawn repeats are used
 * up. Start has to fetch the material before Update can write an offset.
 */
#include "Scripts/Game/Effects/SheetAnimators.h"

#include <climits>
#include <string>

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector2;

// For state that Start or Update works out again, so it is kept out of the stored scene data.
constexpr uint32_t kSheetRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// Integer division and remainder with the script runtime's errors rather
// than the processor's trap.
void SheetCheckDivisor(int32_t a, int32_t b)
{
    if (b == 0)
        Raise<System::DivideByZeroException>("Attempted to divide by zero.");
    // The quotient of INT_MIN and -1 would be 2147483648, one more than int32_t holds; C++ leaves
    // both / and % undefined for that pair.
    if (b == -1 && a == INT_MIN)
        Raise<System::OverflowException>("Arithmetic operation resulted in an overflow.");
}

// Truncates towards zero, so 7 by 4 gives 1 and -1 by 4 gives 0.
int32_t SheetDiv(int32_t a, int32_t b)
{
    SheetCheckDivisor(a, b);
    return a / b;
}

// The result takes the sign of a: 7 by 4 leaves 3, but -1 by 4 leaves -1, so a negative cell does
// not wrap to the end of the sheet.
int32_t SheetMod(int32_t a, int32_t b)
{
    SheetCheckDivisor(a, b);
    return a % b;
}

// The renderer's own material with its texture scale set to one cell.
Ref<VeltoEngine::Material> SheetMaterial(VeltoEngine::Component& owner, float scaleX, float scaleY)
{
    Ref<VeltoEngine::Renderer> renderer = owner.GetComponent<VeltoEngine::Renderer>();
    // Raising here lets both Start methods use the returned material without a check of their own.
    if (!VeltoEngine::Object::Exists(renderer))
        Raise<System::NullReferenceException>("The sheet animator's object has no renderer");
    Ref<VeltoEngine::Material> material = renderer->get_material();
    material->set_mainTextureScale(Vector2(scaleX, scaleY));
    return material;
}

Ref<VeltoEngine::Animation> SheetAnimationOf(VeltoEngine::Component& owner)
{
    Ref<VeltoEngine::Animation> animation = owner.GetComponent<VeltoEngine::Animation>();
    if (!VeltoEngine::Object::Exists(animation))
        Raise<System::NullReferenceException>("The animation setter's object has no legacy animation");
    return animation;
}
} // namespace

// ---- SheetSequence ----

void SheetSequence::DrawRepeats()
{
    // With bounds 1 and 4 the draw is 1, 2 or 3. Equal or reversed bounds skip the random call and
    // give minRepeats.
    repeats = maxRepeats > minRepeats ? VeltoEngine::Random::RangeInt(minRepeats, maxRepeats) : minRepeats;
}

void SheetSequence::DescribeClass(ambrel::ClassBuilder<SheetSequence>& c)
{
    // Serializable: a scene stores an animator's sequences.
    c.Flags(ambrel::kTypeAttrSerializable)
        .VELTO_FIELD(SheetSequence, frames)
        .VELTO_FIELD(SheetSequence, minRepeats)
        .VELTO_FIELD(SheetSequence, maxRepeats)
        .VELTO_FIELD(SheetSequence, frameTime)
        .VELTO_FIELD(SheetSequence, repeats);
}

// ---- SheetAnimator ----

bool SheetAnimator::HasFrames()
{
    // Looks at the current sequence only, and tests the list before indexing it, so a missing or
    // empty list answers false instead of raising.
    if (sequences.GetObject() == nullptr || sequences->Count() == 0)
        return false;
    Ref<Array<int32_t>> frames = (*sequences)[sequenceIndex]->frames;
    return frames.GetObject() != nullptr && frames->Count() > 0;
}

void SheetAnimator::Start()
{
    // Leaving here means material is never fetched; Update makes the same HasFrames test and so
    // does not reach the material either.
    if (!HasFrames())
    {
        VeltoEngine::Debug::LogAsWarningWithContext(
            Ref<System::Object>(
                Text(Utf8(get_gameObject()->get_name()) + ": the sheet animator has no frames to play")),
            Ref<VeltoEngine::Object>(this));
        return;
    }
    // A zero count does not raise here, as this is float division; the exception comes from the
    // integer arithmetic in CellOffset at the first due step.
    scaleX = 1.0f / static_cast<float>(columns);
    scaleY = 1.0f / static_cast<float>(rows);
    material = SheetMaterial(*this, scaleX, scaleY);
    Ref<SheetSequence> current = (*sequences)[sequenceIndex];
    nextFrameTime = VeltoEngine::Time::get_time() + current->frameTime;
    cell = (*current->frames)[0];
    // Replaces the stored repeats of every sequence before the first step compares passes with
    // them. Each entry in the list must therefore be an object, not null.
    for (Ref<SheetSequence> sequence : *sequences)
        sequence->DrawRepeats();
}

void SheetAnimator::Update()
{
    if (!playing || !HasFrames())
        return;
    const float now = VeltoEngine::Time::get_time();
    // Strictly later: a frame that falls exactly on the due time still waits for the next one.
    if (!(now > nextFrameTime))
        return;
    Ref<SheetSequence> current = (*sequences)[sequenceIndex];
    // The sequence ends on the step after passes reaches repeats, not on the step that raised it,
    // so the cell shown last still gets its full frameTime.
    if (passes < current->repeats)
    {
        const int32_t count = current->frames->Count();
        ++frameIndex;
        if (frameIndex >= count - 1)
            ++passes;
        frameIndex = frameIndex % count;
    }
    else
        FinishSequence();
    // Read again because FinishSequence may have changed sequenceIndex; the old reference would
    // give the cell and frame time of the sequence just left.
    current = (*sequences)[sequenceIndex];
    cell = (*current->frames)[frameIndex];
    // Counts from now, not from the missed due time, so after a long frame the animation runs late
    // by that much and does not skip cells to catch up.
    nextFrameTime = now + current->frameTime;
    material->set_mainTextureOffset(CellOffset(cell));
}

// Draws a new count for the sequence being left, ready for its next visit, then moves to the first
// frame of the next one. The end mode matters only when sequenceIndex has run past the list, and
// each case must bring it back in range, since Update indexes with it straight afterwards.
void SheetAnimator::FinishSequence()
{
    passes = 0;
    (*sequences)[sequenceIndex]->DrawRepeats();
    frameIndex = 0;
    ++sequenceIndex;
    if (sequenceIndex < sequences->Count())
        return;
    switch (endMode)
    {
    case kSheetLoop:
        sequenceIndex = 0;
        (*sequences)[0]->DrawRepeats();
        break;
    case kSheetStopOnLast:
        sequenceIndex = sequences->Count() - 1;
        // Stops later updates only. The Update that called this still runs to its end and writes
        // the offset for the index set above.
        set_enabled(false);
        break;
    case kSheetRewindAndStop:
        // Clears playing but leaves the component enabled, so Play alone can start it again; the
        // calling Update still shows the first cell.
        Restart(false);
        break;
    default:
    {
        // Only the three modes are defined: stay on the last sequence rather
        // than index past the list.
        sequenceIndex = sequences->Count() - 1;
        const std::string text = "SheetAnimator: endMode " + std::to_string(endMode) + " is not 0, 1 or 2";
        Raise<System::IndexOutOfRangeException>(text.c_str());
    }
    }
}

// Needs a first sequence with at least one frame, as neither is checked. It keeps the repeats
// already drawn, does not enable a disabled component, and leaves writing the offset to Update.
void SheetAnimator::Restart(bool play)
{
    playing = play;
    frameIndex = 0;
    sequenceIndex = 0;
    passes = 0;
    Ref<SheetSequence> first = (*sequences)[0];
    nextFrameTime = VeltoEngine::Time::get_time() + first->frameTime;
    cell = (*first->frames)[0];
}

// On a sheet of 4 columns and 4 rows, cell 6 is column 2, row 1, and gives the offset (0.5, 0.25).
Vector2 SheetAnimator::CellOffset(int32_t c)
{
    // The row divides by the number of rows, as the sheets were laid out for.
    return Vector2(scaleX * static_cast<float>(SheetMod(c, columns)), scaleY * static_cast<float>(SheetDiv(c, rows)));
}

void SheetAnimator::DescribeClass(ambrel::ClassBuilder<SheetAnimator>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SheetAnimator, columns)
        .VELTO_FIELD(SheetAnimator, rows)
        .VELTO_FIELD(SheetAnimator, playing)
        .VELTO_FIELD(SheetAnimator, endMode)
        .VELTO_FIELD(SheetAnimator, sequences)
        .VELTO_FIELD(SheetAnimator, cell, kSheetRunTime)
        .VELTO_FIELD(SheetAnimator, frameIndex, kSheetRunTime)
        .VELTO_FIELD(SheetAnimator, sequenceIndex, kSheetRunTime)
        .VELTO_FIELD(SheetAnimator, passes, kSheetRunTime)
        .VELTO_FIELD(SheetAnimator, nextFrameTime, kSheetRunTime)
        .VELTO_FIELD(SheetAnimator, scaleX, kSheetRunTime)
        .VELTO_FIELD(SheetAnimator, scaleY, kSheetRunTime)
        .VELTO_FIELD(SheetAnimator, material, kSheetRunTime)
        .VELTO_METHOD(SheetAnimator, Play)
        .VELTO_METHOD(SheetAnimator, Restart);
}

// With 4 columns and 2 rows, cell 5 gives column 1 and 5 div 8 = 0, so the offset is (0.25, 0).
Vector2 SheetStripAnimator::CellOffset(int32_t c)
{
    const int32_t cells = columns * rows;
    return Vector2(scaleX * static_cast<float>(SheetMod(c, columns)), scaleY * static_cast<float>(SheetDiv(c, cells)));
}

void SheetStripAnimator::DescribeClass(ambrel::ClassBuilder<SheetStripAnimator>& c)
{
    c.Parent<SheetAnimator>();
}

// ---- PauseSheetAnimator ----

void PauseSheetAnimator::Start()
{
    scaleX = 1.0f / static_cast<float>(columns);
    scaleY = 1.0f / static_cast<float>(rows);
    material = SheetMaterial(*this, scaleX, scaleY);
    nextFrameTime = VeltoEngine::Time::get_time() + frameTime;
    // One before the pause cell, so the first step in Update lands on it and the animation opens
    // with a pause.
    cell = pauseCell - 1;
}

void PauseSheetAnimator::Update()
{
    const float now = VeltoEngine::Time::get_time();
    if (!(now > nextFrameTime))
        return;
    // Keeps cell between 0 and columns * rows - 1 for a pauseCell of 0 or more. A pauseCell beyond
    // that range is never met, and the sheet then loops without a pause.
    cell = SheetMod(cell + 1, columns * rows);
    const float wait = cell == pauseCell ? VeltoEngine::Random::Range(pauseMin, pauseMax) : frameTime;
    nextFrameTime = now + wait;
    material->set_mainTextureOffset(CellOffset(cell));
}

// Counts rows the other way from SheetAnimator. On a 2 by 2 sheet, cells 0 and 1 take the vertical
// offset 0.5, and cells 2 and 3 take 0.
Vector2 PauseSheetAnimator::CellOffset(int32_t c)
{
    return Vector2(scaleX * static_cast<float>(SheetMod(c, columns)),
                   scaleY * static_cast<float>(1 - SheetDiv(c, rows)));
}

void PauseSheetAnimator::DescribeClass(ambrel::ClassBuilder<PauseSheetAnimator>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(PauseSheetAnimator, columns)
        .VELTO_FIELD(PauseSheetAnimator, rows)
        .VELTO_FIELD(PauseSheetAnimator, frameTime)
        .VELTO_FIELD(PauseSheetAnimator, pauseMin)
        .VELTO_FIELD(PauseSheetAnimator, pauseMax)
        .VELTO_FIELD(PauseSheetAnimator, pauseCell)
        .VELTO_FIELD(PauseSheetAnimator, cell, kSheetRunTime)
        .VELTO_FIELD(PauseSheetAnimator, nextFrameTime, kSheetRunTime)
        .VELTO_FIELD(PauseSheetAnimator, scaleX, kSheetRunTime)
        .VELTO_FIELD(PauseSheetAnimator, scaleY, kSheetRunTime)
        .VELTO_FIELD(PauseSheetAnimator, material, kSheetRunTime);
}

// ---- AnimationSpeedSetter ----

void AnimationSpeedSetter::Start()
{
    // Runs once, so later changes to speed or normalizedTime do not reach the states, nor do
    // states added afterwards get these values.
    Ref<VeltoEngine::Animation> animation = SheetAnimationOf(*this);
    const int32_t count = animation->GetStateCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<VeltoEngine::AnimationState> state = animation->GetStateAtIndex(i);
        state->set_speed(speed);
        state->set_normalizedTime(normalizedTime);
    }
}

void AnimationSpeedSetter::DescribeClass(ambrel::ClassBuilder<AnimationSpeedSetter>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(AnimationSpeedSetter, speed)
        .VELTO_FIELD(AnimationSpeedSetter, normalizedTime);
}

// ---- AnimationWrapSetter ----

void WrapModeEntry::DescribeClass(ambrel::ClassBuilder<WrapModeEntry>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).VELTO_FIELD(WrapModeEntry, clipIndex).VELTO_FIELD(WrapModeEntry, wrapMode);
}

void AnimationWrapSetter::Ctor()
{
    stateNames = New<NameList>();
}

// Works in two passes: the first gives each state the default mode and records its name, the
// second applies the entries. The order matters, because the default would otherwise overwrite an
// entry's mode.
void AnimationWrapSetter::Start()
{
    if (stateNames.GetObject() == nullptr)
        stateNames = New<NameList>();
    Ref<VeltoEngine::Animation> animation = SheetAnimationOf(*this);
    const int32_t count = animation->GetStateCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // Adding in index order to an empty list makes position i in stateNames the name of state
        // i, which is what clipIndex relies on.
        Ref<VeltoEngine::AnimationState> state = animation->GetStateAtIndex(i);
        state->set_wrapMode(kDefaultWrapMode);
        stateNames->Add(state->get_name());
    }
    if (entries.GetObject() == nullptr)
        return;
    // An entry at or past the number of states is skipped: with two states, clipIndex 2 does
    // nothing. If two entries name the same index, the later one wins.
    for (Ref<WrapModeEntry> entry : *entries)
        if (entry->clipIndex < stateNames->get_Count())
            animation->StateByName(stateNames->get_Item(entry->clipIndex))->set_wrapMode(entry->wrapMode);
}

void AnimationWrapSetter::DescribeClass(ambrel::ClassBuilder<AnimationWrapSetter>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Constructor<&AnimationWrapSetter::Ctor>()
        .VELTO_FIELD(AnimationWrapSetter, entries)
        .VELTO_FIELD(AnimationWrapSetter, stateNames, kSheetRunTime);
}

void SheetMarker::DescribeClass(ambrel::ClassBuilder<SheetMarker>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>();
}

void SheetFrameTimes::DescribeClass(ambrel::ClassBuilder<SheetFrameTimes>& c)
{
    c.VELTO_FIELD(SheetFrameTimes, first).VELTO_FIELD(SheetFrameTimes, second);
}
} // namespace tovanix
