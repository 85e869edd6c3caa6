#pragma once
// GLApi: the one GL back-end object. It holds the entry-point table (every GL
// call of the back end goes through it), the API level the device targets and
// the driver queries on extensions and version strings. The table is filled
// once, on the thread that owns the GL context, after the context is current.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengles/GLTranslation.h"

struct GraphicsCaps;

// A GL object that contexts do not share (framebuffers, vertex arrays): its
// name and the native context that made it. A handle of another context is
// never bound by its number, which could name an unrelated object there.
struct GLObjectHandle
{
    static constexpr uintptr_t kNoContext = static_cast<uintptr_t>(0xDEADDEADDEADDEADull);
    static constexpr uintptr_t kAnyContext = ~static_cast<uintptr_t>(0);
    uint32_t name = 0xFFFFFFFFu;
    uintptr_t context = kNoContext;

    // Object 0 (framebuffer or vertex array) of whichever context is current.
    static GLObjectHandle Default() { return GLObjectHandle{0, kAnyContext}; }
    static GLObjectHandle Of(uint32_t name, const void* context)
    {
        return GLObjectHandle{name, reinterpret_cast<uintptr_t>(context)};
    }
    bool IsEmpty() const { return name == 0xFFFFFFFFu && context == kNoContext; }
    bool operator==(const GLObjectHandle&) const = default;
};

// A stencil record as the device builds it: the engine description and the
// GL translation of front compare, pass, fail, depth-fail, then the back.
struct DeviceStencilState
{
    StencilStateDesc desc;
    uint16_t gl[8] = {};
};

// The GL version the back end targets: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1
// with the extension pack, 5..12 desktop core 3.2 .. 4.5.
enum GLApiLevel : int32_t
{
    kGLApiLevelNone = 0,
    kGLApiLevelES20 = 1,
    kGLApiLevelES30 = 2,
    kGLApiLevelES31 = 3,
    kGLApiLevelES31AEP = 4,
    kGLApiLevelCore32 = 5,
    kGLApiLevelCore33 = 6,
    kGLApiLevelCore40 = 7,
    kGLApiLevelCore41 = 8,
    kGLApiLevelCore42 = 9,
    kGLApiLevelCore43 = 10,
    kGLApiLevelCore44 = 11,
    kGLApiLevelCore45 = 12,
};

inline bool IsGLApiLevelES(int32_t level)
{
    return level >= kGLApiLevelES20 && level <= kGLApiLevelES31AEP;
}
inline bool IsGLApiLevelDesktop(int32_t level)
{
    return level >= kGLApiLevelCore32 && level <= kGLApiLevelCore45;
}
// " <OpenGL ES 3.0>" and the like; with clamped, the "(no extensions)" form.
// " <OpenGL>" for a level outside 1..12.
const char* GLApiLevelLabel(int32_t level, bool clamped);
// GL shader type and display name of a stage (0 vertex .. 5 compute); 0 and
// "unknown shader" outside.
uint32_t GLShaderStageType(int32_t stage);
const char* GLShaderStageName(int32_t stage);

// The address of a GL function exported by the running process, or null. The
// process image is opened once (thread-safe) and kept.
void* GetGLProcAddress(const char* name);

// The caps report the core debug interface (messages and object labels of
// the debug extension, not the older marker and label extensions): the
// debug-label extension at a level above ES 2.0.
bool GLHasCoreDebugInterface(const GraphicsCaps& caps, int32_t level);

// What the bound draw framebuffer is made of, as GetFramebufferBits reads it;
// 0 for whatever was not read.
struct GLFramebufferBits
{
    int32_t red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    // Where the caps report multisampling.
    int32_t samples = 0, sampleBuffers = 0;
    // Where the driver has coverage sampling (GL_NV_coverage_sample).
    int32_t coverageSamples = 0, coverageBuffers = 0;
};

class GLApi
{
public:
#define VELTO_GL_DECLARE_ENTRY(Name, Type) Type Name = nullptr;
    VELTO_GL_CORE_ENTRY_POINTS(VELTO_GL_DECLARE_ENTRY)
    VELTO_GL_EXTRA_ENTRY_POINTS(VELTO_GL_DECLARE_ENTRY)
#undef VELTO_GL_DECLARE_ENTRY

