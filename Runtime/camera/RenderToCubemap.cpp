/*
 * Draws into the faces and mips of cube textures: blending two cubes, blurring a cube's mip chain,
 * and rendering a camera into each face. Blend and filter share DrawCubeFace, the CubeFaceBox
 * matrices and materials cached in file statics, which ForgetCubemapMaterials resets. Filtering is
 * split in two: PlanCubemapFilterMips computes a list of draws without touching the device, and
 * CubemapFilterMips runs that list in order. Camera::RenderToCubemap renders each requested face
 * into one temporary texture, moves it into the cube, and afterwards restores the camera and
 * device state it changed.
 */
#include "Runtime/camera/RenderToCubemap.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/SavedRenderState.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"

// World-to-camera rotations by row, for faces +X, -X, +Y, -Y, +Z, -Z. The camera looks down its
// negative z axis: face 0 turns the world direction (1, 0, 0) into (0, 0, -1), straight ahead. On
// the four side faces the second row is (0, -1, 0), so world up points down in the image.
const float kCubeFaceRotations[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// Lookup directions for the corners of each face, in the order (0,0), (0,1), (1,1), (1,0) of the
// quad in DrawCubeFace. One axis stays constant within a face, x = 1 on face 0. The directions
// need no normalising, since a cube lookup depends only on direction. The face order must match
// kCubeFaceRotations.
const float kCubeFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}, {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}}, {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
};

namespace
{
// The shared materials' hide flags: kept out of scenes and saves.
constexpr uint32_t kCubeMaterialHideFlags = 61;
// The first face is drawn just inside the far end of the 0..1 box; the mip
// filter moves every later face 2^-16 nearer.
constexpr float kFirstFaceDepth = 0.99998474f;
constexpr float kFaceDepthStep = 1.0f / 65536.0f;
constexpr uint32_t kAllMips = 0xFFFFFFFFu;

// Made on first use and kept for later calls. A null pointer means not made yet, or that the
// shader was not found, and the next call tries again.
Material* s_BlendMaterial = nullptr;
Material* s_CopyMaterial = nullptr;
Material* s_BlurMaterial = nullptr;

Material* MaterialOf(const char* name)
{
    Shader* shader = ScriptMapper::FindShader(name);
    return shader != nullptr ? Material::CreateWithShader(shader, kCubeMaterialHideFlags) : nullptr;
}

// Both or neither: a blur without its copy cannot finish a chain.
bool EnsureFilterMaterials()
{
    if (s_CopyMaterial != nullptr && s_BlurMaterial != nullptr)
        return true;
    // Both shaders are looked up before either material is made, so one missing shader does not
    // leave a lone material behind.
    if (ScriptMapper::FindShader("Hidden/CubeCopy") == nullptr ||
        ScriptMapper::FindShader("Hidden/CubeBlur") == nullptr)
        return false;
    s_CopyMaterial = MaterialOf("Hidden/CubeCopy");
    s_BlurMaterial = MaterialOf("Hidden/CubeBlur");
    return s_CopyMaterial != nullptr && s_BlurMaterial != nullptr;
}

// Answers 0 once the chain has ended, which is what stops the mip loops: width 64 gives 1 at mip 6
// and 0 at mip 7. Mips from 31 on answer 0 directly, because shifting a 32-bit value by 32 or more
// is undefined.
int32_t WidthAt(int32_t width, uint64_t mip)
{
    return mip >= 31 ? 0 : width >> mip;
}

// The 0..1 box the faces are drawn in, with the device matrices given back
// after.
class CubeFaceBox
{
public:
    explicit CubeFaceBox(GfxDevice& device)
        : m_Scope(device)
        , m_Device(device)
    {
        Matrix4x4f box;
        box.MakeOrthographic(0, 1, 0, 1, -1, 100);
        Matrix4x4f identity;
        identity.MakeIdentity();
        device.StoreProjection(box);
        device.StoreViewTransform(identity);
        device.StoreWorldTransform(identity);
        device.UpdateViewProjectionMatrices();
    }
    GfxDevice& Device() { return m_Device; }

private:
    // Must stay the first member: members are initialised in declaration order, and the scope has
    // to take the old matrices before the constructor body stores new ones.
    DeviceMatrixScope m_Scope;
    GfxDevice& m_Device;
};
} // namespace

