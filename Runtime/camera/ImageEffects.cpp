/*
 * Copies textures by drawing full-screen quads and runs a camera's chain of image effects. Script
 * components join through the service object: enabling one adds a record to the camera's opaque or
 * final list, and disabling it takes the record out. RenderOpaqueImageEffects and
 * RenderFinalImageEffects choose source and destination and call RunImageEffects, which passes the
 * picture from effect to effect through temporaries. Plain copies go through CopyTextureWithBlit
 * and Graphics::Blit with materials cached here. A source ID of 0 stands for the screen.
 */
#include "Runtime/camera/ImageEffects.h"

#include <cstdio>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptImageEffectService.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"

namespace
{
Material* s_BlitCopyMaterial = nullptr;
Material* s_BlitCopyArrayMaterial = nullptr;
Material* s_BlitCopyDepthMaterial = nullptr;
constexpr uint32_t kBlitMaterialHideFlags = 61;

// The slot is filled on the first success and from then on returned without a check. A failed
// lookup is not remembered, so each later call searches and logs again until the shader is found.
Material* ImageEffectsBlitMaterial(Material*& slot, const char* shaderName, const char* missingMessage)
{
    if (slot != nullptr)
        return slot;
    Shader* shader = ScriptMapper::FindShader(shaderName);
    if (shader == nullptr)
    {
        EngineLog(missingMessage, 0, __FILE__, __LINE__, kLogModeError, 0);
        return nullptr;
    }
    slot = Material::CreateWithShader(shader, kBlitMaterialHideFlags);
    return slot;
}

// Gives the component's position in its game object's list, or -1 when it is null, detached or not
// found. AddImageEffect orders effects by this number.
int32_t ComponentIndexOnGameObject(Velto::Component* component)
{
    GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    if (gameObject == nullptr)
        return -1;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        if (gameObject->GetComponentAtIndex(i) == component)
            return static_cast<int32_t>(i);
    return -1;
}

void RemoveMatching(dynamic_array<ImageEffectRecord>& list, const ImageEffectRecord& record)
{
    for (size_t i = 0; i < list.size();)
    {
        // Only component and function are compared, so a record is found whatever its opaque and
        // LDR flags say. After an erase i stays put, because the next record has moved into that
        // slot.
        if (list[i].component == record.component && list[i].invoke == record.invoke)
            list.Erase(i);
        else
            ++i;
    }
}

bool ImageEffectsSupported()
{
    return CurrentGfxDevice() != nullptr;
}

// A temporary for an effect's output, described from the input texture (or
// the camera's size when the input is the screen).
RenderTextureID ImageEffectTemporary(Camera& camera, RenderTextureID input, bool hdr)
{
    RenderTextureDesc desc;
    RenderTextureInfo info;
    if (input != 0 && GetRenderTextureInfo(input, info))
    {
        desc.width = info.width;
        desc.height = info.height;
    }
    desc.antiAliasing = 1;
    desc.depthFormat = 0;
    desc.colorFormat = ChooseCameraColorFormat(hdr, false, false);
    if (QueryActiveColorSpace() == 1)
        desc.flags |= 4; // sRGB
    desc.name = "ImageEffects Temp";
    const RenderTextureID texture = CameraRenderTextures().GetTemporary(desc);
    if (texture == 0)
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "Image effect temporary texture could not be created; the effect draws to the screen "
                        "(camera %s)",
                        camera.GetName());
    return texture;
}

void ImageEffectsDiscard(RenderTextureID texture)
{
    if (texture != 0)
        CameraRenderTextures().DiscardContents(texture);
}

void ImageEffectsResolve(RenderTextureID texture)
{
    if (texture != 0)
        CameraRenderTextures().ResolveAntiAliasing(texture);
}
} // namespace

// Decides whether an effect chain starts out in HDR. Numbers not listed answer false, so a new
// floating-point format has to be added here or its chain gets LDR temporaries.
bool IsFloatColorFormat(int32_t format)
{
    switch (format)
    {
    case 1:
    case 2:
    case 3:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 22:
        return true;
    default:
        return false;
    }
}

