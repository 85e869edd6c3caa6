/*
 * Works out what the current OpenGL or OpenGL ES context can do and records it in GraphicsCaps and
 * its gles part. DetectGLCaps first lowers the requested level to what the context offers, then
 * passes one GLCapsQuery through a fixed series of steps. The steps share state through the caps
 * they fill, so later ones read flags and limits set by earlier ones and their order matters. Most
 * answers combine a range of levels with extension names. DetectGLRenderTextureFormats is a second
 * pass that tries selected render-texture formats on the driver and withdraws those that do not
 * give a complete framebuffer.
 */
#include "Runtime/GfxDevice/opengles/GLCaps.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/platform/SystemInformation.h"

namespace
{
// GL_MAX_TRANSFORM_FEEDBACK_BUFFERS (OpenGL 4.0, "GL_ARB_transform_feedback3"),
// which the ES headers do not define.
constexpr GLenum kGLCapsMaxTransformFeedbackBuffers = 0x8E70;

// Gives 0 when the entry point is not loaded, and also when the driver rejects the name, because a
// failed glGetIntegerv leaves its output untouched. Callers build on that zero: a feature limit of
// 0 reads as absent, and several are raised to at least 1.
GLint GLCapsInteger(const GLApi& api, GLenum name)
{
    GLint value = 0;
    if (api.glGetIntegerv != nullptr)
        api.glGetIntegerv(name, &value);
    return value;
}

// Derived level from the context's own version, for the requested family.
int32_t GLCapsDerivedLevel(int32_t requested, int32_t major, int32_t minor)
{
    // The requested family decides how the version is read, since 3.0 means different things in
    // OpenGL and OpenGL ES.
    if (IsGLApiLevelDesktop(requested))
    {
        // Relies on the desktop 4.x levels being consecutive: a 4.3 context gives
        // kGLApiLevelCore40 + 3.
        if (major == 4)
            return kGLApiLevelCore40 + minor;
        // 3.3 has a level of its own; every lower 3.x minor counts as 3.2.
        if (major == 3)
            return minor < 3 ? kGLApiLevelCore32 : kGLApiLevelCore33;
        // Reached for any other major version, including the 0 that GLCapsInteger gives when the
        // version cannot be read. This high value makes the std::min in the caller keep the
        // requested level.
        return kGLApiLevelCore45;
    }
    if (major == 2)
        return kGLApiLevelES20;
    if (major == 3 && minor == 0)
        return kGLApiLevelES30;
    // A desktop level returned for an ES request stands for "no limit": an ES 3.1 or 3.2 context
    // lands here, and the std::min in GLCapsContextLevel then keeps the ES level that was asked
    // for.
    return kGLApiLevelCore45;
}

// The result does not rise steadily with the level number, because the ES levels are numbered
// below the desktop ones: level 4 gives 50, while level 5 takes the default and gives 40.
int32_t GLCapsShaderLevel(int32_t level)
{
    switch (level)
    {
    case 3:
    case 4:
    case 10:
    case 11:
    case 12:
        return 50;
    case 8:
    case 9:
        return 41;
    case 1:
        return 30;
    default:
        return 40;
    }
}

// What every step of the detection reads: the context's level and the
// "force-clamped" switch, under which extensions that widen the level's
// features are ignored.
struct GLCapsQuery
{
    // Both references point at the caller's objects, so a step that takes the query as const can
    // still write to the caps and call the API.
    GLApi& api;
    GraphicsCaps& caps;
    // The level after GLCapsContextLevel has lowered it, not the one first requested.
    int32_t level;
    bool es;
    bool desktop;
    // Covers the ES levels from 3.0 up to 3.1 with the extension pack; es31 is the narrower test
    // for the last two.
    bool es3;
    bool es31;
    bool clamped;
    // Empty until GLCapsDriverStrings fills it; GLCapsReport prints it later.
    std::string version;

