#pragma once
// GraphicsCaps: what the active graphics device can do. The back end fills the
// one global record while the device is created; afterwards every subsystem
// reads it without locking. The OpenGL ES and Metal sub-records are read only
// by their own back ends.
#include <cstdint>
#include <string>

struct GraphicsCapsGLES
{
    int32_t level = 0; // 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 AEP, 5..12 desktop core
    bool clamped = false;
    int32_t contextMajorVersion = 0;
    int32_t contextMinorVersion = 0;
    int32_t esMajorVersion = 0;
    int32_t maxVertexAttribs = 0;
    int32_t maxAASamples = 0;
    bool hasVertexTextures = false;
    int32_t maxUniformBufferBindings = 0;
    int32_t maxTransformFeedbackBuffers = 0;
    int32_t maxShaderStorageBindings = 0;
    int32_t maxAtomicCounterBindings = 0;
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    // GLSL program types the context runs.
    int32_t programKinds[10] = {};
    int32_t programKindCount = 0;
    int32_t backBufferFormat = 0;
    int32_t bufferCopyKind = 0;
    uint32_t framebufferTarget = 0;
    int32_t textureSwizzle = 0;
    bool isES = false;
    bool isDesktopContext = false;
    bool hasUniformBuffers = false;
    bool hasInstancedArrays = false;
    bool hasBaseVertex = false;
    // Filled by the GL back end's capability detection.
    bool isPowerVR = false, isMali = false, isAdreno = false, isTegra = false, isIntel = false, isNvidia = false;
    bool isAmd = false, isVivante = false, isVideoCore = false, isLegacyMobileGpu = false;
    bool adrenoWorkarounds = false, powervrOrMaliWorkarounds = false, maliWorkarounds = false;
    bool vivanteWorkarounds = false;
    bool hasDrawIndirect = false, hasTextureStorage = false, hasBlitFramebuffer = false;
    bool hasScaledMultisampleBlit = false;
    bool hasMultisampleBlit = false, hasDrawBuffers = false, hasMapBuffer = false, hasMapBufferRange = false;
    bool hasCopyBuffer = false, hasSamplerObjects = false, hasInvalidateFramebuffer = false;
    bool hasPackedDepthStencil = false, hasDepth24 = false, hasIntegerAttributes = false;
    // 16-bit depth stored non-linearly ("GL_NV_depth_nonlinear"), for more
    // precision far from the camera.
    bool depthNonLinear = false;
    bool hasMipLevelControl = false, hasCopyImage = false, hasDebugLabel = false;
    bool hasReadFormatQuery = false, hasSeparateShaderObjects = false;
    bool hasFragmentHighp = false, hasGeometryShaders = false, hasTessellationShaders = false;
    bool hasClipDistance = false;
    // Features the driver answers no rule for; the detection sets them from
    // the level and the entry points: fence syncs and rendering into mip
    // levels above 0 (ES3 and desktop), framebuffer sRGB on and off (desktop
    // or "GL_EXT_sRGB_write_control"), explicit flushes of mapped ranges
    // (with map-buffer-range), polygon mode (desktop), object labels (the
    // debug entry points loaded) and an opaque back buffer (alpha forced to 1
    // before each present, unless the window the frame goes to drops the
    // alpha anyway). Driver workarounds stay off.
    bool hasFenceSync = false, hasMipLevelRendering = false, hasSRGBWriteControl = false;
    bool hasExplicitFlush = false, hasPolygonMode = false, hasObjectLabels = false;
    bool opaqueBackBuffer = false;
};

struct GraphicsCaps
{
    GraphicsCaps();

    std::string gpuName;
    std::string gpuVendor;
    std::string apiVersionText;
    std::string apiFullVersionText;
    std::string driverVersionText;
    int32_t gpuVendorId = 0;
    int32_t gpuDeviceId = 0;

    int32_t shaderLevel = 20;
    int32_t activeTier = 2;
    uint32_t autoFilledVertexChannels = 4;
    float videoMemoryMB = 16.0f;
    bool textureOriginAtBottom = false;
    bool reversedDepth = false;
    // Clip-space Z runs from -1 to 1 (OpenGL); projections are kept as given.
    bool usesGLClipConventions = false;
    bool isRecentDevice = false;