// Drops the pointers without destroying the materials, so it suits a moment when their owner has
// removed them or is about to. The next blend or filter makes new ones.
void ForgetCubemapMaterials()
{
    s_BlendMaterial = nullptr;
    s_CopyMaterial = nullptr;
    s_BlurMaterial = nullptr;
}

// The caller must have applied a material pass already and hands over the channel mask it
// returned. The face is drawn as a full quad in the 0..1 box, so a CubeFaceBox must be alive. The
// destination stays active afterwards; callers unbind it when their last face is done.
void DrawCubeFace(GfxDevice& device, RenderTexture* destination, int32_t mip, int32_t face, float depth,
                  uint32_t channels)
{
    RenderTexture::SetActive(destination, mip, face, 0, 0);
    const float quad[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    device.ImmediateBegin(kPrimitiveQuads, static_cast<int32_t>(channels));
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        const float* direction = kCubeFaceCorners[face][corner];
        device.ImmediateTexCoord(0, direction[0], direction[1], direction[2]);
        device.ImmediateVertex(quad[corner][0], quad[corner][1], depth);
    }
    device.ImmediateEnd();
}

// False means only that the blend material could not be made. With no device, context or
// destination it answers true and draws nothing.
bool CubemapBlend(Texture* a, Texture* b, RenderTexture* destination, float factor)
{
    if (s_BlendMaterial == nullptr)
        s_BlendMaterial = MaterialOf("Hidden/CubeBlend");
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* context = GetGlobalPassApplyContext();
    if (s_BlendMaterial == nullptr)
        return false;
    if (device == nullptr || context == nullptr || destination == nullptr)
        return true;
    s_BlendMaterial->SetTexture(FastPropertyName("_TexA"), a);
    s_BlendMaterial->SetTexture(FastPropertyName("_TexB"), b);
    s_BlendMaterial->SetFloat(FastPropertyName("_value"), std::clamp(factor, 0.0f, 1.0f));
    {
        CubeFaceBox box(*device);
        const RenderTextureSpec& spec = destination->GetSpec();
        // Only mip 0 is drawn when the destination has no mip chain or carries the kGenerateMips
        // flag. Otherwise each mip is blended: width 64 has 7 mips, so 42 face draws.
        const bool oneMip = (spec.flags & kMipMap) == 0 || (spec.flags & kGenerateMips) != 0;
        for (int32_t mip = 0; WidthAt(spec.width, static_cast<uint64_t>(mip)) > 0; ++mip)
        {
            for (int32_t face = 0; face < 6; ++face)
            {
                // The level has to be set before ApplyPass, which passes the material's values on
                // to the draw.
                s_BlendMaterial->SetFloat(FastPropertyName("_Level"), static_cast<float>(mip));
                const uint32_t channels = s_BlendMaterial->ApplyPass(0, *context);
                DrawCubeFace(*device, destination, mip, face, kFirstFaceDepth, channels);
            }
            if (oneMip)
                break;
        }
    }
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    return true;
}