    // Fills the table for the requested level: core names, then the fallbacks
    // to suffixed names in their fixed order. Missing functions stay null.
    void LoadEntryPoints(int32_t level);

    // The level extension queries read (the requested level until the caps
    // settle it).
    int32_t GetLevel() const
    {
        return m_Level;
    }
    void SetLevel(int32_t level)
    {
        m_Level = level;
    }

    // False for every name under "-no-extensions". At level 1 the first
    // occurrence in the single string must end at a space or the end; at other
    // levels the indexed list is compared exactly. The driver's list is read
    // once per level (again after LoadEntryPoints) and kept.
    bool HasExtension(const char* name) const;
    // Level 1: the driver's string as it is; otherwise " name" per extension.
    std::string GetExtensionsString() const;
    // 0 vendor, 1 renderer, 2 version, 3 extensions; empty when the driver has none.
    std::string GetDriverString(int32_t which) const;

    // ---- The binding cache: calls that would change nothing are skipped while
    // the cache is on (it is off until AcquireContext re-issued the state).
    enum GLCap : int32_t
    {
        kCapBlend = 0,
        kCapCullFace = 1,
        kCapDepthTest = 4,
        kCapDither = 5,
        kCapFramebufferSRGB = 6,
        kCapMultisample = 8,
        kCapPolygonOffsetFill = 9,
        kCapPolygonOffsetLine = 10,
        kCapAlphaToCoverage = 12,
        kCapScissorTest = 13,
        kCapStencilTest = 14,
        kCapCubeMapSeamless = 15,
        kCapProgramPointSize = 16,
        kCapCount = 17,
    };
    static constexpr int32_t kMaxTextureUnits = 32;
    static constexpr uint32_t kUnknownName = 0xFFFFFFFFu;

    // Re-issues the whole state GL is assumed to be in, then turns the cache
    // on. defaultVertexArray is the current context's own vertex array, bound
    // again at the end where vertex arrays exist.
    void AcquireContext(const GLObjectHandle& defaultVertexArray = GLObjectHandle::Default());
    bool CacheEnabled() const
    {
        return m_CacheEnabled;
    }

    void UseProgram(uint32_t program, bool usesTessellation);
    // Vertices per patch of a tessellated draw; a repeated count is skipped.
    void SetPatchVertices(int32_t count);
    uint32_t CurrentProgram() const
    {
        return m_CurrentProgram;
    }
    bool ProgramUsesTessellation() const
    {
        return m_ProgramUsesTessellation;
    }
    void EnableCap(int32_t cap);
    void DisableCap(int32_t cap);
    bool IsCapEnabled(int32_t cap) const
    {
        return (m_EnabledCaps & (1u << cap)) != 0;
    }
    void SetActiveTextureUnit(int32_t unit);
    int32_t ActiveTextureUnit() const
    {
        return m_ActiveTextureUnit;
    }
    // On the active unit; the target is not compared.
    void BindTexture(uint32_t name, uint32_t target);
    void BindTextureOnUnit(int32_t unit, uint32_t name, uint32_t target);
    uint32_t TextureOnUnit(int32_t unit) const;
    uint32_t TextureTargetOnUnit(int32_t unit) const;
    // Unbinds the texture from every unit that holds it (the active unit is
    // kept), then deletes it; the name becomes kUnknownName.
    void DeleteTexture(uint32_t& name);
    // 0 off, 1 front, 2 back; other values are only recorded.
    void SetCullMode(int32_t mode);
    int32_t CullMode() const
    {
        return m_CullMode;
    }
    // Sampler objects per unit; nothing is called for the one bound already.
    void BindSampler(int32_t unit, uint32_t sampler);
    uint32_t SamplerOnUnit(int32_t unit) const;
    // Lines instead of filled polygons. Only where the context has polygon
    // modes (desktop levels); elsewhere nothing happens.
    void SetWireframe(bool enabled);
    bool Wireframe() const
    {
        return m_Wireframe;
    }
    // Enables GL_CLIP_DISTANCE0 + bit for each set bit, switching only the
    // bits that change. Only where the context has clip distances.
    void SetClipDistances(uint32_t mask);
    uint32_t ClipDistanceMask() const
    {
        return m_ClipDistanceMask;
    }
    // Stencil test, both faces' function and operations and the write mask.
    // The record last applied with the same reference is skipped even with
    // the cache off: a record never changes.
    void ApplyStencilState(const DeviceStencilState* state, int32_t reference);

