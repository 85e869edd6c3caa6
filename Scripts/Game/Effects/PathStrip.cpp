/*
 * Lays a ribbon mesh along a path and slides its texture to reveal or hide it. BuildStrip prepares
 * the mesh, the resting control points and the step sizes that the per-frame methods read, so it
 * has to run first. Show only picks a direction and converts the clock; Update then moves the
 * state on. WavePath runs before FollowPath, because the ribbon is laid on the path that WavePath
 * has just rebuilt. The component switches itself off once hidden, and Show switches it on again.
 */
#include "Scripts/Game/Effects/PathStrip.h"

#include <cmath>

#include "Scripts/Game/Effects/SplineCurve.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

namespace
{
constexpr uint32_t kPathStripRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// The cross product is perpendicular to both the path and the forward axis, so the ribbon faces
// along that axis. Swapping the operands would swap the two edges, and a path running along the
// forward axis has no usable side.
Vector3 Side(Vector3 along, float halfWidth)
{
    return SplineCurve::Direction(Vector3::CrossProduct(along, Vector3::Forward())) * halfWidth;
}
} // namespace

void PathStrip::BuildStrip()
{
    ownTransform = get_transform();
    Ref<VeltoEngine::Transform> pathTransform = path->get_transform();
    const int32_t children = pathTransform->get_childCount();
    // World positions at rest. WavePath adds its lift to these and not to the current positions,
    // so the bobbing cannot drift.
    restPoints = Array<Vector3>::New(children);
    for (int32_t i = 0; i < children; ++i)
        (*restPoints)[i] = pathTransform->GetChild(i)->get_position();
    // Spreads four full sine turns over the children. With 16 of them the step is 1.5708, so the
    // moved ones, two apart, are half a turn out of step.
    wavePhaseStep = 25.132742f / static_cast<float>(children);
    pathStep = 1.0f / static_cast<float>(segments);

    strip = StripMesh::Create(segments);
    Array<Vector2>& uv = *strip->uvs;
    // There is one pair of vertices more than there are segments, hence <=. With 6 segments u is 1
    // at the path's start, 0.5 at k = 3 and 0 at its end.
    for (int32_t k = 0; k <= segments; ++k)
    {
        const float u = 1.0f - static_cast<float>(k) / static_cast<float>(segments);
        uv[2 * k] = Vector2(u, 0.0f);
        uv[2 * k + 1] = Vector2(u, 1.0f);
    }
    strip->Upload(get_gameObject());
    set_enabled(false);
    // Scripts start in the order the scene lists them: a path that has not
    // started yet has no nodes to follow, so it is built from its children
    // here rather than read past its end.
    if (path->GetNodeCount() < 1)
        path->Rebuild();
    FollowPath();
    ApplyReveal();
}

// Only the object's position is subtracted, so the layout counts on an object that is neither
// rotated nor scaled.
void PathStrip::FollowPath()
{
    const Vector3 origin = ownTransform->get_position();
    Array<Vector3>& v = *strip->vertices;
    const Vector3 p0 = path->GetPointAtNormalized(0.0f);
    // Nothing lies before the start, so the direction is taken forwards here and backwards in the
    // loop. Both differences point along the path, which keeps each edge on its own side.
    sideVector = Side(path->GetPointAtNormalized(0.001f) - p0, halfWidth);
    v[0] = p0 - sideVector - origin;
    v[1] = p0 + sideVector - origin;
    for (int32_t k = 1; k <= segments; ++k)
    {
        const float t = static_cast<float>(k) * pathStep;
        const Vector3 a = path->GetPointAtNormalized(t);
        const Vector3 c = path->GetPointAtNormalized(t - 0.001f);
        sideVector = Side(a - c, halfWidth);
        v[2 * k] = a - origin - sideVector;
        v[2 * k + 1] = a - origin + sideVector;
    }
    strip->SendPositions();
}

void PathStrip::ApplyReveal()
{
    GetComponent<VeltoEngine::Renderer>()->get_material()->set_mainTextureOffset(Vector2(reveal - 1.0f, 0.0f));
}

