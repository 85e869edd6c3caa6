/*
 * Carries out each step of a probe refresh with one shared hidden camera. RenderProbe chooses the
 * cube or card path, which poses the camera, copies the probe's settings onto it and renders into
 * the face texture of the ProbeRenderData. FilterProbeTexture fills the filtered texture from that
 * face texture, and CopyToTarget writes the face texture into the probe's target. Textures travel
 * as instance IDs and are resolved again at each step, so a step whose texture is gone does
 * nothing. Because the camera is shared, both paths set the projection, clip, clear and culling
 * values anew instead of relying on what the last render left.
 */
#include "Runtime/lighting/ReflectionProbeRendering.h"

#include <cmath>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/RenderToCubemap.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/transform/Transform.h"

namespace
{
constexpr uint32_t kProbeCameraHideFlags = 61;
// The filter's mip ranges: mip 1 alone, then every mip from 2 on.
constexpr uint32_t kAllMipsFrom = 0xFFFFFFFFu;

// It has no data members, so one static instance can serve all probes.
CameraReflectionProbeRenderer s_CameraReflectionProbeRenderer;
// An ID is kept instead of a pointer because the object can be destroyed together with other
// engine objects; GetProbeCamera then fails to resolve it and makes a new one.
InstanceID s_ProbeCameraObject = 0;

// Zero means that no texture was assigned. Callers take a null result as nothing to do.
RenderTexture* ProbeRenderTexture(int32_t instanceID)
{
    return instanceID != 0 ? ObjectCast<RenderTexture>(ResolveInstanceID(instanceID)) : nullptr;
}

bool HasMips(const RenderTexture& texture)
{
    return (texture.GetSpec().flags & kMipMap) != 0;
}

// The background goes through 8 bits per channel, as a stored colour would.
ColorRGBAf ThroughEightBits(const ColorRGBAf& colour)
{
    // Clamped to 0..1, then rounded to the nearest 1/255: 0.47 gives 119.85, so 120, so about
    // 0.4706. A value above 1 becomes 1, and fmax turns a NaN into 0.
    const auto channel = [](float value)
    { return static_cast<float>(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f)) / 255.0f; };
    return ColorRGBAf(channel(colour.r), channel(colour.g), channel(colour.b), channel(colour.a));
}

// The quality level's shadow distance is the probe's while its faces render.
class ProbeShadowDistanceScope
{
public:
    explicit ProbeShadowDistanceScope(float distance)
        : m_Quality(GetQualitySettings())
    {
        if (m_Quality == nullptr || m_Quality->m_QualitySettings.empty())
        {
            // Null tells the destructor that no distance was saved; otherwise it would write back
            // the initial 0.
            m_Quality = nullptr;
            return;
        }
        m_Saved = m_Quality->GetShadowDistance();
        m_Quality->SetShadowDistance(distance);
    }
    ~ProbeShadowDistanceScope()
    {
        // A render may have changed the level list: look it up again.
        QualitySettings* quality = GetQualitySettings();
        // The pointer from construction only says whether a distance was saved; the write goes
        // through the pointer just looked up.
        if (m_Quality != nullptr && quality != nullptr && !quality->m_QualitySettings.empty())
            quality->SetShadowDistance(m_Saved);
    }
    ProbeShadowDistanceScope(const ProbeShadowDistanceScope&) = delete;
    ProbeShadowDistanceScope& operator=(const ProbeShadowDistanceScope&) = delete;

private:
    QualitySettings* m_Quality = nullptr;
    float m_Saved = 0.0f;
};

// A probe's axis as a unit vector; a zero-scaled axis has no direction.
Vector3f AxisOrDefault(const Vector3f& axis, const Vector3f& fallback)
{
    // An axis of (0, 0, 2) gives (0, 0, 1). One shorter than the threshold gives the fallback
    // instead of a division by almost zero.
    const float length = Magnitude(axis);
    return length > 1e-6f ? axis / length : fallback;
}

// The class of T must be registered before this is called, which GetProbeCamera checks for the
// camera and the transform. A null result is passed on, and the caller cleans up.
template <typename T>
T* ProduceProbeObject()
{
    auto* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (object != nullptr)
    {
        object->SetHideFlags(kProbeCameraHideFlags);
        object->Reset();
    }
    return object;
}
} // namespace

CameraReflectionProbeRenderer& GetCameraReflectionProbeRenderer()
{
    return s_CameraReflectionProbeRenderer;
}