    int32_t maxAnisotropy = 1;
    int32_t maxTextureImageUnits = 4;
    int32_t maxTextureUnits = 8;
    int32_t maxTextureSize = 256;
    // Textures are written through their CPU image and applied, instead of
    // region uploads (false on OpenGL ES, which takes region uploads).
    bool updatesTexturesThroughCPUImage = false;
    int32_t maxCubemapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxTextureArraySlices = 1;
    int32_t maxRenderTargets = 1;
    int32_t maxRandomWriteTargets = 0;

    bool anisotropicFilteringSupported = false;
    bool mipLevelClampSupported = false;
    bool msaaRenderTexturesSupported = false;
    bool separateAlphaBlendSupported = false;
    bool blendMinMaxSupported = false;
    // Every OpenGL ES version has subtract and reverse subtract.
    bool blendSubtractSupported = true;
    bool separateBlendPerTargetSupported = false;
    bool logicalBlendSupported = false;
    bool advancedBlendSupported = false;
    int32_t npotRenderTextureSupport = 0;
    bool timerQueriesSupported = false;
    bool mipmappedRenderTexturesSupported = false;
    // Render textures of these dimensions, and how anti-aliased ones resolve:
    // implicitly by the device (then the multisampled surface is sampled
    // itself), else into a separate single-sample surface.
    bool cubemapRenderTexturesSupported = false;
    bool volumeRenderTexturesSupported = false;
    bool volumeRenderTextureMipsUnsupported = false;
    bool cubemapArraySupported = false;
    bool implicitResolveSupported = false;
    bool implicitResolveMultiviewSupported = false;
    // A render texture's depth buffer can be sampled as a texture.
    bool depthStencilTexturesSupported = false;
    // Deferred rendering publishes the camera's depth texture itself (no
    // back end of this system does).
    bool deferredProvidesDepthTexture = false;
    bool textureFormatSupported[64] = {};
    bool renderTextureFormatSupported[26] = {};
    bool randomWriteFormatSupported[26] = {};
    int32_t colorSampleCounts[26] = {};
    int32_t srgbColorSampleCounts[26] = {};
    int32_t depthSampleCounts[3] = {};
    bool depthTextureFilteringSupported = true;
    bool halfFloatFilteringSupported = true;
    bool floatFilteringSupported = true;
    bool texture3DSupported = false;
    bool texture2DArraySupported = false;
    int32_t npotTextureSupport = 0;
    // With restricted non-power-of-two support, compressed textures must still
    // have power-of-two sizes.
    bool npotCompressedTexturesUnsupported = false;
    bool srgbSupported = false;
    bool computeShadersSupported = false;
    bool instancingSupported = false;
    bool viewportClearSupported = true;
    // The device's own clears misbehave: render targets are cleared by
    // drawing with the builtin clear shader instead.
    bool clearsWithShader = false;
    bool shadowSamplersSupported = true;
    bool depthTexturesSupported = false;
    bool halfFloatVertexSupported = false;
    bool deferredLightingSupported = false;
    bool deferredShadingSupported = false;
    // The device draws quad topology itself; otherwise dynamic geometry turns
    // quads into triangles.
    bool quadsSupported = false;
    int32_t copyTextureSupport = 0;
    bool isES2Context = false;

    GraphicsCapsGLES gles;

    bool metalHasStoreAndResolve = false;
    bool metalResetsMsaaFlagsOnUnbind = false;
    bool metalHasDepthResolve = false;
    bool metalHasIndirectDraw = false;
    bool metalSwapsStencilFaces = false;
    bool metalHasTextureUsage = false;
    bool metalHasTextureViewSlices = false;

    void ClearStrings();
    // Empty when the GPU can run the player, else the reason. renderer is the
    // device's renderer; activeColorSpace the player settings' (1 linear, -1
    // without settings).
    std::string CheckGpuRequirements(int32_t renderer, int32_t activeColorSpace) const;
    // The two deferred-path flags, then the caps-finalised callbacks
    // (GfxDeviceCreated). The device factory calls it after every device it
    // makes. physicalMemoryMB 0 when unknown.
    void UpdateDeferredSupport(int32_t physicalMemoryMB);
};

GraphicsCaps& GetGraphicsCaps();
// Back to a freshly constructed record (device teardown, tests).
void ResetGraphicsCaps();
// A block-compressed texture format code (DXT, BC4 to BC7, crunched, PVRTC,
// ETC, ATC, EAC, ETC2, ASTC) that the device cannot sample, so its uploads
// are decoded on the CPU first. False for every other code.
bool IsUnsupportedCompressedFormat(int32_t format);