void PathStrip::WavePath()
{
    waveTime += VeltoEngine::Time::get_deltaTime();
    Ref<VeltoEngine::Transform> pathTransform = path->get_transform();
    const int32_t children = pathTransform->get_childCount();
    // Steps down from the last child, which therefore moves, and never reaches child 0: 6 children
    // move 5, 3 and 1, while 5 move 4 and 2. Each index is also used in restPoints, so no children
    // may be added after the build.
    for (int32_t i = children - 1; i >= 1; i -= 2)
    {
        const float lift = std::sin(static_cast<float>(i) * wavePhaseStep + waveTime) * waveAmplitude;
        pathTransform->GetChild(i)->set_position((*restPoints)[i] + Vector3(0.0f, 1.0f, 0.0f) * lift);
    }
    path->Rebuild();
}

void PathStrip::Show(bool show)
{
    if (show && (state == kStripHidden || state == kStripHiding))
    {
        state = kStripShowing;
        set_enabled(true);
        swaySpeed = showSwaySpeed;
        // Keeps the fraction reached when the durations differ: 0.05 of a 0.2 second hide becomes
        // 0.5 of a 2 second show, a quarter in both. From hidden the clock is 0 and stays 0.
        transitionTime = transitionTime * showDuration / hideDuration;
    }
    else if (!show && (state == kStripShowing || state == kStripShown))
    {
        state = kStripHiding;
        set_enabled(true);
        swaySpeed = hideSwaySpeed;
        transitionTime = transitionTime * hideDuration / showDuration;
    }
}

void PathStrip::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    switch (state)
    {
    case kStripHidden:
        set_enabled(false);
        break;
    case kStripShowing:
        WavePath();
        transitionTime += dt;
        if (transitionTime < showDuration)
        {
            reveal = revealCurve->Evaluate(transitionTime / showDuration);
        }
        else
        {
            // Drops the overshoot, so that a later hide converts to one full hideDuration.
            transitionTime = showDuration;
            reveal = 1.0f;
            state = kStripShown;
        }
        FollowPath();
        ApplyReveal();
        break;
    case kStripShown:
        WavePath();
        FollowPath();
        break;
    // The path is neither waved nor followed here, so the ribbon keeps its last shape while the
    // texture slides out.
    case kStripHiding:
        // The frame that brings the clock to 0 still shows the curve's value at 0; the next one
        // comes here, sets reveal to exactly 0 and stops the updates.
        if (!(transitionTime > 0.0f))
        {
            reveal = 0.0f;
            state = kStripHidden;
            set_enabled(false);
        }
        else
        {
            transitionTime = std::fmax(transitionTime - dt, 0.0f);
            reveal = revealCurve->Evaluate(transitionTime / hideDuration);
        }
        ApplyReveal();
        break;
    default:
        break;
    }
}

void PathStrip::Sway()
{
    const Vector3 h(-halfWidth, 0.0f, 0.0f);
    strip->Sway(h, -h, Vector3(0.0f, segmentLength, 0.0f), h, swayAmplitude, swaySpeed, widthCurve, 0.2f);
}

void PathStrip::DescribeClass(ambrel::ClassBuilder<PathStrip>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(PathStrip, halfWidth)
        .VELTO_FIELD(PathStrip, segments)
        .VELTO_FIELD(PathStrip, waveAmplitude)
        .VELTO_FIELD(PathStrip, showSwaySpeed)
        .VELTO_FIELD(PathStrip, hideSwaySpeed)
        .VELTO_FIELD(PathStrip, showDuration)
        .VELTO_FIELD(PathStrip, hideDuration)
        .VELTO_FIELD(PathStrip, revealCurve)
        .VELTO_FIELD(PathStrip, widthCurve)
        .VELTO_FIELD(PathStrip, path)
        .VELTO_FIELD(PathStrip, transitionTime, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, swayAmplitude, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, segmentLength, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, wavePhaseStep, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, swaySpeed, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, state, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, reveal, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, pathStep, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, sideVector, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, restPoints, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, waveTime, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, ownTransform, kPathStripRunTime)
        .VELTO_FIELD(PathStrip, strip, kPathStripRunTime)
        .VELTO_METHOD(PathStrip, Show)
        .VELTO_METHOD(PathStrip, IsShown)
        .VELTO_METHOD(PathStrip, Sway);
}
} // namespace tovanix
