/*
 * Keeps the width, colour and texture settings of a line and makes them writable without
 * disturbing other holders. Unshare supplies a record with a single owner, which the setters,
 * Reset and Validate then change in place. Width keys are stored divided by the multiplier, and
 * code that edits keys directly also resets the curve's segment cache.
 */
#include "Runtime/renderers/LineParameters.h"

#include <algorithm>

#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/LineParameters_Transfer.h"

LineParameters::LineParameters(MemoryLabel label)
    : widthCurve(label)
    , m_Label(label)
{
    Reset();
}

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    widthCurve.m_Curve.Clear();
    widthCurve.ResetSegmentCache();
    widthCurve.InsertKey(Keyframe(0.0f, 1.0f));
    colorGradient = Gradient();
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = kAlignToView;
    textureMode = kUVStretchByLength;
}

LineParameters* LineParameters::Unshare(LineParameters* p)
{
    // With one reference there is no other reader. If a job drops its reference just after this
    // test, the only cost is a copy that was not needed.
    if (p->GetRefCount() == 1)
        return p;
    LineParameters* copy = VELTO_NEW(LineParameters, p->m_Label, p->m_Label);
    copy->widthMultiplier = p->widthMultiplier;
    // The constructor's Reset has already inserted a default key, which would otherwise remain
    // beside the copied ones.
    copy->widthCurve.m_Curve.Clear();
    for (const Keyframe& key : p->widthCurve.m_Curve)
        copy->widthCurve.m_Curve.PushBack(key);
    copy->widthCurve.m_PreInfinity = p->widthCurve.m_PreInfinity;
    copy->widthCurve.m_PostInfinity = p->widthCurve.m_PostInfinity;
    copy->widthCurve.m_RotationOrder = p->widthCurve.m_RotationOrder;
    copy->widthCurve.ResetSegmentCache();
    copy->colorGradient = p->colorGradient;
    copy->numCornerVertices = p->numCornerVertices;
    copy->numCapVertices = p->numCapVertices;
    copy->alignment = p->alignment;
    copy->textureMode = p->textureMode;
    // Released last because this may free p, and the copy reads from it until here.
    p->Unref(p->m_Label);
    return copy;
}

void LineParameters::Validate()
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0.
    if (!(widthMultiplier > 0.0f))
        widthMultiplier = 0.0f;
    numCornerVertices = std::clamp(numCornerVertices, 0, kMaxLineExtraVertices);
    numCapVertices = std::clamp(numCapVertices, 0, kMaxLineExtraVertices);
}

namespace
{
// A multiplier of 0 would turn the stored key into infinity or NaN; the width
// itself is the sound value to keep (it takes effect once the multiplier is
// raised again).
float LineWidthKeyValue(float width, float multiplier)
{
    return multiplier != 0.0f ? width / multiplier : width;
}
} // namespace

void LineParameters::SetStartWidth(float width)
{
    const float value = LineWidthKeyValue(width, widthMultiplier);
    if (widthCurve.GetKeyCount() == 0)
        widthCurve.InsertKey(Keyframe(0.0f, value));
    else
        widthCurve.m_Curve[0].value = value;
    widthCurve.ResetSegmentCache();
}

void LineParameters::SetEndWidth(float width)
{
    const float value = LineWidthKeyValue(width, widthMultiplier);
    // On the default one-key curve, an end width of 0.5 with multiplier 1 adds a key and gives (0,
    // 1) and (1, 0.5).
    if (widthCurve.GetKeyCount() > 1)
        widthCurve.m_Curve[widthCurve.GetKeyCount() - 1].value = value;
    else
        widthCurve.InsertKey(Keyframe(1.0f, value));
    widthCurve.ResetSegmentCache();
}

void SetLineWidthsFromOldData(LineParameters& parameters, float startWidth, float endWidth)
{
    const float larger = std::max(startWidth, endWidth);
    // Widths 4 and 2 give multiplier 4 and keys 1 and 0.5; widths 0.5 and 0.2 keep multiplier 1.
    // The divisor is thus never below 1.
    parameters.widthMultiplier = larger > 1.0f ? larger : 1.0f;
    parameters.widthCurve.m_Curve.Clear();
    parameters.widthCurve.ResetSegmentCache();
    parameters.widthCurve.InsertKey(Keyframe(0.0f, startWidth / parameters.widthMultiplier));
    parameters.widthCurve.InsertKey(Keyframe(1.0f, endWidth / parameters.widthMultiplier));
}