// Destination and source 0 stand for cube a and 1 for cube b; material 0 is the copy and 1 the
// blur. The order of the draws matters, as later ones read what earlier ones wrote. Bits 0 to 5 of
// faceMask choose the faces, and a face left out gets no draws at any mip.
CubeFilterPlan PlanCubemapFilterMips(int32_t width, bool sameCube, uint32_t flags, uint32_t faceMask, uint32_t firstMip,
                                     uint32_t lastMip, bool finalPass)
{
    CubeFilterPlan plan;
    const auto eachFace =
        [&](int32_t destination, int32_t mip, int32_t material, int32_t source, float level, float texel)
    {
        for (int32_t face = 0; face < 6; ++face)
            if ((faceMask & (1u << face)) != 0)
                plan.draws.push_back({destination, mip, face, material, source, level, texel});
    };
    constexpr int32_t kA = 0;
    constexpr int32_t kB = 1;
    constexpr int32_t kCopy = 0;
    constexpr int32_t kBlur = 1;

    // Blur pass: odd mips go from A into B, even ones from B into A.
    bool reachedLast = false;
    // The texel size is 1 over the width of the mip being written: for width 64 it is 1/32 at mip
    // 1 and doubles to 1/16 at mip 2. Widths below 2 have no mip 1, and the fallback avoids
    // dividing by zero.
    float texel = width >= 2 ? 1.0f / static_cast<float>(width >> 1) : 1.0f;
    for (uint32_t i = 1; WidthAt(width, i) >= 1; ++i, texel *= 2.0f)
    {
        // Skipped mips also leave reachedLast alone, so it becomes true only if lastMip takes in
        // the 1-wide mip. Width 64 with lastMip 4 leaves it false.
        if (i > lastMip)
            continue;
        if (i >= firstMip)
        {
            // Each blur reads the mip written just before it, from the other cube: a's mip 0 gives
            // b's mip 1, which gives a's mip 2. Two cubes are used so that a draw need not sample
            // the texture it renders into.
            const bool odd = (i & 1u) != 0;
            eachFace(odd ? kB : kA, static_cast<int32_t>(i), kBlur, odd ? kA : kB, static_cast<float>(i - 1), texel);
        }
        else if (!sameCube && i == firstMip - 1 && (i & 1u) != 0 && (flags & 1u) == 0)
        {
            // Seeds the chain when it starts at an even mip. With firstMip 4 the first blur reads
            // b's mip 3, which no blur in this plan has written, so a's mip 3 is copied there
            // first. An odd firstMip reads from a and needs no seed; bit 0 of flags leaves the
            // copy out.
            eachFace(kB, static_cast<int32_t>(i), kCopy, kA, static_cast<float>(firstMip - 1), 0.0f);
        }
        reachedLast = WidthAt(width, i) == 1;
    }

    // Runs only when the chain went down to the 1-wide mip. Odd mips from firstMip on were blurred
    // straight into b, so the gathering loop skips them; copying a's version would overwrite the
    // blurred result.
    if (reachedLast && finalPass)
    {
        // B gathers the whole blurred chain, then A gets it remapped.
        for (uint32_t j = 0; WidthAt(width, j) >= 1; ++j)
            if (j < firstMip || (j & 1u) == 0)
                eachFace(kB, static_cast<int32_t>(j), kCopy, kA, static_cast<float>(j), 0.0f);
        // The levels computed below are fractional, so b has to be sampled between two mips.
        plan.trilinearB = true;
        // Starts at 1, so a's mip 0 keeps its contents.
        for (uint32_t w = 1; WidthAt(width, w) >= 1; ++w)
        {
            // The 1-wide mip takes this fixed level; the curve below serves the wider ones.
            float level = 7.0f;
            if (WidthAt(width, w) != 1)
            {
                // Turns the mip number into a level of b through a power curve. For width 128 and
                // mip 3, k is 0.5 and e is about 68.6.
                const float k = static_cast<float>(w) / 6.0f;
                const float e = std::pow(k, 1.9f) * 2.0f * static_cast<float>(width);
                int32_t h = 8;
                // Finds the largest power of two not above e, with h held between 0 and 8. For
                // 68.6 it stops at h = 6, as 128 is too large and 64 fits.
                while (h > 0 && std::ldexp(1.0f, h) > e)
                    --h;
                const float low = std::ldexp(1.0f, h);
                // Interpolates linearly between the powers of two around e. Continuing the
                // example, 5 + (68.6 - 64) / 64 gives a level of about 5.07.
                level = static_cast<float>(h - 1) + (e - low) / (std::ldexp(1.0f, h + 1) - low);
            }
            eachFace(kA, static_cast<int32_t>(w), kCopy, kB, level, 0.0f);
        }
        // The result is 1 only when face 5 is in the mask, so a caller working face by face in
        // ascending order gets 1 with the last one: mask 32 or 63 gives 1, mask 31 gives 0.
        plan.result = (faceMask >> 5) & 1u;
        return plan;
    }
    // The odd mips were blurred into b, so they are copied back to leave a with the whole filtered
    // range. When both names mean one cube they are already in place.
    if (!sameCube && width >= 2)
    {
        for (uint32_t i = 1; WidthAt(width, i) >= 1; i += 2)
        {
            if (i < firstMip || i > lastMip)
                continue;
            eachFace(kA, static_cast<int32_t>(i), kCopy, kB, static_cast<float>(i), 0.0f);
            plan.result = WidthAt(width, i) == 1 ? static_cast<int32_t>((faceMask >> 5) & 1u) : 0;
        }
    }
    return plan;
}

