#pragma once
// GfxDeviceGLES: the OpenGL ES (and desktop GL core) back end. It is created
// for one API level, owns the native contexts it renders through, detects the
// context's capabilities into GraphicsCaps and runs frames to present. Render
// surfaces are GL textures (or multisampled renderbuffers) drawn into through
// framebuffer objects; the back buffer is an RGBA8 + depth/stencil framebuffer
// object, since framebuffer 0 is undefined without a window surface.
//
// Operations this back end does not carry yet answer empty values.
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceEmptyAnswer.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GLConstantBuffers.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

// A render surface of this back end: the base record followed by the GL names.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    uint32_t textureName = 0;
    uint32_t renderbufferName = 0;
    uint32_t internalFormat = 0;
    // Shared by a surface and the copies made of it for other texture IDs
    // (InitSurfaceFromExisting); the GL objects go with the last of them.
    int32_t* referenceCount = nullptr;
};

// Surface flag of a GL object made outside the device (the shell's). Not
// 0x400: render targets read that bit as multiview.
inline constexpr uint32_t kSurfaceExternalGLES = 0x800;

// The size a native surface is wrapped with.
struct NativeSurfaceSizeGLES
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1;
    bool external = false;
};

// A texture the device knows by texture ID. Render textures share the record
// of their surface's texture ID.
struct TextureGLES
{
    uint32_t name = 0;        // 0 until generated
    int64_t written = 0;      // barrier counter + 1 of the last shader write
    uint32_t target = 0x0DE1; // GL_TEXTURE_2D
    int32_t format = 3;       // format row
    int32_t width = 1;
    int32_t height = 1;
    int32_t depth = 1; // 6 for cube maps
    int32_t mipCount = 1;
    uint32_t internalFormat = 0;
    uint32_t imageFormat = 0; // GL format for random writes
    bool immutable = false;   // storage fixed by glTexStorage
    bool external = false;    // a GL name made outside the device: never deleted here
};

// The GL state records: the engine description as given, then its GL
// translation, made once when the device creates the record.
struct DeviceBlendState
{
    BlendStateDesc desc;
    // Per target: source and destination colour factor, source and destination
    // alpha factor, colour and alpha equation, equation kind (bit 0 min or max,
    // bit 1 an advanced equation).
    uint16_t gl[kMaxColorRenderTargets][7] = {};
    bool blendEnabled = false;
};
struct DeviceDepthState
{
    DepthStateDesc desc;
    uint16_t glCompare = 0;
};
struct DeviceRasterState
{
    RasterStateDesc desc;
};

// Empty answers for every operation without a base body.
class GfxDeviceGLESDefaults : public GfxThreadableDevice
{
public:
#define VELTO_GLES_DEFAULT_BASE(Ret, Name, Params, Args)
#define VELTO_GLES_DEFAULT_BREC(Ret, Name, Params, Args)
#define VELTO_GLES_DEFAULT_PURE(Ret, Name, Params, Args)                                                               \
    Ret Name Params override                                                                                           \
    {                                                                                                                  \
        static_cast<void>(std::forward_as_tuple Args);                                                                 \
        return GfxDeviceEmptyAnswer<Ret>();                                                                            \
    }
#define VELTO_GLES_DEFAULT_PREC(Ret, Name, Params, Args) VELTO_GLES_DEFAULT_PURE(Ret, Name, Params, Args)
#define VELTO_GLES_DEFAULT_SLOT(Index, Kind, Ret, Name, Params, Args) VELTO_GLES_DEFAULT_##Kind(Ret, Name, Params, Args)
    VELTO_GFX_DEVICE_SLOTS(VELTO_GLES_DEFAULT_SLOT)
    VELTO_GFX_THREADABLE_SLOTS(VELTO_GLES_DEFAULT_SLOT)
#undef VELTO_GLES_DEFAULT_SLOT
#undef VELTO_GLES_DEFAULT_PREC
#undef VELTO_GLES_DEFAULT_PURE
#undef VELTO_GLES_DEFAULT_BREC
#undef VELTO_GLES_DEFAULT_BASE
};