    // ---- Framebuffer bindings: which 0 draw, 1 read. Where the context has
    // one binding for both, a bind records both. A handle of another context
    // than the current one is bound as 0xFFFFFFFF, which GL refuses.
    void SetCurrentContext(const void* context);
    uintptr_t CurrentContext() const
    {
        return m_ContextIdentity;
    }
    void BindFramebuffer(int32_t which, const GLObjectHandle& handle);
    const GLObjectHandle& GetFramebuffer(int32_t which) const
    {
        return m_Framebuffer[which == 1 ? 1 : 0];
    }
    // A new framebuffer name of the current context.
    GLObjectHandle GenFramebuffer();
    // Binds fallback (framebuffer 0 when fallback is the handle itself)
    // wherever the handle is bound, deletes it and empties the handle.
    void DeleteFramebuffer(GLObjectHandle& handle, const GLObjectHandle& fallback);
    // The next bind of each binding reaches GL whatever it binds (after code
    // outside the cache may have bound another framebuffer).
    void ForgetFramebufferBindings();

    // ---- Vertex arrays, tagged like framebuffers: a handle of another
    // context than the current one is bound as 0xFFFFFFFF. Array 0 is bound
    // once whatever its tag.
    void BindVertexArray(const GLObjectHandle& handle);
    const GLObjectHandle& GetVertexArray() const
    {
        return m_VertexArray;
    }
    const GLObjectHandle& DefaultVertexArray() const
    {
        return m_DefaultVertexArray;
    }
    // False for another context's handle (GL is asked about 0xFFFFFFFF).
    bool IsVertexArray(const GLObjectHandle& handle) const;
    // A new vertex array name of the current context.
    GLObjectHandle GenVertexArray();
    // Deletes the array (another context's name becomes 0xFFFFFFFF, which GL
    // ignores) and empties the handle. Deleting the bound array leaves GL on
    // array 0, and the record follows.
    void DeleteVertexArray(GLObjectHandle& handle);

    // ---- Buffer bindings and vertex attributes. Binding indices: 0 element
    // array, 1 array, 2 copy write, 3 copy read.
    void BindIndexBuffer(uint32_t buffer);
    void BindArrayBuffer(uint32_t buffer);
    void BindUniformBuffer(int32_t slot, uint32_t buffer);
    uint32_t BoundBuffer(int32_t index) const
    {
        return m_BoundBuffer[index];
    }
    // kind: 0 float, 1 normalized, 2 integer. format: 0 float, 1 half, 2
    // colour bytes, 3 signed bytes, 4 unsigned 32-bit integers. An attribute
    // set up exactly as last time makes no call.
    void SetVertexAttribute(int32_t index, uint32_t buffer, int32_t kind, int32_t components, int32_t format,
                            uint32_t stride, uintptr_t pointer);
    void DisableVertexAttribute(int32_t index);
    uint32_t EnabledAttributes() const
    {
        return m_EnabledAttributes;
    }

    // ---- Draws (mode is a GL primitive mode). The instanced entry points
    // serve only counts above 1; a driver without instancing draws once.
    void DrawArrays(uint32_t mode, int32_t firstVertex, int32_t vertexCount, int32_t instanceCount);
    // 16-bit indices. The base-vertex forms serve only a non-zero base vertex;
    // the caller passes 0 where the driver has none.
    void DrawElements(uint32_t mode, const void* indices, int32_t indexCount, int32_t baseVertex,
                      int32_t instanceCount);

    // Clears the buffers of the GL bits (nothing for none) with the clear
    // values of those bits; alphaOnly masks the colour channels around it.
    void ClearBuffers(uint32_t bits, const float color[4], bool alphaOnly, int32_t stencil, float depth);
    // The colour attachments the bound framebuffer draws into; a count of 0
    // draws into none. Nothing without the entry point.
    void SetDrawBuffers(int32_t count, const uint32_t* buffers);