// ---- Device matrix utilities ----

DeviceMatrixScope::DeviceMatrixScope(GfxDevice& device)
    : m_Device(device)
    , m_World(device.GetWorldMatrix())
    , m_View(device.GetViewMatrix())
    , m_Projection(device.GetProjectionMatrix())
{
}

// Puts the three matrices back on every way out of the scope. The combined matrices are updated
// once, after the last store, so they are built from the full restored set.
DeviceMatrixScope::~DeviceMatrixScope()
{
    m_Device.StoreProjection(m_Projection);
    m_Device.StoreViewTransform(m_View);
    m_Device.StoreWorldTransform(m_World);
    m_Device.UpdateViewProjectionMatrices();
}

DeviceViewProjectionScope::DeviceViewProjectionScope(GfxDevice& device)
    : m_Device(device)
    , m_View(device.GetViewMatrix())
    , m_Projection(device.GetProjectionMatrix())
{
}

// The world matrix is left alone, so a change made to it inside the scope stays in force
// afterwards.
DeviceViewProjectionScope::~DeviceViewProjectionScope()
{
    m_Device.StoreProjection(m_Projection);
    m_Device.StoreViewTransform(m_View);
    m_Device.UpdateViewProjectionMatrices();
}

// Maps x and y from 0 to 1 onto the whole viewport, so a quad needs no pixel size. Projection and
// view are overwritten; Blit calls this inside a DeviceMatrixScope to get them back.
void LoadUnitOrthoProjection(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    projection.MakeOrthographic(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    Matrix4x4f identity;
    identity.MakeIdentity();
    device.StoreProjection(projection);
    device.StoreViewTransform(identity);
    device.UpdateViewProjectionMatrices();
}

void LoadPixelOrthoProjection(const Rectf& rect, GfxDevice& device, bool resetView)
{
    Matrix4x4f projection;
    // One unit is one pixel when rect matches the viewport: a rect at (10, 20) of 100 by 50 maps x
    // from 10 to 110 and y from 20 to 70.
    projection.MakeOrthographic(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.StoreProjection(projection);
    if (resetView)
    {
        Matrix4x4f identity;
        identity.MakeIdentity();
        device.StoreViewTransform(identity);
    }
    device.UpdateViewProjectionMatrices();
}

void SetFullScreenViewport(GfxDevice& device, float width, float height)
{
    // The viewport drops any fraction while the projection keeps it, so width and height are
    // expected to be whole pixels.
    device.SetViewport(GfxRect{0, 0, int32_t(width), int32_t(height)});
    LoadPixelOrthoProjection(Rectf(0.0f, 0.0f, width, height), device, true);
}

void SetViewportFromRect(GfxDevice& device, const Rectf& rect)
{
    const Rectf pixels = RoundRectToPixels(rect);
    device.SetViewport(GfxRect{static_cast<int32_t>(pixels.x), static_cast<int32_t>(pixels.y),
                               static_cast<int32_t>(pixels.width), static_cast<int32_t>(pixels.height)});
}

// ---- Blit ----

bool Graphics::Blit(RenderTextureID source, RenderTextureID destination, int32_t /*depthSlice*/, Material& material,
                    int32_t pass, uint32_t flags, int32_t /*cubeFace*/, const Vector2f& scale, const Vector2f& offset,
                    const char* messageName)
{
    static const FastPropertyName kMainTex("_MainTex");
    // Flag 2 binds the source as "_MainTex". It is switched on for a material that has the
    // property even when the caller left it out.
    if ((flags & 2) == 0 && material.HasProperty(kMainTex))
        flags |= 2;
    const int32_t passCount = material.GetPassCount();
    // -1 means every pass; other values must name an existing one, so with 3 passes 0 to 2 are
    // accepted and -2 or 3 is an error. This and the device check come before any device state
    // changes, so an early return has nothing to restore.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass,
                        messageName != nullptr ? messageName : material.GetName(), passCount);
        return false;
    }
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return false;
    DeviceMatrixScope matrices(*device);
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    LoadUnitOrthoProjection(*device, -1.0f, 100.0f);
    RenderTextureInfo activeInfo;
    const RenderTextureID active = GetActiveRenderTextureID();
    const bool activeMultisampled =
        active != 0 && GetRenderTextureInfo(active, activeInfo) && activeInfo.antiAliasing > 1;
    // Flag 1 asks for the destination to be made active, and a multisampled active target forces
    // it as well. The earlier target is not put back at the end, so the destination stays active
    // after the blit.
    if ((flags & 1) != 0 || activeMultisampled)
        SetActiveRenderTextureID(destination);
    RenderTextureInfo sourceInfo;
    const bool upsideDown = source != 0 && GetRenderTextureInfo(source, sourceInfo) && sourceInfo.height < 0;
    const Rectf sourceRect(0.0f, 0.0f, 1.0f, 1.0f);
    // The source reaches the passes as "_MainTex" through a sheet of the
    // blit's own, handed to the device after each pass has set its values, so
    // a material that never saw the source still draws it.
    ShaderPropertySheet sheet;
    if ((flags & 2) != 0)
    {
        Texture* texture = source != 0 ? ObjectCast<Texture>(FindInstanceIDInMemory(source)) : nullptr;
        const float s[2] = {scale.x, scale.y};
        const float o[2] = {offset.x, offset.y};
        sheet.SetTexture(kMainTex, texture);
        sheet.SetTextureScaleOffset(kMainTex, s, o);
    }
    // The camera depth textures are read through the same part of the screen
    // as the source.
    static const FastPropertyName kDepthScaleOffsets[4] = {
        FastPropertyName("_CameraDepthTexture_ST"), FastPropertyName("_CameraDepthNormalsTexture_ST"),
        FastPropertyName("_LastCameraDepthTexture_ST"), FastPropertyName("_LastCameraDepthNormalsTexture_ST")};
    const float scaleOffset[4] = {scale.x, scale.y, offset.x, offset.y};
    for (const FastPropertyName& name : kDepthScaleOffsets)
        sheet.SetVector(name, scaleOffset, 0);
    PassApplyContext* context = GetGlobalPassApplyContext();
    // The range is half open: with 3 passes, -1 gives 0 to 3 and draws three quads, while pass 2
    // gives 2 to 3 and draws one.
    const int32_t first = pass == -1 ? 0 : pass;
    const int32_t last = pass == -1 ? passCount : pass + 1;
    for (int32_t p = first; p < last; ++p)
    {
        // The quad carries the channels the pass's program reads: the
        // device lays the attributes out by that mask.
        const uint32_t channels = context != nullptr ? material.ApplyPass(p, *context) : ~0u;
        device->SetShaderPropertiesCopied(sheet);
        CameraRenderTextures().DrawFullScreenQuad(*device, channels, sourceRect, upsideDown);
    }
    // Set back by hand, as the scope above restores matrices only; a return added before this line
    // would leave wireframe off.
    device->SetWireframe(wireframe);
    return true;
}