class GfxDeviceGLES : public GfxDeviceGLESDefaults
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    bool Init(int32_t level) override;
    void SetActiveContext(void* context) override;
    void ForgetCachedState() override;
    // Around native plug-in code: GL errors are reported as the plug-in's, and
    // afterwards nothing of the cached GL state is trusted.
    void BeforePluginEvent() override;
    void AfterPluginEvent() override;
    bool IsValidState() override;
    // A lost context is rebuilt with RecreateResources.
    bool HandleInvalidState() override;
    // Makes again what the device itself keeps in GL: the buffer pool is
    // emptied, the dynamic vertex buffer made anew, textures reloaded, each
    // context's framebuffers, copy programs and vertex array dropped, and the
    // current context entered again with its state re-issued.
    void RecreateResources() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void FinishCommands() override;

    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetViewport(const GfxRect& rect) override;
    GfxRect GetViewport() override { return m_Viewport; }
    void SetScissorRect(const GfxRect& rect) override;
    // Framebuffer sRGB follows the request where the context can switch it;
    // the request is reported only there.
    void SetSRGBWrite(bool enabled) override;
    bool GetSRGBWrite() override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorOn; }
    GfxRect GetScissorRect() override { return m_Scissor; }

    size_t GetRenderSurfaceRecordSize(bool isColor) override;
    bool CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) override;
    bool CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) override;
    // A surface shared with its copies loses its GL objects only with the
    // last of them; the others drop only their own texture ID's record.
    void DestroySurfaceObject(RenderSurfaceBase* surface) override;
    // The surface (a copy of another for a new texture ID) shares the GL
    // objects: one more reference, and the new ID gets a copy of the
    // previous ID's texture record.
    void InitSurfaceFromExisting(RenderSurfaceBase* surface, int32_t previousTextureID) override;
    // Registers a GL texture made outside the device under the surface's
    // texture ID (a new ID when there is no surface or it has none) and
    // answers the ID. The record takes the surface's size (1 x 1, format row
    // 3 without a surface); the device never deletes the name.
    int32_t WrapExternalSurface(RenderSurfaceBase* surface, uint32_t glName);
    // A surface over GL objects made outside the device (surface null: a new
    // record). With kSurfaceNoTextureBacking in flags only a placeholder of
    // the size is made.
    RenderSurfaceBase* CreateSurfaceFromNative(RenderSurfaceBase* surface, bool isColor, int32_t dimension,
                                               int32_t textureID, uint32_t renderbuffer, uint32_t internalFormat,
                                               uint32_t flags, const NativeSurfaceSizeGLES& size);
    // Sparse textures: storage in tiles committed as they are uploaded.
    // Where the driver has none the tile size is 1 x 1 and nothing is
    // registered.
    SparseTileSize CreateSparseTexture(int32_t textureID, int32_t width, int32_t height, int32_t format,
                                       int32_t mipCount) override;
    // Commits (data) or releases (no data) one tile of a registered sparse
    // texture below its mip count and uploads its pixels, clipped to the mip.
    void UploadSparseTextureTile(int32_t textureID, int32_t tileX, int32_t tileY, int32_t mipLevel, const void* data,
                                 size_t size, int32_t rowBytes) override;
    bool IsSparseTexture(int32_t textureID) const { return m_SparseTextures.count(textureID) != 0; }
    void ApplyRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    // Copies the active depth into the depth surface (by framebuffer blit,
    // over the rectangle both have); the colour surface is not used.
    void ResolveDepthIntoTexture(RenderSurfaceBase* colorSurface, RenderSurfaceBase* destination) override;
    // The surface's contents are not needed: when it is an active target and
    // the driver takes invalidations they are dropped as the target changes,
    // and its next bind does not load them.
    void DiscardContents(RenderSurfaceBase* surface) override;
    bool IsReadyToRender() override { return true; }
    // Half-float colour (format 2) where the context renders it, else the
    // default format.
    int32_t ResolveDefaultHDRRenderTextureFormat(bool linear) override;

    // Reads RGBA8 rows (bottom row first, as GL gives them) from the active
    // target; false outside it or without a context.
    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) override;
    // Reads a rectangle of the active target into a GfxReadbackImage at
    // (destX, destY); the part that falls outside the image is not written. Image
    // formats other than the one read go through the textures module's
    // conversion; formats no read-back can fill answer false.
    bool ReadbackImage(void* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX,
                       int32_t destinationY) override;
    // Copies a rectangle of the active target into mip 0 of a render
    // texture's texture at (0, 0): by copy, framebuffer blit, read-back or the
    // texture blitter, whichever the two formats allow. The part of the
    // rectangle outside the target or the texture is not copied (the rest
    // keeps its place); a back-buffer surface is never a destination.
    void GrabIntoRenderTexture(int32_t textureID, RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width,
                               int32_t height) override;

    // ---- State records. Equal descriptions give the same record, which lives
    // as long as the device; setting the current record makes no GL call.
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetForcedCullMode(int32_t mode) override;
    void SetInvertWinding(bool invert) override;
    void SetTransformWinding(bool odd) override;
    void BlendBarrier() override;
    const DeviceBlendState* CurrentBlendState() const { return m_CurrentBlend; }
    const DeviceRasterState* CurrentRasterState() const { return m_CurrentRaster; }

    // ---- Textures: records by texture ID, uploads with format fallback,
    // texture units and copies.
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override;
    void SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap, int32_t anisotropy,
                          bool hasMipmaps, int32_t settings, float mipBias, int32_t shadowSamplingMode) override;
    void RegisterNativeTexture(int32_t textureID, void* nativeTexture, int32_t dimension) override;
    bool UnregisterNativeTexture(int32_t textureID) override;
    void UploadTexture2D(int32_t textureID, int32_t dimension, const void* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTextureSubData2D(int32_t textureID, const void* data, size_t size, int32_t mipLevel, int32_t x,
                                int32_t y, int32_t width, int32_t height, int32_t format) override;
    // Six faces (+x, -x, +y, -y, +z, -z), each with its chain, faceDataSize
    // bytes apart.
    void UploadTextureCube(int32_t textureID, const void* data, size_t size, int32_t faceDataSize, int32_t edge,
                           int32_t format, int32_t mipCount, uint32_t flags) override;
    // Each level holds its depth's slices one after the other; no data makes
    // the storage only.
    void UploadTexture3D(int32_t textureID, const void* data, size_t size, int32_t width, int32_t height, int32_t depth,
                         int32_t format, int32_t mipCount, uint32_t flags) override;
    // sliceSize: the bytes of one slice's chain; the data holds depth slices.
    void UploadTexture2DArray(int32_t textureID, const void* data, size_t sliceSize, int32_t width, int32_t height,
                              int32_t depth, int32_t format, int32_t mipCount, uint32_t flags) override;
    // faceSize: the bytes of one face's chain; the data holds count x 6 faces.
    void UploadTextureCubeArray(int32_t textureID, const void* data, size_t faceSize, int32_t edge, int32_t count,
                                int32_t format, int32_t mipCount, uint32_t flags) override;
    void DeleteTexture(int32_t textureID) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void CopyTexture(int32_t source, int32_t destination) override;
    void CopyTextureSlice(int32_t source, int32_t sourceElement, int32_t sourceMip, int32_t destination,
                          int32_t destinationElement, int32_t destinationMip) override;
    void CopyTextureRegion(int32_t source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                           int32_t width, int32_t height, int32_t destination, int32_t destinationElement,
                           int32_t destinationMip, int32_t destinationX, int32_t destinationY) override;
    void* GetNativeTexturePointer(int32_t textureID) override;
    void SetTextureName(int32_t textureID, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    TextureGLES* FindTexture(int32_t textureID);
    // The engine format a texture of this format is uploaded as on this device.
    int32_t UploadFormatOf(int32_t format) const;
    // Binds a texture on a unit through the unit cache. samplerKind 0..3 are
    // the built-in samplers compute kernels use (point or bilinear, clamp or
    // repeat); 4 keeps the texture's own sampling.
    void BindTextureUnit(uint32_t name, uint32_t target, int32_t unit, int32_t samplerKind);

    // GPU programs: slot 50 builds GLSL kinds through the program factory.
    void DestroyGpuProgram(GpuProgram* program) override;
    void StoreWorldTransform(const Matrix4x4f& matrix) override;
    // Makes the program current (null clears it), uploads its packed values
    // and takes its built-in matrix locations; the next draw uploads the world
    // matrices into it.
    void SetGlslProgram(GlslGpuProgramGLES* program, const GpuProgramParameters* parameters, const uint8_t* values,
                        size_t size);
    GlslGpuProgramGLES* CurrentGlslProgram() const { return m_CurrentProgram; }
    // Makes a bare GL program current (the device's own copy programs): the
    // engine program's parameters and matrices no longer apply until it is
    // set again.
    void UseProgramGLES(uint32_t program, bool usesTessellation);
    // The vertex stage's GLSL program (which holds every stage) becomes current
    // with its record's parameters and values (GpuProgramParameterRecord per
    // stage); any other program clears the current one.
    void SetShadersThreadable(GpuProgram* const* programs, const void* const* parameterBuffers) override;
    // Programs reach this device through SetShadersThreadable only: logged as
    // an error, no other effect.
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              GpuProgramValueSource* source, const ShaderPropertySheet* sheet) override;
    // Uploads the values the sheet holds for the current program's parameters;
    // nothing without a current program.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    GLConstantBuffers& ConstantBuffers() { return *m_ConstantBuffers; }
    bool IsShaderActive(int32_t stage) override;
    // Binds the pending render targets and uploads the built-in matrices.
    void BeforeDrawCall() override;
    // Logs once when the current program's geometry stage reads another kind
    // of primitive than the draw's topology gives it.
    void CheckGeometryTopology(int32_t topology);
    // Desktop GL sizes points from the program only with program point size on.
    bool BeginPointSize(int32_t topology);
    void EndPointSize(bool began);
    // topology: 0 triangles, 1 triangle strip, 3 lines, 4 line strip, 5 points.
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;

    // Buffers and draws.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t mode) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    DynamicVBO* CreateDynamicVBO() override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount, const DrawRange* ranges,
                     int32_t rangeCount, VertexDeclaration* declaration, uint32_t channels) override;
    // The indirect draws take their counts from a compute buffer (by device
    // ID) at a byte offset: {count, instances, first, base instance}, and for
    // indexed draws {index count, instances, first index, base vertex, base
    // instance}. An unknown buffer, a misaligned offset or arguments past the
    // buffer's end draw nothing.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount, int32_t topology,
                             int32_t argumentsBufferID, uint32_t argumentsOffset, VertexDeclaration* declaration,
                             uint32_t channels) override;
    void DrawNullGeometryIndirect(int32_t topology, int32_t bufferID, uint32_t offset) override;
    void DrawProceduralIndexedIndirect(GfxBuffer* indexBuffer, int32_t topology, int32_t bufferID,
                                       uint32_t offset) override;
    // Points attribute k at the k-th channel of the mask that the declaration
    // provides and switches the other attributes (but 0) off.
    void SetVertexAttributes(uint32_t channelMask, const VertexDeclaration* declaration, const VertexStream* streams,
                             uint32_t firstVertex, int32_t streamCount, uint32_t defaultVertexCount);
    uint32_t EnabledAttributeMask() const { return m_Api.EnabledAttributes(); }

    // ---- Compute (needs the caps' compute support; otherwise nothing is made
    // or bound).
    void* CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(void*& program) override;
    void CreateComputeBuffer(int32_t id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(int32_t id) override;
    void SetComputeBufferData(int32_t id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(int32_t id, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounter(int32_t id, uint32_t value) override;
    void* GetNativeComputeBuffer(int32_t id) override;
    void CopyComputeBufferCount(int32_t source, int32_t destination, uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int32_t index, int32_t textureID) override;
    void SetRandomWriteTargetBuffer(int32_t index, int32_t bufferID) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() override { return m_RandomWriteHighIndex >= 0; }
    // resources is a ComputeProgramResources record.
    void ResolveComputeProgramResources(void* program, void* resources) override;
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, int32_t* outIDs) override;
    void DestroyComputeConstantBuffers(int32_t count, int32_t* ids) override;
    // A default-block uniform of the program by its location (offset); a
    // buffer index of 0 or more names a constant buffer, whose values reach
    // GL through UpdateComputeConstantBuffers instead.
    void SetComputeProgramUniform(void* program, int32_t bufferIndex, int32_t offset, const void* data,
                                  size_t size) override;
    // The buffers' bytes lie back to back in data in the order of ids; the
    // buffer at place i binds at uniform-buffer binding i (the program's
    // block i), uploaded first when its bit is set in dirtyMask.
    void UpdateComputeConstantBuffers(int32_t count, int32_t* ids, uint32_t dirtyMask, const uint8_t* data) override;
    // Binds the current compute program's resources by their place in the
    // lists, in the program's reflection order: the textures list holds its
    // sampled textures, then its texture images; the buffers list its buffer
    // parameters (storage blocks, buffer textures, counters), then its buffer
    // images. ID 0 binds nothing at its place.
    void UpdateComputeResources(int32_t textureCount, const int32_t* textures, int32_t bufferCount,
                                const int32_t* buffers) override;
    void SetComputeProgram(void* program) override;
    void DispatchComputeProgram(void* program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(void* program, int32_t bufferID, uint32_t offset) override;
    // What the compute program declares (null for no program).
    const GpuProgramParameters* ComputeProgramParameters(const void* program) const;
    // Binds a texture as an image at unit for reading and writing (all
    // layers, level 0) and marks it written.
    void BindImage(int32_t textureID, int32_t unit);
    // Sets one uniform of a compute program. kind: 0 float, 1 int, 2 unsigned;
    // rows x columns x arraySize elements are expected in size bytes.
    struct ComputeUniformGLES
    {
        int32_t kind = 0;
        int32_t location = -1;
        int32_t arraySize = 1;
        int32_t rows = 1;
        int32_t columns = 1;
    };
    void SetComputeUniform(void* program, const ComputeUniformGLES& uniform, const void* data, size_t size);
    // Binds a compute buffer as shader storage at binding (2147483647 or -1:
    // no storage binding; bit 31: as a buffer texture, bit 30: as a buffer
    // image, at the unit in the low 16 bits, through its texture view), its
    // counter at counterBinding (negative: none) in the shared counter table
    // at counterOffset.
    void BindStorageBuffer(int32_t id, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool preUse,
                           bool written);
    uint32_t ComputeProgramName(const void* program) const;

    // ---- Memory barriers: kinds 0..12 as the GL barrier bits in order.
    void IssueBarrierIfNeeded(int32_t kind, int64_t written);
    void FlushBarriers();
    int64_t BarrierCounter() const { return m_BarrierCounter; }

    // The back buffer: an offscreen framebuffer of the given size, colour RGBA8
    // and depth 24 + stencil 8, registered as the back-buffer surfaces.
    bool CreateBackBuffer(int32_t width, int32_t height);

    // ---- The shell's surfaces (ShellGraphicsServices.h). The shell makes
    // the GL objects of each display and keeps them; the device wraps them as
    // surfaces (kSurfaceExternalGLES) and never deletes them.
    //
    // Makes copies of the pair the back buffer: the default target of every
    // frame, drawn through framebuffer (0: one the cache makes for the pair;
    // the shell's own when it registered one). A back buffer the device made
    // itself is released first.
    void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
    void StoreBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    // The shell's framebuffer draws into the pair, in the current context.
    void RegisterExternalFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
    // The framebuffer registered or cached for the pair in the current
    // context (made when missing).
    uint32_t FramebufferForPair(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // Binds a framebuffer the shell names (target 0 draw, 1 read) through the
    // binding cache; the next draw binds the engine's targets again.
    void BindFramebufferForShell(int target, uint32_t framebuffer);
    // Copies the source surface over the system pair (scaled to its size)
    // and makes the pair the render targets.
    void BlitToSurfaces(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth);

    GLApi& Api() { return m_Api; }
    int32_t Level() const { return m_Level; }
    ContextRegistryGLES& Contexts() { return *m_Contexts; }
    // The framebuffer object that draws into the active targets.
    uint32_t ActiveFramebuffer() const { return m_ActiveFramebuffer; }

private:
    // The format row a grab reads a surface as, and whether the grab resolves
    // multisampling first.
    int32_t GrabSurfaceRow(const RenderSurfaceBase* surface) const;
    bool GrabNeedsResolve(const RenderSurfaceBase* source, int32_t sourceRow, int32_t destinationRow);
    // glReadPixels refuses a multisampled framebuffer: a read of one reads a
    // single-sampled copy of the rectangle (at the same coordinates), resolved
    // into a framebuffer of its own and bound for reading; framebuffer 0 when
    // the active target can be read as it is. The active targets must be
    // bound; the release binds again what was bound before.
    struct ResolvedRead
    {
        uint32_t framebuffer = 0;
        uint32_t color = 0;
        int32_t savedDraw = 0;
        int32_t savedRead = 0;
    };
    ResolvedRead ResolveActiveTargetForRead(const RenderSurfaceBase* color, int32_t x, int32_t y, int32_t width,
                                            int32_t height);
    void ReleaseResolvedRead(ResolvedRead& read);
    uint32_t FramebufferFor(const RenderTargetSetup& setup);
    // The framebuffer with the context that made it: the back buffer's
    // belongs to the master context, cached ones to the current context.
    GLObjectHandle GetOrCreateFramebuffer(const RenderTargetSetup& setup);
    // Binds the framebuffer for drawing and for reading.
    void BindFramebufferHandle(const GLObjectHandle& handle);
    void DeleteFramebuffersUsing(const RenderSurfaceGLES& surface);
    void MakeContextCurrent(void* handle);
    void BindActiveTargets();
    // Load actions (after the active targets were bound) and store actions
    // (before they change) of don't care invalidate the attachments.
    void ApplyLoadActions();
    void ApplyStoreActions();
    // Render textures that generate their mipmaps automatically get them when
    // a later setup is applied, after they were rendered into.
    void GeneratePendingMips();
    void InvalidateAttachments(uint32_t colorMask, bool depth);
    void ReleaseBackBuffer();
    void UploadObjectMatrix(int32_t slot, const Matrix4x4f& matrix);

    // Installs the default records (GL holds their state after a context
    // was acquired); with known false the next set of each applies in full.
    void ResetStateRecords(bool known);
    const DeviceBlendState* BlendWithWriteMask(const DeviceBlendState* state, uint8_t mask);
    void ApplyBlendTarget(int32_t target, const DeviceBlendState& state, const DeviceBlendState* previous, bool indexed,
                          bool justEnabled);
    void ApplyWinding();
    template <typename Desc>
    struct DescLess
    {
        bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
    };
    std::map<BlendStateDesc, std::unique_ptr<DeviceBlendState>, DescLess<BlendStateDesc>> m_BlendStates;
    std::map<DepthStateDesc, std::unique_ptr<DeviceDepthState>, DescLess<DepthStateDesc>> m_DepthStates;
    std::map<StencilStateDesc, std::unique_ptr<DeviceStencilState>, DescLess<StencilStateDesc>> m_StencilStates;
    std::map<RasterStateDesc, std::unique_ptr<DeviceRasterState>, DescLess<RasterStateDesc>> m_RasterStates;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    int32_t m_StencilRef = -1;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    const DeviceRasterState* m_RequestedRaster = nullptr;
    const DeviceBlendState* m_DefaultBlend = nullptr;
    const DeviceBlendState* m_NoColorWriteBlend = nullptr;
    const DeviceDepthState* m_DefaultDepth = nullptr;
    const DeviceStencilState* m_DefaultStencil = nullptr;
    const DeviceRasterState* m_DefaultRaster = nullptr;
    bool m_TransformWinding = false;

    TextureGLES& GetOrCreateTexture(int32_t textureID, int32_t dimension, bool generateName);
    void ForgetTexture(int32_t textureID, bool deleteGLTexture);
    void ForgetTextureUnitsHolding(uint32_t name);
    void ReleaseTextures();
    // The shape of an upload: a volume's depth (1 otherwise), the layers
    // (1, 6 cube faces, array slices, 6 x cubes) and the bytes from one
    // layer's start to the next (0: the layers' chains follow one another).
    struct TextureShapeGLES
    {
        int32_t width = 0;
        int32_t height = 0;
        int32_t depth = 1;
        int32_t layers = 1;
        size_t layerStride = 0;
    };
    // Uploads whole mip chains (layers x levels), converting or decompressing
    // what the GPU cannot take; answers the bytes uploaded. No data makes the
    // storage only.
    size_t UploadTextureData(TextureGLES& texture, int32_t format, const uint8_t* data, size_t size,
                             const TextureShapeGLES& shape, int32_t mipCount, bool sRGB);
    // The record of a texture about to be uploaded with a dimension, its GL
    // texture of that dimension's target (a new one when the old had another
    // target); null when the device cannot make such textures.
    TextureGLES* PrepareTextureUpload(int32_t textureID, int32_t dimension);
    bool CopyTextureChecks(TextureGLES*& source, TextureGLES*& destination, int32_t sourceID, int32_t destinationID);

    struct SparseTextureGLES
    {
        int32_t width = 0, height = 0;
        int32_t tileWidth = 1, tileHeight = 1, tileDepth = 1;
        int32_t format = 0;
    };
    std::map<int32_t, SparseTextureGLES> m_SparseTextures;
    std::unique_ptr<ContextRegistryGLES> m_Contexts;
    std::map<int32_t, std::unique_ptr<TextureGLES>> m_Textures;
    struct TextureUnitGLES
    {
        uint32_t name = 0xFFFFFFFFu;
        uint32_t samplerKind = 4;
        uint32_t target = 0;
    };
    TextureUnitGLES m_TextureUnits[GLApi::kMaxTextureUnits];
    int32_t m_UnitsInUse = 0;
    uint32_t m_BuiltinSamplers[4] = {};
    GLApi m_Api;
    int32_t m_Level = 0;
    GfxRect m_Viewport{};
    GfxRect m_Scissor{};
    bool m_ScissorOn = false;
    bool m_SRGBWriteRequested = false;
    bool m_SRGBWriteApplied = false;
    RenderTargetSetup m_ActiveSetup;
    std::vector<RenderSurfaceBase*> m_PendingMipSurfaces;
    uint32_t m_ActiveFramebuffer = 0;
    bool m_FramebufferDirty = true;
    uint32_t m_BackBufferFramebuffer = 0;
    // The back buffer's framebuffer is the shell's (or the cache's): never
    // deleted with the back buffer.
    bool m_BackBufferFramebufferBorrowed = false;
    GLObjectHandle m_ActiveFramebufferHandle;
    GLObjectHandle m_BackBufferHandle = GLObjectHandle::Default();
    GlslGpuProgramGLES* m_CurrentProgram = nullptr;
    const GpuProgramParameters* m_CurrentParameters = nullptr;
    std::unique_ptr<GLConstantBuffers> m_ConstantBuffers;
    // The value stream SetShaderPropertiesCopied writes, reused.
    std::vector<uint8_t> m_PropertyStream;
    struct ComputeBufferGLES
    {
        DataBufferGLES* data = nullptr;
        uint32_t count = 0;
        uint32_t stride = 0;
        uint32_t flags = 0;
        int64_t written = 0;
        DataBufferGLES* counter = nullptr;
        int32_t counterOffset = -1;
        int32_t counterBinding = -1;
        int32_t slot = -1;
        int64_t counterWritten = 0;
        // Texture ID of its buffer-texture view, 0 until first used as one.
        int32_t viewTextureID = 0;
        // The GL buffer the view reads (the data buffer is replaced when a
        // write finds it in flight).
        uint32_t viewBuffer = 0;
    };
    // The texture ID of the buffer's texture-buffer view, made on first use.
    int32_t BufferTextureView(ComputeBufferGLES& record);
    // Binds the random-write targets for a dispatch or a draw.
    void BindRandomWriteTargets();
    struct ComputeConstantBufferGLES
    {
        DataBufferGLES* data = nullptr;
        uint32_t size = 0;
    };
    std::map<int32_t, ComputeConstantBufferGLES> m_ComputeConstantBuffers;
    void* m_CurrentComputeProgram = nullptr;
    int32_t m_RandomWriteTextures[8] = {};
    ComputeBufferGLES* FindComputeBuffer(int32_t id);
    // Binds the compute buffer's storage as the draw-indirect buffer when it
    // holds argumentBytes at offset; the draw's barriers are allowed through.
    bool BindDrawArguments(int32_t id, uint32_t offset, size_t argumentBytes);
    void ReleaseComputeResources();
    std::map<int32_t, ComputeBufferGLES> m_ComputeBuffers;
    static constexpr int32_t kCounterSlots = 256;
    DataBufferGLES* m_CounterTable = nullptr;
    ComputeBufferGLES* m_CounterSlotOwner[kCounterSlots] = {};
    int32_t m_RandomWriteBuffers[8] = {};
    int32_t m_RandomWriteHighIndex = -1;
    int64_t m_BarrierCounter = 0;
    int64_t m_LastBarrier[13] = {};
    uint32_t m_PendingBarriers = 0;
    uint32_t m_AllowedBarriers = 0x3C2F;
    // The current program's object-to-world and world-to-object uniforms.
    ObjectMatrixSlot m_ObjectMatrixSlots[2];
    bool m_TransformDirty = false;
    std::unique_ptr<VertexDeclarationCacheGLES> m_VertexDeclarations;
};

// The device factory's creator for renderers 8 (ES 2), 11 (ES 3) and 17
// (desktop core); null when the context cannot be made at the level.
GfxDevice* CreateGfxDeviceGLES(int32_t renderer, uint32_t flag);
// Enters the creator in the device factory for the GL renderers.
void RegisterGfxDeviceGLES();
// The live OpenGL ES device, or null (none made, or another back end).
GfxDeviceGLES* LiveGfxDeviceGLES();
// Registers the back end's owner services: the graphics device and the
// shell's render surfaces (ShellGraphicsServices.h); the creator too.
void RegisterGfxDeviceGLESServices();
void UnregisterGfxDeviceGLESServices();
