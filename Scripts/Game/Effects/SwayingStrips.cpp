/*
 * Builds ribbon meshes once and then bends them by rewriting their vertex positions. BuildStrip
 * comes first in both components: Create makes the arrays, WriteSwayUvs fills the texture
 * coordinates and Upload hands everything to the mesh. After that UpdateSway passes a root pair, a
 * step and a width to Sway, which walks along the strip pair by pair. SwayingStrip uses fixed sway
 * values, while GrowingTail's Update first derives step length and amplitude from its show/hide
 * state.
 */
#include "Scripts/Game/Effects/SwayingStrips.h"

#include <cmath>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
using VeltoEngine::Quaternion;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

namespace
{
constexpr uint32_t kStripRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
} // namespace

// ---- StripMesh ----

Ref<StripMesh> StripMesh::Create(int32_t segments)
{
    if (segments < 0)
        ambrel::RaiseArgumentOutOfRange("segments");
    Ref<StripMesh> strip = New<StripMesh>();
    // There is one pair more than there are quads: 6 segments give 14 vertices and 36 index
    // entries, and 0 segments give a lone pair without triangles.
    const int32_t count = 2 * segments + 2;
    strip->mesh = New<VeltoEngine::Mesh>();
    strip->vertices = Array<Vector3>::New(count);
    strip->normals = Array<Vector3>::New(count);
    strip->colors = Array<VeltoEngine::Color>::New(count);
    strip->uvs = Array<Vector2>::New(count);
    strip->triangles = Array<int32_t>::New(6 * segments);
    int32_t* tri = strip->triangles->begin();
    for (int32_t k = 0; k < segments; ++k)
    {
        // Both triangles share the edge from 2k + 1 to 2k + 2. Quad 1 is (4, 3, 2) and (3, 4, 5),
        // and it shares vertices 2 and 3 with quad 0.
        const int32_t order[6] = {2 * k + 2, 2 * k + 1, 2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 3};
        for (int32_t i = 0; i < 6; ++i)
            tri[6 * k + i] = order[i];
    }
    return strip;
}

void StripMesh::Upload(Ref<VeltoEngine::GameObject> owner)
{
    mesh->set_vertices(vertices);
    mesh->set_normals(normals);
    mesh->set_uv(uvs);
    mesh->set_colors(colors);
    mesh->set_subMeshCount(1);
    mesh->SetTrianglesForSubmesh(triangles, 0);
    mesh->RecalculateBounds();
    meshFilter = owner->GetComponent<VeltoEngine::MeshFilter>();
    meshFilter->set_mesh(mesh);
}

// left, right, step and halfWidth are copies that carry the state from one pair to the next. With
// 0 segments the loop and its division by n are skipped, and only the root pair is sent.
void StripMesh::Sway(Vector3 left, Vector3 right, Vector3 step, Vector3 halfWidth, float amplitude, float speed,
                     Ref<VeltoEngine::AnimationCurve> widthCurve, float growth)
{
    Array<Vector3>& v = *vertices;
    const int32_t n = (v.Count() - 2) / 2;
    float angle = std::sin(VeltoEngine::Time::get_time() * speed) * amplitude;
    v[0] = left;
    v[1] = right;
    float f = 0.0f;
    for (int32_t k = 0; k < n; ++k)
    {
        const Vector3 centre = (left + right) * 0.5f + step;
        // f climbs from 1/n to about 1, so the width curve is read backwards: 4 segments read it
        // at 0.75, 0.5, 0.25 and about 0 at the tip.
        f = f + 1.0f / static_cast<float>(n);
        const float w = widthCurve->Evaluate(1.0f - f);
        left = centre + halfWidth * w;
        right = centre - halfWidth * w;
        v[2 * k + 2] = left;
        v[2 * k + 3] = right;
        // The turn comes after the pair is written, so the first segment runs straight along step
        // and bending starts with the second. Turning halfWidth together with step keeps the
        // ribbon's edge pairs square to its direction.
        const Quaternion turn = Quaternion::FromEulerDegrees(0.0f, 0.0f, angle);
        step = turn * step;
        halfWidth = turn * halfWidth;
        // Turns grow toward the tip: with growth 0.2 and a first turn of 45 degrees, the next ones
        // are 54 and 64.8.
        angle = angle + angle * growth;
    }
    SendPositions();
}

