/*
 * Stores colour and alpha keys in one array with separate fixed-point times, and evaluates them
 * four parameters at a time. The setters quantise and sort the keys, and evaluation relies on that
 * ascending order. Single-colour queries and the lookup table both go through the same four-lane
 * evaluator, which runs once over the colour channels and once over alpha. The evaluator scales
 * times to key units of 0 to 65535, so key times need no conversion back.
 */
#include "Runtime/math/Gradient.h"

#include <algorithm>
#include <utility>

namespace
{
const uint16_t kTimeOne = 65535;

// 0.5 becomes 32767.5 + 0.5 = 32768, and 1.0 becomes 65535.5, which truncates to 65535 and still
// fits.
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
    // Times 3, 1, 2 become 1, 3, 2, then 1, 2, 3, with a step back after each swap to recheck the
    // earlier pair. The comparison must be strict: if equal times counted as less, they would be
    // swapped forever.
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

// Four lanes in GCC/Clang vector form: the compiler maps them onto the
// target's 4-wide registers (SSE on x86-64, NEON on ARM).
typedef float GradientLanes __attribute__((vector_size(16)));
// A lane comparison yields all ones where true and 0 where false, and the helpers below depend on
// those two values.
typedef int32_t GradientMask __attribute__((vector_size(16)));

GradientLanes GradientSplat(float v)
{
    return GradientLanes{v, v, v, v};
}

// The casts between vector types keep the bits and do not convert numbers, so the masks pick whole
// floats lane by lane.
GradientLanes GradientSelect(GradientMask mask, GradientLanes ifSet, GradientLanes ifClear)
{
    return (GradientLanes)(((GradientMask)ifSet & mask) | ((GradientMask)ifClear & ~mask));
}

bool GradientAnyLane(GradientMask mask)
{
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

bool GradientAllLanes(GradientMask mask)
{
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
}

// One part of the gradient (colour with three channels, or alpha with one)
// over the lanes' key-unit parameters s. Channels outside [first, first +
// channels) are left alone.
void EvaluateGradientPart(const ColorRGBAf* keys, const uint16_t* times, int count, int first, int channels,
                          GradientLanes s, bool fixed, GradientLanes (&result)[4])
{
    // Leaves the caller's initial value of 1 in these channels.
    if (count < 2)
        return;
    // After this clamp an ordinary time lies between the first and last key, so its lane is
    // finished by the last key at the latest.
    const GradientLanes lo = GradientSplat(float(times[0]));
    const GradientLanes hi = GradientSplat(float(times[count - 1]));
    s = GradientSelect(s < lo, lo, s);
    s = GradientSelect(s > hi, hi, s);

    // k is the first key that some lane needs. It starts at 1 because blending reads key j - 1;
    // fixed mode needs key 0 only for a lane that sits exactly on the first time.
    int k = 1;
    if (fixed && GradientAnyLane(s == lo))
        k = 0;
    else
        while (k < count && !GradientAnyLane(s <= GradientSplat(float(times[k]))))
            ++k;

    GradientMask finished = {0, 0, 0, 0};
    for (int j = k; j < count && !GradientAllLanes(finished); ++j)
    {
        const GradientLanes end = GradientSplat(float(times[j]));
        const GradientMask reached = s <= end;
        if (fixed)
        {
            // Takes only lanes that reach a key for the first time, so later keys cannot overwrite
            // them. With keys at 0.25, 0.5 and 1, time 0.3 takes the value of the key at 0.5.
            const GradientMask take = reached & ~finished;
            for (int c = first; c < first + channels; ++c)
                result[c] = GradientSelect(take, GradientSplat(keys[j][c]), result[c]);
        }
        else
        {
            const GradientLanes start = GradientSplat(float(times[j - 1]));
            // Keys may share a time; the minimum span avoids a division by zero.
            const float span = std::max(float(times[j]) - float(times[j - 1]), 0.00001f);
            GradientLanes f = (s - start) / GradientSplat(span);
            // Lanes beyond this segment are held at its end value until a later segment replaces
            // it. With keys at 0, 100 and 200, s = 150 gives 1.5, cut to 1, in the first segment
            // and 0.5 in the second.
            f = GradientSelect(f > GradientSplat(1.0f), GradientSplat(1.0f), f);
            for (int c = first; c < first + channels; ++c)
            {
                const GradientLanes value =
                    GradientSplat(keys[j - 1][c]) + f * GradientSplat(keys[j][c] - keys[j - 1][c]);
                result[c] = GradientSelect(finished, result[c], value);
            }
        }
        // Updated only after the results are written, since a lane that ends in this segment still
        // has to receive its value.
        finished |= reached;
    }
}

void EvaluateGradient4(const Gradient& gradient, const float (&times)[4], bool fixed, GradientColors4& out)
{
    // 1 is what a part with fewer than two keys keeps.
    GradientLanes result[4] = {GradientSplat(1.0f), GradientSplat(1.0f), GradientSplat(1.0f), GradientSplat(1.0f)};
    const GradientLanes s = GradientLanes{times[0], times[1], times[2], times[3]} * GradientSplat(65535.0f);
    // Both calls read the same key array: channels 0 to 2 by the colour times, channel 3 by the
    // alpha times.
    EvaluateGradientPart(gradient.key, gradient.ctime, UsableCount(gradient.m_NumColorKeys), 0, 3, s, fixed, result);
    EvaluateGradientPart(gradient.key, gradient.atime, UsableCount(gradient.m_NumAlphaKeys), 3, 1, s, fixed, result);
    for (int lane = 0; lane < 4; ++lane)
    {
        out.r[lane] = result[0][lane];
        out.g[lane] = result[1][lane];
        out.b[lane] = result[2][lane];
        out.a[lane] = result[3][lane];
    }
}

uint8_t GradientChannelToByte(float v)
{
    // NaN fails both comparisons and ends at 0.
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return uint8_t(v * 255.0f + 0.5f); // NOLINT(bugprone-incorrect-roundings)
}

// The single-time callers fill all four lanes with the same time, so lane 0 is the answer.
ColorRGBA32 GradientLaneZero(const GradientColors4& colors)
{
    return ColorRGBA32(GradientChannelToByte(colors.r[0]), GradientChannelToByte(colors.g[0]),
                       GradientChannelToByte(colors.b[0]), GradientChannelToByte(colors.a[0]));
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
    // A negative count becomes 0. Then the input array is not read, and the colour already in
    // key[0] supplies both keys.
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
                // Swapping whole colours would move alpha values away from their own times.
                for (int c = 0; c < 3; ++c)
                    std::swap(key[a][c], key[b][c]);
            });
    }
    else
    {
        // A single key loses its own time here: it is spread over 0 to 1.
        EnsureTwoColorKeys();
    }
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    const int n = std::clamp(count, 0, kMaxKeys);
    for (int i = 0; i < n; ++i)
    {
        // Writes only alpha and atime, so colour and alpha keys can be set in either order.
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

// Key 1 is overwritten from key 0 only when the count is below 2; a larger count returns with keys
// and times untouched.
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
    GradientColors4 colors;
    // Any mode value other than kModeFixed, including an unknown one from loaded data, blends.
    if (m_Mode == kModeFixed)
        EvaluateFixed4(times, colors);
    else
        EvaluateBlend4(times, colors);
    for (int lane = 0; lane < 4; ++lane)
        out[lane] =
            ColorRGBA32::FromColorRGBA(ColorRGBAf(colors.r[lane], colors.g[lane], colors.b[lane], colors.a[lane]));
}