    // ---- Debug annotations. Object kinds: 0 buffer, 1 shader, 2 program, 3
    // vertex array, 4 query, 5 transform feedback, 6 sampler, 7 texture, 8
    // renderbuffer, 9 framebuffer (the label namespaces of the translation).
    // Text in the GL debug output (an application notification) where the
    // caps report the core debug interface; nothing elsewhere.
    void InsertDebugMarker(const char* text);
    // Only where the caps report object labels: through the core debug
    // interface, else the label extension; nothing for an unknown kind.
    void SetObjectLabel(int32_t kind, uint32_t name, const char* text);
    // The label as GL holds it, terminated within bufferSize; where no label
    // can be read, an empty text and length 0.
    void GetObjectLabel(int32_t kind, uint32_t name, int32_t bufferSize, int32_t* length, char* text) const;
    // The bound draw framebuffer's channel, depth and stencil bits, and its
    // samples where the caps have them.
    GLFramebufferBits GetFramebufferBits() const;

    // ---- Translation of engine values into GL enums, built once the caps
    // and the level are settled.
    void BuildTranslation(const GraphicsCaps& caps)
    {
        m_Translation.Build(caps, m_Level);
    }
    const GLTranslation& Translation() const
    {
        return m_Translation;
    }

    // ---- Textures. Every call that must bind a texture binds it on the
    // active unit and puts the unit's previous binding back, so callers never
    // see a changed binding. row is a GLTranslation format row.
    uint32_t GenTexture();
    uint32_t CreateTexture(uint32_t target, int32_t row, int32_t mipCount, int32_t width, int32_t height,
                           int32_t depth);
    // Allocates storage (immutable when the row asks for it, else level 0
    // with the chain generated); answers the mip count actually used, which
    // stops where block formats cannot go smaller.
    int32_t AllocateTexture(uint32_t name, uint32_t target, int32_t row, int32_t mipCount, int32_t width,
                            int32_t height, int32_t depth);
    // Fills one level of one face (cube maps) or layer (arrays).
    void UploadTextureLevel(uint32_t name, uint32_t target, int32_t face, int32_t row, int32_t level, int32_t width,
                            int32_t height, int32_t depth, size_t size, const void* data);
    void UpdateTextureRegion(uint32_t name, uint32_t target, int32_t row, int32_t level, int32_t x, int32_t y,
                             int32_t z, int32_t width, int32_t height, int32_t depth, size_t size, const void* data);
    struct TextureLocation
    {
        uint32_t name = 0;
        uint32_t target = 0;
        int32_t level = 0;
        int32_t x = 0, y = 0, z = 0;
    };
    // Per layer and mip j: glCopyImageSubData with levels advanced by j and
    // sizes halved j times (depth too for 3D sources). Nothing without image
    // copies.
    void CopyTextureRegion(const TextureLocation& source, const TextureLocation& destination, int32_t width,
                           int32_t height, int32_t depth, int32_t layerCount, int32_t mipCount);
    void GenerateMipmaps(uint32_t name, uint32_t target);
    // Makes name a buffer texture over the GL buffer in the row's format
    // (the unit's binding is kept).
    void CreateBufferTexture(uint32_t name, int32_t row, uint32_t buffer);
    // Sparse storage for the bound texture: the driver's tile size for the
    // row's format, then the storage and the number of levels that are
    // sparse; the mip tail below them is committed at once. A size that is
    // not a whole number of tiles is refused with an error; false also where
    // the driver has no sparse textures.
    bool CreateSparseTexture(uint32_t target, int32_t row, int32_t mipCount, int32_t width, int32_t height,
                             int32_t& tileWidth, int32_t& tileHeight, int32_t& sparseLevels);
    void CommitTexturePages(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width,
                            int32_t height, int32_t depth, bool commit);
    // The texture must be bound. filter 0 point, 1 bilinear, 2 trilinear; wrap
    // 0 repeat, 1 clamp; compareMode 0 compare, 1 none, others unchanged;
    // decode 0 sRGB decode, 1 skip.
    void SetTextureSampling(uint32_t target, int32_t filter, int32_t wrap, int32_t anisotropy, bool hasMipmaps,
                            int32_t compareMode, float mipBias, int32_t decodeMode);
    void SetTextureSwizzle(uint32_t target, uint32_t layout);
    uint32_t CreateSampler(int32_t filter, int32_t wrap, int32_t anisotropy);
    void DeleteSampler(uint32_t& name);
    uint32_t GetTextureTarget(int32_t dimension, uint32_t name) const;
    // Binds name on the active unit for some work and answers what the unit
    // held before; RestoreAfterWork puts that back.
    struct SavedTextureBinding
    {
        uint32_t name;
        uint32_t target;
    };
    SavedTextureBinding BindForWork(uint32_t name, uint32_t target);
    void RestoreAfterWork(const SavedTextureBinding& saved);

