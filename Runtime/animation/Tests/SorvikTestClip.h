#pragma once
// Small muscle clips built in code for the sampling and root-motion tests: a
// key stream from frames of {curve, a, b, c, d} keys, dense frames, constants
// and per-value start and stop values, all in one arena.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/animation/sorvik/ClipMuscleConstant.h"

namespace sorvik_test
{
struct TestKey
{
    uint32_t curve;
    float a, b, c, d;
};

struct TestFrame
{
    float time;
    std::vector<TestKey> keys;
};

class TestMuscleClip
{
public:
    sorvik::memory::ChainedAllocator arena{4096, kMemAnimation};
    sorvik::ClipMuscleConstant constant;
    sorvik::Clip clip;

    TestMuscleClip()
    {
        constant.m_Clip.Set(&clip);
        for (int32_t& index : constant.m_IndexArray)
            index = -1;
    }
    TestMuscleClip(const TestMuscleClip&) = delete;
    TestMuscleClip& operator=(const TestMuscleClip&) = delete;

    void SetStreamed(uint32_t curveCount, const std::vector<TestFrame>& frames)
    {
        std::vector<uint32_t> words;
        for (const TestFrame& frame : frames)
        {
            words.push_back(Bits(frame.time));
            words.push_back(static_cast<uint32_t>(frame.keys.size()));
            for (const TestKey& key : frame.keys)
                for (uint32_t word : {key.curve, Bits(key.a), Bits(key.b), Bits(key.c), Bits(key.d)})
                    words.push_back(word);
        }
        clip.m_StreamedClip.curveCount = curveCount;
        clip.m_StreamedClip.data.Resize(static_cast<uint32_t>(words.size()), arena);
        if (!words.empty())
            std::memcpy(clip.m_StreamedClip.data.data(), words.data(), words.size() * 4);
    }

    // frames[k] holds the curveCount values of frame k.
    void SetDense(uint32_t curveCount, float sampleRate, float beginTime, const std::vector<std::vector<float>>& frames)
    {
        sorvik::DenseClip& dense = clip.m_DenseClip;
        dense.m_CurveCount = curveCount;
        dense.m_SampleRate = sampleRate;
        dense.m_BeginTime = beginTime;
        dense.m_FrameCount = static_cast<int32_t>(frames.size());
        dense.m_SampleArray.Resize(static_cast<uint32_t>(frames.size() * curveCount), arena);
        for (size_t k = 0; k < frames.size(); ++k)
            for (uint32_t j = 0; j < curveCount; ++j)
                dense.m_SampleArray[k * curveCount + j] = frames[k][j];
    }

    void SetConstants(std::initializer_list<float> values)
    {
        clip.m_ConstantClip.data.Resize(static_cast<uint32_t>(values.size()), arena);
        uint32_t i = 0;
        for (float value : values)
            clip.m_ConstantClip.data[i++] = value;
    }

    // Slots first .. first + count − 1 read values value .. value + count − 1.
    void MapSlots(int32_t first, int32_t count, int32_t value)
    {
        for (int32_t i = 0; i < count; ++i)
            constant.m_IndexArray[first + i] = value + i;
    }

    // Start and stop values of every value of the clip.
    void SetStartStop(const std::vector<float>& start, const std::vector<float>& stop)
    {
        constant.m_ValueArrayDelta.Resize(static_cast<uint32_t>(start.size()), arena);
        for (size_t i = 0; i < start.size(); ++i)
            constant.m_ValueArrayDelta[i] = {start[i], stop[i]};
    }

    static uint32_t Bits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }
};
} // namespace sorvik_test
