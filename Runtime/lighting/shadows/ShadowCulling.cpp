/*
 * Freezes a camera's view into one ShadowCullingData record and derives from it the planes and the
 * optional fade sphere that limit shadows. Preparation depends on its order: view direction,
 * position and matrices come first, since the culling planes and the sphere are built from them.
 * The box test and the fade sphere query then work from the stored values alone, while the support
 * tests consult the device, the build and the quality settings.
 */
#include "Runtime/lighting/shadows/ShadowCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/math/Frustum.h"
#include "Runtime/renderers/QualitySettings.h"

namespace
{
float LengthSquared(const Vector3f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}
Vector3f Sub(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The six planes of the culling matrix with the near plane moved to the near
// clip distance and the far plane to the shadow distance along the view
// direction; the camera's planes end at its far clip instead.
void CalculateShadowCullingPlanes(ShadowCullingData& data, float shadowDistance)
{
    Plane planes[6];
    ExtractProjectionPlanes(data.cullingWorldToClip, planes);
    data.viewPlaneOffset = Dot(data.position, data.viewDirection);
    // Both planes measure along the view direction from the world origin, so the camera's own
    // offset has to be added. With offset 10, near clip 0.3 and shadow distance 50, points from
    // 10.3 to 60 are inside.
    planes[4] = Plane(data.viewDirection, -(data.viewPlaneOffset + data.nearClip));
    planes[5] = Plane(Vector3f(-data.viewDirection.x, -data.viewDirection.y, -data.viewDirection.z),
                      data.viewPlaneOffset + shadowDistance);
    for (int i = 0; i < 6; ++i)
    {
        data.shadowCullingPlanes[i] = planes[i];
        data.cameraCullingPlanes[i] = planes[i];
    }
    data.cameraCullingPlanes[5].d = data.viewPlaneOffset + data.farClip;
}
} // namespace

void PrepareShadowCullingData(const Camera& camera, Shader* replacementShader, int32_t replacementTag,
                              CameraCullingOutput* output, bool stableFit, ShadowCullingData& data,
                              float shadowDistance)
{
    const Rectf pixelRect = camera.GetPixelRect();
    data.viewportWidth = pixelRect.width;
    data.viewportHeight = pixelRect.height;
    data.cameraToWorld = camera.GetCameraToWorldMatrix();
    // The camera looks along its negative z axis, hence the negation below. An axis of almost no
    // length gives a zero direction instead of a huge or undefined one.
    const Vector3f back = data.cameraToWorld.GetAxisZ();
    const float backLength = std::sqrt(LengthSquared(back));
    data.viewDirection = backLength >= 1e-5f
                             ? Vector3f(-back.x / backLength, -back.y / backLength, -back.z / backLength)
                             : Vector3f(0, 0, 0);

    data.position = camera.GetPosition();
    data.cullingMatrix = camera.GetCullingMatrix();
    data.cullingMask = camera.GetCullingMask();
    data.stereo = camera.IsStereoEnabled();
    data.orthographic = camera.GetOrthographic();
    data.orthographicSize = camera.GetOrthographicSize();
    data.pixelHeight = std::trunc(pixelRect.height);
    data.shadowDistance = shadowDistance;
    data.projectionNear = camera.GetProjectionNear();
    data.projectionFar = camera.GetProjectionFar();
    data.nearClip = camera.GetNearClipPlane();
    data.farClip = camera.GetFarClipPlane();
    data.fieldOfView = camera.GetFov();
    data.aspect = camera.GetAspect();
    data.shadowDistanceRatio = data.projectionFar != 0.0f ? shadowDistance / data.projectionFar : 0.0f;

    data.worldToClip = camera.GetWorldToClipMatrix();
    InverseOfMatrix4x4(data.worldToClip, data.clipToWorld);
    data.cullingWorldToClip = data.worldToClip;
    if (!data.orthographic && data.projectionNear > 0.0f)
    {
        // A projection whose side edges do not run straight from the near to
        // the far corners (oblique or custom) is replaced, for culling, by the
        // plain frustum of the camera's clip planes.
        Vector3f corners[8];
        GetFrustumCornersFromMatrix(data.clipToWorld, corners);
        const float scale = data.projectionFar / data.projectionNear;
        bool plain = true;
        for (int i = 0; i < 4 && plain; ++i)
        {
            const Vector3f edge = Sub(corners[i + 4], corners[i]);
            const Vector3f nearOffset = Sub(corners[i], data.position);
            const Vector3f expected(data.position.x + scale * nearOffset.x, data.position.y + scale * nearOffset.y,
                                    data.position.z + scale * nearOffset.z);
            // Squares are compared, so the factor 0.01 permits a miss of a tenth of the edge
            // length: 10 units on an edge of 100.
            if (LengthSquared(Sub(corners[i + 4], expected)) > 0.01f * LengthSquared(edge))
                plain = false;
        }
        if (!plain)
        {
            const Matrix4x4f projection =
                camera.CalculateProjectionMatrix(data.nearClip, data.farClip, data.fieldOfView, data.aspect);
            MatrixProduct4x4(projection, camera.GetWorldToCameraMatrix(), data.cullingWorldToClip);
            // clipToWorld has to follow cullingWorldToClip, or frustum corners taken from it would
            // not fit the culling planes. worldToClip keeps the camera's actual matrix.
            InverseOfMatrix4x4(data.cullingWorldToClip, data.clipToWorld);
        }
    }
    if (data.stereo)
    {
        data.stereoWorldToClip[0] = data.worldToClip;
        data.stereoWorldToClip[1] = data.worldToClip;
    }
    data.projection =
        camera.CalculateProjectionMatrix(data.projectionNear, data.projectionFar, data.fieldOfView, data.aspect);

    CalculateShadowCullingPlanes(data, shadowDistance);

    if (stableFit)
    {
        float h = 0.4f;
        if (!data.orthographic)
        {
            const float open = 1.0f - data.fieldOfView / 180.0f;
            // The wider the view, the nearer the sphere's centre lies to the camera. At 60 degrees
            // open is 0.667 and h 0.267, so a shadow distance of 100 puts the centre 26.7 ahead
            // with radius 73.3. The two add up to the shadow distance for any h, so the sphere
            // ends exactly there.
            h = open < 0.0f ? 0.0f : 0.4f * std::min(1.0f, open);
        }
        const float along = h * shadowDistance;
        data.fadeCenter =
            Vector3f(data.position.x + data.viewDirection.x * along, data.position.y + data.viewDirection.y * along,
                     data.position.z + data.viewDirection.z * along);
        data.fadeRadius = (1.0f - h) * shadowDistance;
        data.useFadeSphere = true;
    }
    else
    {
        data.fadeCenter = Vector3f(0, 0, 0);
        // Large enough to act as no limit, while its square, 1e30, still fits in a float.
        data.fadeRadius = 1e15f;
        data.useFadeSphere = false;
    }
    data.fadeRadiusSquared = data.fadeRadius * data.fadeRadius;

    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, data.layerCullDistances);
    data.layerCullSpherical = camera.GetLayerCullSpherical();
    data.replacementShader = replacementShader;
    data.replacementTag = replacementTag;
    data.cullingOutput = output;
}