void StripMesh::DescribeClass(ambrel::ClassBuilder<StripMesh>& c)
{
    c.VELTO_FIELD(StripMesh, mesh)
        .VELTO_FIELD(StripMesh, meshFilter)
        .VELTO_FIELD(StripMesh, vertices)
        .VELTO_FIELD(StripMesh, normals)
        .VELTO_FIELD(StripMesh, colors)
        .VELTO_FIELD(StripMesh, uvs)
        .VELTO_FIELD(StripMesh, triangles);
}

namespace
{
// Texture coordinates of the swaying strips: (0, 4k/n) and (1, 4k/n), the
// texture repeating four times along the strip.
void WriteSwayUvs(StripMesh& strip, int32_t n)
{
    Array<Vector2>& uv = *strip.uvs;
    for (int32_t k = 0; k <= n; ++k)
    {
        const float v = n > 0 ? 4.0f * static_cast<float>(k) / static_cast<float>(n) : 0.0f;
        uv[2 * k] = Vector2(0.0f, v);
        uv[2 * k + 1] = Vector2(1.0f, v);
    }
}
} // namespace

// ---- SwayingStrip ----

void SwayingStrip::BuildStrip()
{
    segmentLength = length / static_cast<float>(segments);
    strip = StripMesh::Create(segments);
    WriteSwayUvs(*strip, segments);
    strip->Upload(get_gameObject());
}

void SwayingStrip::UpdateSway()
{
    const Vector3 h = Vector3(-1.0f, 0.0f, 0.0f) * halfWidth;
    const Vector3 at = get_transform()->get_position();
    strip->Sway(at + h, at - h, Vector3(0.0f, segmentLength, 0.0f), h, 45.0f, 1.0f, widthCurve, 0.2f);
}

void SwayingStrip::DescribeClass(ambrel::ClassBuilder<SwayingStrip>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SwayingStrip, halfWidth)
        .VELTO_FIELD(SwayingStrip, length)
        .VELTO_FIELD(SwayingStrip, segments)
        .VELTO_FIELD(SwayingStrip, widthCurve)
        .VELTO_FIELD(SwayingStrip, segmentLength, kStripRunTime)
        .VELTO_FIELD(SwayingStrip, strip, kStripRunTime);
}

// ---- GrowingTail ----

void GrowingTail::BuildStrip()
{
    swayAmplitude = startAmplitude;
    amplitudeRange = startAmplitude - shownAmplitude;
    // Without a target fullSegmentLength stays 0 and the tail never leaves its root. The distance
    // is measured once: 12 units over 6 segments give 2 each.
    if (VeltoEngine::Object::Exists(target))
    {
        targetDirection = target->get_transform()->get_position() - get_transform()->get_position();
        fullSegmentLength = Vector3::LengthOfVector(targetDirection) / static_cast<float>(segments);
    }
    strip = StripMesh::Create(segments);
    WriteSwayUvs(*strip, segments);
    strip->Upload(get_gameObject());
    // Update does not run while the component is disabled, so the call below sends the first
    // positions itself. segmentLength is still 0, which stacks every pair on the root.
    set_enabled(false);
    UpdateSway();
}

void GrowingTail::UpdateSway()
{
    const Vector3 h = Vector3(-1.0f, 0.0f, 0.0f) * halfWidth;
    strip->Sway(h, -h, Vector3(0.0f, segmentLength, 0.0f), h, swayAmplitude, swaySpeed, widthCurve, 0.2f);
}

