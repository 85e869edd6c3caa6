// Mixing, layering and additive operations on value arrays. Every loop runs
// over the smallest of the counts involved, so arrays of mismatched constants
// are clipped instead of read past their end.
#include <algorithm>

#include "Runtime/animation/sorvik/ValueArray.h"
#include "Runtime/animation/sorvik/XformMath.h"

namespace sorvik
{
namespace
{
// The smallest of four entry counts. Loops over five arrays wrap one more std::min around it, so a
// short or empty array ends the loop for its kind: counts 4, 4, 2 and 4 give 2.
uint32_t BlendCount(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return std::min(std::min(a, b), std::min(c, d));
}

// Moves from a towards b by the fraction w: from 2 to 6 at 0.25 gives 3. w is not clamped here;
// LayerVectors takes weights of 1 and more out before calling.
float3 BlendVector(const float3& a, const float3& b, float w)
{
    return a + (b - a) * w;
}

// Positions and scales share every rule; only their arrays differ.
void AccumulateVectors(BlobArray<float3>& output, BlobArray<float>& weights, BlobArray<uint8_t>& written,
                       const BlobArray<float3>& input, const BlobArray<uint8_t>& inputMask, float w)
{
    const uint32_t count =
        std::min(BlendCount(output.size(), weights.size(), written.size(), input.size()), inputMask.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        if (inputMask[i] == 0)
            continue;
        // The first input that carries an element resets its sum and weight, so output and weights
        // may hold anything before a mix; only written has to start cleared. Elements that no
        // input carries keep what output held.
        if (written[i] == 0)
        {
            weights[i] = 0.0f;
            output[i] = float3{};
            written[i] = 1;
        }
        // A raw weighted sum that is not divided by the total: values 2 and 6 at weights 0.25 and
        // 0.5 leave 3.5 with weight 0.75, and the missing 0.25 is left to FinishVectors.
        weights[i] += w;
        output[i] = output[i] + input[i] * w;
    }
}

// Tops up each written element with its default times the missing weight: 3.5 at weight 0.75 with
// a default of 4 ends at 4.5. Sums whose weights reach 1 stay as they are, and so do unwritten
// elements.
void FinishVectors(BlobArray<float3>& output, const BlobArray<uint8_t>& written, const BlobArray<float>& weights,
                   const BlobArray<float3>& defaults)
{
    const uint32_t count = BlendCount(output.size(), written.size(), weights.size(), defaults.size());
    for (uint32_t i = 0; i < count; ++i)
        if (written[i] != 0 && weights[i] < 1.0f)
            output[i] = output[i] + defaults[i] * (1.0f - weights[i]);
}

// Puts one layer onto each element the input carries. The untouched flag picks what lies beneath:
// base for the first layer to reach an element, output for later ones. Output therefore needs no
// copy of base beforehand, but elements that no layer carries are not filled in here and keep
// their flag set.
void LayerVectors(const BlobArray<float3>& base, const BlobArray<float3>& input, const BlobArray<uint8_t>& inputMask,
                  bool additive, BlobArray<float3>& output, BlobArray<uint8_t>& untouched, float w)
{
    const uint32_t count =
        std::min(BlendCount(base.size(), input.size(), inputMask.size(), output.size()), untouched.size());
    // The arrays' bases once: through the byte stores the compiler would have
    // to read each offset again.
    const float3* from = base.data();
    const float3* in = input.data();
    const uint8_t* use = inputMask.data();
    float3* out = output.data();
    uint8_t* fresh = untouched.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (use[i] == 0)
            continue;
        // Taken by value, because out[i] is overwritten next and may be the very element read
        // here.
        const float3 prev = fresh[i] != 0 ? from[i] : out[i];
        if (additive)
            out[i] = prev + in[i] * w;
        else
            out[i] = w >= 1.0f ? in[i] : BlendVector(prev, in[i], w);
        // Cleared even at weight 0, since out[i] now holds prev and later layers must build on it.
        // With base 1, an override of 3 at 0.5 gives 2, and an additive 4 at 0.25 then gives 3.
        fresh[i] = 0;
    }
}
} // namespace

