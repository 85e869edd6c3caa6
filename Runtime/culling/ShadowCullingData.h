/*
 * Plain camera values with defaults and no methods: matrices, plane sets, clip and cull distances,
 * and fade settings that IsShadowCasterCandidate() takes as one argument. Nothing here keeps
 * related fields in step, so whoever fills the struct must.
 */
#pragma once
// ShadowCullingData: what a camera's culling pass freezes for the shadow code
// on worker threads. The shadows work fills it; caster culling reads it.
#include <cstdint>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Plane.h"
#include "Runtime/math/Vector3.h"

class Shader;
struct CameraCullingOutput;

struct ShadowCullingData
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f clipToWorld;
    Matrix4x4f cullingWorldToClip;
    Matrix4x4f worldToClip;
    Matrix4x4f stereoWorldToClip[2];
    Matrix4x4f projection;
    Matrix4x4f cullingMatrix;
    uint32_t cullingMask = 0xffffffffu;
    Vector3f position;
    Vector3f viewDirection;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    bool stereo = false;
    bool orthographic = false;
    float orthographicSize = 0.0f;
    float pixelHeight = 0.0f;
    float viewPlaneOffset = 0.0f;
    Plane cameraCullingPlanes[6];
    Plane shadowCullingPlanes[6];
    Vector3f fadeCenter;
    // The radius and its square are stored separately and must change together; the defaults
    // agree, since 1e15 * 1e15 = 1e30.
    float fadeRadius = 1e15f;
    float fadeRadiusSquared = 1e30f;
    bool useFadeSphere = false;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float fieldOfView = 0.0f;
    float aspect = 1.0f;
    float shadowDistanceRatio = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    // No destructor deletes the raw pointers, so their targets must outlive the readers.
    CameraCullingOutput* cullingOutput = nullptr;
};