// Gives a reason only for a null material. Blit's own failures also answer false but leave message
// untouched, so a caller that reads it must set it beforehand.
bool InternalBlitMaterial(RenderTextureID source, RenderTextureID destination, Material* material, int32_t pass,
                          bool setRenderTarget, const char** message)
{
    if (material == nullptr)
    {
        if (message != nullptr)
            *message = "material is null";
        return false;
    }
    return Graphics::Blit(source, destination, 0, *material, pass, setRenderTarget ? 1u : 0u, -1, Vector2f(1.0f, 1.0f),
                          Vector2f(0.0f, 0.0f));
}

Material* GetBlitCopyMaterial(bool fromTextureArray)
{
    if (fromTextureArray)
        return ImageEffectsBlitMaterial(s_BlitCopyArrayMaterial, "Hidden/VR/BlitCopyFromTexArray",
                                        "Unable to use Blit from Texture Array. Shader is not yet initialized!");
    return ImageEffectsBlitMaterial(s_BlitCopyMaterial, "Hidden/BlitCopy",
                                    "Unable to use Blit. Shader is not yet initialized!");
}

Material* GetBlitCopyDepthMaterial()
{
    return ImageEffectsBlitMaterial(s_BlitCopyDepthMaterial, "Hidden/BlitCopyDepth",
                                    "Unable to use Blit. Shader is not yet initialized!");
}