Camera* GetProbeCamera()
{
    // The existing object is reused only while it still carries a camera component.
    if (auto* existing = ObjectCast<GameObject>(ResolveInstanceID(s_ProbeCameraObject)))
    {
        if (auto* camera = static_cast<Camera*>(existing->FindComponentOfType(Camera::GetClassInfoStatic())))
            return camera;
    }
    // Tested before anything is produced, so this exit has nothing to destroy.
    if (Camera::GetClassInfoStatic() == nullptr || Transform::GetClassInfoStatic() == nullptr)
        return nullptr;
    auto* gameObject = ProduceProbeObject<GameObject>();
    auto* transform = ProduceProbeObject<Transform>();
    auto* camera = ProduceProbeObject<Camera>();
    if (gameObject == nullptr || transform == nullptr || camera == nullptr)
    {
        // None of the three is attached to another yet, so each one that was made has to be
        // destroyed by itself.
        for (Object* made :
             {static_cast<Object*>(camera), static_cast<Object*>(transform), static_cast<Object*>(gameObject)})
            if (made != nullptr)
                DestroyObject(made);
        return nullptr;
    }
    gameObject->SetName("Reflection Probes Camera");
    gameObject->AddComponentInternal(transform);
    gameObject->AddComponentInternal(camera);
    // Disabled: it renders only when a probe asks, never as a scene camera.
    camera->SetEnabled(false);
    // Loading and activation come after the disabling, so neither step meets an enabled camera.
    camera->OnLoaded(0);
    gameObject->SetActive(true);
    // Recorded only once the object is complete; the failure exits above leave the ID alone.
    s_ProbeCameraObject = gameObject->GetInstanceID();
    return camera;
}

void DestroyReflectionProbeCamera()
{
    auto* gameObject = ObjectCast<GameObject>(ResolveInstanceID(s_ProbeCameraObject));
    // Cleared before the destruction, so a lookup made meanwhile cannot find the dying object
    // through this ID.
    s_ProbeCameraObject = 0;
    if (gameObject != nullptr)
        DestroyEngineGameObject(*gameObject);
}

// The face mask matters only to cubes, as a card has a single view. Any other type renders nothing
// and leaves the face texture as it was.
void CameraReflectionProbeRenderer::RenderProbe(ReflectionProbe& probe, ProbeRenderData& data, uint32_t faceMask)
{
    if (probe.type == kReflectionProbeCube)
        RenderCubeProbe(probe, data, faceMask);
    else if (probe.type == kReflectionProbeCard)
        RenderCardProbe(probe, data);
}

void CameraReflectionProbeRenderer::RenderCardProbe(ReflectionProbe& probe, ProbeRenderData& data)
{
    RenderTexture* face = ProbeRenderTexture(data.faceTexture);
    Camera* camera = GetProbeCamera();
    if (face == nullptr || camera == nullptr)
        return;
    Transform* transform = camera->GetGameObject() != nullptr ? camera->GetGameObject()->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    // The card sees what lies behind it: the camera stands its near clip in
    // front of the card, so the near plane is the card, and looks back
    // through it, upside down. The view covers the card's scaled size.
    const Matrix4x4f& toWorld = probe.localToWorld;
    // The axis lengths carry the card's scale. Directions need unit vectors here, while the
    // lengths set the view size further down.
    const Vector3f forward = AxisOrDefault(toWorld.GetAxisZ(), Vector3f(0, 0, 1));
    const Vector3f up = AxisOrDefault(toWorld.GetAxisY(), Vector3f(0, 1, 0));
    Quaternionf rotation = Quaternionf::Identity();
    if (!QuaternionLookingAlong(-forward, -up, rotation))
        rotation = Quaternionf::Identity();
    // With a card at the origin facing +Z and a near clip of 0.3, the camera stands at z = 0.3 and
    // looks towards -Z, so its near plane falls on z = 0.
    transform->SetPositionAndRotation(probe.GetPosition() + forward * probe.nearClip, rotation);
    const float size = std::fmax(Magnitude(toWorld.GetAxisY()), 0.01f);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(size);
    // Axis lengths of 4 (X) and 2 (Y) give size 2 and aspect 2. The floor of 0.01 keeps a card of
    // zero height from dividing by zero.
    camera->SetAspect(std::fmax(Magnitude(toWorld.GetAxisX()), 0.01f) / size);
    camera->SetHDR(face->GetSpec().colorFormat == kRTFormatDefaultHDR);
    camera->SetClearFlags(static_cast<uint32_t>(probe.clearFlags));
    camera->SetBackgroundColor(ThroughEightBits(probe.backgroundColor));
    camera->SetNear(probe.nearClip);
    camera->SetFar(probe.farClip);
    camera->SetCullingMask(probe.cullingMask);
    // Lives until the function returns, so the early exits below restore the distance too.
    ProbeShadowDistanceScope shadows(probe.shadowDistance);

    // The face texture has no depth buffer: the view renders into a
    // temporary texture with one and is copied over.
    if (!face->IsCreated() && !face->Create())
        return;
    RenderTextureDesc desc;
    desc.width = face->GetSpec().width;
    desc.height = face->GetSpec().height;
    desc.depthFormat = 2;
    desc.colorFormat = face->GetSpec().colorFormat;
    const RenderTextureID working = CameraRenderTextures().GetTemporary(desc);
    if (working == 0)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Reflection probe '%s': no temporary render texture of %d x %d for its view",
                        probe.name.c_str(), desc.width, desc.height);
        return;
    }
    const RenderTextureID savedTarget = camera->GetTargetTexture();
    camera->SetTargetTexture(working);
    camera->StandaloneRender(Camera::kRenderFlagSetViewport, nullptr, "",
                             &Camera::DefaultPerformRenderFunction::Instance());
    // Put back before the temporary texture is released, so the shared camera is not left pointing
    // at it.
    camera->SetTargetTexture(savedTarget);
    CopyTextureWithBlit(working, face->GetInstanceID(), 0);
    ReleaseTemporaryRenderTexture(working);
}

