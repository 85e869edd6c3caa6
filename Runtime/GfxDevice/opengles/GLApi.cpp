/*
 * Looks up GL entry points by name and wraps the calls in a record of the state last set, so that
 * a repeated request does not reach the driver. LoadEntryPoints comes first, since the wrappers
 * call through the pointers it stores and HasExtension depends on the level it records.
 * AcquireContext then brings a newly current context and the records to one known baseline with
 * the cache switched off, and switches it on as its last step. From there a typical setter
 * compares with its record, updates it and calls GL, so GL state changed around these wrappers
 * leaves the records stale. Framebuffers and vertex arrays travel as handles that carry a context
 * identity, which GLNameFor turns into a usable name.
 */
#include "Runtime/GfxDevice/opengles/GLApi.h"

#include <dlfcn.h>

#include <EGL/egl.h>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/Utilities/CommandLine.h"

namespace
{
// Indexed by level - 1, so the order must follow the level numbers: 1 to 4 are the ES levels and 5
// to 12 the desktop ones. The clamped table below must keep the same order.
const char* const kGLApiLevelLabels[12] = {" <OpenGL ES 2.0>",     " <OpenGL ES 3.0>", " <OpenGL ES 3.1>",
                                           " <OpenGL ES 3.1 AEP>", " <OpenGL 3.2>",    " <OpenGL 3.3>",
                                           " <OpenGL 4.0>",        " <OpenGL 4.1>",    " <OpenGL 4.2>",
                                           " <OpenGL 4.3>",        " <OpenGL 4.4>",    " <OpenGL 4.5>"};
const char* const kGLApiLevelClampedLabels[12] = {
    " <OpenGL ES 2.0 (no extensions)>",     " <OpenGL ES 3.0 (no extensions)>", " <OpenGL ES 3.1 (no extensions)>",
    " <OpenGL ES 3.1 AEP (no extensions)>", " <OpenGL 3.2 (no extensions)>",    " <OpenGL 3.3 (no extensions)>",
    " <OpenGL 4.0 (no extensions)>",        " <OpenGL 4.1 (no extensions)>",    " <OpenGL 4.2 (no extensions)>",
    " <OpenGL 4.3 (no extensions)>",        " <OpenGL 4.4 (no extensions)>",    " <OpenGL 4.5 (no extensions)>"};

// Guards the single dlopen, so threads racing on their first lookup share one handle. The handle
// is not closed here, which keeps looked-up addresses usable.
std::once_flag g_GLApiProcessImageOnce;
void* g_GLApiProcessImage = nullptr;

template <typename T>
void GLApiStore(T& slot, void* address)
{
    // A null address is stored too: when the table is loaded again, an entry the new lookup lacks
    // does not keep its old pointer.
    slot = reinterpret_cast<T>(address);
}

// Stores the first name the lookup finds, when the slot is still empty.
template <typename T>
void GLApiFillIfEmpty(T& slot, void* address)
{
    // The order of calls on one slot is therefore an order of preference, and a failed lookup
    // leaves the slot open for the next name.
    if (slot == nullptr && address != nullptr)
        GLApiStore(slot, address);
}
} // namespace

const char* GLApiLevelLabel(int32_t level, bool clamped)
{
    // Level 5 unclamped reads index 4 and gives " <OpenGL 3.2>"; 0 or 13 would index outside the
    // tables and gets the label without a version.
    if (level < 1 || level > 12)
        return " <OpenGL>";
    return clamped ? kGLApiLevelClampedLabels[level - 1] : kGLApiLevelLabels[level - 1];
}

void* GetGLProcAddress(const char* name)
{
    // A null path opens the running program itself, so dlsym searches the program and the
    // libraries in its global scope. A GL function is found here only if a library exporting it is
    // among them.
    std::call_once(g_GLApiProcessImageOnce, [] { g_GLApiProcessImage = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL); });
    if (g_GLApiProcessImage == nullptr || name == nullptr)
        return nullptr;
    return dlsym(g_GLApiProcessImage, name);
}

