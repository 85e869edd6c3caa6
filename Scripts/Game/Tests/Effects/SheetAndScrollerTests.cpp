/*
 * Checks the components that pick a cell of a texture sheet or scroll a texture offset, and one
 * that sets the wrap modes of an animation's states. The sheet animators step through sequences of
 * cell numbers, turn the current cell into an offset and write it to the renderer's material.
 * Tests move the engine clock, call Update and read the offset back from that material, so the
 * whole path is covered and not just the component's fields. Settings that could be random are
 * pinned or checked against their range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationState.h"
#include "Scripts/Game/Effects/OffsetScrollers.h"
#include "Scripts/Game/Effects/SheetAnimators.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/EffectComponentsFixture.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

namespace GameTests
{
namespace
{
using tovanix::SheetAnimator;
using tovanix::SheetSequence;
using tovanix::Text;
using VeltoEngine::Vector2;

class SheetAndScrollerTest : public EffectComponentsFixture
{
protected:
    // The least and the greatest repeat count are equal, which leaves one possible number of
    // passes and makes the cells predictable.
    static Ref<SheetSequence> Sequence(std::vector<int32_t> frames, int32_t repeats)
    {
        Ref<SheetSequence> sequence = New<SheetSequence>();
        sequence->frames = Array<int32_t>::New(static_cast<int32_t>(frames.size()));
        for (size_t i = 0; i < frames.size(); ++i)
            (*sequence->frames)[static_cast<int32_t>(i)] = frames[i];
        sequence->minRepeats = repeats;
        sequence->maxRepeats = repeats;
        return sequence;
    }
    // A started sheet animator on a renderer object, engine time 0.
    template <typename T>
    Ref<T> MakeSheet(int32_t columns, int32_t rows, int32_t endMode, std::initializer_list<Ref<SheetSequence>> list)
    {
        GameObject* object = MakeRendererObject("Sheet");
        Activate(object);
        // Overwritten by each call, so offsets read through m_Sheet belong to the sheet made last.
        m_Sheet = object;
        Ref<T> sheet = Add<T>(object);
        sheet->columns = columns;
        sheet->rows = rows;
        sheet->endMode = endMode;
        sheet->sequences = Array<SheetSequence>::New(static_cast<int32_t>(list.size()));
        int32_t index = 0;
        for (const Ref<SheetSequence>& sequence : list)
            (*sheet->sequences)[index++] = sequence;
        // Columns, rows and sequences are filled in before Start, and the clock goes back to 0, so
        // a second sheet in the same test begins under the same conditions as the first.
        SetEngineTime(0.0f);
        sheet->Start();
        return sheet;
    }
    // The cells shown by the next frames, each just over a frame time.
    static std::vector<int32_t> Cells(Ref<SheetAnimator> sheet, int32_t frames)
    {
        std::vector<int32_t> cells;
        for (int32_t i = 0; i < frames; ++i)
        {
            // A step of exactly 0.1 s could fall short of the next change by a rounding error and
            // show the same cell twice.
            AdvanceFrame(0.1001f);
            sheet->Update();
            cells.push_back(sheet->cell);
        }
        return cells;
    }
    // Reads what the renderer's material holds. The property name matters because a material keeps
    // a separate offset for each texture.
    Vector2 Offset(GameObject* object, const char* property = tovanix::kMainTextureProperty)
    {
        return ScriptObjectOf(object)->GetComponent<VeltoEngine::Renderer>()->get_material()->GetTextureOffset(
            Text(property));
    }
    // The text names the case in a failure message, as several checks share this helper within one
    // test.
    static void ExpectOffset(Vector2 actual, Vector2 expected, const std::string& what)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    }

    GameObject* m_Sheet = nullptr;
};

TEST_F(SheetAndScrollerTest, SequencesShowTheirFramesForEveryPassAndLoop)
{
    const struct
    {
        int32_t repeats;
        std::vector<int32_t> cells;
    } cases[] = {
        {1, {1, 2, 3, 0, 1, 2, 3, 0}},
        // The pass counter counts the wrap to the first frame, and the
        // restart of the sequence shows its first frame again.
        {2, {1, 2, 3, 0, 0, 1, 2, 3, 0, 0}},
    };
    for (const auto& c : cases)
    {
        // Start already shows cell 0, so the lists begin with 1, the first cell that a frame
        // brings.
        Ref<SheetAnimator> sheet =
            MakeSheet<SheetAnimator>(4, 1, tovanix::kSheetLoop, {Sequence({0, 1, 2, 3}, c.repeats)});
        EXPECT_EQ(Cells(sheet, static_cast<int32_t>(c.cells.size())), c.cells) << "repeats " << c.repeats;
        ExpectOffset(Offset(m_Sheet), Vector2(0.0f, 0.0f), "last cell 0");
        const Vector2 scale =
            ScriptObjectOf(m_Sheet)->GetComponent<VeltoEngine::Renderer>()->get_material()->get_mainTextureScale();
        // One of four columns is a quarter of the texture's width.
        EXPECT_FLOAT_EQ(scale.x, 0.25f);
    }
}

TEST_F(SheetAndScrollerTest, CellFiveOfAFourByFourSheetLiesWhereEachAnimatorPutsItsRow)
{
    Ref<SheetAnimator> sheet = MakeSheet<SheetAnimator>(4, 4, tovanix::kSheetLoop, {Sequence({5}, 1)});
    // Cell 5 of four columns is column 1 of row 1, as 5 % 4 = 1 and 5 / 4 = 1, and a cell measures
    // 0.25 each way. The strip and pause animators agree on the column but put the same cell at
    // height 0.
    ExpectOffset(sheet->CellOffset(5), Vector2(0.25f, 0.25f), "SheetAnimator");
    Ref<tovanix::SheetStripAnimator> strip =
        MakeSheet<tovanix::SheetStripAnimator>(4, 4, tovanix::kSheetLoop, {Sequence({5}, 1)});
    ExpectOffset(strip->CellOffset(5), Vector2(0.25f, 0.0f), "SheetStripAnimator");
    // The strip animator's own offset reaches the material through the
    // common update.
    Cells(strip, 1);
    ExpectOffset(Offset(m_Sheet), Vector2(0.25f, 0.0f), "strip material");

    GameObject* object = MakeRendererObject("Pause");
    Activate(object);
    Ref<tovanix::PauseSheetAnimator> pause = Add<tovanix::PauseSheetAnimator>(object);
    pause->columns = 4;
    pause->rows = 4;
    pause->pauseCell = 5;
    SetEngineTime(0.0f);
    pause->Start();
    ExpectOffset(pause->CellOffset(5), Vector2(0.25f, 0.0f), "PauseSheetAnimator");
    AdvanceFrame(1.01f);
    pause->Update();
    EXPECT_EQ(pause->cell, 5); // the first change lands on the pause cell
    // The length of the pause is drawn at random, so the test checks that the next change lies
    // between the two limits.
    EXPECT_GE(pause->nextFrameTime - EngineTime(), pause->pauseMin);
    EXPECT_LE(pause->nextFrameTime - EngineTime(), pause->pauseMax);
}

TEST_F(SheetAndScrollerTest, EndModesStopOnTheLastSequenceRewindOrRaiseForAnUnknownMode)
{
    Ref<SheetAnimator> stop =
        MakeSheet<SheetAnimator>(4, 1, tovanix::kSheetStopOnLast, {Sequence({0, 1}, 1), Sequence({2, 3}, 1)});
    // The end is noticed on the wrap to the first frame of the last sequence, so the animator
    // stops showing 2, not 3.
    EXPECT_EQ(Cells(stop, 4), (std::vector<int32_t>{1, 2, 3, 2}));
    EXPECT_FALSE(stop->get_enabled());
    EXPECT_EQ(stop->sequenceIndex, 1);

    Ref<SheetAnimator> rewind = MakeSheet<SheetAnimator>(4, 1, tovanix::kSheetRewindAndStop, {Sequence({1, 2}, 1)});
    // Cell 1 comes back on the second frame, and the third must not move it. Playback has ended
    // here although the component itself stays enabled, unlike in the mode above.
    EXPECT_EQ(Cells(rewind, 3), (std::vector<int32_t>{2, 1, 1}));
    EXPECT_FALSE(rewind->playing);
    EXPECT_TRUE(rewind->get_enabled());

    // The mode is looked at when the sequence ends, so the first frame still works and the second
    // one raises.
    Ref<SheetAnimator> unknown = MakeSheet<SheetAnimator>(4, 1, 3, {Sequence({0, 1}, 1)});
    Cells(unknown, 1);
    AdvanceFrame(0.1001f);
    EXPECT_EQ(RaisedClassName([&] { unknown->Update(); }), "IndexOutOfRangeException");
    // The index must not have moved past the single sequence before the exception left Update.
    EXPECT_EQ(unknown->sequenceIndex, 0); // still inside the list
}

TEST_F(SheetAndScrollerTest, AZeroColumnOrRowCountRaisesTheRuntimeDivideError)
{
    // One case has no columns and the other no rows, because either count may end up as a divisor.
    const struct
    {
        int32_t columns;
        int32_t rows;
    } cases[] = {{0, 1}, {4, 0}};
    for (const auto& c : cases)
    {
        Ref<SheetAnimator> sheet =
            MakeSheet<SheetAnimator>(c.columns, c.rows, tovanix::kSheetLoop, {Sequence({0, 1}, 1)});
        AdvanceFrame(0.1001f);
        // Integer division by zero is undefined in C++; here it has to surface as this exception.
        // Start ran inside MakeSheet, outside the lambda, so it must get through with the same
        // zero.
        EXPECT_EQ(RaisedClassName([&] { sheet->Update(); }), "DivideByZeroException") << c.columns << " x " << c.rows;
        Ref<tovanix::SheetStripAnimator> strip =
            MakeSheet<tovanix::SheetStripAnimator>(c.columns, c.rows, tovanix::kSheetLoop, {Sequence({0, 1}, 1)});
        AdvanceFrame(0.1001f);
        EXPECT_EQ(RaisedClassName([&] { strip->Update(); }), "DivideByZeroException");
    }
    GameObject* object = MakeRendererObject("Pause");
    Activate(object);
    Ref<tovanix::PauseSheetAnimator> pause = Add<tovanix::PauseSheetAnimator>(object);
    pause->columns = 0;
    pause->Start();
    // Far enough for the first cell change to be due; an Update before that would not have to work
    // out a cell.
    AdvanceFrame(2.0f);
    EXPECT_EQ(RaisedClassName([&] { pause->Update(); }), "DivideByZeroException");
}

TEST_F(SheetAndScrollerTest, WrapSetterGivesEveryStateModeEightThenAppliesEntriesInRange)
{
    GameObject* object = MakeObject("Animated");
    object->Deactivate(0);
    ::Animation* animation = AddAnimation(object, {"Idle", "Walk"});
    Ref<tovanix::AnimationWrapSetter> setter = Add<tovanix::AnimationWrapSetter>(object);
    Activate(object);
    // The first entry's index equals the number of states, one past the last, and must be passed
    // over without an error. The first state then keeps the general mode 8, and the second is
    // changed from 8 to 2 by its own entry.
    setter->entries = Array<tovanix::WrapModeEntry>::New(2);
    for (int32_t i = 0; i < 2; ++i)
        (*setter->entries)[i] = New<tovanix::WrapModeEntry>();
    (*setter->entries)[0]->clipIndex = 2; // the state count: skipped
    (*setter->entries)[0]->wrapMode = 4;
    (*setter->entries)[1]->clipIndex = 1;
    (*setter->entries)[1]->wrapMode = 2;
    setter->Start();
    ASSERT_EQ(setter->stateNames->get_Count(), 2);
    // Names are taken in the setter's own order, since clipIndex counts in that list and the
    // animation need not keep its clips in the order they were added.
    const std::string second = tovanix::Utf8(setter->stateNames->get_Item(1));
    const std::string first = tovanix::Utf8(setter->stateNames->get_Item(0));
    EXPECT_EQ(animation->GetState(first)->GetWrapMode(), 8);
    EXPECT_EQ(animation->GetState(second)->GetWrapMode(), 2);
}

TEST_F(SheetAndScrollerTest, OffsetScrollersWrapStepAndFlickerAsConfigured)
{
    // MaterialUvScroller: outside [-1, 1] both components keep their remainder.
    const struct
    {
        Vector2 start;
        // The test sets no speed, so a change comes from wrapping alone: 1.2 leaves 0.2, and -1.5
        // leaves -0.5 with its sign kept. Values within the range stay as they are.
        Vector2 written;
    } uvCases[] = {{{1.2f, 0.3f}, {0.2f, 0.3f}}, {{-1.5f, 0.9f}, {-0.5f, 0.9f}}, {{0.5f, -0.5f}, {0.5f, -0.5f}}};
    for (const auto& c : uvCases)
    {
        GameObject* object = MakeRendererObject("Uv");
        Activate(object);
        Ref<tovanix::MaterialUvScroller> scroller = Add<tovanix::MaterialUvScroller>(object);
        scroller->entries = Array<tovanix::UvScrollEntry>::New(1);
        Ref<tovanix::UvScrollEntry> entry = New<tovanix::UvScrollEntry>();
        entry->propertyName = Text(tovanix::kMainTextureProperty);
        (*scroller->entries)[0] = entry;
        scroller->Start();
        // Comes after Start, because the test never sets entry->material itself and needs it
        // filled here.
        entry->material->SetTextureOffset(entry->propertyName, c.start);
        AdvanceFrame(0.1f);
        scroller->Update();
        ExpectOffset(Offset(object), c.written, "uv scroller");
    }

    // GridOffsetStepper: 4 x 2 cells at 4 per second.
    GameObject* grid = MakeRendererObject("Grid");
    Ref<tovanix::GridOffsetStepper> stepper = Add<tovanix::GridOffsetStepper>(grid);
    stepper->columns = 4;
    stepper->rows = 2;
    Activate(grid);
    // Steps of 1/4 across and 1/2 up: after the fourth column the walk moves to the next row, and
    // after the eighth cell it is back at the start.
    const Vector2 walk[] = {{0.25f, 0.0f}, {0.5f, 0.0f}, {0.75f, 0.0f}, {0.0f, 0.5f},
                            {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}, {0.0f, 0.0f}};
    for (const Vector2 expected : walk)
    {
        // Four cells a second are 0.25 s each, made up of two frames of 0.125 s. Both numbers are
        // exact in binary, so sixteen frames build up no rounding error.
        AdvanceFrame(0.125f);
        stepper->Update();
        AdvanceFrame(0.125f);
        stepper->Update();
        ExpectOffset(Offset(grid), expected, "grid");
    }

    // SteppedOffsetScroller: no step while the time scale is 0, a double one at 2.
    GameObject* stepped = MakeRendererObject("Stepped");
    Ref<tovanix::SteppedOffsetScroller> scroller = Add<tovanix::SteppedOffsetScroller>(stepped);
    scroller->step = Vector2(0.1f, 0.0f);
    Activate(stepped);
    scroller->Start();
    // The frozen case runs first, while the offset is still 0, so the 0.2 found later is the work
    // of a single Update.
    Natives().timeScale = 0.0f;
    for (int32_t frame = 0; frame < 5; ++frame)
        scroller->Update();
    ExpectOffset(Offset(stepped), Vector2(0.0f, 0.0f), "time scale 0");
    Natives().frameDelta = 0.5f;
    Natives().timeScale = 2.0f;
    scroller->Update();
    ExpectOffset(Offset(stepped), Vector2(0.2f, 0.0f), "time scale 2");

    // TripleOffsetScroller: 1.5 s at (1, 0) wraps to 0.5; the middle trails by 0.25.
    Ref<tovanix::TripleOffsetScroller> triple = Add<tovanix::TripleOffsetScroller>(MakeObject("Triple"));
    GameObject* layers[3];
    // A reference to the pointer, so that the loop fills the array and not a copy of its element.
    for (GameObject*& layer : layers)
    {
        layer = MakeRendererObject("Layer");
        Activate(layer);
    }
    triple->first = ScriptObjectOf(layers[0])->GetComponent<VeltoEngine::Renderer>();
    triple->second = ScriptObjectOf(layers[1])->GetComponent<VeltoEngine::Renderer>();
    triple->third = ScriptObjectOf(layers[2])->GetComponent<VeltoEngine::Renderer>();
    triple->speed = Vector2(1.0f, 0.0f);
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        AdvanceFrame(0.5f);
        triple->Update();
    }
    EXPECT_NEAR(triple->offset.x, 0.5f, 1e-5f);
    // These layers are scrolled on their second texture; the main texture's offset would not show
    // the movement.
    ExpectOffset(Offset(layers[2], tovanix::kSecondTextureProperty), Vector2(0.5f, 0.0f), "third");
    ExpectOffset(Offset(layers[1], tovanix::kSecondTextureProperty), Vector2(0.25f, 0.0f), "second");

    // RandomOffsetFlicker: threshold 0 always shows (0, 0); Stop writes it and disables.
    GameObject* flickering = MakeRendererObject("Flicker");
    Activate(flickering);
    Ref<tovanix::RandomOffsetFlicker> flicker = Add<tovanix::RandomOffsetFlicker>(MakeObject("FlickerDriver"));
    flicker->targetRenderer = ScriptObjectOf(flickering)->GetComponent<VeltoEngine::Renderer>();
    flicker->threshold = 0.0f;
    flicker->Start();
    // Start leaves the component switched off, and Begin is what sets it going.
    EXPECT_FALSE(flicker->get_enabled());
    flicker->Begin();
    // The offset depends on random draws, so a single frame would prove little; twenty in a row
    // have to agree.
    for (int32_t frame = 0; frame < 20; ++frame)
    {
        AdvanceFrame(0.5f);
        flicker->Update();
        ExpectOffset(Offset(flickering), Vector2(0.0f, 0.0f), "threshold 0");
    }
    flicker->threshold = 1.5f; // every draw below it: (0.5, 0)
    AdvanceFrame(1.0f);
    flicker->Update();
    ExpectOffset(Offset(flickering), Vector2(0.5f, 0.0f), "threshold above every draw");
    // The offset is (0.5, 0) at this point, so reading (0, 0) afterwards shows that Stop wrote it.
    flicker->Stop();
    ExpectOffset(Offset(flickering), Vector2(0.0f, 0.0f), "stopped");
    EXPECT_FALSE(flicker->get_enabled());
}
} // namespace
} // namespace GameTests