void Gradient::EvaluateBlend4(const float (&times)[4], GradientColors4& out) const
{
    EvaluateGradient4(*this, times, false, out);
}

void Gradient::EvaluateFixed4(const float (&times)[4], GradientColors4& out) const
{
    EvaluateGradient4(*this, times, true, out);
}

ColorRGBA32 Gradient::EvaluateBlendColor32(float time) const
{
    const float times[4] = {time, time, time, time};
    GradientColors4 colors;
    EvaluateBlend4(times, colors);
    return GradientLaneZero(colors);
}

ColorRGBA32 Gradient::EvaluateFixedColor32(float time) const
{
    const float times[4] = {time, time, time, time};
    GradientColors4 colors;
    EvaluateFixed4(times, colors);
    return GradientLaneZero(colors);
}

ColorRGBA32 Gradient::EvaluateColor32(float time) const
{
    return m_Mode == kModeFixed ? EvaluateFixedColor32(time) : EvaluateBlendColor32(time);
}

// Samples the gradient at its distinct key times and at time 1, using the current mode.
void Gradient::BuildLookupTable(GradientLookupTable& table) const
{
    // Room for 8 colour times plus 8 alpha times; UsableCount keeps the gathering loops within it.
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
        // j stays put after a removal because the entry moved into its place has not been compared
        // yet. The moves disturb the order, which the sort below restores.
        for (int j = i + 1; j < count;)
        {
            if (times[j] == times[i])
                times[j] = times[--count];
            else
                ++j;
        }
    }

    // A fixed key's value covers the stretch that ends at its time, so sampling one time unit
    // earlier lands before the step to the next key.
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
        // The last entry is time 1 in either case; with all 16 slots taken it replaces the latest
        // key time.
        if (count >= kCapacity)
            times[kCapacity - 1] = 1.0f;
        else
            times[count++] = 1.0f;
    }

    // Rounds up to whole groups of four: 5 times become 8. As count is at most 16, padded cannot
    // exceed the arrays.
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

    // Padding entries were written to the table as well, but the count leaves them out.
    table.m_Count = count;
    for (int i = 1; i < count; ++i)
        table.m_InverseDeltas[i] = 1.0f / (table.m_Times[i] - table.m_Times[i - 1]);
}