// Adds one input to a running mix, each kind with its own count, so a mismatch in one kind does
// not shorten the others. The order of calls matters for ints of equal weight and for the sign
// against which quaternions are aligned. Bools are not mixed, as masks and weights hold no entry
// for them.
void ValueArrayBlendAccumulate(ValueArray& output, ValueArrayWeight& weights, ValueArrayMask& written,
                               const ValueArray& input, const ValueArrayMask& inputMask, float w)
{
    AccumulateVectors(output.m_PositionValues, weights.m_PositionValues, written.m_PositionValues,
                      input.m_PositionValues, inputMask.m_PositionValues, w);
    AccumulateVectors(output.m_ScaleValues, weights.m_ScaleValues, written.m_ScaleValues, input.m_ScaleValues,
                      inputMask.m_ScaleValues, w);

    const uint32_t quaternions =
        std::min(BlendCount(output.m_QuaternionValues.size(), weights.m_QuaternionValues.size(),
                            written.m_QuaternionValues.size(), input.m_QuaternionValues.size()),
                 inputMask.m_QuaternionValues.size());
    for (uint32_t i = 0; i < quaternions; ++i)
    {
        if (inputMask.m_QuaternionValues[i] == 0)
            continue;
        float4& out = output.m_QuaternionValues[i];
        if (written.m_QuaternionValues[i] == 0)
        {
            weights.m_QuaternionValues[i] = 0.0f;
            out = float4{};
            written.m_QuaternionValues[i] = 1;
        }
        weights.m_QuaternionValues[i] += w;
        // q and -q are the same rotation but would cancel in a sum, so each weighted input is
        // first turned to the hemisphere of the sum so far. Against the zeroed start either sign
        // may result, which does no harm. The sum has no unit length until ValueArrayBlendFinish.
        out = out + QuatAlign(out, input.m_QuaternionValues[i] * w);
    }

    const uint32_t floats = std::min(BlendCount(output.m_FloatValues.size(), weights.m_FloatValues.size(),
                                                written.m_FloatValues.size(), input.m_FloatValues.size()),
                                     inputMask.m_FloatValues.size());
    for (uint32_t i = 0; i < floats; ++i)
    {
        if (inputMask.m_FloatValues[i] == 0)
            continue;
        if (written.m_FloatValues[i] == 0)
        {
            weights.m_FloatValues[i] = 0.0f;
            output.m_FloatValues[i] = 0.0f;
            written.m_FloatValues[i] = 1;
        }
        weights.m_FloatValues[i] += w;
        output.m_FloatValues[i] += input.m_FloatValues[i] * w;
    }

    // The heaviest input wins; of equal weights the first. The first write
    // starts at -1 so that even a weight-0 input sets an unwritten int.
    const uint32_t ints = std::min(BlendCount(output.m_IntValues.size(), weights.m_IntValues.size(),
                                              written.m_IntValues.size(), input.m_IntValues.size()),
                                   inputMask.m_IntValues.size());
    for (uint32_t i = 0; i < ints; ++i)
    {
        if (inputMask.m_IntValues[i] == 0)
            continue;
        if (written.m_IntValues[i] == 0)
        {
            weights.m_IntValues[i] = -1.0f;
            output.m_IntValues[i] = 0;
            written.m_IntValues[i] = 1;
        }
        // Strictly less, so a tie keeps the earlier input: values 7, 8 and 9 at weights 0.25, 0.5
        // and 0.5 end as 8.
        if (weights.m_IntValues[i] < w)
        {
            weights.m_IntValues[i] = w;
            output.m_IntValues[i] = input.m_IntValues[i];
        }
    }
}