    // Asks for the extension whatever the clamp switch says. Use UnclampedExt where the extension
    // must not count under "force-clamped"; choosing between the two decides what the switch
    // affects.
    bool Ext(const char* name) const { return api.HasExtension(name); }
    bool UnclampedExt(const char* name) const { return !clamped && Ext(name); }
    // Case-sensitive substring search in caps.gpuName, so it can match nothing before
    // GLCapsDriverStrings has stored the renderer string.
    bool RendererHas(const char* text) const { return caps.gpuName.find(text) != std::string::npos; }
};

// One- and two-channel textures (core from desktop 3.2 and ES 3.0).
bool GLCapsHasRG(const GLCapsQuery& q)
{
    // Shared by the sampled and the render-target format steps, so both agree on whether the one-
    // and two-channel formats exist.
    return (q.level >= kGLApiLevelCore32 && q.level <= kGLApiLevelCore45) || q.es3 ||
           q.UnclampedExt("GL_EXT_texture_rg") || q.UnclampedExt("GL_ARB_texture_rg");
}

// The context's version against the requested level: the level becomes the
// lower of the two, and the API's entry points follow it.
int32_t GLCapsContextLevel(GLApi& api, GraphicsCaps& caps, int32_t requested)
{
    GraphicsCapsGLES& gles = caps.gles;
    int32_t derived = 1;
    // OpenGL ES 2.0 has no GL_MAJOR_VERSION or GL_MINOR_VERSION query, so the version is filled in
    // by hand and derived keeps its starting value.
    if (requested == kGLApiLevelES20)
    {
        gles.contextMajorVersion = 2;
        gles.contextMinorVersion = 0;
    }
    else
    {
        gles.contextMajorVersion = GLCapsInteger(api, GL_MAJOR_VERSION);
        gles.contextMinorVersion = GLCapsInteger(api, GL_MINOR_VERSION);
        derived = GLCapsDerivedLevel(requested, gles.contextMajorVersion, gles.contextMinorVersion);
    }
    // Asking for 4.5 on a 3.3 context gives kGLApiLevelCore33, and asking for 3.3 on a 4.5 context
    // also stays at 3.3: the level can go down but never up.
    const int32_t level = std::min(requested, derived);
    gles.level = level;
    // The API object has to know the final level before the later steps query strings and
    // extensions through it.
    api.SetLevel(level);
    return level;
}

// The driver's strings, and the ES version and driver version read from the
// version string ("OpenGL ES <major> <driver...>").
void GLCapsDriverStrings(GLCapsQuery& q)
{
    GLApi& api = q.api;
    GraphicsCaps& caps = q.caps;
    GraphicsCapsGLES& gles = q.caps.gles;
    // Uses the lowered level, so a context weaker than requested also reports the weaker shader
    // level.
    caps.shaderLevel = GLCapsShaderLevel(q.level);
    // Normal, colour and tangent inputs a mesh lacks are fed from default
    // streams rather than left to GL's constant attribute values.
    caps.autoFilledVertexChannels = 134;
    caps.gpuVendor = api.GetDriverString(0);
    caps.gpuName = api.GetDriverString(1);
    q.version = api.GetDriverString(2);
    const std::string& version = q.version;
    // Stays "n/a" unless the version string has the ES form with a fourth piece. Likewise
    // esMajorVersion stays 0 on a desktop context, which GLCapsTextures relies on when it tests
    // for a value above 2.
    caps.driverVersionText = "n/a";
    gles.esMajorVersion = 0;
    {
        // At most four blank-separated pieces; the fourth keeps the rest.
        std::vector<std::string> pieces;
        // For "OpenGL ES 3.2 build 7 beta" the pieces become "OpenGL", "ES", "3.2" and "build 7
        // beta", giving an ES major version of 3 and the driver text "build 7 beta".
        size_t at = 0;
        while (at < version.size() && pieces.size() < 4)
        {
            while (at < version.size() && version[at] == ' ')
                ++at;
            // Trailing blanks end the scan here, so no empty piece is ever stored.
            if (at >= version.size())
                break;
            // With three pieces already taken, the remainder goes in whole, blanks included,
            // because driver versions often contain several words.
            if (pieces.size() == 3)
            {
                pieces.push_back(version.substr(at));
                break;
            }
            const size_t end = version.find(' ', at);
            pieces.push_back(version.substr(at, end == std::string::npos ? std::string::npos : end - at));
            // Leaves the position on the blank itself; the skip loop at the top of the next pass
            // moves over it and any that follow.
            at = end == std::string::npos ? version.size() : end;
        }
        if (pieces.size() >= 3 && pieces[0] == "OpenGL" && pieces[1] == "ES")
        {
            // atoi stops at the first character that is not a digit, so "3.2" gives 3; text that
            // does not start with a number gives 0.
            gles.esMajorVersion = std::atoi(pieces[2].c_str());
            if (pieces.size() == 4)
                caps.driverVersionText = pieces[3];
        }
        // Desktop drivers usually start the string with the bare number, so "4.5.0 ..." becomes
        // "OpenGL 4.5.0 ...", while an ES string already has the prefix and is kept as it is. An
        // empty string also gets the prefix.
        caps.apiFullVersionText = (!pieces.empty() && pieces[0] == "OpenGL") ? version : "OpenGL " + version;
        caps.apiVersionText = caps.apiFullVersionText;
    }
}

// Vendor flags from the renderer string, and the workarounds they select.
void GLCapsVendor(const GLCapsQuery& q)
{
    GraphicsCaps& caps = q.caps;
    GraphicsCapsGLES& gles = q.caps.gles;
    // These flags come from the renderer string, whereas the Vivante flag below comes from the
    // vendor string. Later steps use them to withhold features, so this step must run before the
    // texture, framebuffer and shader steps.
    gles.isVideoCore = q.RendererHas("VideoCore");
    gles.isPowerVR = q.RendererHas("PowerVR");
    gles.isMali = q.RendererHas("Mali");
    gles.isAdreno = q.RendererHas("Adreno");
    gles.isTegra = q.RendererHas("Tegra");
    gles.isIntel = q.RendererHas("Intel");
    gles.isNvidia = q.RendererHas("NVIDIA");
    gles.isAmd = q.RendererHas("AMD") || q.RendererHas("ATI");
    gles.isVivante = caps.gpuVendor.find("Vivante") != std::string::npos;
    gles.isLegacyMobileGpu = false;
    // Model names are matched as substrings, so "Adreno (TM) 2" covers every renderer whose number
    // begins with 2, such as 220. On any level other than ES 2.0 the flag stays false, even for a
    // listed name.
    if (q.level == kGLApiLevelES20)
        for (const char* legacy :
             {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX", "Adreno (TM) 2", "Tegra 3",
              "Tegra 4", "Vivante GC1000", "VideoCore IV", "Bluestacks"})
            gles.isLegacyMobileGpu = gles.isLegacyMobileGpu || q.RendererHas(legacy);
    // The PowerVR paths are the conservative ones every driver can take.
    gles.isPowerVR = true;
    gles.adrenoWorkarounds = gles.isAdreno;
    // True on every driver, because isPowerVR has just been set regardless of the renderer. The
    // Adreno, Mali and Vivante switches still follow what was detected.
    gles.powervrOrMaliWorkarounds = gles.isPowerVR || gles.isMali;
    gles.maliWorkarounds = gles.isMali;
    gles.vivanteWorkarounds = gles.isVivante;
}

// Clip conventions, compute, indirect and base-vertex draws.
void GLCapsComputeAndDraw(const GLCapsQuery& q)
{
    GLApi& api = q.api;
    GraphicsCaps& caps = q.caps;
    GraphicsCapsGLES& gles = q.caps.gles;
    caps.usesGLClipConventions = true;
    gles.backBufferFormat = 0;
    // A quarter of the physical memory, rounded up to a power of two; an
    // unknown size keeps the default.
    if (const int32_t physicalMB = GetPhysicalMemoryMB(); physicalMB > 0)
    {
        // Worked example: 6000 MB rounds up to 8192, and a quarter of that gives 2048 MB. An exact
        // power such as 4096 is not raised and gives 1024. The 64-bit type leaves room for the
        // shift even at the largest int32_t size.
        uint64_t rounded = 1;
        while (rounded < static_cast<uint64_t>(physicalMB))
            rounded <<= 1;
        caps.videoMemoryMB = static_cast<float>(rounded / 4);
    }
    caps.isRecentDevice = DeviceGenerationServiceSlot().Get().DeviceGeneration() > 17;
    gles.hasDebugLabel = q.Ext("GL_EXT_debug_label");
    gles.depthNonLinear = q.UnclampedExt("GL_NV_depth_nonlinear");

    // Desktop levels 10 to 12 are OpenGL 4.3 to 4.5, where compute is core. Below that all three
    // extensions are needed, since compute shaders here also have to write images and storage
    // buffers; the clamp test on the first one covers the whole group.
    caps.computeShadersSupported =
        (q.level >= 10 && q.level <= 12) || q.es31 ||
        (q.UnclampedExt("GL_ARB_compute_shader") && q.Ext("GL_ARB_shader_image_load_store") &&
         q.Ext("GL_ARB_shader_storage_buffer_object"));
    if (caps.computeShadersSupported)
    {
        // The driver's limit is capped at 24, so a driver reporting 96 gives 24 and one reporting
        // 8 gives 8. These queries run only with compute support, as the names are unknown to
        // older contexts.
        gles.maxShaderStorageBindings = std::min(GLCapsInteger(api, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gles.maxAtomicCounterBindings = std::min(GLCapsInteger(api, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        // Random-write targets can be buffers or images, so the smaller of the two limits counts:
        // 24 storage bindings and 8 image units give 8.
        caps.maxRandomWriteTargets = std::min(gles.maxShaderStorageBindings, GLCapsInteger(api, GL_MAX_IMAGE_UNITS));
    }
    else
        caps.maxRandomWriteTargets = 0;

    // Levels 7 to 12 are OpenGL 4.0 to 4.5. The upper bound appears in all such tests and keeps
    // them to the known desktop levels.
    gles.hasDrawIndirect = (q.level >= 7 && q.level <= 12) || q.es31 || q.UnclampedExt("GL_ARB_draw_indirect");
    gles.hasBaseVertex = q.desktop || q.UnclampedExt("GL_EXT_draw_elements_base_vertex") ||
                         q.UnclampedExt("GL_OES_draw_elements_base_vertex") ||
                         q.UnclampedExt("GL_ARB_draw_elements_base_vertex");
}

// The driver's identity and extension list, in the log.
void GLCapsReport(const GLCapsQuery& q)
{
    // Changes no capability. It needs the strings and the ES version from GLCapsDriverStrings, and
    // logs the driver before the long run of limit queries starts.
    GLApi& api = q.api;
    GraphicsCaps& caps = q.caps;
    GraphicsCapsGLES& gles = q.caps.gles;
    const std::string& version = q.version;
    ConsolePrintf("Renderer: %s\n", caps.gpuName.c_str());
    ConsolePrintf("Vendor:   %s\n", caps.gpuVendor.c_str());
    ConsolePrintf("Version:  %s\n", version.c_str());
    ConsolePrintf("GLES:     %d\n", gles.esMajorVersion);
    const std::string extensions = api.GetExtensionsString();
    // An empty list is logged as a failure but detection carries on; the level tests alone can
    // still turn features on.
    if (extensions.empty())
        ConsolePrintf("glGetString(GL_EXTENSIONS) - failure\n");
    else
        ConsolePrintf("%s\n", extensions.c_str());
}

// Buffer copies, multisampling and texture features and limits.
void GLCapsTextures(const GLCapsQuery& q)
{
    GLApi& api = q.api;
    GraphicsCaps& caps = q.caps;
    GraphicsCapsGLES& gles = q.caps.gles;
    gles.bufferCopyKind = (q.desktop || q.es3 || q.UnclampedExt("GL_ARB_copy_buffer")) ? 2 : 1;
    // A level of 2 or more means anything above ES 2.0, where multisampled renderbuffers are core.
    // On ES 2.0 the NV route needs the blit extension too, since samples could not be resolved
    // without it.
    caps.msaaRenderTexturesSupported =
        q.level >= 2 || q.UnclampedExt("GL_ARB_framebuffer_object") ||
        q.UnclampedExt("GL_APPLE_framebuffer_multisample") ||
        (q.UnclampedExt("GL_NV_framebuffer_multisample") && q.Ext("GL_NV_framebuffer_blit"));
    // Starts at 1 so that a context without multisampling still has a usable sample count. The IMG
    // extension defines its own name for the limit, hence the choice of query.
    gles.maxAASamples = 1;
    if (caps.msaaRenderTexturesSupported)
        gles.maxAASamples = GLCapsInteger(
            api, q.Ext("GL_IMG_multisampled_render_to_texture") ? GLenum{GL_MAX_SAMPLES_IMG} : GLenum{GL_MAX_SAMPLES});
    // A limit of 0, for example after a query the driver rejected, withdraws multisampling. From
    // here on maxAASamples is at least 1, and GLCapsRenderTargets depends on both values agreeing.
    if (gles.maxAASamples <= 0)
    {
        caps.msaaRenderTexturesSupported = false;
        gles.maxAASamples = 1;
    }
    // On ES 2.0 both extensions are required, so that uncompressed and PVRTC textures can both be
    // sRGB; one alone leaves the feature off.
    caps.srgbSupported = q.desktop || q.es3 ||
                         (q.level == kGLApiLevelES20 && q.UnclampedExt("GL_EXT_sRGB") && q.Ext("GL_EXT_pvrtc_sRGB"));
    gles.hasMipLevelControl = q.level != kGLApiLevelES20;
    // Uses the plain extension test, so the clamp switch does not take this away, unlike most of
    // the neighbouring features.
    caps.mipLevelClampSupported = q.level != kGLApiLevelES20 || q.Ext("GL_APPLE_texture_max_level");
    caps.npotTextureSupport = (q.desktop || q.es3 || q.UnclampedExt("GL_OES_texture_npot") ||
                               q.UnclampedExt("GL_ARB_texture_non_power_of_two"))
                                  ? 2
                                  : 1;
    // The EXT form on an OpenGL ES 2.0 context only where mip levels can be
    // limited or the driver is an ES 3 one.
    gles.hasTextureStorage =
        (q.level >= 9 && q.level <= 12) || q.es3 || q.UnclampedExt("GL_ARB_texture_storage") ||
        (q.UnclampedExt("GL_EXT_texture_storage") &&
         (q.level != kGLApiLevelES20 || q.Ext("GL_APPLE_texture_max_level") || q.caps.gles.esMajorVersion > 2));
    // 2: any channel order through swizzles; 1: BGRA order only; 0: neither.
    if (q.RendererHas("Radeon HD 2") || q.RendererHas("Radeon HD 3") || q.RendererHas("Radeon HD 4"))
        gles.textureSwizzle = 0;
    else if (q.level != kGLApiLevelES20)
        gles.textureSwizzle = q.level == 5 ? 1 : 2;
    else if (q.clamped)
        gles.textureSwizzle = 0;
    else if (q.Ext("GL_ARB_texture_swizzle") || q.Ext("GL_EXT_texture_swizzle"))
        gles.textureSwizzle = 2;
    else if (q.Ext("GL_APPLE_texture_format_BGRA8888") || q.Ext("GL_EXT_texture_format_BGRA8888") ||
             q.Ext("GL_IMG_texture_format_BGRA8888"))
        gles.textureSwizzle = 1;
    else
        gles.textureSwizzle = 0;
    // Follows the requested family, not the version string: whatever is not a desktop level counts
    // as ES.
    gles.isES = !q.desktop;
    caps.texture3DSupported = q.level != kGLApiLevelES20 || q.Ext("GL_OES_texture_3D");
    // Vivante drivers are excluded even when the level promises array textures, which also holds
    // their maxTextureArraySlices at 1 below.
    caps.texture2DArraySupported = q.level >= 2 && !gles.isVivante;
    // The texture classes check their sizes against these before any upload:
    // cube arrays are core from OpenGL 4.0 and come with the extension pack
    // (the cube-array target); OpenGL 3.2 and 3.3 need the extension.
    caps.cubemapArraySupported = (q.level >= 7 && q.level <= 12) || q.level == kGLApiLevelES31AEP ||
                                 q.UnclampedExt("GL_ARB_texture_cube_map_array");
    // Never below 1, so size checks against it stay meaningful when the query gives 0 or arrays
    // are unsupported.
    caps.maxTextureArraySlices =
        caps.texture2DArraySupported ? std::max(GLCapsInteger(api, GL_MAX_ARRAY_TEXTURE_LAYERS), 1) : 1;
    gles.hasCopyImage = (q.level >= 10 && q.level <= 12) || q.level == 4 || q.UnclampedExt("GL_ARB_copy_image") ||
                        q.UnclampedExt("GL_OES_copy_image") || q.UnclampedExt("GL_EXT_copy_image");
    caps.halfFloatFilteringSupported =
        q.level != kGLApiLevelES20 || q.Ext("GL_OES_texture_half_float_linear") || q.Ext("GL_ARB_texture_float");
    caps.floatFilteringSupported = q.desktop || q.Ext("GL_OES_texture_float_linear") || q.Ext("GL_ARB_texture_float");
    // The command-line option sets this flag alone; q.desktop, and every test built on it, is
    // unaffected.
    gles.isDesktopContext = q.desktop || HasCommandLineOption("force-desktop-glcontext");
    gles.hasSamplerObjects = (q.level >= 6 && q.level <= 12) || q.es3 || q.UnclampedExt("GL_ARB_sampler_objects");
    // Capped at 32: a driver that reports 96 combined units is treated as having 32. The combined
    // limit counts all shader stages together.
    caps.maxTextureImageUnits = std::min(GLCapsInteger(api, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    caps.maxTextureUnits = caps.maxTextureImageUnits;
    // Vertex texture fetch is optional in OpenGL ES 2.0, where a driver may report 0 units, so the
    // limit itself is the test.
    gles.hasVertexTextures = GLCapsInteger(api, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = GLCapsInteger(api, GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = GLCapsInteger(api, GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // The limit is queried only with the extension present, since the name is otherwise invalid. A
    // result of 1 means no anisotropy, and the supported flag below is derived from it.
    caps.maxAnisotropy = 1;
    if (q.UnclampedExt("GL_EXT_texture_filter_anisotropic") || q.UnclampedExt("WEBKIT_EXT_texture_filter_anisotropic"))
        caps.maxAnisotropy = std::max(1, GLCapsInteger(api, GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT));
    caps.anisotropicFilteringSupported = caps.maxAnisotropy > 1;
    // 31 has its five lowest bits set, so all copy options go on together or, without image
    // copies, all stay off.
    caps.copyTextureSupport = gles.hasCopyImage ? 31 : 0;
    caps.depthTexturesSupported = q.level != kGLApiLevelES20 || q.Ext("GL_OES_depth_texture") ||
                                  q.Ext("GL_GOOGLE_depth_texture") || q.Ext("WEBGL_depth_texture") ||
                                  q.Ext("GL_WEBGL_depth_texture") || q.Ext("GL_ARB_depth_texture");
}

// Depth-stencil, framebuffer blits, draw buffers and render-target limits.
void GLCapsFramebuffers(const GLCapsQuery& q)
{
    GLApi& api = q.api;
    GraphicsCaps& caps = q.caps;
    GraphicsCapsGLES& gles = q.caps.gles;
    gles.hasPackedDepthStencil =
        q.level >= 2 || q.Ext("GL_OES_packed_depth_stencil") || q.Ext("GL_EXT_packed_depth_stencil");
    gles.hasInvalidateFramebuffer = (q.level >= 10 && q.level <= 12) || q.es3 ||
                                    q.UnclampedExt("GL_ARB_invalidate_subdata") ||
                                    q.UnclampedExt("GL_EXT_discard_framebuffer");
    // On ES 2.0 the NV blit also needs GL_NV_read_buffer, because a blit has to choose its source
    // buffer; the ARB extension covers both by itself. Here the clamp switch rules out either
    // route.
    gles.hasBlitFramebuffer =
        q.desktop || q.es3 ||
        (q.level == kGLApiLevelES20 && !q.clamped &&
         ((q.Ext("GL_NV_framebuffer_blit") && q.Ext("GL_NV_read_buffer")) || q.Ext("GL_ARB_framebuffer_blit")));
    // The Apple extension offers a multisample resolve but no general blit, so this can be true
    // while hasBlitFramebuffer is false.
    gles.hasMultisampleBlit = gles.hasBlitFramebuffer || q.Ext("GL_APPLE_framebuffer_multisample");
    gles.hasScaledMultisampleBlit = !q.clamped && q.Ext("GL_EXT_framebuffer_multisample_blit_scaled");
    gles.hasDrawBuffers = q.level >= 2 || q.Ext("WEBGL_draw_buffers") ||
                          (q.Ext("GL_NV_draw_buffers") && q.Ext("GL_NV_fbo_color_attachments"));
    gles.hasDepth24 = q.level != kGLApiLevelES20 || q.Ext("GL_OES_depth24");
    // Between 1 and 8 even if the driver reports 0 or 16, and exactly 1 without draw buffers.
    caps.maxRenderTargets = gles.hasDrawBuffers ? std::clamp(GLCapsInteger(api, GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
    caps.isES2Context = q.level == kGLApiLevelES20;
    // The implementation's preferred read format can always be queried on ES. Desktop OpenGL
    // gained the query in 4.1 (level 8) or through the extension, and Intel desktop drivers are
    // left out in either case.
    gles.hasReadFormatQuery =
        q.es || (!gles.isIntel && ((q.level >= 8 && q.level <= 12) || q.UnclampedExt("GL_ARB_ES2_compatibility")));
    // Stored for later binding and attachment calls. GLCapsRenderTextureComplete uses the same
    // target, so the format probe goes through the binding point that rendering uses.
    gles.framebufferTarget = (gles.hasMultisampleBlit && gles.isVivante) ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    caps.maxRenderTextureSize = GLCapsInteger(api, GL_MAX_RENDERBUFFER_SIZE);
    caps.shadowSamplersSupported = q.Ext("GL_EXT_shadow_samplers") || q.level != kGLApiLevelES20;
}

// Buffer mapping, vertex formats, uniforms, shader stages, blending and timers.
void GLCapsBuffersAndShaders(const GLCapsQuery& q)
{
    GLApi& api = q.api;
    GraphicsCaps& caps = q.caps;
    GraphicsCapsGLES& gles = q.caps.gles;
    gles.hasMapBuffer =
        q.desktop || q.UnclampedExt("GL_OES_mapbuffer") || q.UnclampedExt("GL_ARB_vertex_buffer_object");
    gles.hasMapBufferRange =
        q.desktop || q.es3 || q.UnclampedExt("GL_EXT_map_buffer_range") || q.UnclampedExt("GL_ARB_map_buffer_range");
    gles.hasCopyBuffer = q.desktop || q.es3 || q.UnclampedExt("GL_ARB_copy_buffer");
    caps.halfFloatVertexSupported = q.desktop || q.es3 || q.UnclampedExt("GL_OES_vertex_half_float");
    gles.hasIntegerAttributes = q.level >= 3;
    gles.hasSeparateShaderObjects = q.level >= 2;
    gles.hasInstancedArrays = q.level >= 2;
    // ES 2.0 has no transform feedback. Other levels get 1 buffer unless OpenGL 4.0 or the
    // extension makes the limit available, and that is capped at 4: a driver reporting 8 gives 4.
    gles.maxTransformFeedbackBuffers = q.level == kGLApiLevelES20
                                           ? 0
                                           : ((q.level >= 7 || q.UnclampedExt("GL_ARB_transform_feedback3"))
                                                  ? std::min(GLCapsInteger(api, kGLCapsMaxTransformFeedbackBuffers), 4)
                                                  : 1);
    // ES 2.0 reports whole four-component vectors instead of components, so 128 vectors are stored
    // as 512 components and the field has one unit on every level.
    gles.maxVertexUniformComponents = q.level == kGLApiLevelES20 ? 4 * GLCapsInteger(api, GL_MAX_VERTEX_UNIFORM_VECTORS)
                                                                 : GLCapsInteger(api, GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    gles.hasUniformBuffers = q.desktop || q.es3 || q.UnclampedExt("GL_ARB_uniform_buffer_object");
    // Without uniform buffers the two limits are not written, so readers must check
    // hasUniformBuffers first.
    if (gles.hasUniformBuffers)
    {
        gles.maxUniformBlockSize = GLCapsInteger(api, GL_MAX_UNIFORM_BLOCK_SIZE);
        gles.maxUniformBufferBindings = std::min(GLCapsInteger(api, GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    // High precision in fragment shaders is optional in ES 2.0, and a driver without it reports
    // zero for the range and the precision. If the entry point is missing the zeros remain and the
    // answer is no. From ES 3.0 on it is mandatory.
    if (q.level == kGLApiLevelES20)
    {
        GLint range[2] = {0, 0};
        GLint precision = 0;
        if (api.glGetShaderPrecisionFormat != nullptr)
            api.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gles.hasFragmentHighp = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    else
        gles.hasFragmentHighp = true;
    // The clamp switch hides these extensions except at the extension-pack level, where geometry
    // and tessellation stages belong to the level itself.
    const bool extendedStages = !(q.clamped && q.level != kGLApiLevelES31AEP);
    gles.hasGeometryShaders =
        q.desktop || (extendedStages && (q.Ext("GL_ARB_geometry_shader4") || q.Ext("GL_OES_geometry_shader") ||
                                         q.Ext("GL_EXT_geometry_shader")));
    gles.hasTessellationShaders =
        (q.level >= 7 && q.level <= 12) ||
        (extendedStages && (q.Ext("GL_ARB_tessellation_shader") || q.Ext("GL_OES_tessellation_shader") ||
                            q.Ext("GL_EXT_tessellation_shader")));
    gles.hasClipDistance = q.desktop || q.UnclampedExt("GL_EXT_clip_cull_distance");
    // Narrower than hasInstancedArrays: per-instance data also needs uniform buffers and at least
    // OpenGL 4.1 (level 8) or ES 3.0, so a 3.3 or 4.0 context reports no instancing.
    caps.instancingSupported = gles.hasUniformBuffers && ((q.level >= 8 && q.level <= 12) || q.es3);
    // Attribute 15 stays free for the back end's own use even when the driver
    // reports 16.
    gles.maxVertexAttribs = std::min(GLCapsInteger(api, GL_MAX_VERTEX_ATTRIBS), 15);
    // Separate alpha factors are core on every level; a blend state per colour
    // target needs the indexed blend entry points.
    caps.separateAlphaBlendSupported = true;
    // Blend state per target is core from OpenGL 4.0. The extension helps older desktop levels
    // only; ES contexts always report false.
    caps.separateBlendPerTargetSupported =
        (q.level >= 7 && q.level <= 12) || (q.desktop && q.Ext("GL_ARB_draw_buffers_blend"));
    caps.blendMinMaxSupported = q.level != kGLApiLevelES20 || q.Ext("GL_EXT_blend_minmax");
    // The advanced equations (multiply, screen, ...); the device sets them
    // only when this is on, and the shader loader keeps passes that use them
    // only then.
    caps.advancedBlendSupported = !(q.clamped && q.level != kGLApiLevelES31AEP) &&
                                  (q.Ext("GL_KHR_blend_equation_advanced") || q.Ext("GL_NV_blend_equation_advanced"));
    caps.timerQueriesSupported =
        (q.level >= 6 && q.level <= 12) || q.UnclampedExt("GL_ARB_timer_query") ||
        q.UnclampedExt("GL_NV_timer_query") ||
        // The disjoint-timer rule here ignores the clamp switch.
        (!gles.isNvidia && !gles.isTegra && !gles.isAdreno && q.Ext("GL_EXT_disjoint_timer_query"));
}

// Fences, sRGB write control, polygon mode and object labels.
void GLCapsContextFlags(const GLCapsQuery& q)
{
    GLApi& api = q.api;
    GraphicsCapsGLES& gles = q.caps.gles;
    gles.hasFenceSync = q.es3 || q.desktop;
    gles.hasMipLevelRendering = q.es3 || q.desktop;
    gles.hasSRGBWriteControl = q.desktop || q.Ext("GL_EXT_sRGB_write_control");
    // Flushing part of a mapping is a feature of range mapping, so this copies that flag and must
    // run after GLCapsBuffersAndShaders has set it.
    gles.hasExplicitFlush = gles.hasMapBufferRange;
    gles.hasPolygonMode = q.desktop;
    // Decided by the loaded entry points and not by level or extension; both are needed, one to
    // set a label and one to read it back.
    gles.hasObjectLabels = api.glObjectLabel != nullptr && api.glGetObjectLabel != nullptr;
    gles.opaqueBackBuffer = true;
}

// The shader program kinds the context compiles, best first.
void GLCapsProgramKinds(const GLCapsQuery& q)
{
    GraphicsCapsGLES& gles = q.caps.gles;
    // Reset before adding, so running the detection again on the same caps replaces the list and
    // does not write past it.
    gles.programKindCount = 0;
    auto addKind = [&](int32_t kind) { gles.programKinds[gles.programKindCount++] = kind; };
    if (q.desktop)
    {
        // Kinds pile up with the level: OpenGL 3.3 gets 6 alone, 4.1 gets 6 and 7, and 4.3 (level
        // 10) gets 6, 7 and 8. The order of the calls is the order in the list.
        addKind(6);
        if (q.level >= 8)
            addKind(7);
        if (q.level >= 10)
            addKind(8);
    }
    else if (q.level == kGLApiLevelES20)
        addKind(5);
    else
    {
        addKind(4);
        if (q.es31)
            addKind(3);
        if (q.level == 4)
            addKind(2);
    }
}

// Texture formats by number.
void GLCapsTextureFormats(const GLCapsQuery& q)
{
    GraphicsCaps& caps = q.caps;
    GraphicsCapsGLES& gles = q.caps.gles;
    bool* formats = caps.textureFormatSupported;
    // Everything starts as unsupported, so formats that no line below mentions stay off.
    std::fill(formats, formats + 64, false);
    for (int each : {1, 3, 4, 7, 13, 21})
        formats[each] = true;
    formats[8] = q.desktop;
    // Needs full channel swizzling as well as the 16-bit format itself. Both this line and the one
    // for format 14 read textureSwizzle, so GLCapsTextures has to run first.
    formats[9] = (q.Ext("GL_EXT_texture_norm16") || !q.es) && gles.textureSwizzle == 2;
    formats[14] = gles.textureSwizzle != 0;
    const bool s3tc = q.desktop || q.UnclampedExt("GL_EXT_texture_compression_s3tc") ||
                      q.UnclampedExt("WEBGL_compressed_texture_s3tc") ||
                      q.UnclampedExt("WEBKIT_WEBGL_compressed_texture_s3tc");
    formats[10] = formats[11] = formats[12] = s3tc;
    formats[24] = formats[25] = (q.level >= 9 && q.level <= 12) || q.UnclampedExt("GL_ARB_texture_compression_bptc");
    formats[26] = formats[27] = q.desktop || q.UnclampedExt("GL_ARB_texture_compression_rgtc") ||
                                q.UnclampedExt("GL_EXT_texture_compression_rgtc");
    const bool pvrtc =
        q.UnclampedExt("GL_IMG_texture_compression_pvrtc") || q.UnclampedExt("WEBGL_compressed_texture_pvrtc");
    for (int each = 30; each <= 33; ++each)
        formats[each] = pvrtc;
    formats[35] = formats[36] = q.UnclampedExt("GL_AMD_compressed_ATC_texture") ||
                                q.UnclampedExt("GL_ATI_texture_compression_atitc") ||
                                q.UnclampedExt("WEBGL_compressed_texture_atc");
    // AMD renderers are left out whatever the level or extensions say, which turns off formats 41
    // to 47 there.
    const bool etc2 =
        !gles.isAmd && ((q.level >= 10 && q.level <= 12) || q.es3 || q.UnclampedExt("GL_ARB_ES3_compatibility") ||
                        q.UnclampedExt("WEBGL_compressed_texture_es3"));
    for (int each = 41; each <= 47; ++each)
        formats[each] = etc2;
    // ETC2 decoders also read ETC1 data, so ETC2 support is enough. An AMD renderer can still get
    // this format through the ETC1 extensions.
    formats[34] = etc2 || q.UnclampedExt("GL_OES_compressed_ETC1_RGB8_texture") ||
                  q.UnclampedExt("WEBGL_compressed_texture_etc1");
    // Under the clamp switch the extension counts at level 4 only. No level is taken to include
    // ASTC by itself, so one of the two extensions must always be present.
    const bool astc = !(q.clamped && q.level != 4) &&
                      (q.Ext("GL_KHR_texture_compression_astc_ldr") || q.Ext("WEBGL_compressed_texture_astc_ldr"));
    for (int each = 48; each <= 59; ++each)
        formats[each] = astc;
    const bool rg = GLCapsHasRG(q);
    const bool half = q.desktop || q.es3 || q.Ext("GL_OES_texture_half_float") || q.Ext("GL_ARB_texture_float");
    const bool full = q.desktop || q.es3 || q.Ext("GL_OES_texture_float") || q.Ext("GL_ARB_texture_float");
    // Float formats with one or two channels need both the component type and the channel layout;
    // formats 17 and 20 need the type alone. On ES 2.0 with half floats but no RG textures, 17 is
    // on while 15 and 16 stay off.
    formats[15] = formats[16] = half && rg;
    formats[17] = half;
    formats[18] = formats[19] = full && rg;
    formats[20] = full;
    formats[22] = q.level != kGLApiLevelES20;
}

// Render-target formats and sample counts.
void GLCapsRenderTargets(const GLCapsQuery& q)
{
    GraphicsCaps& caps = q.caps;
    GraphicsCapsGLES& gles = q.caps.gles;
    // Render targets. GL samples render textures upright; the device makes 2D
    // and cube colour surfaces with mips, a resolve texture beside
    // multisampled colour, and depth textures where the depth is sampled.
    caps.textureOriginAtBottom = true;
    caps.npotRenderTextureSupport = caps.npotTextureSupport;
    caps.mipmappedRenderTexturesSupported = q.level != kGLApiLevelES20;
    caps.cubemapRenderTexturesSupported = true;
    caps.volumeRenderTexturesSupported = false;
    caps.implicitResolveSupported = false;
    // Stricter than depthTexturesSupported: an ES 2.0 driver with a depth-texture extension still
    // reports no combined depth-stencil textures.
    caps.depthStencilTexturesSupported = caps.depthTexturesSupported && q.level != kGLApiLevelES20;
    {
        const bool rgColor = GLCapsHasRG(q);
        // Being able to sample a float texture does not mean it can be rendered to, so these tests
        // are separate from those in GLCapsTextureFormats and look for the colour-buffer
        // extensions.
        const bool floatColor = (q.level >= 5 && q.level <= 12) || q.es3 || q.Ext("GL_EXT_color_buffer_float") ||
                                q.Ext("GL_ARB_texture_float") || q.Ext("WEBGL_color_buffer_float");
        const bool halfColor = (q.level >= 5 && q.level <= 12) || q.es3 || q.Ext("GL_EXT_color_buffer_half_float") ||
                               q.Ext("GL_ARB_texture_float");
        const bool packedFloat =
            q.desktop || q.es3 || q.Ext("GL_EXT_packed_float") ||
            (q.Ext("GL_APPLE_color_buffer_packed_float") && q.Ext("GL_APPLE_texture_packed_float"));
        bool* rt = caps.renderTextureFormatSupported;
        // Entries 7 and 9 are skipped and keep the value the caller's caps came with; every other
        // entry is decided afresh here.
        for (int each = 0; each <= 25; ++each)
            if (each != 7 && each != 9)
                rt[each] = false;
        rt[0] = true;
        // Entries 1 and 3 repeat flags from GLCapsTextures and GLCapsFramebuffers, so both steps
        // must have run by now.
        rt[1] = caps.depthTexturesSupported;
        rt[3] = caps.shadowSamplersSupported;
        rt[4] = rt[5] = rt[6] = true;
        rt[14] = rt[12] = rgColor && floatColor;
        rt[11] = floatColor;
        rt[15] = rt[13] = rgColor && halfColor;
        rt[2] = halfColor;
        rt[8] = q.level != kGLApiLevelES20 || q.Ext("GL_EXT_texture_type_2_10_10_10_REV");
        rt[17] = rt[18] = rt[19] = q.level != kGLApiLevelES20;
        rt[16] = rgColor;
        rt[20] = rt[23] = q.Ext("GL_EXT_texture_norm16") || !q.es;
        rt[24] = q.level != kGLApiLevelES20;
        rt[25] = rgColor;
        rt[22] = packedFloat;
        // Bit n: n samples. One sample always; 2, 4 and 8 up to the limit.
        int32_t mask = 1 << 1;
        // A limit of 4 gives bits 1, 2 and 4, so the mask is 2 + 4 + 16 = 22. Without
        // multisampling only bit 1 is set and the mask is 2.
        for (int32_t samples : {2, 4, 8})
            if (caps.msaaRenderTexturesSupported && samples <= gles.maxAASamples)
                mask |= 1 << samples;
        // One mask serves every colour, sRGB and depth format, as the limit read from the driver
        // is not specific to a format.
        std::fill(caps.colorSampleCounts, caps.colorSampleCounts + 26, mask);
        std::fill(caps.srgbColorSampleCounts, caps.srgbColorSampleCounts + 26, mask);
        std::fill(caps.depthSampleCounts, caps.depthSampleCounts + 3, mask);
    }
}

// The formats compute shaders may write.
void GLCapsRandomWrite(const GLCapsQuery& q)
{
    GraphicsCaps& caps = q.caps;
    // Cleared first, so a context without compute shaders ends with no writable format at all.
    std::fill(caps.randomWriteFormatSupported, caps.randomWriteFormatSupported + 26, false);
    if (caps.computeShadersSupported)
    {
        for (int each : {0, 2, 11, 14, 15, 17, 19})
            caps.randomWriteFormatSupported[each] = true;
        // Desktop OpenGL accepts a wider set of image formats in shaders than ES 3.1 does, so
        // these are added for desktop levels only.
        if (q.desktop)
            for (int each : {12, 13, 16, 18, 20, 8})
                caps.randomWriteFormatSupported[each] = true;
    }
}
} // namespace

// The level is both input and output: the caller passes the one it wants and gets back the one in
// effect. A context must be current, since the steps query the driver directly.
void DetectGLCaps(GLApi& api, GraphicsCaps& caps, int32_t& level)
{
    // Has to come first, because the query below copies the level and derives its family flags
    // from it.
    level = GLCapsContextLevel(api, caps, level);
    const bool clamped = HasCommandLineOption("force-clamped");
    caps.gles.clamped = clamped;
    // The values are matched to the fields of GLCapsQuery by position, so a field added or moved
    // there needs the same change here. The empty last entry is the version string.
    GLCapsQuery q{api,
                  caps,
                  level,
                  IsGLApiLevelES(level),
                  IsGLApiLevelDesktop(level),
                  level >= kGLApiLevelES30 && level <= kGLApiLevelES31AEP,
                  level == kGLApiLevelES31 || level == kGLApiLevelES31AEP,
                  clamped,
                  {}};
    // Must run before the other steps, as vendor detection and RendererHas search the strings it
    // stores.
    GLCapsDriverStrings(q);
    GLCapsVendor(q);
    GLCapsComputeAndDraw(q);
    GLCapsReport(q);
    GLCapsTextures(q);
    GLCapsFramebuffers(q);
    GLCapsBuffersAndShaders(q);
    GLCapsContextFlags(q);
    GLCapsProgramKinds(q);
    GLCapsTextureFormats(q);
    GLCapsRenderTargets(q);
    GLCapsRandomWrite(q);
}

namespace
{
// Answers by experiment: makes a small texture in the format, attaches it to a temporary
// framebuffer and asks the driver whether that is complete. Needs a current context and the
// framebuffer entry points its caller has checked.
bool GLCapsRenderTextureComplete(GLApi& api, const GraphicsCaps& caps, int32_t renderTextureFormat)
{
    // A format with no row in the translation table counts as unsupported, and nothing has been
    // created yet that would need cleaning up.
    const int32_t row = api.Translation().FormatOfRenderTexture(renderTextureFormat, false);
    if (row <= 0)
        return false;
    uint32_t texture = api.CreateTexture(GL_TEXTURE_2D, row, 1, 16, 16, 1);
    if (texture == 0)
        return false;
    // Remembered before the probe binds its own framebuffer, so that the binding can be handed
    // back at the end.
    const GLObjectHandle previous = api.GetFramebuffer(0);
    GLObjectHandle framebuffer = api.GenFramebuffer();
    api.BindFramebuffer(0, framebuffer);
    // Falls back to GL_FRAMEBUFFER while the target is still zero. Attaching and checking must
    // name the same target, or the check would look at another framebuffer.
    const GLenum target = caps.gles.framebufferTarget != 0 ? caps.gles.framebufferTarget : GL_FRAMEBUFFER;
    api.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = api.glCheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
    // Passes along the earlier framebuffer, or the default one if that handle was empty. The
    // framebuffer goes before the texture that is attached to it.
    api.DeleteFramebuffer(framebuffer, previous.IsEmpty() ? GLObjectHandle::Default() : previous);
    api.DeleteTexture(texture);
    // A format the driver refuses may leave errors behind; they belong to
    // the probe, not to the next call that checks (a driver that never
    // empties its queue is left after 16).
    int32_t drained = 0;
    while (api.glGetError != nullptr && drained < 16 && api.glGetError() != GL_NO_ERROR)
        ++drained;
    return complete;
}
} // namespace

// Runs after DetectGLCaps, whose format flags and framebuffer target it reads. It confirms or
// withdraws what the rules allowed.
void DetectGLRenderTextureFormats(GLApi& api, GraphicsCaps& caps)
{
    // Without these entry points no probe is possible, and the answers from the rules stand
    // unchanged.
    if (api.glGenFramebuffers == nullptr || api.glFramebufferTexture2D == nullptr ||
        api.glCheckFramebufferStatus == nullptr || api.glDeleteFramebuffers == nullptr)
        return;
    // The formats whose support the rules only make possible.
    for (int32_t format : {4, 5, 6, 14, 12, 11, 15, 13, 2, 8, 17, 18, 19, 25, 22})
    {
        // Only formats already marked as supported are tried, so a probe can turn one off but
        // never on, and no textures are created for formats that were ruled out.
        if (caps.renderTextureFormatSupported[format])
            caps.renderTextureFormatSupported[format] = GLCapsRenderTextureComplete(api, caps, format);
    }
}
