#include "Runtime/math/Gradient.h"

#include <algorithm>
#include <utility>

namespace
{
const uint16_t kTimeOne = 65535;

uint16_t ToFixedTime(float time)
{
    // Never negative, so truncation after adding 0.5 rounds half up.
    return uint16_t(std::clamp(time, 0.0f, 1.0f) * 65535.0f + 0.5f); // NOLINT(bugprone-incorrect-roundings)
}

// Exchange sort that steps back after each swap: stable for equal times, and
// the lists are at most 16 long.
template <typename Less, typename Swap>
void StableExchangeSort(int count, Less less, Swap swap)
{
    int i = 0;
    while (i + 1 < count)
    {
        if (less(i + 1, i))
        {
            swap(i, i + 1);
            i = std::max(i - 1, 0);
        }
        else
        {
            ++i;
        }
    }
}

// Loaded data may hold any count; never read past the 8 keys.
int UsableCount(uint8_t count)
{
    return std::min<int>(count, Gradient::kMaxKeys);
}

// Value of one channel at fixed-point time x over the keys' times.
float EvaluateChannel(const ColorRGBAf* keys, const uint16_t* times, int count, int channel, float x, bool fixed)
{
    if (count < 2)
        return 1.0f;
    x = std::min(std::max(x, float(times[0])), float(times[count - 1]));
    if (fixed)
    {
        int j = 0;
        while (j < count - 1 && float(times[j]) < x)
            ++j;
        return keys[j][channel];
    }
    int j = 1;
    while (j < count - 1 && float(times[j]) < x)
        ++j;
    const float span = std::max(float(times[j]) - float(times[j - 1]), 0.00001f);
    const float f = std::min((x - float(times[j - 1])) / span, 1.0f);
    return keys[j - 1][channel] + f * (keys[j][channel] - keys[j - 1][channel]);
}
} // namespace

Gradient::Gradient()
    : ctime()
    , atime()
    , m_NumColorKeys(2)
    , m_NumAlphaKeys(2)
    , m_Mode(kModeBlend)
{
    key[0] = key[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 2; i < kMaxKeys; ++i)
        key[i] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    ctime[1] = atime[1] = kTimeOne;
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    const int n = std::clamp(count, 0, kMaxKeys);
    for (int i = 0; i < n; ++i)
    {
        key[i].r = keys[i].color.r;
        key[i].g = keys[i].color.g;
        key[i].b = keys[i].color.b;
        ctime[i] = ToFixedTime(keys[i].time);
    }
    m_NumColorKeys = uint8_t(n);
    if (n >= 2)
    {
        // Only r, g, b travel with the colour times: alpha belongs to the alpha keys.
        StableExchangeSort(
            n, [this](int a, int b) { return ctime[a] < ctime[b]; },
            [this](int a, int b)
            {
                std::swap(ctime[a], ctime[b]);
                for (int c = 0; c < 3; ++c)
                    std::swap(key[a][c], key[b][c]);
            });
    }
    else
    {
        EnsureTwoColorKeys();
    }
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    const int n = std::clamp(count, 0, kMaxKeys);
    for (int i = 0; i < n; ++i)
    {
        key[i].a = keys[i].alpha;
        atime[i] = ToFixedTime(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(n);
    if (n >= 2)
    {
        StableExchangeSort(
            n, [this](int a, int b) { return atime[a] < atime[b]; },
            [this](int a, int b)
            {
                std::swap(atime[a], atime[b]);
                std::swap(key[a].a, key[b].a);
            });
    }
    else
    {
        EnsureTwoAlphaKeys();
    }
}

void Gradient::EnsureTwoColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    key[1].r = key[0].r;
    key[1].g = key[0].g;
    key[1].b = key[0].b;
    ctime[0] = 0;
    ctime[1] = kTimeOne;
}

void Gradient::EnsureTwoAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    key[1].a = key[0].a;
    atime[0] = 0;
    atime[1] = kTimeOne;
}

void Gradient::Evaluate4(const float (&times)[4], ColorRGBA32 (&out)[4]) const
{
    const bool fixed = m_Mode == kModeFixed;
    const int colorCount = UsableCount(m_NumColorKeys);
    const int alphaCount = UsableCount(m_NumAlphaKeys);
    for (int lane = 0; lane < 4; ++lane)
    {
        const float x = times[lane] * 65535.0f;
        ColorRGBAf color;
        for (int c = 0; c < 3; ++c)
            color[c] = EvaluateChannel(key, ctime, colorCount, c, x, fixed);
        color.a = EvaluateChannel(key, atime, alphaCount, 3, x, fixed);
        out[lane] = ColorRGBA32::FromColorRGBA(color);
    }
}

void Gradient::BuildLookupTable(GradientLookupTable& table) const
{
    const int kCapacity = 16;
    float times[kCapacity];
    int count = 0;

    // Colour times are scaled by the float nearest 1/65535 and alpha times are
    // divided by 65535, so equal fixed-point times may differ in the last bit.
    const float kInverseTimeOne = float(1.0 / 65535.0);
    const int colorCount = UsableCount(m_NumColorKeys);
    const int alphaCount = UsableCount(m_NumAlphaKeys);
    for (int i = 0; i < colorCount; ++i)
        times[count++] = float(ctime[i]) * kInverseTimeOne;
    for (int i = 0; i < alphaCount; ++i)
        times[count++] = float(atime[i]) / 65535.0f;

    // Drop exact duplicates by moving the last entry into their place.
    for (int i = 0; i < count; ++i)
    {
        for (int j = i + 1; j < count;)
        {
            if (times[j] == times[i])
                times[j] = times[--count];
            else
                ++j;
        }
    }

    if (m_Mode == kModeFixed)
        for (int i = 0; i < count; ++i)
            times[i] -= kInverseTimeOne;

    if (count < 2)
    {
        times[count++] = 1.0f;
    }
    else
    {
        StableExchangeSort(
            count, [&](int a, int b) { return times[a] < times[b]; },
            [&](int a, int b) { std::swap(times[a], times[b]); });
        if (count >= kCapacity)
            times[kCapacity - 1] = 1.0f;
        else
            times[count++] = 1.0f;
    }

    const int padded = (count + 3) / 4 * 4;
    for (int i = count; i < padded; ++i)
        times[i] = 1.0f;
    for (int group = 0; group < padded; group += 4)
    {
        const float groupTimes[4] = {times[group], times[group + 1], times[group + 2], times[group + 3]};
        ColorRGBA32 colors[4];
        Evaluate4(groupTimes, colors);
        for (int i = 0; i < 4; ++i)
        {
            table.m_Times[group + i] = groupTimes[i];
            table.m_Colors[group + i] = colors[i];
        }
    }

    table.m_Count = count;
    for (int i = 1; i < count; ++i)
        table.m_InverseDeltas[i] = 1.0f / (table.m_Times[i] - table.m_Times[i - 1]);
}
