#include "Runtime/GfxDevice/opengles/GLCaps.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/CommandLine.h"

namespace
{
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
    if (IsGLApiLevelDesktop(requested))
    {
        if (major == 4)
            return 7 + minor;
        if (major == 3)
            return minor < 3 ? 5 : 6;
        return 12;
    }
    if (major == 2)
        return 1;
    if (major == 3 && minor == 0)
        return 2;
    return 12;
}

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
} // namespace

void DetectGLCaps(GLApi& api, GraphicsCaps& caps, int32_t& level)
{
    GraphicsCapsGLES& gles = caps.gles;
    const int32_t requested = level;
    int32_t derived = 1;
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
    level = std::min(requested, derived);
    gles.level = level;
    api.SetLevel(level);

    const bool es = IsGLApiLevelES(level);
    const bool desktop = IsGLApiLevelDesktop(level);
    const bool es3 = level >= 2 && level <= 4;
    const bool es31 = level == 3 || level == 4;
    const bool clamped = HasCommandLineOption("force-clamped");
    gles.clamped = clamped;
    auto ext = [&](const char* name) { return api.HasExtension(name); };
    auto unclampedExt = [&](const char* name) { return !clamped && ext(name); };

    caps.shaderLevel = GLCapsShaderLevel(level);
    caps.gpuVendor = api.GetDriverString(0);
    caps.gpuName = api.GetDriverString(1);
    const std::string version = api.GetDriverString(2);
    caps.driverVersionText = "n/a";
    gles.esMajorVersion = 0;
    {
        // At most four blank-separated pieces; the fourth keeps the rest.
        std::vector<std::string> pieces;
        size_t at = 0;
        while (at < version.size() && pieces.size() < 4)
        {
            while (at < version.size() && version[at] == ' ')
                ++at;
            if (at >= version.size())
                break;
            if (pieces.size() == 3)
            {
                pieces.push_back(version.substr(at));
                break;
            }
            const size_t end = version.find(' ', at);
            pieces.push_back(version.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? version.size() : end;
        }
        if (pieces.size() >= 3 && pieces[0] == "OpenGL" && pieces[1] == "ES")
        {
            gles.esMajorVersion = std::atoi(pieces[2].c_str());
            if (pieces.size() == 4)
                caps.driverVersionText = pieces[3];
        }
        caps.apiFullVersionText = (!pieces.empty() && pieces[0] == "OpenGL") ? version : "OpenGL " + version;
        caps.apiVersionText = caps.apiFullVersionText;
    }

    const std::string& renderer = caps.gpuName;
    auto rendererHas = [&](const char* text) { return renderer.find(text) != std::string::npos; };
    gles.isVideoCore = rendererHas("VideoCore");
    gles.isPowerVR = rendererHas("PowerVR");
    gles.isMali = rendererHas("Mali");
    gles.isAdreno = rendererHas("Adreno");
    gles.isTegra = rendererHas("Tegra");
    gles.isIntel = rendererHas("Intel");
    gles.isNvidia = rendererHas("NVIDIA");
    gles.isAmd = rendererHas("AMD") || rendererHas("ATI");
    gles.isVivante = caps.gpuVendor.find("Vivante") != std::string::npos;
    gles.isLegacyMobileGpu = false;
    if (level == kGLApiLevelES20)
        for (const char* legacy :
             {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX", "Adreno (TM) 2", "Tegra 3",
              "Tegra 4", "Vivante GC1000", "VideoCore IV", "Bluestacks"})
            gles.isLegacyMobileGpu = gles.isLegacyMobileGpu || rendererHas(legacy);
    // The PowerVR paths are the conservative ones every driver can take.
    gles.isPowerVR = true;
    gles.adrenoWorkarounds = gles.isAdreno;
    gles.powervrOrMaliWorkarounds = gles.isPowerVR || gles.isMali;
    gles.maliWorkarounds = gles.isMali;
    gles.vivanteWorkarounds = gles.isVivante;

    caps.usesGLClipConventions = true;
    gles.backBufferFormat = 0;
    gles.hasDebugLabel = ext("GL_EXT_debug_label");

    caps.computeShadersSupported = (level >= 10 && level <= 12) || es31 ||
                                   (unclampedExt("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") &&
                                    ext("GL_ARB_shader_storage_buffer_object"));
    if (caps.computeShadersSupported)
    {
        gles.maxShaderStorageBindings = std::min(GLCapsInteger(api, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gles.maxAtomicCounterBindings = std::min(GLCapsInteger(api, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        caps.maxRandomWriteTargets = std::min(gles.maxShaderStorageBindings, GLCapsInteger(api, GL_MAX_IMAGE_UNITS));
    }
    else
        caps.maxRandomWriteTargets = 0;

    gles.hasDrawIndirect = (level >= 7 && level <= 12) || es31 || unclampedExt("GL_ARB_draw_indirect");
    gles.hasBaseVertex = desktop || unclampedExt("GL_EXT_draw_elements_base_vertex") ||
                         unclampedExt("GL_OES_draw_elements_base_vertex") ||
                         unclampedExt("GL_ARB_draw_elements_base_vertex");
    ConsolePrintf("Renderer: %s\n", caps.gpuName.c_str());
    ConsolePrintf("Vendor:   %s\n", caps.gpuVendor.c_str());
    ConsolePrintf("Version:  %s\n", version.c_str());
    ConsolePrintf("GLES:     %d\n", gles.esMajorVersion);
    const std::string extensions = api.GetExtensionsString();
    if (extensions.empty())
        ConsolePrintf("glGetString(GL_EXTENSIONS) - failure\n");
    else
        ConsolePrintf("%s\n", extensions.c_str());

    gles.bufferCopyKind = (desktop || es3 || unclampedExt("GL_ARB_copy_buffer")) ? 2 : 1;
    caps.msaaRenderTexturesSupported =
        level >= 2 || (unclampedExt("GL_ARB_framebuffer_object") || unclampedExt("GL_APPLE_framebuffer_multisample"));
    gles.maxAASamples = caps.msaaRenderTexturesSupported ? GLCapsInteger(api, GL_MAX_SAMPLES) : 1;
    if (gles.maxAASamples <= 0)
    {
        caps.msaaRenderTexturesSupported = false;
        gles.maxAASamples = 1;
    }
    caps.srgbSupported = desktop || es3;
    gles.hasMipLevelControl = level != kGLApiLevelES20;
    caps.mipLevelClampSupported = level != kGLApiLevelES20 || ext("GL_APPLE_texture_max_level");
    caps.npotTextureSupport =
        (desktop || es3 || unclampedExt("GL_OES_texture_npot") || unclampedExt("GL_ARB_texture_non_power_of_two")) ? 2
                                                                                                                   : 1;
    gles.hasTextureStorage = (level >= 9 && level <= 12) || es3 || unclampedExt("GL_ARB_texture_storage") ||
                             unclampedExt("GL_EXT_texture_storage");
    gles.textureSwizzle = (rendererHas("Radeon HD 2") || rendererHas("Radeon HD 3") || rendererHas("Radeon HD 4"))
                              ? 0
                              : (level == 5 ? 1 : (level >= 2 ? 2 : 0));
    gles.isES = !desktop;
    caps.texture3DSupported = level != kGLApiLevelES20 || ext("GL_OES_texture_3D");
    caps.texture2DArraySupported = level >= 2 && !gles.isVivante;
    // The texture classes check their sizes against these before any upload:
    // cube arrays come with the extension pack (the cube-array target).
    caps.cubemapArraySupported = level == kGLApiLevelES31AEP || desktop;
    caps.maxTextureArraySlices =
        caps.texture2DArraySupported ? std::max(GLCapsInteger(api, GL_MAX_ARRAY_TEXTURE_LAYERS), 1) : 1;
    gles.hasCopyImage = (level >= 10 && level <= 12) || level == 4 || unclampedExt("GL_ARB_copy_image") ||
                        unclampedExt("GL_OES_copy_image") || unclampedExt("GL_EXT_copy_image");
    caps.halfFloatFilteringSupported =
        level != kGLApiLevelES20 || ext("GL_OES_texture_half_float_linear") || ext("GL_ARB_texture_float");
    caps.floatFilteringSupported = desktop || ext("GL_OES_texture_float_linear") || ext("GL_ARB_texture_float");
    gles.isDesktopContext = desktop || HasCommandLineOption("force-desktop-glcontext");
    gles.hasSamplerObjects = (level >= 6 && level <= 12) || es3 || unclampedExt("GL_ARB_sampler_objects");
    caps.maxTextureImageUnits = std::min(GLCapsInteger(api, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    caps.maxTextureUnits = caps.maxTextureImageUnits;
    gles.hasVertexTextures = GLCapsInteger(api, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = GLCapsInteger(api, GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = GLCapsInteger(api, GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxAnisotropy = 1;
    if (unclampedExt("GL_EXT_texture_filter_anisotropic"))
        caps.maxAnisotropy = std::max(1, GLCapsInteger(api, GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT));
    caps.anisotropicFilteringSupported = caps.maxAnisotropy > 1;
    caps.copyTextureSupport = gles.hasCopyImage ? 31 : 0;
    caps.depthTexturesSupported = level != kGLApiLevelES20 || ext("GL_OES_depth_texture") ||
                                  ext("GL_GOOGLE_depth_texture") || ext("GL_ARB_depth_texture");
    gles.hasPackedDepthStencil = level >= 2 || ext("GL_OES_packed_depth_stencil") || ext("GL_EXT_packed_depth_stencil");
    gles.hasInvalidateFramebuffer = (level >= 10 && level <= 12) || es3 || unclampedExt("GL_ARB_invalidate_subdata") ||
                                    unclampedExt("GL_EXT_discard_framebuffer");
    gles.hasBlitFramebuffer =
        desktop || es3 ||
        (level == kGLApiLevelES20 && !clamped &&
         ((ext("GL_NV_framebuffer_blit") && ext("GL_NV_read_buffer")) || ext("GL_ARB_framebuffer_blit")));
    gles.hasMultisampleBlit = gles.hasBlitFramebuffer || ext("GL_APPLE_framebuffer_multisample");
    gles.hasScaledMultisampleBlit = !clamped && ext("GL_EXT_framebuffer_multisample_blit_scaled");
    gles.hasDrawBuffers =
        level >= 2 || ext("WEBGL_draw_buffers") || (ext("GL_NV_draw_buffers") && ext("GL_NV_fbo_color_attachments"));
    gles.hasDepth24 = level != kGLApiLevelES20 || ext("GL_OES_depth24");
    caps.maxRenderTargets = gles.hasDrawBuffers ? std::clamp(GLCapsInteger(api, GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
    caps.isES2Context = level == kGLApiLevelES20;
    gles.hasReadFormatQuery =
        es || (!gles.isIntel && ((level >= 8 && level <= 12) || unclampedExt("GL_ARB_ES2_compatibility")));
    gles.framebufferTarget = (gles.hasMultisampleBlit && gles.isVivante) ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    caps.maxRenderTextureSize = GLCapsInteger(api, GL_MAX_RENDERBUFFER_SIZE);
    caps.shadowSamplersSupported = ext("GL_EXT_shadow_samplers") || level != kGLApiLevelES20;
    gles.hasMapBuffer = desktop || unclampedExt("GL_OES_mapbuffer") || unclampedExt("GL_ARB_vertex_buffer_object");
    gles.hasMapBufferRange =
        desktop || es3 || unclampedExt("GL_EXT_map_buffer_range") || unclampedExt("GL_ARB_map_buffer_range");
    gles.hasCopyBuffer = desktop || es3 || unclampedExt("GL_ARB_copy_buffer");
    caps.halfFloatVertexSupported = desktop || es3 || unclampedExt("GL_OES_vertex_half_float");
    gles.hasIntegerAttributes = level >= 3;
    gles.hasSeparateShaderObjects = level >= 2;
    gles.hasInstancedArrays = level >= 2;
    gles.maxTransformFeedbackBuffers =
        level == kGLApiLevelES20 ? 0
                                 : ((level >= 7 || unclampedExt("GL_ARB_transform_feedback3"))
                                        ? std::min(GLCapsInteger(api, GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS), 4)
                                        : 1);
    gles.maxVertexUniformComponents = level == kGLApiLevelES20 ? 4 * GLCapsInteger(api, GL_MAX_VERTEX_UNIFORM_VECTORS)
                                                               : GLCapsInteger(api, GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    gles.hasUniformBuffers = desktop || es3 || unclampedExt("GL_ARB_uniform_buffer_object");
    if (gles.hasUniformBuffers)
    {
        gles.maxUniformBlockSize = GLCapsInteger(api, GL_MAX_UNIFORM_BLOCK_SIZE);
        gles.maxUniformBufferBindings = std::min(GLCapsInteger(api, GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    if (level == kGLApiLevelES20)
    {
        GLint range[2] = {0, 0};
        GLint precision = 0;
        if (api.glGetShaderPrecisionFormat != nullptr)
            api.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gles.hasFragmentHighp = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    else
        gles.hasFragmentHighp = true;
    const bool extendedStages = !(clamped && level != kGLApiLevelES31AEP);
    gles.hasGeometryShaders =
        desktop || (extendedStages &&
                    (ext("GL_ARB_geometry_shader4") || ext("GL_OES_geometry_shader") || ext("GL_EXT_geometry_shader")));
    gles.hasTessellationShaders =
        (level >= 7 && level <= 12) ||
        (extendedStages &&
         (ext("GL_ARB_tessellation_shader") || ext("GL_OES_tessellation_shader") || ext("GL_EXT_tessellation_shader")));
    gles.hasClipDistance = desktop || unclampedExt("GL_EXT_clip_cull_distance");
    caps.instancingSupported = gles.hasUniformBuffers && ((level >= 8 && level <= 12) || es3);
    // Attribute 15 stays free for the back end's own use even when the driver
    // reports 16.
    gles.maxVertexAttribs = std::min(GLCapsInteger(api, GL_MAX_VERTEX_ATTRIBS), 15);
    // Separate alpha factors are core on every level; a blend state per colour
    // target needs the indexed blend entry points.
    caps.separateAlphaBlendSupported = true;
    caps.separateBlendPerTargetSupported = (level >= 7 && level <= 12) || (desktop && ext("GL_ARB_draw_buffers_blend"));
    caps.blendMinMaxSupported = level != kGLApiLevelES20 || ext("GL_EXT_blend_minmax");
    caps.timerQueriesSupported =
        (level >= 6 && level <= 12) || unclampedExt("GL_ARB_timer_query") || unclampedExt("GL_NV_timer_query") ||
        (!gles.isNvidia && !gles.isTegra && !gles.isAdreno && unclampedExt("GL_EXT_disjoint_timer_query"));

    gles.hasFenceSync = es3 || desktop;
    gles.hasMipLevelRendering = es3 || desktop;
    gles.hasSRGBWriteControl = desktop || ext("GL_EXT_sRGB_write_control");
    gles.hasExplicitFlush = gles.hasMapBufferRange;
    gles.hasPolygonMode = desktop;
    gles.hasObjectLabels = api.glObjectLabel != nullptr && api.glGetObjectLabel != nullptr;
    gles.opaqueBackBuffer = true;

    gles.programKindCount = 0;
    auto addKind = [&](int32_t kind) { gles.programKinds[gles.programKindCount++] = kind; };
    if (desktop)
    {
        addKind(6);
        if (level >= 8)
            addKind(7);
        if (level >= 10)
            addKind(8);
    }
    else if (level == kGLApiLevelES20)
        addKind(5);
    else
    {
        addKind(4);
        if (es31)
            addKind(3);
        if (level == 4)
            addKind(2);
    }

    // Texture formats by number.
    bool* formats = caps.textureFormatSupported;
    std::fill(formats, formats + 64, false);
    for (int each : {1, 3, 4, 7, 13, 21})
        formats[each] = true;
    formats[8] = desktop;
    formats[9] = (ext("GL_EXT_texture_norm16") || !es) && gles.textureSwizzle == 2;
    formats[14] = gles.textureSwizzle != 0;
    const bool s3tc = desktop || unclampedExt("GL_EXT_texture_compression_s3tc") ||
                      unclampedExt("WEBGL_compressed_texture_s3tc") ||
                      unclampedExt("WEBKIT_WEBGL_compressed_texture_s3tc");
    formats[10] = formats[11] = formats[12] = s3tc;
    formats[24] = formats[25] = (level >= 9 && level <= 12) || unclampedExt("GL_ARB_texture_compression_bptc");
    formats[26] = formats[27] =
        desktop || unclampedExt("GL_ARB_texture_compression_rgtc") || unclampedExt("GL_EXT_texture_compression_rgtc");
    const bool pvrtc =
        unclampedExt("GL_IMG_texture_compression_pvrtc") || unclampedExt("WEBGL_compressed_texture_pvrtc");
    for (int each = 30; each <= 33; ++each)
        formats[each] = pvrtc;
    formats[35] = formats[36] = unclampedExt("GL_AMD_compressed_ATC_texture") ||
                                unclampedExt("GL_ATI_texture_compression_atitc") ||
                                unclampedExt("WEBGL_compressed_texture_atc");
    const bool etc2 = !gles.isAmd && ((level >= 10 && level <= 12) || es3 || unclampedExt("GL_ARB_ES3_compatibility") ||
                                      unclampedExt("WEBGL_compressed_texture_es3"));
    for (int each = 41; each <= 47; ++each)
        formats[each] = etc2;
    formats[34] =
        etc2 || unclampedExt("GL_OES_compressed_ETC1_RGB8_texture") || unclampedExt("WEBGL_compressed_texture_etc1");
    const bool astc = !(clamped && level != 4) &&
                      (ext("GL_KHR_texture_compression_astc_ldr") || ext("WEBGL_compressed_texture_astc_ldr"));
    for (int each = 48; each <= 59; ++each)
        formats[each] = astc;
    const bool rg =
        (level >= 5 && level <= 12) || es3 || unclampedExt("GL_EXT_texture_rg") || unclampedExt("GL_ARB_texture_rg");
    const bool half = desktop || es3 || ext("GL_OES_texture_half_float") || ext("GL_ARB_texture_float");
    const bool full = desktop || es3 || ext("GL_OES_texture_float") || ext("GL_ARB_texture_float");
    formats[15] = formats[16] = half && rg;
    formats[17] = half;
    formats[18] = formats[19] = full && rg;
    formats[20] = full;
    formats[22] = level != kGLApiLevelES20;

    // Render targets. GL samples render textures upright; the device makes 2D
    // and cube colour surfaces with mips, a resolve texture beside
    // multisampled colour, and depth textures where the depth is sampled.
    caps.textureOriginAtBottom = true;
    caps.npotRenderTextureSupport = caps.npotTextureSupport;
    caps.mipmappedRenderTexturesSupported = level != kGLApiLevelES20;
    caps.cubemapRenderTexturesSupported = true;
    caps.volumeRenderTexturesSupported = false;
    caps.implicitResolveSupported = false;
    caps.depthStencilTexturesSupported = caps.depthTexturesSupported && level != kGLApiLevelES20;
    {
        const bool rgColor = rg;
        const bool floatColor = (level >= 5 && level <= 12) || es3 || ext("GL_EXT_color_buffer_float") ||
                                ext("GL_ARB_texture_float") || ext("WEBGL_color_buffer_float");
        const bool halfColor =
            (level >= 5 && level <= 12) || es3 || ext("GL_EXT_color_buffer_half_float") || ext("GL_ARB_texture_float");
        const bool packedFloat = desktop || es3 || ext("GL_EXT_packed_float") ||
                                 (ext("GL_APPLE_color_buffer_packed_float") && ext("GL_APPLE_texture_packed_float"));
        bool* rt = caps.renderTextureFormatSupported;
        for (int each = 0; each <= 25; ++each)
            if (each != 7 && each != 9)
                rt[each] = false;
        rt[0] = true;
        rt[1] = caps.depthTexturesSupported;
        rt[3] = caps.shadowSamplersSupported;
        rt[4] = rt[5] = rt[6] = true;
        rt[14] = rt[12] = rgColor && floatColor;
        rt[11] = floatColor;
        rt[15] = rt[13] = rgColor && halfColor;
        rt[2] = halfColor;
        rt[8] = level != kGLApiLevelES20 || ext("GL_EXT_texture_type_2_10_10_10_REV");
        rt[17] = rt[18] = rt[19] = level != kGLApiLevelES20;
        rt[16] = rgColor;
        rt[20] = rt[23] = ext("GL_EXT_texture_norm16") || !es;
        rt[24] = level != kGLApiLevelES20;
        rt[25] = rgColor;
        rt[22] = packedFloat;
        // Bit n: n samples. One sample always; 2, 4 and 8 up to the limit.
        int32_t mask = 1 << 1;
        for (int32_t samples : {2, 4, 8})
            if (caps.msaaRenderTexturesSupported && samples <= gles.maxAASamples)
                mask |= 1 << samples;
        std::fill(caps.colorSampleCounts, caps.colorSampleCounts + 26, mask);
        std::fill(caps.srgbColorSampleCounts, caps.srgbColorSampleCounts + 26, mask);
        std::fill(caps.depthSampleCounts, caps.depthSampleCounts + 3, mask);
    }

    std::fill(caps.randomWriteFormatSupported, caps.randomWriteFormatSupported + 26, false);
    if (caps.computeShadersSupported)
    {
        for (int each : {0, 2, 11, 14, 15, 17, 19})
            caps.randomWriteFormatSupported[each] = true;
        if (desktop)
            for (int each : {12, 13, 16, 18, 20, 8})
                caps.randomWriteFormatSupported[each] = true;
    }
}