    // ---- Framebuffers. Binds the framebuffer for the check and the previous
    // one again; with flag bit 0 an incomplete one is reported with its
    // attachments. True only for a complete framebuffer.
    bool CheckFramebuffer(uint32_t framebuffer, uint32_t flags);
    // A renderbuffer of the format row's internal format; multisampled when
    // samples is above 1 and the context has multisampling. Renderbuffer
    // bindings are not cached: the binding is 0 afterwards.
    uint32_t CreateRenderbuffer(int32_t samples, int32_t row, int32_t width, int32_t height);
    // Ignores 0 and kUnknownName; leaves the name kUnknownName.
    void DeleteRenderbuffer(uint32_t& name);
    // Blits a rectangle of source (read buffer by readIndex, 1 keeps the
    // current one) into destination; rectangles are x, y, width, height.
    // bitsIndex picks colour, depth, stencil or colour and depth. A scaled blit
    // from a multisampled source, where the driver cannot scale while it
    // resolves, resolves into intermediate (the caller's framebuffer, at least
    // the source rectangle's size) first. The draw and read bindings and the
    // read buffer are restored. Without blits, a GL ES 2 driver's resolve
    // extension does an unmoved colour resolve of a multisampled source.
    void BlitFramebuffer(uint32_t source, int32_t readIndex, uint32_t destination, uint32_t intermediate,
                         const GfxRect& sourceRect, const GfxRect& destinationRect, int32_t bitsIndex);
    // An unscaled blit of (0, 0, width, height); nothing without blits.
    void CopyFramebuffer(uint32_t source, int32_t readIndex, uint32_t destination, int32_t width, int32_t height,
                         int32_t bitsIndex);

    // ---- Shaders and programs. Stages: 0 vertex, 1 hull, 2 domain, 3 geometry,
    // 4 fragment, 5 compute. A failed check reports the driver's log, deletes
    // the object and leaves its name kUnknownName.
    uint32_t CompileShader(int32_t stage, const char* source);
    bool CheckShader(uint32_t& shader);
    void DeleteShader(uint32_t& shader);
    uint32_t CreateProgram();
    // Attaches each non-zero shader in the order given.
    uint32_t CreateProgramWithShaders(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
                                      uint32_t fragment);
    uint32_t CreateComputeProgram(uint32_t compute);
    void LinkProgram(uint32_t program);
    bool CheckProgram(uint32_t& program);
    // Deleting the bound program leaves the cache at program 0, so the next
    // UseProgram of any program reaches GL.
    void DeleteProgram(uint32_t& program);