// Drops the pointers without destroying the materials. The getters hand out a non-null slot
// unchecked, so this has to run when the materials go away; the next request then makes a new one.
void ForgetBlitMaterials()
{
    s_BlitCopyMaterial = nullptr;
    s_BlitCopyArrayMaterial = nullptr;
    s_BlitCopyDepthMaterial = nullptr;
}

void CopyTextureWithBlit(RenderTextureID source, RenderTextureID destination, int32_t depthSlice)
{
    if (source == destination)
        return;
    if (source != 0)
    {
        RenderTextureInfo info;
        // Formats 1 and 3 go through the depth copy shader; a source with no texture information
        // takes the ordinary one. If the material cannot be made, nothing is copied.
        const bool depth = GetRenderTextureInfo(source, info) && (info.colorFormat == 1 || info.colorFormat == 3);
        Material* material = depth ? GetBlitCopyDepthMaterial() : GetBlitCopyMaterial(false);
        if (material != nullptr)
            Graphics::Blit(source, destination, depthSlice, *material, -1, 1, -1, Vector2f(1.0f, 1.0f),
                           Vector2f(0.0f, 0.0f));
        return;
    }
    // The screen is grabbed, not drawn. While a camera is rendering, its pixel rectangle is the
    // area taken; otherwise it is an area of the destination's size starting at (0, 0).
    RenderTextureInfo info;
    if (!GetRenderTextureInfo(destination, info))
        return;
    CameraRegistry* registry = GetCameraRegistry();
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    Rectf rect = camera != nullptr && camera->IsRendering()
                     ? camera->GetPixelRect()
                     : Rectf(0.0f, 0.0f, static_cast<float>(info.width), static_cast<float>(info.height));
    rect = RoundRectToPixels(rect);
    // The grab is cut to the destination: a 1920 by 1080 rectangle into a 1024 by 1024 texture
    // takes 1024 by 1024 pixels.
    const float width = std::min(rect.width, static_cast<float>(info.width));
    const float height = std::min(rect.height, static_cast<float>(info.height));
    CameraRenderTextures().GrabScreen(destination, static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y),
                                      static_cast<int32_t>(width), static_cast<int32_t>(height));
}

// ---- Image effects ----

void AddImageEffect(Camera& camera, const ImageEffectRecord& record)
{
    RenderLoop& loop = camera.GetRenderLoop();
    // Removed from both lists first, so offering a component again replaces its record, and one
    // whose opaque flag has changed moves to the other list.
    RemoveMatching(loop.opaqueImageEffects, record);
    RemoveMatching(loop.finalImageEffects, record);
    dynamic_array<ImageEffectRecord>& list = record.opaque != 0 ? loop.opaqueImageEffects : loop.finalImageEffects;
    const int32_t index = ComponentIndexOnGameObject(record.component);
    size_t position = 0;
    // The record goes in after the last one whose component stands at or before its own. With
    // records at 2 and 5, index 3 is inserted at position 1 and index 6 at the end, so effects run
    // in component order whatever order they were enabled in.
    for (size_t i = 0; i < list.size(); ++i)
        if (ComponentIndexOnGameObject(list[i].component) <= index)
            position = i + 1;
    list.Insert(position, 1, record);
}

void RemoveImageEffect(Camera& camera, const ImageEffectRecord& record)
{
    RenderLoop& loop = camera.GetRenderLoop();
    RemoveMatching(loop.opaqueImageEffects, record);
    RemoveMatching(loop.finalImageEffects, record);
}