// Answers -1 when a cube or a filter material is missing, otherwise the plan's result. Without a
// device or context that result still comes back, though nothing is drawn.
int32_t CubemapFilterMips(RenderTexture* a, RenderTexture* b, uint32_t flags, uint32_t faceMask, uint32_t firstMip,
                          uint32_t lastMip, bool finalPass)
{
    if (a == nullptr || b == nullptr || !EnsureFilterMaterials())
        return -1;
    const CubeFilterPlan plan =
        PlanCubemapFilterMips(a->GetSpec().width, a == b, flags, faceMask, firstMip, lastMip, finalPass);
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* context = GetGlobalPassApplyContext();
    if (device == nullptr || context == nullptr)
        return plan.result;
    a->SetFilterMode(0);
    b->SetFilterMode(0);
    // A frame is begun only when the caller has none open, and only that frame is ended below.
    const bool begun = !device->IsInsideFrame();
    if (begun)
        device->BeginFrame();
    {
        CubeFaceBox box(*device);
        float depth = kFirstFaceDepth;
        RenderTexture* const cubes[2] = {a, b};
        for (size_t index = 0; index < plan.draws.size(); ++index)
        {
            const CubeFilterDraw& draw = plan.draws[index];
            // Comparing with the previous draw limits the switch to the start of each run of draws
            // from b into a, instead of repeating it for every face. An even blur mip starts such
            // a run too.
            if (plan.trilinearB && draw.destination == 0 && draw.source == 1 &&
                (index == 0 || plan.draws[index - 1].destination != 0))
                b->SetFilterMode(2);
            Material& material = draw.material == 1 ? *s_BlurMaterial : *s_CopyMaterial;
            // Set for each draw, because the source changes between the cubes and both materials
            // outlive the call.
            material.SetTexture(FastPropertyName("_MainTex"), cubes[draw.source]);
            material.SetFloat(FastPropertyName("_Level"), draw.level);
            if (draw.material == 1)
            {
                material.SetFloat(FastPropertyName("_Texel"), draw.texel);
                material.SetFloat(FastPropertyName("_Scale"), 1.0f);
                material.SetFloat(FastPropertyName("_Radius"), 3.0f);
            }
            const uint32_t channels = material.ApplyPass(0, *context);
            DrawCubeFace(*device, cubes[draw.destination], draw.mip, draw.face, depth, channels);
            // Falls with each draw, whatever its mip or face, so no two draws of a plan share a
            // depth.
            depth -= kFaceDepthStep;
        }
    }
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    // A finished chain leaves a in the same filter mode the remap used for b; an unfinished one
    // stays in mode 0 for the next call.
    if (plan.result != 0)
        a->SetFilterMode(2);
    if (begun)
        device->EndFrame();
    return plan.result;
}

// ---- A camera into the faces of a cube ----

namespace
{
// The working texture holds the face exactly as the cube stores it (its
// format, its side, one sample), so a device that copies between textures
// moves the texels as they are, which is what a blit of equal size draws.
// The blit stays for devices without copies and multisampled faces. (On
// Mesa's software rasteriser a blit of a working texture into which the
// camera had drawn only its clear read the texture's earlier contents.)
bool CopyFaceTexels(GfxDevice& device, RenderTextureID working, RenderTexture& cube, int32_t face)
{
    if (GetGraphicsCaps().copyTextureSupport == 0)
        return false;
    const auto* source = ObjectCast<RenderTexture>(FindInstanceIDInMemory(working));
    // A copy moves raw texels without converting or resolving, so format and width must agree and
    // the source must not be multisampled. False makes the caller fall back to the blit.
    if (source == nullptr || source->GetSpec().antiAliasing > 1 ||
        source->GetSpec().colorFormat != cube.GetSpec().colorFormat ||
        source->GetSpec().width != cube.GetSpec().width || source->GetTextureID() == 0 || cube.GetTextureID() == 0)
        return false;
    device.CopyTextureSlice(source->GetTextureID(), 0, 0, cube.GetTextureID(), face, 0);
    return true;
}

// The accepted formats are also spelled out in the error message of RenderToCubemap, so the two
// have to change together.
bool ReadableCubemapFormat(int32_t format)
{
    switch (static_cast<TextureFormat>(format))
    {
    case TextureFormat::RGBA32:
    case TextureFormat::ARGB32:
    case TextureFormat::RGB24:
    case TextureFormat::RGBAFloat:
    case TextureFormat::RGBAHalf:
        return true;
    default:
        return false;
    }
}
} // namespace