void CameraReflectionProbeRenderer::RenderCubeProbe(ReflectionProbe& probe, ProbeRenderData& data, uint32_t faceMask)
{
    RenderTexture* faces = ProbeRenderTexture(data.faceTexture);
    Camera* camera = GetProbeCamera();
    if (faces == nullptr || camera == nullptr)
        return;
    Transform* transform = camera->GetGameObject() != nullptr ? camera->GetGameObject()->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    // Only the position is taken from the probe: the faces stay aligned to the world axes however
    // the probe is rotated or scaled.
    transform->SetPositionAndRotation(probe.GetPosition(), Quaternionf::Identity());
    // A card render may have left the shared camera orthographic with another aspect; cube faces
    // need a square perspective view.
    camera->SetOrthographic(false);
    camera->SetAspect(1.0f);
    camera->SetHDR(faces->GetSpec().colorFormat == kRTFormatDefaultHDR);
    camera->SetClearFlags(static_cast<uint32_t>(probe.clearFlags));
    camera->SetBackgroundColor(ThroughEightBits(probe.backgroundColor));
    camera->SetNear(probe.nearClip);
    camera->SetFar(probe.farClip);
    camera->SetCullingMask(probe.cullingMask);
    ProbeShadowDistanceScope shadows(probe.shadowDistance);
    camera->RenderToCubemap(faces, faceMask, nullptr, nullptr);
}

void CameraReflectionProbeRenderer::FilterProbeTexture(ReflectionProbe&, ProbeRenderData& data, bool second)
{
    RenderTexture* faces = ProbeRenderTexture(data.faceTexture);
    RenderTexture* filtered = ProbeRenderTexture(data.filteredTexture);
    // Only a cube has mips to blur across its faces.
    if (faces == nullptr || filtered == nullptr || !HasMips(*faces) || faces->GetSpec().dimension != kTexDimCube)
        return;
    // Call with false first, then true, once the faces are rendered. A 128-texel cube with a full
    // chain has mips 0 to 7: the first call covers mip 1, the second mips 2 to 7. The mask 63 has
    // six bits set, one for each face.
    if (second)
        CubemapFilterMips(faces, filtered, 1, 63, 2, kAllMipsFrom, true);
    else
        CubemapFilterMips(faces, filtered, 1, 63, 1, 1, false);
}

// A missing texture ends the copy silently, while a mismatch between cube and non-cube is logged
// with the probe's name. In both cases the target keeps its contents.
void CameraReflectionProbeRenderer::CopyToTarget(ReflectionProbe& probe, ProbeRenderData& data, int32_t target)
{
    RenderTexture* faces = ProbeRenderTexture(data.faceTexture);
    RenderTexture* destination = ProbeRenderTexture(target);
    if (faces == nullptr || destination == nullptr)
        return;
    // A card's one view is copied as it is.
    if (faces->GetSpec().dimension != kTexDimCube)
    {
        if (destination->GetSpec().dimension == kTexDimCube)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Reflection probe '%s' cannot copy its view into a cube render texture",
                            probe.name.c_str());
            return;
        }
        CopyTextureWithBlit(faces->GetInstanceID(), destination->GetInstanceID(), 0);
        return;
    }
    if (destination->GetSpec().dimension != kTexDimCube)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Reflection probe '%s' cannot be copied into a render texture that is not a cube",
                        probe.name.c_str());
        return;
    }
    // With the face texture as both sources, the blend amounts to a copy.
    CubemapBlend(faces, faces, destination, 1.0f);
}