// Runs once, after the last ValueArrayBlendAccumulate: the weights are not raised here, so a
// second call would add the defaults again. Ints need no step, since the heaviest input already
// stands in output.
void ValueArrayBlendFinish(ValueArray& output, const ValueArrayMask& written, const ValueArrayWeight& weights,
                           const ValueArray* defaults)
{
    if (defaults != nullptr)
    {
        FinishVectors(output.m_PositionValues, written.m_PositionValues, weights.m_PositionValues,
                      defaults->m_PositionValues);
        FinishVectors(output.m_ScaleValues, written.m_ScaleValues, weights.m_ScaleValues, defaults->m_ScaleValues);
        const uint32_t quaternions = BlendCount(output.m_QuaternionValues.size(), written.m_QuaternionValues.size(),
                                                weights.m_QuaternionValues.size(), defaults->m_QuaternionValues.size());
        for (uint32_t i = 0; i < quaternions; ++i)
        {
            const float weight = weights.m_QuaternionValues[i];
            if (written.m_QuaternionValues[i] != 0 && weight < 1.0f)
            {
                float4& out = output.m_QuaternionValues[i];
                // The default joins the sum like one more input, so it is aligned too; otherwise a
                // default stored with the opposite sign would pull the rotation the wrong way
                // round.
                out = out + QuatAlign(out, defaults->m_QuaternionValues[i] * (1.0f - weight));
            }
        }
        const uint32_t floats = BlendCount(output.m_FloatValues.size(), written.m_FloatValues.size(),
                                           weights.m_FloatValues.size(), defaults->m_FloatValues.size());
        for (uint32_t i = 0; i < floats; ++i)
            if (written.m_FloatValues[i] != 0 && weights.m_FloatValues[i] < 1.0f)
                output.m_FloatValues[i] += defaults->m_FloatValues[i] * (1.0f - weights.m_FloatValues[i]);
    }
    // Outside the defaults branch, because the sums need unit length without defaults as well: a
    // single input at weight 0.5 leaves a quaternion of length 0.5. A sum that cancelled to zero
    // becomes the identity.
    const uint32_t quaternions = std::min(output.m_QuaternionValues.size(), written.m_QuaternionValues.size());
    for (uint32_t i = 0; i < quaternions; ++i)
        if (written.m_QuaternionValues[i] != 0)
            output.m_QuaternionValues[i] = QuatNormalize(output.m_QuaternionValues[i]);
}

// Layers are applied in call order, each on the result of the one before, with the same untouched
// mask passed throughout. That mask must be set for every value before the first layer; where it
// is clear, output has to hold a valid value already.
void ValueArrayLayerBlend(const ValueArray& base, const ValueArray& input, const ValueArrayMask& inputMask,
                          bool additive, ValueArray& output, ValueArrayMask& untouched, float w)
{
    LayerVectors(base.m_PositionValues, input.m_PositionValues, inputMask.m_PositionValues, additive,
                 output.m_PositionValues, untouched.m_PositionValues, w);
    LayerVectors(base.m_ScaleValues, input.m_ScaleValues, inputMask.m_ScaleValues, additive, output.m_ScaleValues,
                 untouched.m_ScaleValues, w);

    const uint32_t quaternions =
        std::min(BlendCount(base.m_QuaternionValues.size(), input.m_QuaternionValues.size(),
                            inputMask.m_QuaternionValues.size(), output.m_QuaternionValues.size()),
                 untouched.m_QuaternionValues.size());
    for (uint32_t i = 0; i < quaternions; ++i)
    {
        if (inputMask.m_QuaternionValues[i] == 0)
            continue;
        const float4 prev =
            untouched.m_QuaternionValues[i] != 0 ? base.m_QuaternionValues[i] : output.m_QuaternionValues[i];
        const float4& in = input.m_QuaternionValues[i];
        float4 result;
        // An additive input is a difference rotation, scaled by w and multiplied on the right,
        // which matches the conj(reference) ⊗ value that ValueArraySubtract makes: at weight 1 a
        // unit reference gives the value back. An override at full weight copies the input
        // exactly; below that it is a normalised linear blend along the shorter way.
        if (additive)
            result = QuatMul(prev, QuatWeight(in, w));
        else if (w >= 1.0f)
            result = in;
        else
            result = QuatNormalize(prev + (QuatAlign(prev, in) - prev) * w);
        output.m_QuaternionValues[i] = result;
        untouched.m_QuaternionValues[i] = 0;
    }

    const uint32_t floats = std::min(BlendCount(base.m_FloatValues.size(), input.m_FloatValues.size(),
                                                inputMask.m_FloatValues.size(), output.m_FloatValues.size()),
                                     untouched.m_FloatValues.size());
    for (uint32_t i = 0; i < floats; ++i)
    {
        if (inputMask.m_FloatValues[i] == 0)
            continue;
        const float prev = untouched.m_FloatValues[i] != 0 ? base.m_FloatValues[i] : output.m_FloatValues[i];
        const float in = input.m_FloatValues[i];
        if (additive)
            output.m_FloatValues[i] = in * w + prev;
        else
            output.m_FloatValues[i] = w >= 1.0f ? in : in * w + (1.0f - w) * prev;
        untouched.m_FloatValues[i] = 0;
    }

    // Ints cannot be interpolated: the input takes over above half weight.
    const uint32_t ints = std::min(BlendCount(base.m_IntValues.size(), input.m_IntValues.size(),
                                              inputMask.m_IntValues.size(), output.m_IntValues.size()),
                                   untouched.m_IntValues.size());
    for (uint32_t i = 0; i < ints; ++i)
    {
        if (inputMask.m_IntValues[i] == 0)
            continue;
        const int32_t prev = untouched.m_IntValues[i] != 0 ? base.m_IntValues[i] : output.m_IntValues[i];
        // Exactly 0.5 keeps prev. The additive flag plays no part, so an additive layer replaces
        // the int as well. Writing prev back matters on the first layer, where it brings the base
        // value into output.
        output.m_IntValues[i] = w > 0.5f ? input.m_IntValues[i] : prev;
        untouched.m_IntValues[i] = 0;
    }
}