void GetShadowFadeSphere(const ShadowCullingData& data, Vector4f& centerAndType, float& shadowDistance,
                         float& fadeDistance)
{
    centerAndType = Vector4f(data.fadeCenter.x, data.fadeCenter.y, data.fadeCenter.z, data.useFadeSphere ? 1.0f : 0.0f);
    shadowDistance = data.shadowDistance;
    fadeDistance = data.useFadeSphere ? data.fadeRadius : data.shadowDistance;
}

void CalculateShadowFadeParameters(const Camera& camera, Vector4f& params, float strength, float shadowDistance,
                                   float fadeDistance)
{
    if (fadeDistance <= 0.0f)
    {
        // Scale 0 with offset 1 yields 1, fully faded, at every distance.
        params = Vector4f(1.0f - strength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
        return;
    }
    // With shadow and fade distance both 50 the fade starts at 40, the scale is 0.1 and the offset
    // -4, so distance * scale + offset runs from 0 at 40 to 1 at 50.
    const float fadeStart = fadeDistance - 0.2f * shadowDistance;
    const float z = 1.0f / (fadeDistance - fadeStart);
    params = Vector4f(1.0f - strength, shadowDistance != 0.0f ? camera.GetFarClipPlane() / shadowDistance : 0.0f, z,
                      -fadeStart * z);
}

bool AreShadowsSupported()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.shadowSamplersSupported && caps.depthTexturesSupported;
}

bool AreShadowsEnabled(bool requireDistance)
{
    const QualitySettings* quality = GetQualitySettings();
    // The null test must stay ahead of the level lookup; without quality settings shadows count as
    // disabled.
    if (!CameraBuildSettingsServiceSlot().Get().HasShadows() || !AreShadowsSupported() || quality == nullptr ||
        quality->GetCurrentLevel().shadows == 0)
        return false;
    return quality->GetShadowDistance() > 0.0f || !requireDistance;
}

bool AreSoftShadowsEnabled(bool hasShadows, bool hasSoftShadows, int32_t qualityShadows, float shadowDistance)
{
    // A quality value of 1 is enough for AreShadowsEnabled but not for soft shadows, which need at
    // least 2.
    return hasShadows && hasSoftShadows && !GetGraphicsCaps().isES2Context && qualityShadows > 1 &&
           shadowDistance > 0.0f;
}

bool IsBoxInShadowRange(const ShadowCullingData& data, const AABB& box)
{
    if (data.useFadeSphere)
    {
        const Vector3f d = Sub(box.m_Center, data.fadeCenter);
        if (LengthSquared(d) < data.fadeRadiusSquared)
            return true;
        // Adds up the squared gap between sphere centre and box per axis; an axis on which the box
        // spans the centre adds nothing. For d = (10, 0, 0), extent 2 and radius 9 the centre test
        // fails (100 against 81), but the gap of 8 gives 64 and the box is accepted.
        float outside = 0.0f;
        const float dc[3] = {std::fabs(d.x) - box.m_Extent.x, std::fabs(d.y) - box.m_Extent.y,
                             std::fabs(d.z) - box.m_Extent.z};
        for (float c : dc)
            if (c > 0.0f)
                outside += c * c;
        return outside <= data.fadeRadiusSquared;
    }
    // Without a sphere only the shadow distance plane counts, so boxes beside or behind the camera
    // pass as well.
    return IntersectAABBPlanes(box, &data.shadowCullingPlanes[5], 1);
}