// Asks the process image first and EGL second. eglGetProcAddress may return a non-null address for
// a function the driver does not support, so a result is no proof of support; LoadEntryPoints uses
// this lookup only behind an extension test.
void* GLApi::LookupExtensionFunction(const char* name)
{
    if (void* address = GetGLProcAddress(name))
        return address;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// Works in two passes: the core names are stored unconditionally, then suffixed names fill slots
// that stayed empty. The core pass must come first because HasExtension calls glGetString,
// glGetIntegerv and glGetStringi through this same table. The extension answers also need a
// current context. A level recorded earlier is kept: the branches below follow the argument, while
// HasExtension follows m_Level.
void GLApi::LoadEntryPoints(int32_t level)
{
    if (m_Level == kGLApiLevelNone)
        m_Level = level;
    // A new table may talk to another driver: its extensions are read anew.
    m_CachedExtensionsLevel = kGLApiLevelNone;
// The member's name doubles as the symbol looked up, so a member in the list must be spelled
// exactly like its GL function. A symbol that is not found stores null, which the fills below read
// as an empty slot.
#define VELTO_GL_LOAD_ENTRY(Name, Type) GLApiStore(Name, GetGLProcAddress(#Name));
    VELTO_GL_CORE_ENTRY_POINTS(VELTO_GL_LOAD_ENTRY)
#undef VELTO_GL_LOAD_ENTRY

    auto ext = [this](const char* extension) { return HasExtension(extension); };
    auto find = [](const char* name) { return LookupExtensionFunction(name); };

    if (ext("GL_ARB_draw_buffers_blend"))
    {
        GLApiFillIfEmpty(glBlendFuncSeparatei, find("glBlendFuncSeparateiARB"));
        GLApiFillIfEmpty(glBlendEquationi, find("glBlendEquationiARB"));
        GLApiFillIfEmpty(glBlendEquationSeparatei, find("glBlendEquationSeparateiARB"));
    }
    // The suffixed multisample storage replaces the core one whenever the
    // process exports it; only the process image is asked, no extension
    // guarding this row.
    if (void* address = GetGLProcAddress("glRenderbufferStorageMultisampleEXT"))
        GLApiStore(glRenderbufferStorageMultisample, address);
    // The process image is tried for the EXT and then the IMG name before EGL is involved. The
    // null test in the third step also spares the extension query once the slot is filled.
    GLApiFillIfEmpty(glFramebufferTexture2DMultisample, GetGLProcAddress("glFramebufferTexture2DMultisampleEXT"));
    GLApiFillIfEmpty(glFramebufferTexture2DMultisample, GetGLProcAddress("glFramebufferTexture2DMultisampleIMG"));
    if (glFramebufferTexture2DMultisample == nullptr && ext("GL_EXT_multisampled_render_to_texture"))
        GLApiFillIfEmpty(glFramebufferTexture2DMultisample, find("glFramebufferTexture2DMultisampleEXT"));
    // These reach the slot only if neither the core name nor the EXT one above was found; IMG is
    // preferred to APPLE, and APPLE to NV.
    GLApiFillIfEmpty(glRenderbufferStorageMultisample, GetGLProcAddress("glRenderbufferStorageMultisampleIMG"));
    GLApiFillIfEmpty(glRenderbufferStorageMultisample, GetGLProcAddress("glRenderbufferStorageMultisampleAPPLE"));
    GLApiFillIfEmpty(glResolveMultisampleFramebuffer, GetGLProcAddress("glResolveMultisampleFramebufferAPPLE"));
    GLApiFillIfEmpty(glRenderbufferStorageMultisample, GetGLProcAddress("glRenderbufferStorageMultisampleNV"));

    if (IsGLApiLevelES(level))
    {
        // The KHR names are extension functions on ES: only ask EGL when the
        // driver reports the extension.
        auto debugFind = [&](const char* name) { return ext("GL_KHR_debug") ? find(name) : GetGLProcAddress(name); };
        GLApiFillIfEmpty(glDebugMessageControl, debugFind("glDebugMessageControlKHR"));
        GLApiFillIfEmpty(glDebugMessageCallback, debugFind("glDebugMessageCallbackKHR"));
        GLApiFillIfEmpty(glDebugMessageInsert, debugFind("glDebugMessageInsertKHR"));
        GLApiFillIfEmpty(glObjectLabel, debugFind("glObjectLabelKHR"));
        GLApiFillIfEmpty(glGetObjectLabel, debugFind("glGetObjectLabelKHR"));
        GLApiFillIfEmpty(glPushDebugGroup, debugFind("glPushDebugGroupKHR"));
        GLApiFillIfEmpty(glPopDebugGroup, debugFind("glPopDebugGroupKHR"));
    }
    else if (IsGLApiLevelDesktop(level))
    {
        // On desktop GL the KHR_debug functions carry no suffix, so the plain names are the right
        // ones here, while ES uses the KHR suffix.
        GLApiFillIfEmpty(glDebugMessageControl, GetGLProcAddress("glDebugMessageControl"));
        GLApiFillIfEmpty(glDebugMessageCallback, GetGLProcAddress("glDebugMessageCallback"));
        GLApiFillIfEmpty(glDebugMessageInsert, GetGLProcAddress("glDebugMessageInsert"));
        GLApiFillIfEmpty(glObjectLabel, GetGLProcAddress("glObjectLabel"));
        GLApiFillIfEmpty(glGetObjectLabel, GetGLProcAddress("glGetObjectLabel"));
        GLApiFillIfEmpty(glPushDebugGroup, GetGLProcAddress("glPushDebugGroup"));
        GLApiFillIfEmpty(glPopDebugGroup, GetGLProcAddress("glPopDebugGroup"));
    }
    // The EXT marker calls have slots of their own: glPushGroupMarkerEXT takes a length and a text
    // but no source or id, so it could not stand in for glPushDebugGroup.
    GLApiFillIfEmpty(glPushGroupMarker, GetGLProcAddress("glPushGroupMarkerEXT"));
    GLApiFillIfEmpty(glPopGroupMarker, GetGLProcAddress("glPopGroupMarkerEXT"));
    GLApiFillIfEmpty(glLabelObject, GetGLProcAddress("glLabelObjectEXT"));
    GLApiFillIfEmpty(glGetObjectLabelMarker, GetGLProcAddress("glGetObjectLabelEXT"));

    // Query functions come from the process image alone, without an extension test. For the 64-bit
    // result the EXT name is preferred and the NV one, further down, is the last resort.
    GLApiFillIfEmpty(glGenQueries, GetGLProcAddress("glGenQueriesEXT"));
    GLApiFillIfEmpty(glDeleteQueries, GetGLProcAddress("glDeleteQueriesEXT"));
    GLApiFillIfEmpty(glGetQueryObjectui64v, GetGLProcAddress("glGetQueryObjectui64vEXT"));
    GLApiFillIfEmpty(glBeginQuery, GetGLProcAddress("glBeginQueryEXT"));
    GLApiFillIfEmpty(glEndQuery, GetGLProcAddress("glEndQueryEXT"));
    GLApiFillIfEmpty(glGetQueryObjectui64v, GetGLProcAddress("glGetQueryObjectui64vNV"));

    if (level == kGLApiLevelES31 || level == kGLApiLevelES31AEP)
    {
        // With the extension reported the lookup may go on to EGL; otherwise the line after it
        // still accepts the name if the process image exports it.
        if (glTexBuffer == nullptr && ext("GL_EXT_texture_buffer"))
            GLApiFillIfEmpty(glTexBuffer, find("glTexBufferEXT"));
        GLApiFillIfEmpty(glTexBuffer, GetGLProcAddress("glTexBufferEXT"));
    }
    else if (level >= 10 && level <= 12)
        GLApiFillIfEmpty(glTexBuffer, GetGLProcAddress("glTexBuffer"));

    if (ext("GL_OES_texture_3D"))
    {
        GLApiFillIfEmpty(glTexImage3D, find("glTexImage3DOES"));
        GLApiFillIfEmpty(glTexSubImage3D, find("glTexSubImage3DOES"));
    }
    if (ext("GL_OES_vertex_array_object"))
    {
        GLApiFillIfEmpty(glBindVertexArray, find("glBindVertexArrayOES"));
        GLApiFillIfEmpty(glDeleteVertexArrays, find("glDeleteVertexArraysOES"));
        GLApiFillIfEmpty(glGenVertexArrays, find("glGenVertexArraysOES"));
    }
    // The extensions form an else-if chain: a driver reporting both is asked only for the EXT
    // name, and the NV name is not tried even if that lookup finds nothing. The copy image,
    // tessellation, base vertex, sparse texture and blend barrier choices below work the same way.
    if (glDrawBuffers == nullptr)
    {
        if (ext("GL_EXT_draw_buffers"))
            GLApiFillIfEmpty(glDrawBuffers, find("glDrawBuffersEXT"));
        else if (ext("GL_NV_draw_buffers"))
            GLApiFillIfEmpty(glDrawBuffers, find("glDrawBuffersNV"));
    }
    if (glReadBuffer == nullptr && ext("GL_NV_read_buffer"))
        GLApiFillIfEmpty(glReadBuffer, find("glReadBufferNV"));
    if (glBlitFramebuffer == nullptr && ext("GL_NV_framebuffer_blit"))
        GLApiFillIfEmpty(glBlitFramebuffer, find("glBlitFramebufferNV"));
    // glDiscardFramebufferEXT takes the same target, count and attachment list as
    // glInvalidateFramebuffer, so it can serve in that slot.
    if (glInvalidateFramebuffer == nullptr && ext("GL_EXT_discard_framebuffer"))
        GLApiFillIfEmpty(glInvalidateFramebuffer, find("glDiscardFramebufferEXT"));
    if (ext("GL_EXT_map_buffer_range"))
    {
        GLApiFillIfEmpty(glMapBufferRange, find("glMapBufferRangeEXT"));
        GLApiFillIfEmpty(glFlushMappedBufferRange, find("glFlushMappedBufferRangeEXT"));
        // Unmapping can come from three places: the exported OES name, the EXT name, or the
        // GL_OES_mapbuffer block below, which fills the slot only if both of these failed.
        if (glUnmapBuffer == nullptr)
        {
            GLApiFillIfEmpty(glUnmapBuffer, GetGLProcAddress("glUnmapBufferOES"));
            GLApiFillIfEmpty(glUnmapBuffer, find("glUnmapBufferEXT"));
        }
    }
    if (ext("GL_OES_mapbuffer"))
    {
        GLApiFillIfEmpty(glMapBuffer, find("glMapBufferOES"));
        GLApiFillIfEmpty(glUnmapBuffer, find("glUnmapBufferOES"));
    }
    if (ext("GL_OES_get_program_binary"))
    {
        GLApiFillIfEmpty(glGetProgramBinary, find("glGetProgramBinaryOES"));
        GLApiFillIfEmpty(glProgramBinary, find("glProgramBinaryOES"));
    }
    if (glCopyImageSubData == nullptr)
    {
        if (ext("GL_OES_copy_image"))
            GLApiFillIfEmpty(glCopyImageSubData, find("glCopyImageSubDataOES"));
        else if (ext("GL_EXT_copy_image"))
            GLApiFillIfEmpty(glCopyImageSubData, find("glCopyImageSubDataEXT"));
    }
    if (glPatchParameteri == nullptr)
    {
        if (ext("GL_OES_tessellation_shader"))
            GLApiFillIfEmpty(glPatchParameteri, find("glPatchParameteriOES"));
        else if (ext("GL_EXT_tessellation_shader"))
            GLApiFillIfEmpty(glPatchParameteri, find("glPatchParameteriEXT"));
    }
    // Entered when either function is missing. Each fill looks at its own slot, so a core function
    // that was found is not replaced by a suffixed one.
    if (glDrawElementsBaseVertex == nullptr || glDrawElementsInstancedBaseVertex == nullptr)
    {
        if (ext("GL_OES_draw_elements_base_vertex"))
        {
            GLApiFillIfEmpty(glDrawElementsBaseVertex, find("glDrawElementsBaseVertexOES"));
            GLApiFillIfEmpty(glDrawElementsInstancedBaseVertex, find("glDrawElementsInstancedBaseVertexOES"));
        }
        else if (ext("GL_EXT_draw_elements_base_vertex"))
        {
            GLApiFillIfEmpty(glDrawElementsBaseVertex, find("glDrawElementsBaseVertexEXT"));
            GLApiFillIfEmpty(glDrawElementsInstancedBaseVertex, find("glDrawElementsInstancedBaseVertexEXT"));
        }
    }
    if (glTexPageCommitment == nullptr)
    {
        if (ext("GL_ARB_sparse_texture"))
            GLApiFillIfEmpty(glTexPageCommitment, find("glTexPageCommitmentARB"));
        else if (ext("GL_EXT_sparse_texture"))
            GLApiFillIfEmpty(glTexPageCommitment, find("glTexPageCommitmentEXT"));
    }
    if (ext("GL_EXT_texture_storage"))
    {
        GLApiFillIfEmpty(glTexStorage2D, find("glTexStorage2DEXT"));
        GLApiFillIfEmpty(glTexStorage3D, find("glTexStorage3DEXT"));
    }
    if (glBlendBarrier == nullptr)
    {
        if (ext("GL_KHR_blend_equation_advanced"))
            GLApiFillIfEmpty(glBlendBarrier, find("glBlendBarrierKHR"));
        else if (ext("GL_NV_blend_equation_advanced"))
            GLApiFillIfEmpty(glBlendBarrier, find("glBlendBarrierNV"));
    }
    // The multisampled variant is looked up only inside the plain multiview test, so reporting
    // that extension alone does not fill its slot.
    if (level >= kGLApiLevelES30 && level <= kGLApiLevelES31AEP && ext("GL_OVR_multiview"))
    {
        GLApiFillIfEmpty(glFramebufferTextureMultiview, find("glFramebufferTextureMultiviewOVR"));
        if (ext("GL_OVR_multiview_multisampled_render_to_texture"))
            GLApiFillIfEmpty(glFramebufferTextureMultisampleMultiview,
                             find("glFramebufferTextureMultisampleMultiviewOVR"));
    }
    if (ext("GL_ARB_direct_state_access"))
        GLApiFillIfEmpty(glGetTextureParameteriv, find("glGetTextureParameteriv"));
}

// Matches whole extension names. The "no-extensions" option is tested before the cache and makes
// each answer false, which also turns off the fallbacks in LoadEntryPoints that depend on an
// extension. The cached lists stay valid while m_CachedExtensionsLevel equals m_Level, and
// LoadEntryPoints breaks that match to force a new read.
bool GLApi::HasExtension(const char* name) const
{
    if (name == nullptr || HasCommandLineOption("no-extensions"))
        return false;
    // A context's extensions never change: the driver is asked once (the
    // state code asks per blend state and per sampler). An empty answer is
    // asked again, since it may come from before a context was current.
    if (m_CachedExtensionsLevel != m_Level)
    {
        m_CachedExtensionString.clear();
        m_CachedExtensions.clear();
        // ES 2.0 has no glGetStringi and reports one string with names separated by spaces. Later
        // levels are read name by name, since a desktop core profile rejects GL_EXTENSIONS in
        // glGetString.
        if (m_Level == kGLApiLevelES20)
        {
            if (glGetString != nullptr)
                if (const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)))
                    m_CachedExtensionString = all;
        }
        else if (glGetIntegerv != nullptr && glGetStringi != nullptr)
        {
            // Starting from 0 matters: if the query fails, GL leaves the variable untouched and
            // the loop does not run.
            GLint count = 0;
            glGetIntegerv(GL_NUM_EXTENSIONS, &count);
            for (GLint i = 0; i < count; ++i)
            {
                const char* each = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
                if (each != nullptr)
                    m_CachedExtensions.emplace_back(each);
            }
        }
        if (!m_CachedExtensionString.empty() || !m_CachedExtensions.empty())
            m_CachedExtensionsLevel = m_Level;
    }
    if (m_Level == kGLApiLevelES20)
    {
        // The first occurrence decides: it must end at a space or the end.
        const size_t found = m_CachedExtensionString.find(name);
        if (found == std::string::npos)
            return false;
        // The index is at most the string's length, where c_str() holds the terminator, so the
        // read stays in bounds. Looking for "GL_EXT_texture" and finding it at the start of
        // "GL_EXT_texture_storage" gives '_' here, hence no match.
        const char after = m_CachedExtensionString.c_str()[found + std::strlen(name)];
        return after == '\0' || after == ' ';
    }
    return std::find(m_CachedExtensions.begin(), m_CachedExtensions.end(), name) != m_CachedExtensions.end();
}

