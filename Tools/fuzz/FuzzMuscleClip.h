/*
 * Keeps a muscle clip together with the arena its records live in, and gives the fuzz target and
 * the seed generator one shared description of its stored layout. The generator fills a clip and
 * writes it through TransferFuzzMuscleClip; the target reads one back through the same function
 * and then walks it. Filling and walking must agree on the packing of the streamed words: a time,
 * a key count, then five words per key.
 */
#pragma once
// A stored muscle clip (its size field and constant) as the clip reads it, for
// the muscle_clips target and the seed generator.
#include <cstring>

#include "Runtime/animation/sorvik/ClipMuscleConstant.h"

// root points into arena once the clip is filled or read, so the pointer is good only while this
// struct lives.
struct FuzzMuscleClip
{
    uint32_t size = 0;
    sorvik::ClipMuscleConstant* root = nullptr;
    sorvik::memory::ChainedAllocator arena{4096, kMemAnimation};
};

// The type tree builder, the writer and both readers all go through this one function, so a change
// to the fields or their order reaches all of them together.
template <typename TTransfer>
void TransferFuzzMuscleClip(TTransfer& transfer, FuzzMuscleClip& clip)
{
    sorvik::TransferBlob(transfer, clip.root, "m_MuscleClip", clip.size, "m_MuscleClipSize", clip.arena);
}

// Variant 0 is the default constant; variant 1 has a key stream of two frames,
// dense frames, constants, a binding and per-value deltas.
inline void FillFuzzMuscleClip(FuzzMuscleClip& clip, int variant)
{
    // NewBlobRecord takes no allocator argument; this scope makes the clip's arena the one it
    // draws from, so it must be open before the first record is made.
    sorvik::ScopedBlobAllocator scope(clip.arena);
    clip.root = sorvik::NewBlobRecord<sorvik::ClipMuscleConstant>();
    clip.size = variant == 0 ? 0 : 4096;
    if (variant == 0 || clip.root == nullptr)
        return;
    sorvik::ClipMuscleConstant& constant = *clip.root;
    auto* curves = sorvik::NewBlobRecord<sorvik::Clip>();
    auto* binding = sorvik::NewBlobRecord<sorvik::ValueArrayConstant>();
    // Returning here leaves root set but without a clip, a state ExerciseFuzzMuscleClip accepts.
    if (curves == nullptr || binding == nullptr)
        return;
    constant.m_Clip.Set(curves);
    curves->m_Binding.Set(binding);
    const float times[] = {0.0f, 0.5f};
    curves->m_StreamedClip.curveCount = 2;
    // Two frames of seven words each, 14 in all: two for the frame's header and five for its
    // single key.
    curves->m_StreamedClip.data.Resize(2 * (2 + 5), clip.arena);
    uint32_t* words = curves->m_StreamedClip.data.data();
    for (int frame = 0; frame < 2; ++frame)
    {
        // Frame 1 starts at word 7: time 0.5, key count 1, curve index 1, then four floats. The
        // floats are copied as bits because the stream is an array of uint32_t.
        uint32_t* out = words + frame * 7;
        std::memcpy(&out[0], &times[frame], 4);
        out[1] = 1;
        out[2] = static_cast<uint32_t>(frame);
        const float segment[] = {0.0f, 0.0f, 1.0f, float(frame)};
        std::memcpy(&out[3], segment, sizeof(segment));
    }
    curves->m_DenseClip.m_FrameCount = 2;
    curves->m_DenseClip.m_CurveCount = 1;
    curves->m_DenseClip.m_SampleRate = 30.0f;
    curves->m_DenseClip.m_SampleArray.Resize(2, clip.arena);
    curves->m_ConstantClip.data.Resize(1, clip.arena);
    // Four values match the curves set up above: two streamed, one dense and one constant.
    binding->m_ValueArray.Resize(4, clip.arena);
    for (uint32_t i = 0; i < 4; ++i)
        binding->m_ValueArray[i] = {0x100u + i, 1, i};
    constant.m_ValueArrayDelta.Resize(4, clip.arena);
    constant.m_ValueArrayReferencePose.Resize(4, clip.arena);
    constant.m_IndexArray[42] = 3;
    constant.m_LoopTime = true;
}

// Walks what a sampler reads of a constant that came through the reader.
inline float ExerciseFuzzMuscleClip(const FuzzMuscleClip& clip)
{
    float sum = 0.0f;
    if (clip.root == nullptr)
        return sum;
    const sorvik::ClipMuscleConstant& constant = *clip.root;
    sum += constant.m_StopTime - constant.m_StartTime;
    const sorvik::Clip* curves = constant.m_Clip.Get();
    if (curves == nullptr)
        return sum;
    const auto& words = curves->m_StreamedClip.data;
    // With the filled clip, position goes 0, 2, 7, 9, 14 and the loop ends, each key adding 1
    // because its curve index is below 2. The outer test covers just the two header words; the
    // inner loop relies on the key count agreeing with the data.
    for (uint32_t position = 0; position + 2 <= words.size();)
    {
        const uint32_t keys = words[position + 1];
        position += 2;
        for (uint32_t k = 0; k < keys; ++k, position += 5)
            sum += float(words[position] < curves->m_StreamedClip.curveCount);
    }
    for (float sample : curves->m_DenseClip.m_SampleArray)
        sum += sample;
    for (float value : curves->m_ConstantClip.data)
        sum += value;
    if (const sorvik::ValueArrayConstant* binding = curves->m_Binding.Get())
        for (const sorvik::ValueConstant& value : binding->m_ValueArray)
            sum += float(value.m_Index);
    for (const sorvik::ValueDelta& delta : constant.m_ValueArrayDelta)
        sum += delta.m_Stop - delta.m_Start;
    return sum + float(sorvik::ClipValueCount(*curves));
}