    // ---- Raw buffer calls. Target index: 0 element array, 1 array, 2 copy
    // write. The buffer is bound for the call (BindBufferForUpdate) and stays
    // bound, recorded like every other binding; a copy-write call on a buffer
    // the records show bound as element array or array uses that target and
    // binds nothing (TargetForUpdate).
    uint32_t CreateBuffer(uint32_t targetIndex, size_t size, const void* data, uint32_t usage);
    uint32_t BufferData(uint32_t name, uint32_t targetIndex, size_t size, const void* data, uint32_t usage);
    void BufferSubData(uint32_t name, uint32_t targetIndex, size_t offset, size_t size, const void* data);
    void* MapBuffer(uint32_t name, uint32_t targetIndex, size_t offset, size_t length, uint32_t access);
    void UnmapBuffer(uint32_t name, uint32_t targetIndex);
    void FlushMappedRange(uint32_t name, uint32_t targetIndex, size_t offset, size_t length);
    // Both under one update binding: the end of every mapped write.
    void FlushMappedRangeAndUnmap(uint32_t name, uint32_t targetIndex, size_t offset, size_t length);
    void CopyBuffer(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset, size_t size);
    // Zeroes the first size bytes (rounded down to whole words) through a map.
    void ZeroBuffer(uint32_t name, uint32_t targetIndex, size_t size);
    void DeleteBuffer(uint32_t& name);
    void BindBufferForUpdate(uint32_t targetIndex, uint32_t name);
    void UnbindBufferForUpdate(uint32_t targetIndex)
    {
        BindBufferForUpdate(targetIndex, 0);
    }
    // The target a raw call on the buffer uses: the update target of the
    // index, bound for the call, or a target that already holds the buffer.
    uint32_t TargetForUpdate(uint32_t targetIndex, uint32_t name);

private:
    // A suffixed name of an extension the driver reported: the process image
    // first, then EGL's lookup (which must not be asked for unreported names,
    // since it hands out stubs for anything).
    static void* LookupExtensionFunction(const char* name);
    // BlitFramebuffer's path for drivers without blits.
    void ResolveWithoutBlit(uint32_t source, uint32_t destination, const GfxRect& sourceRect,
                            const GfxRect& destinationRect, int32_t bitsIndex);
    // Both copy paths: keeps the draw and read framebuffer bindings in
    // savedDraw and savedRead, binds source for drawing and returns its
    // sample count (the query reads the draw framebuffer).
    int32_t SaveBindingsAndQuerySamples(uint32_t source, int32_t& savedDraw, int32_t& savedRead);
    GLTranslation m_Translation;

    int32_t m_Level = kGLApiLevelNone;
    // The driver's extensions as HasExtension last read them, for the level
    // they were read at (kGLApiLevelNone: not read yet).
    mutable int32_t m_CachedExtensionsLevel = kGLApiLevelNone;
    mutable std::string m_CachedExtensionString;
    mutable std::vector<std::string> m_CachedExtensions;
    bool m_CacheEnabled = false;
    uint32_t m_CurrentProgram = 0;
    bool m_ProgramUsesTessellation = false;
    uint32_t m_EnabledCaps = 0;
    int32_t m_ActiveTextureUnit = -1;
    uint32_t m_TextureName[kMaxTextureUnits] = {};
    uint32_t m_TextureTarget[kMaxTextureUnits] = {};
    int32_t m_CullMode = 0;
    uint32_t m_SamplerName[kMaxTextureUnits] = {};
    bool m_Wireframe = false;
    uint32_t m_ClipDistanceMask = 0;
    int32_t m_PatchVertices = -1;
    const DeviceStencilState* m_StencilState = nullptr;
    int32_t m_StencilRef = -1;
    uintptr_t m_ContextIdentity = GLObjectHandle::kNoContext;
    GLObjectHandle m_Framebuffer[2] = {GLObjectHandle::Default(), GLObjectHandle::Default()};
    GLObjectHandle m_VertexArray = GLObjectHandle::Default();
    GLObjectHandle m_DefaultVertexArray = GLObjectHandle::Default();
    // The name GL is given for a tagged handle: its own for object 0, "any"
    // and the current context, else 0xFFFFFFFF.
    uint32_t GLNameFor(const GLObjectHandle& handle) const;
    static constexpr int32_t kBufferBindings = 4;
    static constexpr int32_t kUniformBufferSlots = 64;
    static constexpr int32_t kAttributeCount = 16;
    uint32_t m_BoundBuffer[kBufferBindings] = {};
    uint32_t m_UniformBuffer[kUniformBufferSlots] = {};
    struct AttributeRecord
    {
        uintptr_t pointer = 0;
        uint32_t stride = 0;
        uint32_t buffer = 0;
        uint32_t key = 0;
        bool operator==(const AttributeRecord&) const = default;
    };
    AttributeRecord m_Attributes[kAttributeCount] = {};
    uint32_t m_EnabledAttributes = 0;
};
