/*
 * Moves a compiled animation clip and its nested records through the serializers, converts slot
 * maps and loop switches of older data, and checks a clip so that a sampler can index it. One
 * template, TransferMuscleConstant, walks the root record for five transfer types, and the generic
 * field transfer reaches the nested records through their TransferValue overloads. Conversion
 * happens only in the TolerantBinaryRead instance. RepairClipMuscleConstant is a separate step
 * that edits a clip in place, and its later checks build on counts that its earlier ones may have
 * reset.
 */
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"

#include <algorithm>
#include <cstring>

namespace sorvik
{
namespace
{
// Slots 48-50 (the three UpperChest muscles) were added after data of version
// 2 and earlier was written: the slots from 48 on move up by three.
constexpr size_t kMuscleClipFirstInsertedSlot = 48;
// Older data uses 161 - 3 = 158 slots, 0 to 157: slot 47 stays where it is, while old slot 50
// becomes slot 53.
constexpr size_t kMuscleClipInsertedSlots = 3;

template <typename TTransfer>
void TransferHumanGoal(TTransfer& transfer, HumanGoal& goal)
{
    TransferField(transfer, "m_X", goal.m_X);
    TransferField(transfer, "m_WeightT", goal.m_WeightT);
    TransferField(transfer, "m_WeightR", goal.m_WeightR);
    TransferField(transfer, "m_HintT", goal.m_HintT);
    TransferField(transfer, "m_HintWeightT", goal.m_HintWeightT);
}
} // namespace

ClipMuscleConstant::ClipMuscleConstant()
{
    // Marks each slot as having no curve. Zero would not do, because 0 is a real value index, that
    // of the clip's first curve.
    std::fill(m_IndexArray.begin(), m_IndexArray.end(), -1);
}

// The nested records' routines are found by argument-dependent lookup from the
// generic field and array transfers.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, HumanGoal& goal)
{
    // This overload has to stay outside the unnamed namespace: argument-dependent lookup for a
    // sorvik type does not find names that live in there.
    TransferHumanGoal(transfer, goal);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, HandPose& hand)
{
    TransferField(transfer, "m_GrabX", hand.m_GrabX);
    TransferField(transfer, "m_DoFArray", hand.m_DoFArray);
    TransferField(transfer, "m_Override", hand.m_Override);
    TransferField(transfer, "m_CloseOpen", hand.m_CloseOpen);
    TransferField(transfer, "m_InOut", hand.m_InOut);
    TransferField(transfer, "m_Grab", hand.m_Grab);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, HumanPose& pose)
{
    TransferField(transfer, "m_RootX", pose.m_RootX);
    TransferField(transfer, "m_LookAtPosition", pose.m_LookAtPosition);
    TransferField(transfer, "m_LookAtWeight", pose.m_LookAtWeight);
    TransferField(transfer, "m_GoalArray", pose.m_GoalArray);
    TransferField(transfer, "m_LeftHandPose", pose.m_LeftHandPose);
    TransferField(transfer, "m_RightHandPose", pose.m_RightHandPose);
    TransferField(transfer, "m_DoFArray", pose.m_DoFArray);
    TransferField(transfer, "m_TDoFArray", pose.m_TDoFArray);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ValueDelta& delta)
{
    TransferField(transfer, "m_Start", delta.m_Start);
    TransferField(transfer, "m_Stop", delta.m_Stop);
}

// The stream mixes floats and integers but is moved as plain 32-bit words, so swapping bytes per
// element suits both kinds.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, StreamedClip& clip)
{
    TransferField(transfer, "data", clip.data);
    TransferField(transfer, "curveCount", clip.curveCount);
}

// m_SampleArray holds whole frames one after another, one float per curve: 3 frames of 2 curves
// take 6 floats, and curve 1 of frame 2 is element 5.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, DenseClip& clip)
{
    TransferField(transfer, "m_FrameCount", clip.m_FrameCount);
    TransferField(transfer, "m_CurveCount", clip.m_CurveCount);
    TransferField(transfer, "m_SampleRate", clip.m_SampleRate);
    TransferField(transfer, "m_BeginTime", clip.m_BeginTime);
    TransferField(transfer, "m_SampleArray", clip.m_SampleArray);
}

// There is no separate curve count: the array's length is the number of constant curves.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, ConstantClip& clip)
{
    TransferField(transfer, "data", clip.data);
}

// With 4 streamed, 3 dense and 2 constant curves the values are numbered 0-3, 4-6 and 7-8, so
// changing one part's count renumbers the parts after it.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, Clip& clip)
{
    TransferField(transfer, "m_StreamedClip", clip.m_StreamedClip);
    TransferField(transfer, "m_DenseClip", clip.m_DenseClip);
    TransferField(transfer, "m_ConstantClip", clip.m_ConstantClip);
    TransferField(transfer, "m_Binding", clip.m_Binding);
}

namespace
{
template <typename TTransfer>
void TransferMuscleConstant(TTransfer& transfer, ClipMuscleConstant& constant)
{
    // For the other transfer types the conversion blocks are discarded at compile time, so those
    // types need neither DidReadLastField nor IsVersionAtMost.
    constexpr bool kTolerant = std::is_same_v<TTransfer, TolerantBinaryRead>;
    TransferSetVersion(transfer, ClipMuscleConstant::kVersion);
    TransferField(transfer, "m_DeltaPose", constant.m_DeltaPose);
    TransferField(transfer, "m_StartX", constant.m_StartX);
    TransferField(transfer, "m_StopX", constant.m_StopX);
    TransferField(transfer, "m_LeftFootStartX", constant.m_LeftFootStartX);
    TransferField(transfer, "m_RightFootStartX", constant.m_RightFootStartX);
    TransferField(transfer, "m_AverageSpeed", constant.m_AverageSpeed);
    TransferField(transfer, "m_Clip", constant.m_Clip);
    TransferField(transfer, "m_StartTime", constant.m_StartTime);
    TransferField(transfer, "m_StopTime", constant.m_StopTime);
    TransferField(transfer, "m_OrientationOffsetY", constant.m_OrientationOffsetY);
    TransferField(transfer, "m_Level", constant.m_Level);
    TransferField(transfer, "m_CycleOffset", constant.m_CycleOffset);
    TransferField(transfer, "m_AverageAngularSpeed", constant.m_AverageAngularSpeed);
    TransferField(transfer, "m_IndexArray", constant.m_IndexArray);
    TransferField(transfer, "m_ValueArrayDelta", constant.m_ValueArrayDelta);
    TransferField(transfer, "m_ValueArrayReferencePose", constant.m_ValueArrayReferencePose);
    TransferField(transfer, "m_Mirror", constant.m_Mirror);
    TransferField(transfer, "m_LoopTime", constant.m_LoopTime);
    TransferField(transfer, "m_LoopBlend", constant.m_LoopBlend);
    // This has to follow m_LoopBlend directly, because DidReadLastField asks about the field
    // transferred just before it. Version 1 data goes through both this step and the slot shift
    // below.
    if constexpr (kTolerant)
    {
        // The first version had one switch for looping time and pose.
        if (transfer.DidReadLastField() && transfer.IsVersionAtMost(1))
            constant.m_LoopTime = constant.m_LoopBlend;
    }
    TransferField(transfer, "m_LoopBlendOrientation", constant.m_LoopBlendOrientation);
    TransferField(transfer, "m_LoopBlendPositionY", constant.m_LoopBlendPositionY);
    TransferField(transfer, "m_LoopBlendPositionXZ", constant.m_LoopBlendPositionXZ);
    TransferField(transfer, "m_StartAtOrigin", constant.m_StartAtOrigin);
    TransferField(transfer, "m_KeepOriginalOrientation", constant.m_KeepOriginalOrientation);
    TransferField(transfer, "m_KeepOriginalPositionY", constant.m_KeepOriginalPositionY);
    TransferField(transfer, "m_KeepOriginalPositionXZ", constant.m_KeepOriginalPositionXZ);
    TransferField(transfer, "m_HeightFromFeet", constant.m_HeightFromFeet);
    TransferAlign(transfer);
    if constexpr (kTolerant)
    {
        if (transfer.IsVersionAtMost(2))
        {
            auto& slots = constant.m_IndexArray;
            const size_t last = ClipMuscleConstant::kSlotCount - 1 - kMuscleClipInsertedSlots;
            // Source and target ranges overlap, so the move runs from the top down: 157 goes to
            // 160 first and 48 to 51 last. Going upwards, slot 51 would be overwritten by slot 48
            // before its own value had moved to 54.
            for (size_t i = last + 1; i-- > kMuscleClipFirstInsertedSlot;)
                slots[i + kMuscleClipInsertedSlots] = slots[i];
        }
    }
}
} // namespace

// These plain overloads are the ones the header declares; each instantiates the template here,
// where the bodies for the nested records are visible.
void TransferValue(TypeTreeBuilder& transfer, ClipMuscleConstant& constant)
{
    TransferMuscleConstant(transfer, constant);
}
void TransferValue(DirectBinaryRead& transfer, ClipMuscleConstant& constant)
{
    TransferMuscleConstant(transfer, constant);
}
void TransferValue(SwappedBinaryRead& transfer, ClipMuscleConstant& constant)
{
    TransferMuscleConstant(transfer, constant);
}
void TransferValue(DirectBinaryWrite& transfer, ClipMuscleConstant& constant)
{
    TransferMuscleConstant(transfer, constant);
}
void TransferValue(TolerantBinaryRead& transfer, ClipMuscleConstant& constant)
{
    TransferMuscleConstant(transfer, constant);
}

uint32_t ClipValueCount(const Clip& clip)
{
    // The sum is 32 bits wide and relies on counts within kMaxClipValueCount, the limit
    // RepairClipMuscleConstant enforces.
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.data.size();
}

// The order of the checks matters: stream, total count and dense frames come first, since they may
// clear data or counts, and only then are the slots and the per-value arrays compared with the
// counts that remain.
bool RepairClipMuscleConstant(ClipMuscleConstant& constant)
{
    Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return true;
    StreamedClip& streamed = clip->m_StreamedClip;
    const uint32_t* words = streamed.data.data();
    const uint64_t wordCount = streamed.data.size();
    constexpr uint64_t kWordsPerKey = 5;
    uint64_t position = 0;
    bool sound = true;
    while (sound && position < wordCount)
    {
        // A frame needs at least its time and key count; a single leftover word is damage.
        if (wordCount - position < 2)
        {
            sound = false;
            break;
        }
        const uint64_t keyCount = words[position + 1];
        position += 2;
        // Tests the count against the keys that still fit: 12 words left hold 2 whole keys, so a
        // count of 3 is refused. This keeps the loop below inside the stream.
        if (keyCount > (wordCount - position) / kWordsPerKey)
        {
            sound = false;
            break;
        }
        for (uint64_t k = 0; k < keyCount; ++k, position += kWordsPerKey)
            if (words[position] >= streamed.curveCount)
            {
                // The break leaves only the key loop; the cleared flag is what ends the walk over
                // the frames.
                sound = false;
                break;
            }
    }
    if (!sound)
    {
        // curveCount is kept on purpose: if it dropped from 4 to 0, the first dense curve would
        // change from value 4 to value 0 and the slots would name the wrong curves.
        streamed.data.m_Count = 0;
        streamed.data.m_Data.Set(nullptr);
    }

    // More values than the animation set's 16-bit slot maps can address come
    // from a damaged count: no numbering can be trusted, so the clip keeps no
    // curves (else every sampling would touch that many values).
    const uint64_t claimed =
        static_cast<uint64_t>(streamed.curveCount) + clip->m_DenseClip.m_CurveCount + clip->m_ConstantClip.data.size();
    // The total was added in 64 bits because damaged 32-bit counts could wrap to a small sum and
    // pass this test.
    if (claimed > kMaxClipValueCount)
    {
        streamed.data.m_Count = 0;
        streamed.data.m_Data.Set(nullptr);
        // Here the counts go to 0 as well, so valueCount below becomes 0 and every slot that named
        // a value is set to -1.
        streamed.curveCount = 0;
        clip->m_DenseClip.m_FrameCount = 0;
        clip->m_DenseClip.m_CurveCount = 0;
        clip->m_DenseClip.m_SampleArray.m_Count = 0;
        clip->m_DenseClip.m_SampleArray.m_Data.Set(nullptr);
        clip->m_ConstantClip.data.m_Count = 0;
        clip->m_ConstantClip.data.m_Data.Set(nullptr);
        sound = false;
    }

    // Dense frames the samples do not cover: no frames, so the curves keep
    // their numbers and sample as 0.
    DenseClip& dense = clip->m_DenseClip;
    const uint64_t denseNeeded = static_cast<uint64_t>(std::max(dense.m_FrameCount, 0)) * dense.m_CurveCount;
    // A negative frame count was taken as 0 in the product, so it needs its own test. With 3
    // frames of 4 curves 12 samples are needed, and 11 leave the part without frames.
    if (dense.m_FrameCount < 0 || dense.m_SampleArray.size() < denseNeeded)
    {
        dense.m_FrameCount = 0;
        sound = false;
    }

    const uint64_t valueCount =
        static_cast<uint64_t>(clip->m_StreamedClip.curveCount) + dense.m_CurveCount + clip->m_ConstantClip.data.size();
    // -1 is a valid entry and does not count as a repair. With 9 values, 0 to 8 stay, while 9 and
    // -2 both become -1.
    for (int32_t& index : constant.m_IndexArray)
        if (index < -1 || (index >= 0 && static_cast<uint64_t>(index) >= valueCount))
        {
            index = -1;
            sound = false;
        }
    // Start, stop and reference values are read per value: a shorter array
    // cannot serve and reads as absent.
    if (!constant.m_ValueArrayDelta.empty() && constant.m_ValueArrayDelta.size() < valueCount)
    {
        // Count and pointer are cleared together so that the array reads as empty. An array that
        // was empty already is no damage, and one longer than needed is kept.
        constant.m_ValueArrayDelta.m_Count = 0;
        constant.m_ValueArrayDelta.m_Data.Set(nullptr);
        sound = false;
    }
    if (!constant.m_ValueArrayReferencePose.empty() && constant.m_ValueArrayReferencePose.size() < valueCount)
    {
        constant.m_ValueArrayReferencePose.m_Count = 0;
        constant.m_ValueArrayReferencePose.m_Data.Set(nullptr);
        sound = false;
    }
    return sound;
}
} // namespace sorvik