void ValueArraySubtract(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    auto subtractVectors = [](const BlobArray<float3>& ref, BlobArray<float3>& val, const BlobArray<uint8_t>& m)
    {
        const uint32_t count = std::min({ref.size(), val.size(), m.size()});
        for (uint32_t i = 0; i < count; ++i)
            if (m[i] != 0)
                val[i] = val[i] - ref[i];
    };
    subtractVectors(reference.m_PositionValues, values.m_PositionValues, mask.m_PositionValues);
    subtractVectors(reference.m_ScaleValues, values.m_ScaleValues, mask.m_ScaleValues);
    const uint32_t quaternions = std::min(
        {reference.m_QuaternionValues.size(), values.m_QuaternionValues.size(), mask.m_QuaternionValues.size()});
    // The conjugate is the inverse only for unit quaternions, so the reference rotations must be
    // normalised. It stands on the left, so the difference is applied on the right of the
    // reference.
    for (uint32_t i = 0; i < quaternions; ++i)
        if (mask.m_QuaternionValues[i] != 0)
            values.m_QuaternionValues[i] =
                QuatNormalize(QuatMul(QuatConj(reference.m_QuaternionValues[i]), values.m_QuaternionValues[i]));
    const uint32_t floats =
        std::min({reference.m_FloatValues.size(), values.m_FloatValues.size(), mask.m_FloatValues.size()});
    for (uint32_t i = 0; i < floats; ++i)
        if (mask.m_FloatValues[i] != 0)
            values.m_FloatValues[i] -= reference.m_FloatValues[i];
}

// Adds to what output already holds, without the weights and written flags of a mix, so output
// needs valid values first. With a at 5, b at 2 and w 0.5 a float grows by 1.5. Ints and bools are
// left alone.
void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, ValueArray& output, const ValueArrayMask& mask,
                             float w)
{
    auto addVectors = [w](const BlobArray<float3>& va, const BlobArray<float3>& vb, BlobArray<float3>& out,
                          const BlobArray<uint8_t>& m)
    {
        const uint32_t count = BlendCount(va.size(), vb.size(), out.size(), m.size());
        for (uint32_t i = 0; i < count; ++i)
            if (m[i] != 0)
                out[i] = out[i] + (va[i] - vb[i]) * w;
    };
    addVectors(a.m_PositionValues, b.m_PositionValues, output.m_PositionValues, mask.m_PositionValues);
    addVectors(a.m_ScaleValues, b.m_ScaleValues, output.m_ScaleValues, mask.m_ScaleValues);
    const uint32_t quaternions = BlendCount(a.m_QuaternionValues.size(), b.m_QuaternionValues.size(),
                                            output.m_QuaternionValues.size(), mask.m_QuaternionValues.size());
    for (uint32_t i = 0; i < quaternions; ++i)
    {
        if (mask.m_QuaternionValues[i] == 0)
            continue;
        // The rotation that leads from b to a: for unit quaternions b ⊗ difference is a. At weight
        // 0 its vector part vanishes and the output's rotation stays the same.
        const float4 difference = QuatMul(QuatConj(b.m_QuaternionValues[i]), a.m_QuaternionValues[i]);
        output.m_QuaternionValues[i] = QuatNormalize(QuatMul(output.m_QuaternionValues[i], QuatWeight(difference, w)));
    }
    const uint32_t floats = BlendCount(a.m_FloatValues.size(), b.m_FloatValues.size(), output.m_FloatValues.size(),
                                       mask.m_FloatValues.size());
    for (uint32_t i = 0; i < floats; ++i)
        if (mask.m_FloatValues[i] != 0)
            output.m_FloatValues[i] += (a.m_FloatValues[i] - b.m_FloatValues[i]) * w;
}
} // namespace sorvik