namespace
{
// Records of script components carry this function; the component is a
// MonoBehaviour because only OfferImageEffect makes such records.
void InvokeScriptImageEffect(Velto::Component& component, int32_t source, int32_t destination)
{
    auto& behaviour = static_cast<MonoBehaviour&>(component);
    const InstanceID id = behaviour.GetInstanceID();
    ScriptingObjectPtr sourceWrapper = source != 0 ? ScriptWrapperOfInstanceID(source) : nullptr;
    ScriptingObjectPtr destinationWrapper = destination != 0 ? ScriptWrapperOfInstanceID(destination) : nullptr;
    // Making a wrapper can load objects; the component is looked up again.
    auto* live = ObjectCast<MonoBehaviour>(ResolveInstanceID(id));
    // The old reference is only compared here. A missing or different object under the ID means
    // the behaviour went away in the meantime, and the effect is skipped.
    if (live == &behaviour)
        live->RenderImage(sourceWrapper, destinationWrapper);
}

// Looks only at the behaviour's own game object; without one, or without a camera on it, the
// answer is null and the service calls do nothing.
Camera* CameraOfBehaviour(MonoBehaviour& behaviour)
{
    GameObject* gameObject = behaviour.GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    Velto::Component* component = gameObject->FindComponentOfType(Camera::GetClassInfoStatic());
    return component != nullptr ? static_cast<Camera*>(component) : nullptr;
}

// Holds no state of its own: the records live in each camera's render loop, so one instance serves
// every camera.
class CameraScriptImageEffects final : public IScriptImageEffectService
{
public:
    void ScriptImageEffectEnabled(MonoBehaviour& behaviour) override
    {
        if (Camera* camera = CameraOfBehaviour(behaviour))
            OfferImageEffect(*camera, behaviour);
    }
    void ScriptImageEffectDisabled(MonoBehaviour& behaviour) override
    {
        if (Camera* camera = CameraOfBehaviour(behaviour))
            WithdrawImageEffect(*camera, behaviour);
    }
};
CameraScriptImageEffects s_CameraScriptImageEffects;
} // namespace

IScriptImageEffectService& CameraScriptImageEffectService()
{
    return s_CameraScriptImageEffects;
}

void OfferImageEffect(Camera& camera, MonoBehaviour& behaviour)
{
    bool opaque = false;
    bool transformsToLDR = false;
    if (!behaviour.GetImageEffectFlags(opaque, transformsToLDR))
        return;
    ImageEffectRecord record;
    record.component = &behaviour;
    record.invoke = &InvokeScriptImageEffect;
    record.transformsToLDR = transformsToLDR ? 1 : 0;
    record.opaque = opaque ? 1 : 0;
    AddImageEffect(camera, record);
}

void WithdrawImageEffect(Camera& camera, MonoBehaviour& behaviour)
{
    // The flags stay unset because removal ignores them and searches both lists. The function must
    // be the one OfferImageEffect stored, or nothing matches.
    ImageEffectRecord record;
    record.component = &behaviour;
    record.invoke = &InvokeScriptImageEffect;
    RemoveImageEffect(camera, record);
}

