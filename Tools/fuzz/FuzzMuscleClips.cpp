// Stored muscle clips (size field and constant blob) read in the machine's byte
// order or the other one into the clip's arena, then checked, walked the way a
// sampler walks them, and sampled with root motion at a few times, looping and
// not, forward and back.
#include <cstdint>

#include "Runtime/animation/sorvik/RootMotion.h"

#include "Runtime/serialize/MemoryCacheReader.h"
#include "Tools/fuzz/FuzzMuscleClip.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
// Runs the sampler over each mix of looping, time step and speed, and adds the results up so that
// the work has a visible outcome. It writes to the constant: m_LoopTime is left true afterwards,
// whatever was read.
float SampleFuzzMuscleClip(sorvik::ClipMuscleConstant& constant)
{
    const sorvik::Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return 0.0f;
    // The outputs and the cache come from this local arena, so none of them may be used after the
    // function returns.
    sorvik::memory::ChainedAllocator scratch(4096, kMemTempAlloc);
    sorvik::ClipOutput* previous = sorvik::CreateClipOutput(*clip, scratch);
    sorvik::ClipOutput* current = sorvik::CreateClipOutput(*clip, scratch);
    sorvik::StreamedClipCache* cache = sorvik::CreateStreamedClipCache(*clip, sorvik::ClipValueCount(*clip), scratch);
    if (previous == nullptr || current == nullptr || cache == nullptr)
        return 0.0f;
    float sum = 0.0f;
    // Pairs of previous and current time. The third runs backwards to a negative time, which makes
    // the input.time < 0.0f argument below true; the last does not move at all.
    const float times[][2] = {{0.0f, 0.25f}, {0.9f, 1.1f}, {0.5f, -0.3f}, {2.0f, 2.0f}};
    for (bool loop : {false, true})
    {
        // EvaluateClipRootMotion gets no loop argument, only the constant, so the flag is set
        // there to match the one passed to ComputeClipTime.
        constant.m_LoopTime = loop;
        for (const auto& step : times)
            for (float speed : {1.0f, -1.0f})
            {
                sorvik::ClipTimeInput input;
                input.previousTime = step[0];
                input.time = step[1];
                input.speed = speed;
                float cycle = 0.0f;
                float u = 0.0f;
                const sorvik::ClipTime previousTime =
                    sorvik::ComputeClipTime(loop, u, cycle, input.time < 0.0f, input.previousTime, constant.m_StartTime,
                                            constant.m_StopTime, constant.m_CycleOffset, speed);
                const sorvik::ClipTime currentTime =
                    sorvik::ComputeClipTime(loop, u, cycle, input.time < 0.0f, input.time, constant.m_StartTime,
                                            constant.m_StopTime, constant.m_CycleOffset, speed);
                // One cache serves both samples and carries over from step to step, so it also
                // meets times that jump back, as from 2.0 to 0.0 when the list of steps starts
                // again.
                sorvik::SampleClip(*clip, previousTime.time, *cache, *previous);
                sorvik::SampleClip(*clip, currentTime.time, *cache, *current);
                for (bool human : {false, true})
                {
                    sorvik::RootMotionOutput motion;
                    sorvik::EvaluateClipRootMotion(constant, input, *previous, *current, motion, human);
                    sum += motion.velocity.x + motion.leftFootSpeed;
                }
                for (uint32_t i = 0; i < current->m_Count; ++i)
                    sum += current->m_Values[i];
            }
    }
    return sum;
}

// TRead settles the byte order and options must fit it: no options with DirectBinaryRead,
// kTransferSwapEndianess with SwappedBinaryRead.
template <typename TRead>
void ReadMuscleClip(const uint8_t* data, size_t size, TransferOptions options)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The array is pointed at the input's own memory, hence the const_cast, so the input has to
    // outlive the reader.
    bytes.AssignExternal(const_cast<uint8_t*>(data), size);
    MemoryCacheReader reader(bytes, kFuzzReadBlockSize);
    TRead transfer(options, kMemDefault);
    transfer.GetCursor().Init(reader, 0, size);
    FuzzMuscleClip clip;
    TransferFuzzMuscleClip(transfer, clip);
    transfer.GetCursor().Finish();
    // The repair must come before both walks, since they follow counts and indices stored in the
    // input. root stays null when the transfer sets none.
    if (clip.root != nullptr)
        sorvik::RepairClipMuscleConstant(*clip.root);
    // The volatile sink keeps the compiler from dropping the walks as unused work.
    // ExerciseFuzzMuscleClip tests for a null root itself, while SampleFuzzMuscleClip takes a
    // reference and needs the test here.
    volatile float sink = ExerciseFuzzMuscleClip(clip);
    if (clip.root != nullptr)
        sink = SampleFuzzMuscleClip(*clip.root);
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    // Only bit 0 counts, so 0 and 2 both select the direct reader; what follows this byte is the
    // clip.
    const uint8_t options = input.Byte();
    if ((options & 1) == 0)
        ReadMuscleClip<DirectBinaryRead>(input.Data(), input.Size(), kTransferNoOptions);
    else
        ReadMuscleClip<SwappedBinaryRead>(input.Data(), input.Size(), kTransferSwapEndianess);
    return 0;
}