// The texture checks come before any state is touched, so those failures need no undoing. Later
// failures only have to end a frame begun here. A face missing from faceMask is neither rendered
// nor written.
bool Camera::RenderToCubemap(Texture* texture, uint32_t faceMask, CameraCullingCallback cullingCallback,
                             void* callbackData)
{
    Cubemap* cubemap = IsDerivedFrom<Cubemap>(texture) ? static_cast<Cubemap*>(texture) : nullptr;
    RenderTexture* cubeTexture = IsDerivedFrom<RenderTexture>(texture) ? static_cast<RenderTexture*>(texture) : nullptr;
    if (cubemap != nullptr)
    {
        if (!cubemap->IsReadable())
        {
            EngineLog("Unable to render to cubemap, make sure it's marked as'Readable'", 0, __FILE__, __LINE__,
                      kLogModeError, 0);
            return false;
        }
        if (!ReadableCubemapFormat(cubemap->GetTextureFormat()))
        {
            EngineLog("Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat "
                      "or RGBAHalf",
                      0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
    }
    else if (cubeTexture != nullptr)
    {
        if (cubeTexture->GetSpec().dimension != kTexDimCube)
        {
            EngineLog("Render texture must be a cubemap", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
    }
    else
    {
        EngineLog("A valid Cubemap texture or render texture must be provided", 0, __FILE__, __LINE__, kLogModeError,
                  GetInstanceID());
        return false;
    }
    const int32_t colorFormat = cubemap != nullptr ? kRTFormatDefault : cubeTexture->GetSpec().colorFormat;
    const int32_t side = cubemap != nullptr ? cubemap->GetDataWidth() : cubeTexture->GetSpec().width;

    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || !GetGraphicsCaps().cubemapRenderTexturesSupported)
        return false;
    const bool begunFrame = !device->IsInsideFrame();
    if (begunFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (begunFrame)
            device->EndFrame();
        return false;
    }
    RenderTextureDesc desc;
    desc.width = side;
    desc.height = side;
    desc.depthFormat = 2;
    desc.colorFormat = colorFormat;
    // A render texture's own sample count is kept. Above 1, CopyFaceTexels declines and the face
    // goes through the blit.
    desc.antiAliasing = cubemap != nullptr ? 1 : cubeTexture->GetSpec().antiAliasing;
    const RenderTextureID working = CameraRenderTextures().GetTemporary(desc);
    if (working == 0)
    {
        EngineLog("Error while rendering to cubemap - failed to get temporary render texture", 0, __FILE__, __LINE__,
                  kLogModeError, GetInstanceID());
        if (begunFrame)
            device->EndFrame();
        return false;
    }

    // Everything a face render changes on the camera and the device.
    SavedRenderState saved;
    // Saved before the target and projection change below, since the restore can only give back
    // what was in place at this point.
    SaveRenderState(saved);
    const RenderTextureID savedTarget = m_TargetTexture;
    const int32_t savedPath = m_RenderingPath;
    const float savedFov = m_FieldOfView;
    const float savedAspect = m_Aspect;
    const bool savedImplicitAspect = m_ImplicitAspect;
    {
        SetTargetTexture(working);
        CameraStackScope stack(*this);
        // A 90 degree view with aspect 1 spans exactly one cube face, so the six faces meet
        // without gap or overlap. The fields are written directly, which is why the projection is
        // marked dirty by hand.
        m_FieldOfView = 90.0f;
        m_Aspect = 1.0f;
        m_ImplicitAspect = false;
        MarkProjectionDirty();
        const int32_t path = CalculateRenderingPath();
        // Paths 1 and 3 are kept; any other is replaced by 1 until the saved path is put back
        // after the loop.
        if (path != 1 && path != 3)
            m_RenderingPath = 1;
        Matrix4x4f toOrigin;
        toOrigin.MakeIdentity();
        const Vector3f position = GetPosition();
        // Only the camera's position enters the view, not its rotation, so the faces line up with
        // the world axes. With the camera at x = 2, a point at x = 5 moves to 3 and, on face 0,
        // ends up 3 units straight ahead.
        toOrigin.Get(0, 3) = -position.x;
        toOrigin.Get(1, 3) = -position.y;
        toOrigin.Get(2, 3) = -position.z;
        // Cube faces are seen from inside: mirrored, whatever inversion the
        // render loops set for each face.
        device->SetUserBackfaceMode(true);
        if (cubeTexture != nullptr && !cubeTexture->IsCreated())
            cubeTexture->Create();
        for (int32_t face = 0; face < 6; ++face)
        {
            if ((faceMask & (1u << face)) == 0)
                continue;
            // Set again for each face, because the blit path of the preceding face makes the cube
            // the active target.
            SetCurrentTarget(working);
            Matrix4x4f rotation;
            rotation.MakeIdentity();
            for (int32_t row = 0; row < 3; ++row)
                for (int32_t column = 0; column < 3; ++column)
                    rotation.Get(row, column) = kCubeFaceRotations[face][row][column];
            Matrix4x4f view;
            MatrixProduct4x4(rotation, toOrigin, view);
            SetWorldToCameraMatrix(view);
            CameraCullingOutput output;
            CameraCullingRequest request;
            request.camera = this;
            // The camera may be disabled (a probe's camera renders only when
            // asked): a face is culled all the same.
            request.flags = kCullLights | kCullEvenIfDisabled;
            request.cullingCallback = cullingCallback;
            request.cullingCallbackData = callbackData;
            // Each face looks in another direction and needs its own culling. It must follow
            // SetWorldToCameraMatrix and come before Render, which draws from this output.
            Cull(request, output);
            UpdateVelocity();
            Render(output, nullptr, kRenderFlagEvenIfDisabled | kRenderFlagSetViewport,
                   &DefaultPerformRenderFunction::Instance());
            m_IntermediateRenderers->Clear(0);
            if (cubemap != nullptr)
            {
                // ReadPixels takes its pixels from the active render texture, so the working
                // texture is made active first.
                SetActiveRenderTextureID(working);
                cubemap->ReadPixels(face, 0, 0, side, side, 0, 0, 0);
            }
            else if (!CopyFaceTexels(*device, working, *cubeTexture, face))
            {
                if (Material* copy = GetBlitCopyMaterial(false))
                {
                    RenderTexture::SetActive(cubeTexture, 0, face, 0, 12);
                    Graphics::Blit(working, texture->GetInstanceID(), 0, *copy, -1, 0, face, Vector2f(1.0f, 1.0f),
                                   Vector2f(0.0f, 0.0f));
                }
            }
        }
        // The camera's fields go back inside this block, while the CameraStackScope is still
        // alive; the device's render state is restored after the scope has ended.
        ResetWorldToCameraMatrix();
        m_RenderingPath = savedPath;
        m_FieldOfView = savedFov;
        m_Aspect = savedAspect;
        m_ImplicitAspect = savedImplicitAspect;
        MarkProjectionDirty();
        SetTargetTexture(savedTarget);
    }
    RestoreRenderState(saved);
    device->SetUserBackfaceMode(false);
    // Released only now that neither the camera's target nor the restored state refers to it;
    // earlier, the pool could hand it out while still in use.
    ReleaseTemporaryRenderTexture(working);
    if (cubemap != nullptr)
    {
        cubemap->StoreColorSpace(1);
        // ReadPixels changed the cubemap's own pixel data face by face; a single upload after the
        // loop covers them all.
        cubemap->Apply(false, false);
    }
    if (begunFrame)
        device->EndFrame();
    return true;
}