// Asks the driver on each call, bypassing both the cache and the "no-extensions" option, so its
// text can list names for which HasExtension answers false. An ES 2.0 string is returned as the
// driver gives it; on other levels a space precedes each name, so a non-empty result begins with
// one.
std::string GLApi::GetExtensionsString() const
{
    std::string result;
    if (m_Level == kGLApiLevelES20)
    {
        if (glGetString != nullptr)
            if (const GLubyte* all = glGetString(GL_EXTENSIONS))
                result = reinterpret_cast<const char*>(all);
        return result;
    }
    if (glGetIntegerv == nullptr || glGetStringi == nullptr)
        return result;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const GLubyte* each = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        result += ' ';
        if (each != nullptr)
            result += reinterpret_cast<const char*>(each);
    }
    return result;
}

// Relies on four consecutive GL enums starting at GL_VENDOR: 0 is the vendor, 1 the renderer, 2
// the version and 3 the extension string. A null answer, as a desktop core profile gives for 3,
// becomes an empty string.
std::string GLApi::GetDriverString(int32_t which) const
{
    if (glGetString == nullptr || which < 0 || which > 3)
        return std::string();
    const GLubyte* text = glGetString(static_cast<GLenum>(GL_VENDOR + which));
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

namespace
{
// The position in this table is the cap number that EnableCap and DisableCap take, and also the
// bit number in m_EnabledCaps. The order must therefore match the kCap constants.
const GLenum kGLApiCapEnums[GLApi::kCapCount] = {GL_BLEND,
                                                 GL_CULL_FACE,
                                                 GL_DEBUG_OUTPUT,
                                                 GL_DEBUG_OUTPUT_SYNCHRONOUS,
                                                 GL_DEPTH_TEST,
                                                 GL_DITHER,
                                                 0x8DB9 /* framebuffer sRGB */,
                                                 0x0B20 /* line smooth */,
                                                 0x809D /* multisample */,
                                                 GL_POLYGON_OFFSET_FILL,
                                                 0x2A02 /* polygon offset line */,
                                                 GL_RASTERIZER_DISCARD,
                                                 GL_SAMPLE_ALPHA_TO_COVERAGE,
                                                 GL_SCISSOR_TEST,
                                                 GL_STENCIL_TEST,
                                                 0x884F /* seamless cube maps */,
                                                 0x8642 /* program point size */};
} // namespace

// The tessellation flag is stored only when the call gets past the cache test, so a given program
// name must come with the same flag each time.
void GLApi::UseProgram(uint32_t program, bool usesTessellation)
{
    if (m_CacheEnabled && m_CurrentProgram == program)
        return;
    m_CurrentProgram = program;
    m_ProgramUsesTessellation = usesTessellation;
    glUseProgram(program);
}

// The count is context state, not program state, so it survives program changes and is sent again
// only when it differs. Without the entry point, or with a count below 1, nothing is recorded or
// sent.
void GLApi::SetPatchVertices(int32_t count)
{
    if (glPatchParameteri == nullptr || count <= 0)
        return;
    if (m_CacheEnabled && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    constexpr GLenum kPatchVertices = 0x8E72;
    glPatchParameteri(kPatchVertices, count);
}

// Each cap owns one bit of m_EnabledCaps. Cap 4, GL_DEPTH_TEST in the table, owns 1 << 4 = 0x10,
// and a set bit means that GL already has it enabled.
void GLApi::EnableCap(int32_t cap)
{
    if (cap < 0 || cap >= kCapCount)
        return;
    const uint32_t bit = 1u << cap;
    if (m_CacheEnabled && (m_EnabledCaps & bit) != 0)
        return;
    m_EnabledCaps |= bit;
    glEnable(kGLApiCapEnums[cap]);
}

void GLApi::DisableCap(int32_t cap)
{
    if (cap < 0 || cap >= kCapCount)
        return;
    const uint32_t bit = 1u << cap;
    // With the cache off a clear bit does not stop the call. AcquireContext depends on this: it
    // zeroes the mask first and still needs glDisable to reach the driver.
    if (m_CacheEnabled && (m_EnabledCaps & bit) == 0)
        return;
    m_EnabledCaps &= ~bit;
    glDisable(kGLApiCapEnums[cap]);
}

// A record of -1 means that the active unit is not known; no valid unit equals it, so the next
// selection is sent to GL.
void GLApi::SetActiveTextureUnit(int32_t unit)
{
    if (unit < 0 || unit >= kMaxTextureUnits)
        return;
    if (m_CacheEnabled && m_ActiveTextureUnit == unit)
        return;
    m_ActiveTextureUnit = unit;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

// Binds on whichever unit is active, choosing unit 0 if that is not known. Only the name is
// compared: GL ties a non-zero texture name to the target of its first bind, so the same texture
// cannot return with another target.
void GLApi::BindTexture(uint32_t name, uint32_t target)
{
    if (m_ActiveTextureUnit < 0 || m_ActiveTextureUnit >= kMaxTextureUnits)
        SetActiveTextureUnit(0);
    const int32_t unit = m_ActiveTextureUnit;
    if (m_CacheEnabled && m_TextureName[unit] == name)
        return;
    glBindTexture(target, name);
    m_TextureName[unit] = name;
    m_TextureTarget[unit] = target;
}

void GLApi::BindTextureOnUnit(int32_t unit, uint32_t name, uint32_t target)
{
    if (unit < 0 || unit >= kMaxTextureUnits)
        return;
    // This first test avoids both GL calls. If only the name matches, the unit is still made
    // active below and just the bind is skipped, so for a valid unit the caller can count on it
    // being active on return.
    if (m_ActiveTextureUnit == unit && m_TextureName[unit] == name && m_CacheEnabled)
        return;
    SetActiveTextureUnit(unit);
    if (m_CacheEnabled && m_TextureName[unit] == name)
        return;
    glBindTexture(target, name);
    m_TextureName[unit] = name;
    m_TextureTarget[unit] = target;
}

// Answers from the record without asking GL. An out-of-range unit gives 0, the same as a unit with
// no texture.
uint32_t GLApi::TextureOnUnit(int32_t unit) const
{
    return unit >= 0 && unit < kMaxTextureUnits ? m_TextureName[unit] : 0;
}

uint32_t GLApi::TextureTargetOnUnit(int32_t unit) const
{
    return unit >= 0 && unit < kMaxTextureUnits ? m_TextureTarget[unit] : 0;
}

// Unbinds the texture from the recorded units before deleting it. GL may hand the freed name out
// again, and a record still holding it would make the bind of the new texture look redundant. The
// handle ends as kUnknownName, so deleting it a second time does nothing.
void GLApi::DeleteTexture(uint32_t& name)
{
    if (name == 0 || name == kUnknownName)
        return;
    const int32_t active = m_ActiveTextureUnit;
    for (int32_t unit = 0; unit < kMaxTextureUnits; ++unit)
        if (m_TextureName[unit] == name)
            BindTextureOnUnit(unit, 0, m_TextureTarget[unit]);
    // The unbinding loop may have switched units, so the earlier one is selected again; if it was
    // not known there is nothing to restore.
    if (active >= 0)
        SetActiveTextureUnit(active);
    glDeleteTextures(1, &name);
    name = kUnknownName;
}

// Mode 0 turns culling off, 1 culls front faces and 2 back faces. The face is set before the cap
// is enabled, and the cap has its own record, so going from 1 to 2 sends only glCullFace.
void GLApi::SetCullMode(int32_t mode)
{
    if (m_CacheEnabled && m_CullMode == mode)
        return;
    m_CullMode = mode;
    if (mode == 0)
        DisableCap(kCapCullFace);
    else if (mode == 1 || mode == 2)
    {
        glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        EnableCap(kCapCullFace);
    }
}

// glBindSampler takes the unit as an argument, so the active texture unit is neither needed nor
// changed. Sampler 0 hands filtering and wrapping back to the texture's own parameters.
void GLApi::BindSampler(int32_t unit, uint32_t sampler)
{
    if (unit < 0 || unit >= kMaxTextureUnits || glBindSampler == nullptr)
        return;
    if (m_CacheEnabled && m_SamplerName[unit] == sampler)
        return;
    m_SamplerName[unit] = sampler;
    glBindSampler(static_cast<GLuint>(unit), sampler);
}

// Out of range gives kUnknownName rather than 0, because 0 is a valid answer here: no sampler
// object on the unit.
uint32_t GLApi::SamplerOnUnit(int32_t unit) const
{
    return unit >= 0 && unit < kMaxTextureUnits ? m_SamplerName[unit] : kUnknownName;
}

void GLApi::SetWireframe(bool enabled)
{
    if (!GetGraphicsCaps().gles.hasPolygonMode || glPolygonMode == nullptr)
        return;
    if (m_CacheEnabled && m_Wireframe == enabled)
        return;
    m_Wireframe = enabled;
    constexpr GLenum kFrontAndBack = 0x0408, kLine = 0x1B01, kFill = 0x1B02;
    // GL has a separate polygon offset switch for each polygon mode; the fill one has no effect on
    // lines, so the line one is toggled together with the mode.
    if (enabled)
        EnableCap(kCapPolygonOffsetLine);
    else
        DisableCap(kCapPolygonOffsetLine);
    glPolygonMode(kFrontAndBack, enabled ? kLine : kFill);
}

void GLApi::SetClipDistances(uint32_t mask)
{
    if (!GetGraphicsCaps().gles.hasClipDistance)
        return;
    if (m_CacheEnabled && m_ClipDistanceMask == mask)
        return;
    constexpr GLenum kClipDistance0 = 0x3000;
    // The XOR leaves just the planes that differ. From 0b0011 to 0b0110 it gives 0b0101: plane 0
    // is disabled, plane 2 enabled, and plane 1 is not touched.
    const uint32_t changed = m_ClipDistanceMask ^ mask;
    // The bound is tested before the shift, as shifting a 32-bit value by 32 is undefined. The
    // second test ends the loop after the highest changed bit.
    for (uint32_t bit = 0; bit < 32 && (changed >> bit) != 0; ++bit)
    {
        if ((changed & (1u << bit)) == 0)
            continue;
        if ((mask & (1u << bit)) != 0)
            glEnable(kClipDistance0 + bit);
        else
            glDisable(kClipDistance0 + bit);
    }
    m_ClipDistanceMask = mask;
}

// Compares the record's address and the reference, not the contents, and does so even with the
// cache off. A state record must therefore keep its contents while it is the applied one.
// AcquireContext clears m_StencilState so that the next call goes through.
void GLApi::ApplyStencilState(const DeviceStencilState* state, int32_t reference)
{
    if (state == nullptr || (state == m_StencilState && reference == m_StencilRef))
        return;
    m_StencilState = state;
    m_StencilRef = reference;
    const StencilStateDesc& desc = state->desc;
    // With the test off GL ignores functions and operations, so they are left as they were;
    // applying an enabled record later sets them in full.
    if (!desc.enabled)
    {
        DisableCap(kCapStencilTest);
        return;
    }
    EnableCap(kCapStencilTest);
    // Entries 0 to 3 describe the front face and 4 to 7 the back: compare function, pass
    // operation, stencil-fail operation, depth-fail operation. glStencilOpSeparate wants the pass
    // operation last, hence the order 2, 3, 1.
    const uint16_t* gl = state->gl;
    glStencilFuncSeparate(GL_FRONT, gl[0], reference, desc.readMask);
    glStencilOpSeparate(GL_FRONT, gl[2], gl[3], gl[1]);
    glStencilFuncSeparate(GL_BACK, gl[4], reference, desc.readMask);
    glStencilOpSeparate(GL_BACK, gl[6], gl[7], gl[5]);
    glStencilMask(desc.writeMask);
}

// The address serves only as an identity and is not dereferenced. It must be set before
// framebuffers or vertex arrays are generated or bound, because new handles are stamped with it
// and GLNameFor compares against it.
void GLApi::SetCurrentContext(const void* context)
{
    m_ContextIdentity = reinterpret_cast<uintptr_t>(context);
}

// GL does not share framebuffers and vertex arrays between contexts, so the same number may mean
// another object elsewhere. Name 0 exists in each context and passes unchanged; a handle of a
// different context yields kUnknownName.
uint32_t GLApi::GLNameFor(const GLObjectHandle& handle) const
{
    if (handle.name == 0 || handle.context == GLObjectHandle::kAnyContext || handle.context == m_ContextIdentity)
        return handle.name;
    return kUnknownName;
}

// Index 1 is the read binding and other values mean the draw binding. This method compares with
// its records even while the cache is off, so a forced rebind needs ForgetFramebufferBindings
// first.
void GLApi::BindFramebuffer(int32_t which, const GLObjectHandle& handle)
{
    if (glBindFramebuffer == nullptr)
        return;
    const int32_t index = which == 1 ? 1 : 0;
    const GLObjectHandle& recorded = m_Framebuffer[index];
    // Two handles with name 0 count as equal whatever context they carry, since both mean the
    // default framebuffer of the current one.
    if ((handle.name == 0 && recorded.name == 0) || handle == recorded)
        return;
    const GLenum target = index == 0 ? m_Translation.DrawFramebufferTarget() : m_Translation.ReadFramebufferTarget();
    // Before the tables are built there is only the combined binding.
    const GLenum bound = target != 0 ? target : GL_FRAMEBUFFER;
    // GL_FRAMEBUFFER sets the draw and read bindings together, so both records must change.
    // Updating one alone would let a later bind of the other be skipped wrongly.
    if (bound == GL_FRAMEBUFFER)
        m_Framebuffer[0] = m_Framebuffer[1] = handle;
    else
        m_Framebuffer[index] = handle;
    glBindFramebuffer(bound, GLNameFor(handle));
}

// If the entry point is missing the handle keeps name 0, which DeleteFramebuffer ignores and
// BindFramebuffer takes as the default framebuffer.
GLObjectHandle GLApi::GenFramebuffer()
{
    GLuint name = 0;
    if (glGenFramebuffers != nullptr)
        glGenFramebuffers(1, &name);
    return GLObjectHandle{name, m_ContextIdentity};
}

// Moves the bindings to the fallback before deleting, so that no record keeps a deleted name. A
// fallback equal to the handle itself would rebind what is about to go, so the default framebuffer
// is used instead. With a combined target the first rebind changes both records and the second
// test no longer matches.
void GLApi::DeleteFramebuffer(GLObjectHandle& handle, const GLObjectHandle& fallback)
{
    if (handle.name == 0 || handle.IsEmpty())
        return;
    const GLObjectHandle replacement = fallback == handle ? GLObjectHandle::Default() : fallback;
    if (m_Framebuffer[0] == handle)
        BindFramebuffer(0, replacement);
    if (m_Framebuffer[1] == handle)
        BindFramebuffer(1, replacement);
    // GL ignores the unknown name that stands in for another context's.
    const GLuint name = GLNameFor(handle);
    if (glDeleteFramebuffers != nullptr)
        glDeleteFramebuffers(1, &name);
    handle = GLObjectHandle{};
}

void GLApi::ForgetFramebufferBindings()
{
    m_Framebuffer[0] = m_Framebuffer[1] = GLObjectHandle{};
}

// Unlike BindFramebuffer this honours m_CacheEnabled, so a call made while the cache is off
// reaches GL.
void GLApi::BindVertexArray(const GLObjectHandle& handle)
{
    if (glBindVertexArray == nullptr)
        return;
    if (m_CacheEnabled && ((handle.name == 0 && m_VertexArray.name == 0) || handle == m_VertexArray))
        return;
    m_VertexArray = handle;
    glBindVertexArray(GLNameFor(handle));
}

// GL answers true only for a name that has been bound at least once; a name fresh from
// GenVertexArray still gives false.
bool GLApi::IsVertexArray(const GLObjectHandle& handle) const
{
    return glIsVertexArray != nullptr && glIsVertexArray(GLNameFor(handle)) == GL_TRUE;
}

GLObjectHandle GLApi::GenVertexArray()
{
    GLuint name = 0;
    if (glGenVertexArrays != nullptr)
        glGenVertexArrays(1, &name);
    return GLObjectHandle{name, m_ContextIdentity};
}

void GLApi::DeleteVertexArray(GLObjectHandle& handle)
{
    if (handle.name == 0 || handle.IsEmpty())
        return;
    // No rebind is needed: deleting the bound vertex array makes GL fall back to 0, and the record
    // follows. The default record is changed as well so that it does not go on naming a deleted
    // object.
    if (m_VertexArray == handle)
        m_VertexArray = GLObjectHandle::Default();
    if (m_DefaultVertexArray == handle)
        m_DefaultVertexArray = GLObjectHandle::Default();
    const GLuint name = GLNameFor(handle);
    if (glDeleteVertexArrays != nullptr)
        glDeleteVertexArrays(1, &name);
    handle = GLObjectHandle{};
}

// Needs the context to be current and the entry points loaded. The records may describe another
// context, so the cache is off until the end and the setters below send their calls regardless of
// what was recorded.
void GLApi::AcquireContext(const GLObjectHandle& defaultVertexArray)
{
    m_CacheEnabled = false;
    m_EnabledCaps = 0;
    for (int32_t cap :
         {kCapDepthTest, kCapBlend, kCapAlphaToCoverage, kCapStencilTest, kCapPolygonOffsetFill, kCapScissorTest})
        DisableCap(cap);
    if (GetGraphicsCaps().gles.hasSRGBWriteControl)
        DisableCap(kCapFramebufferSRGB);
    EnableCap(kCapDither);
    // Desktop GL leaves multisampling to the context and samples cube maps
    // per face unless told otherwise; ES always blends across cube faces.
    if (IsGLApiLevelDesktop(m_Level))
    {
        if (GetGraphicsCaps().msaaRenderTexturesSupported)
            EnableCap(kCapMultisample);
        EnableCap(kCapCubeMapSeamless);
    }
    // With writes off and GL_ALWAYS as the comparison, the enabled depth test neither rejects nor
    // stores anything until other depth state is set.
    glDepthMask(GL_FALSE);
    EnableCap(kCapDepthTest);
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    glStencilMask(0xFF);
    // GL now holds no record's stencil state.
    m_StencilState = nullptr;
    m_StencilRef = -1;
    SetCullMode(2);
    // GL's own default is counter-clockwise. With clockwise as front, the back-face culling chosen
    // above drops counter-clockwise triangles.
    glFrontFace(GL_CW);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.gles.hasPolygonMode)
        SetWireframe(false);
    SetClipDistances(0);
    m_PatchVertices = -1; // GL's value is not known: the next count is set
    m_CurrentProgram = 0;
    m_ProgramUsesTessellation = false;
    glUseProgram(0);
    m_ActiveTextureUnit = -1;
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    // Clamps to the size of the record arrays: a driver with more units than kMaxTextureUnits has
    // the extra ones left alone.
    units = units < kMaxTextureUnits ? units : kMaxTextureUnits;
    // Set for the whole array, including units the loop below does not reach, so the first real
    // sampler on such a unit does not pass for a repeat.
    for (uint32_t& sampler : m_SamplerName)
        sampler = kUnknownName;
    if (caps.gles.hasSamplerObjects)
        for (int32_t unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);
    // Counting down makes unit 0 the last one selected, so it is the active unit afterwards.
    for (int32_t unit = units - 1; unit >= 0; --unit)
    {
        m_TextureName[unit] = 0;
        m_TextureTarget[unit] = GL_TEXTURE_2D;
        BindTextureOnUnit(unit, 0, GL_TEXTURE_2D);
    }
    // GL_UNPACK_ROW_LENGTH is not part of core ES 2.0, where setting it would raise a GL error.
    if (m_Level != kGLApiLevelES20)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Alignment 1 means tightly packed rows. With GL's default of 4, a row of five 3-byte pixels
    // would be taken as 16 bytes instead of 15 and later rows would be shifted.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (glBindBuffer != nullptr)
    {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        for (uint32_t& bound : m_BoundBuffer)
            bound = 0;
        if (m_Level != kGLApiLevelES20)
        {
            glBindBuffer(GL_COPY_READ_BUFFER, 0);
            glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        }
        if (caps.gles.hasDrawIndirect)
            glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
        if (caps.computeShadersSupported)
            glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }
    // No GL call is made for these slots; marking them unknown lets the next BindUniformBuffer on
    // each one through.
    for (uint32_t& slot : m_UniformBuffer)
        slot = kUnknownName;
    // Each context starts on its own framebuffer 0; the device binds its
    // targets before it draws.
    ForgetFramebufferBindings();
    BindFramebuffer(0, GLObjectHandle::Default());
    BindFramebuffer(1, GLObjectHandle::Default());
    // Attribute set-up below lands in the context's own vertex array.
    m_DefaultVertexArray = defaultVertexArray;
    m_VertexArray = GLObjectHandle{};
    BindVertexArray(m_DefaultVertexArray);
    if (glDisableVertexAttribArray != nullptr)
    {
        GLint attributes = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
        for (GLint index = 0; index < attributes && index < kAttributeCount; ++index)
            glDisableVertexAttribArray(static_cast<GLuint>(index));
    }
    // Starts from an empty mask to match the attributes just disabled, so the next
    // SetVertexAttribute on an index enables it again.
    m_EnabledAttributes = 0;
    for (AttributeRecord& record : m_Attributes)
        record = AttributeRecord{};
    m_CacheEnabled = true;
}

// Instance counts of 0 and 1 both take the plain call.
void GLApi::DrawArrays(uint32_t mode, int32_t firstVertex, int32_t vertexCount, int32_t instanceCount)
{
    if (instanceCount > 1 && glDrawArraysInstanced != nullptr)
        glDrawArraysInstanced(mode, firstVertex, vertexCount, instanceCount);
    else
        glDrawArrays(mode, firstVertex, vertexCount);
}

// Indices are 16 bits wide. With an index buffer bound, the pointer is a byte offset into it, so
// drawing from index 6 means offset 12. The base vertex is added to each index read: index 3 with
// base 100 fetches vertex 103.
void GLApi::DrawElements(uint32_t mode, const void* indices, int32_t indexCount, int32_t baseVertex,
                         int32_t instanceCount)
{
    // The base-vertex forms cost the driver more per draw: base vertex 0
    // takes the plain ones.
    if (instanceCount > 1)
    {
        if (baseVertex != 0)
            glDrawElementsInstancedBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, indices, instanceCount, baseVertex);
        else
            glDrawElementsInstanced(mode, indexCount, GL_UNSIGNED_SHORT, indices, instanceCount);
    }
    else if (baseVertex != 0)
        glDrawElementsBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, indices, baseVertex);
    else
        glDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, indices);
}