void GrowingTail::Show(bool show)
{
    if (show && (state == kStripHidden || state == kStripHiding))
    {
        state = kStripShowing;
        set_enabled(true);
        swaySpeed = showSwaySpeed;
        transitionTime = transitionTime * showDuration / hideDuration;
    }
    else if (!show && (state == kStripShowing || state == kStripShown))
    {
        state = kStripHiding;
        set_enabled(true);
        swaySpeed = hideSwaySpeed;
        // Hiding at 0.5 s of a 2 s show, with hideDuration 0.2, gives 0.05 s, a quarter of either
        // duration. Both durations serve as divisors, so neither may be 0.
        transitionTime = transitionTime * hideDuration / showDuration;
    }
}

void GrowingTail::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    switch (state)
    {
    case kStripHidden:
        set_enabled(false);
        return;
    case kStripShowing:
        // This is reached the frame after the clamp below and sets the end values exactly,
        // whatever revealCurve returns at 1.
        if (transitionTime >= showDuration)
        {
            segmentLength = fullSegmentLength;
            swayAmplitude = shownAmplitude;
            state = kStripShown;
        }
        else
        {
            transitionTime = std::fmin(transitionTime + dt, showDuration);
            const float p = transitionTime / showDuration;
            segmentLength = fullSegmentLength * revealCurve->Evaluate(p);
            // The sway eases the opposite way to the length. If the curve returns its input,
            // startAmplitude 10, shownAmplitude 2 and p 0.25 give a quarter of the length and an
            // amplitude of 2 + 8 * 0.75 = 8.
            swayAmplitude = shownAmplitude + amplitudeRange * revealCurve->Evaluate(1.0f - p);
        }
        break;
    case kStripShown:
        break;
    case kStripHiding:
        if (transitionTime > 0.0f)
        {
            // Time runs backwards through the same formulas as showing, so a reversal midway
            // causes no jump in length or amplitude.
            transitionTime = std::fmax(transitionTime - dt, 0.0f);
            const float p = transitionTime / hideDuration;
            segmentLength = fullSegmentLength * revealCurve->Evaluate(p);
            swayAmplitude = shownAmplitude + amplitudeRange * revealCurve->Evaluate(1.0f - p);
        }
        else
        {
            segmentLength = 0.0f;
            swayAmplitude = startAmplitude;
            state = kStripHidden;
            // The break still leads to UpdateSway, so the collapsed strip is sent once more before
            // updates stop.
            set_enabled(false);
        }
        break;
    default:
        return;
    }
    UpdateSway();
}

void GrowingTail::DescribeClass(ambrel::ClassBuilder<GrowingTail>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GrowingTail, halfWidth)
        .VELTO_FIELD(GrowingTail, segments)
        .VELTO_FIELD(GrowingTail, startAmplitude)
        .VELTO_FIELD(GrowingTail, shownAmplitude)
        .VELTO_FIELD(GrowingTail, showSwaySpeed)
        .VELTO_FIELD(GrowingTail, hideSwaySpeed)
        .VELTO_FIELD(GrowingTail, showDuration)
        .VELTO_FIELD(GrowingTail, hideDuration)
        .VELTO_FIELD(GrowingTail, target)
        .VELTO_FIELD(GrowingTail, revealCurve)
        .VELTO_FIELD(GrowingTail, widthCurve)
        .VELTO_FIELD(GrowingTail, targetDirection, kStripRunTime)
        .VELTO_FIELD(GrowingTail, fullSegmentLength, kStripRunTime)
        .VELTO_FIELD(GrowingTail, segmentLength, kStripRunTime)
        .VELTO_FIELD(GrowingTail, swayAmplitude, kStripRunTime)
        .VELTO_FIELD(GrowingTail, swaySpeed, kStripRunTime)
        .VELTO_FIELD(GrowingTail, transitionTime, kStripRunTime)
        .VELTO_FIELD(GrowingTail, state, kStripRunTime)
        .VELTO_FIELD(GrowingTail, amplitudeRange, kStripRunTime)
        .VELTO_FIELD(GrowingTail, strip, kStripRunTime)
        .VELTO_METHOD(GrowingTail, Show);
}
} // namespace tovanix