// With three effects A, B and C the picture goes from source to T1, from T1 to T2 and from T2 to
// destination. T1 is released after B and T2 after C, so at most two temporaries are held at once.
void RunImageEffects(Camera& camera, RenderTextureID source, RenderTextureID destination,
                     const dynamic_array<ImageEffectRecord>& effects)
{
    if (!ImageEffectsSupported())
        return;
    if (effects.empty())
    {
        // An empty chain still has to deliver the picture, so it becomes a plain copy, or nothing
        // when both ends are the same texture.
        if (source != destination)
        {
            ImageEffectsResolve(destination);
            ImageEffectsDiscard(destination);
            CopyTextureWithBlit(source, destination, 0);
        }
        return;
    }
    RenderTextureInfo info;
    bool hdr = source != 0 && GetRenderTextureInfo(source, info) && IsFloatColorFormat(info.colorFormat);
    RenderTextureID input = source;
    // Records are copied: an effect may enable or disable components, which
    // changes the camera's lists while the chain walks them.
    // Their components are named by instance ID, taken before any effect
    // runs, so one destroyed by an earlier effect is skipped, not called.
    dynamic_array<ImageEffectRecord> chain(effects);
    std::vector<InstanceID> ids;
    ids.reserve(chain.size());
    for (const ImageEffectRecord& record : chain)
        ids.push_back(record.component != nullptr ? record.component->GetInstanceID() : InstanceID());
    auto invoke = [&](size_t i, RenderTextureID from, RenderTextureID to)
    {
        if (chain[i].invoke == nullptr || chain[i].component == nullptr)
            return;
        if (ResolveInstanceID(ids[i]) != static_cast<Object*>(chain[i].component))
            return;
        chain[i].invoke(*chain[i].component, from, to);
    };
    for (size_t i = 0; i + 1 < chain.size(); ++i)
    {
        // Once an effect turns the picture to LDR, its own output and each later temporary are
        // LDR; nothing switches hdr back on.
        hdr = hdr && chain[i].transformsToLDR == 0;
        const RenderTextureID temporary = ImageEffectTemporary(camera, input, hdr);
        ImageEffectsDiscard(temporary);
        invoke(i, input, temporary);
        // The source belongs to the caller and must not be released here; any other input is a
        // temporary made by an earlier round.
        if (input != source)
            ReleaseTemporaryRenderTexture(input);
        input = temporary;
    }
    const ImageEffectRecord& last = chain[chain.size() - 1];
    hdr = hdr && last.transformsToLDR == 0;
    // In place only when the chain's own source is also its destination; an
    // input that is null because a temporary failed is not the destination.
    if (destination == input && input == source)
    {
        // An effect should not read the texture it is writing, so a single effect working in place
        // draws into a temporary that is then copied back. Longer chains normally reach their last
        // effect with a temporary as input and write the destination directly.
        const RenderTextureID temporary = ImageEffectTemporary(camera, destination, hdr);
        invoke(chain.size() - 1, input, temporary);
        ImageEffectsResolve(temporary);
        // The old contents may go only now that the result is in the temporary; any earlier and
        // the effect would lose its input.
        ImageEffectsDiscard(destination);
        CopyTextureWithBlit(temporary, destination, 0);
        ReleaseTemporaryRenderTexture(temporary);
        return;
    }
    ImageEffectsResolve(destination);
    ImageEffectsDiscard(destination);
    invoke(chain.size() - 1, input, destination);
    if (input != source)
        ReleaseTemporaryRenderTexture(input);
}

RenderTextureID RenderOpaqueImageEffects(Camera& camera)
{
    const RenderTextureID input = camera.GetCurrentTarget();
    RunImageEffects(camera, input, input, camera.GetRenderLoop().opaqueImageEffects);
    CameraRegistry* registry = GetCameraRegistry();
    CameraStackState* stack = registry != nullptr ? registry->GetCurrentStack() : nullptr;
    // The stack is asked after the effects have run, so a target changed by them is the one
    // returned; without a stack the input is the result.
    return stack != nullptr ? stack->GetTarget() : input;
}

RenderTextureID RenderFinalImageEffects(Camera& camera)
{
    const RenderTextureID input = camera.GetCurrentTarget();
    CameraRegistry* registry = GetCameraRegistry();
    CameraStackState* stack = registry != nullptr ? registry->GetCurrentStack() : nullptr;
    if (stack == nullptr)
    {
        RunImageEffects(camera, input, input, camera.GetRenderLoop().finalImageEffects);
        return input;
    }
    const bool last = stack->GetLastCamera() == &camera;
    // Only the stack's last camera writes the final destination. The others leave their picture in
    // the stack's target.
    const RenderTextureID destination = last ? stack->GetFinalDestination() : stack->GetTarget();
    RunImageEffects(camera, input, destination, camera.GetRenderLoop().finalImageEffects);
    // Read from the stack again and not from destination, so a target changed while the effects
    // ran is the one returned.
    return last ? stack->GetFinalDestination() : stack->GetTarget();
}