// Sets only the clear values whose bits are given, so color is not read without the colour bit.
// glClear obeys the scissor and write masks: depth is cleared only if depth writes are on, and
// AcquireContext leaves them off. After an alpha-only clear the colour mask is fully on, whatever
// it was before.
void GLApi::ClearBuffers(uint32_t bits, const float color[4], bool alphaOnly, int32_t stencil, float depth)
{
    if (bits == 0)
        return;
    if (alphaOnly)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if ((bits & GL_COLOR_BUFFER_BIT) != 0)
        glClearColor(color[0], color[1], color[2], color[3]);
    if ((bits & GL_DEPTH_BUFFER_BIT) != 0)
    {
        // Desktop GL before 4.1 has only the double form.
        if (glClearDepthf != nullptr && (IsGLApiLevelES(m_Level) || glClearDepth == nullptr))
            glClearDepthf(depth);
        else if (glClearDepth != nullptr)
            glClearDepth(static_cast<double>(depth));
    }
    if ((bits & GL_STENCIL_BUFFER_BIT) != 0)
        glClearStencil(stencil);
    glClear(bits);
    if (alphaOnly)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void GLApi::SetDrawBuffers(int32_t count, const uint32_t* buffers)
{
    if (glDrawBuffers == nullptr)
        return;
    if (count > 0)
        glDrawBuffers(count, buffers);
    else
    {
        // An explicit GL_NONE turns colour output off for the bound draw framebuffer.
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
    }
}

// m_BoundBuffer[0] records the index binding and m_BoundBuffer[1] the array binding.
void GLApi::BindIndexBuffer(uint32_t buffer)
{
    if (m_CacheEnabled && m_BoundBuffer[0] == buffer)
        return;
    m_BoundBuffer[0] = buffer;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
}

void GLApi::BindArrayBuffer(uint32_t buffer)
{
    if (m_CacheEnabled && m_BoundBuffer[1] == buffer)
        return;
    m_BoundBuffer[1] = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void GLApi::BindUniformBuffer(int32_t slot, uint32_t buffer)
{
    if (slot < 0 || slot >= kUniformBufferSlots)
        return;
    if (m_CacheEnabled && m_UniformBuffer[slot] == buffer)
        return;
    m_UniformBuffer[slot] = buffer;
    // glBindBufferBase also replaces the generic GL_UNIFORM_BUFFER binding; only the indexed slot
    // is recorded here.
    glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(slot), buffer);
}

void GLApi::SetVertexAttribute(int32_t index, uint32_t buffer, int32_t kind, int32_t components, int32_t format,
                               uint32_t stride, uintptr_t pointer)
{
    if (index < 0 || index >= kAttributeCount)
        return;
    const uint32_t bit = 1u << index;
    // Enabling is handled before the layout comparison because DisableVertexAttribute keeps the
    // layout record: an attribute that returns with the same layout needs only this call.
    if (!m_CacheEnabled || (m_EnabledAttributes & bit) == 0)
    {
        glEnableVertexAttribArray(static_cast<GLuint>(index));
        m_EnabledAttributes |= bit;
    }
    static const uint32_t kFormatCodes[5] = {0, 16, 48, 32, 64};
    AttributeRecord record;
    record.pointer = pointer;
    record.stride = stride;
    record.buffer = buffer;
    // Packs the layout into one number: kind in bits 0 and 1, components minus 1 in bits 2 and 3,
    // the format code from bit 4 up. Kind 1 with 4 components of format 2 gives 1 | 12 | 48 = 61.
    // The fields stay apart only for kinds 0 to 3 and 1 to 4 components. A format outside 0 to 4
    // shares code 0 with format 0, and both are sent as GL_FLOAT.
    record.key = static_cast<uint32_t>(kind) | static_cast<uint32_t>((components - 1) * 4) |
                 (format >= 0 && format < 5 ? kFormatCodes[format] : 0);
    if (m_CacheEnabled && m_Attributes[index] == record)
        return;
    m_Attributes[index] = record;
    // The pointer calls below capture whichever array buffer is bound at that moment, so the bind
    // has to come first.
    BindArrayBuffer(buffer);
    static const GLenum kTypes[5] = {GL_FLOAT, GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};
    const GLenum type = format >= 0 && format < 5 ? kTypes[format] : GL_FLOAT;
    const void* offset = reinterpret_cast<const void*>(pointer);
    // Kind 2 delivers integers to the shader unconverted. The other kinds become floats, and kind
    // 1 also normalizes: an unsigned byte of 255 arrives as 1.0.
    if (kind == 2)
        glVertexAttribIPointer(static_cast<GLuint>(index), components, type, static_cast<GLsizei>(stride), offset);
    else
        glVertexAttribPointer(static_cast<GLuint>(index), components, type, kind == 1 ? GL_TRUE : GL_FALSE,
                              static_cast<GLsizei>(stride), offset);
}

// Clears only the enable bit. GL keeps the pointer of a disabled attribute, so the layout record
// remains true and can be reused.
void GLApi::DisableVertexAttribute(int32_t index)
{
    if (index < 0 || index >= kAttributeCount)
        return;
    const uint32_t bit = 1u << index;
    if (m_CacheEnabled && (m_EnabledAttributes & bit) == 0)
        return;
    glDisableVertexAttribArray(static_cast<GLuint>(index));
    m_EnabledAttributes &= ~bit;
}
