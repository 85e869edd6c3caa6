/*
 * Supplies the pointer types that the tables need beyond the GL headers, and two lists that pair a
 * function name with its pointer type. Code that uses a list passes in a macro taking (name,
 * type), and the list expands it once per entry, so members and lookups generated from the same
 * list cannot drift apart. The type names are resolved only where a list is expanded, which is why
 * this header has to bring in both GL headers and its own typedefs first. Nothing is loaded or
 * called here, and a new function needs one entry in the list that matches how it is provided.
 */
#pragma once
// The GL entry-point table: every GL function the back end calls, looked up by
// name once per process. The X-macro lists keep the names, the member names and
// the function types in one place; GLApi holds one pointer per entry.
#include <GLES3/gl32.h>

// The extension header needs the core types above: it stays a block of its own.
#include <GLES2/gl2ext.h>

// Desktop-only functions the ES headers do not declare.
typedef void(GL_APIENTRYP VeltoGLFramebufferTexture3DProc)(GLenum target, GLenum attachment, GLenum textarget,
                                                           GLuint texture, GLint level, GLint zoffset);
// Reads a query result as 64 bits, which matters for timer queries because they count nanoseconds:
// a 32-bit value wraps after 2^32 ns, about 4.29 seconds. It completes the glGenQueries,
// glBeginQuery and glEndQuery entries, and it is the only call in the two lists that reads a query
// back. params must point at a full GLuint64, since eight bytes are written. Asking for
// GL_QUERY_RESULT makes the caller wait until the GPU has finished the query, while
// GL_QUERY_RESULT_AVAILABLE returns at once, so poll the latter first where a stall would hurt.
typedef void(GL_APIENTRYP VeltoGLGetQueryObjectui64vProc)(GLuint id, GLenum pname, GLuint64* params);
// Selects a single colour buffer for drawing, where glDrawBuffers in the same list takes a count
// and an array. The choice is stored in the framebuffer bound for drawing, not in the context as a
// whole, so it has to be made after glBindFramebuffer and is kept by that framebuffer across later
// binds. Passing GL_NONE turns colour output off, as a depth-only framebuffer wants: older desktop
// versions call a framebuffer incomplete when its draw buffer names an attachment that is absent.
// The reading side has its own selector, glReadBuffer, whose type comes from the ES header.
typedef void(GL_APIENTRYP VeltoGLDrawBufferProc)(GLenum buf);
// Chooses whether polygons are rasterized as points, lines or filled areas, which is how desktop
// GL draws wireframes. A core profile accepts only GL_FRONT_AND_BACK for face, so separate modes
// for front and back faces are not portable. The mode is context state and stays until it is
// changed, so code that sets GL_LINE has to put GL_FILL back or the draws that follow come out as
// outlines too. Depth offset depends on it as well: GL_POLYGON_OFFSET_FILL has no effect on
// polygons drawn as lines, which have an enable of their own.
typedef void(GL_APIENTRYP VeltoGLPolygonModeProc)(GLenum face, GLenum mode);
// Takes a double, unlike glClearDepthf, which takes a float and is listed separately. The two
// pointer types must not be swapped by a cast, because the caller would then pass the argument in
// a form the function does not read. Values such as 0 and 1 are exact in both, while 0.1 as a
// float is about 0.1000000015, so the two can store slightly different depths for other values.
// The call clears nothing itself: it sets the value that a later glClear with the depth bit
// writes, clamped to 0 to 1, and that clear still obeys glDepthMask.
typedef void(GL_APIENTRYP VeltoGLClearDepthProc)(double depth);
// Names the texture itself, where glGetTexParameteriv names a target and reads whichever texture
// is bound there. That allows a query without touching the binding of the active unit, so nothing
// has to be saved and restored. The texture must already exist as an object: a name from
// glGenTextures becomes one only when it is first bound. params needs room for what pname returns,
// for example one integer for a filter but four for GL_TEXTURE_SWIZZLE_RGBA. The older extension
// form of this function has an additional target argument, so a pointer to that form does not fit
// this type.
typedef void(GL_APIENTRYP VeltoGLGetTextureParameterivProc)(GLuint texture, GLenum pname, GLint* params);
// Ties a buffer's storage to the buffer texture currently bound at target, so shaders can fetch
// from it by texel index. No data is copied, and later writes to the buffer are seen through the
// texture. internalformat decides how the bytes are split: 4096 bytes read as GL_RGBA32F, at 16
// bytes a texel, make 256 texels, and the count is also capped by GL_MAX_TEXTURE_BUFFER_SIZE.
// Passing buffer 0 detaches the storage. Its entry is in the second list, so a caller has to know
// that the context provides it before using the pointer.
typedef void(GL_APIENTRYP VeltoGLTexBufferProc)(GLenum target, GLenum internalformat, GLuint buffer);
// Maps the whole buffer bound at target, while glMapBufferRange in the core list maps a part. The
// access arguments are not interchangeable: this one takes an enum such as GL_WRITE_ONLY, the
// other a mask of GL_MAP_ bits. There is no way here to ask for an unsynchronized mapping, so the
// call may wait for the GPU to finish with the buffer. It returns null on failure. The pointer is
// good only until glUnmapBuffer, which can return GL_FALSE to say that the contents were lost and
// must be written again.
typedef void*(GL_APIENTRYP VeltoGLMapBufferProc)(GLenum target, GLenum access);
// Has no parameters because the source and destination come from the framebuffers bound for
// reading and for drawing. The two glBindFramebuffer calls before it therefore act as its
// arguments, and binding them the wrong way round resolves in the wrong direction. The core route
// to the same result is glBlitFramebuffer, which is given rectangles and a buffer mask. A third
// route is the glFramebufferTexture2DMultisample entry, where the attachment itself is set up as
// multisampled and the driver resolves into the texture without a separate call. Note that the
// list entry's name is longer than this type's name.
typedef void(GL_APIENTRYP VeltoGLResolveMultisampleProc)();
// Orders overlapping draws that use the advanced blend equations, such as GL_MULTIPLY_KHR, which
// read the destination colour. Without coherent support from the driver, a sample that is drawn
// twice with no barrier between gets an undefined colour. If quads A and B overlap, the sequence
// is draw A, barrier, draw B. The barrier works only between commands, so it cannot help when
// triangles inside one draw overlap each other; such geometry has to be split. The ordinary
// equations, GL_FUNC_ADD for example, are kept in order by GL and need no call here.
typedef void(GL_APIENTRYP VeltoGLBlendBarrierProc)();
// Opens a named group in a GPU capture or trace and has no effect on what is drawn. A length of 0
// means that marker ends with a null character, and any other length counts its characters, so
// "Shadow" can be passed with 0 or 6. The glPushDebugGroup entry does a similar job but has a
// source and an id in front, and there a negative length is what marks a null-terminated string.
// Code that serves both has to convert the length as well as pick the pointer.
typedef void(GL_APIENTRYP VeltoGLPushGroupMarkerProc)(GLsizei length, const GLchar* marker);
// Closes the group opened last, since the calls carry no identifier: after pushing A and then B,
// the first pop ends B and the second ends A. Each push therefore needs exactly one pop on every
// path, early returns included, or the groups that follow are nested under the wrong name in a
// capture. The pops must also come from the same pair as the pushes. glPopDebugGroup belongs to
// glPushDebugGroup, and besides closing its group it restores the debug message filter that was in
// force before the push, which this one does not do.
typedef void(GL_APIENTRYP VeltoGLPopGroupMarkerProc)();
// Attaches a readable name to a GL object for debugging tools. Its parameter types are the same as
// those of the glObjectLabel entry, so the compiler would accept one pointer in place of the
// other, yet the two differ in meaning. Here a length of 0 stands for a null-terminated label,
// while glObjectLabel uses a negative length for that. Some object types also have different
// enums, for example GL_BUFFER_OBJECT_EXT here and GL_BUFFER there. The object has to exist
// already, so a buffer or texture name that has only been generated must be bound once before it
// is labelled.
typedef void(GL_APIENTRYP VeltoGLLabelObjectProc)(GLenum type, GLuint object, GLsizei length, const GLchar* label);
// Reads back a label set through glLabelObject. bufSize counts the terminating null but the value
// written to length does not: "Shadow" needs a bufSize of 7 and reports 6, while a bufSize of 4
// gives "Sha" and reports 3. The list entry that uses this type, glGetObjectLabelMarker, needs a
// name different from the glGetObjectLabel entry beside it, because an expansion that declares one
// member per entry cannot declare the same name twice. The two getters go with different setters,
// so a label should be read through the getter of the family that wrote it.
typedef void(GL_APIENTRYP VeltoGLGetObjectLabelMarkerProc)(GLenum type, GLuint object, GLsizei bufSize, GLsizei* length,
                                                           GLchar* label);

// Entries with a core name, in lookup order.
#define VELTO_GL_CORE_ENTRY_POINTS(X)                                                                                  \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                                                         \
    X(glAttachShader, PFNGLATTACHSHADERPROC)                                                                           \
    X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                                                               \
    X(glBindBuffer, PFNGLBINDBUFFERPROC)                                                                               \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                                                     \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                                                   \
    X(glBindTexture, PFNGLBINDTEXTUREPROC)                                                                             \
    X(glBlendEquation, PFNGLBLENDEQUATIONPROC)                                                                         \
    X(glBlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC)                                                         \
    X(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)                                                                 \
    X(glBufferData, PFNGLBUFFERDATAPROC)                                                                               \
    X(glBufferSubData, PFNGLBUFFERSUBDATAPROC)                                                                         \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                                                       \
    X(glClear, PFNGLCLEARPROC)                                                                                         \
    X(glClearColor, PFNGLCLEARCOLORPROC)                                                                               \
    X(glClearDepthf, PFNGLCLEARDEPTHFPROC)                                                                             \
    X(glClearStencil, PFNGLCLEARSTENCILPROC)                                                                           \
    X(glColorMask, PFNGLCOLORMASKPROC)                                                                                 \
    X(glCompileShader, PFNGLCOMPILESHADERPROC)                                                                         \
    X(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC)                                                           \
    X(glCompressedTexSubImage2D, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC)                                                     \
    X(glCopyTexImage2D, PFNGLCOPYTEXIMAGE2DPROC)                                                                       \
    X(glCopyTexSubImage2D, PFNGLCOPYTEXSUBIMAGE2DPROC)                                                                 \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                                                                         \
    X(glCreateShader, PFNGLCREATESHADERPROC)                                                                           \
    X(glCullFace, PFNGLCULLFACEPROC)                                                                                   \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                                                                         \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                                                               \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                                                                         \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                                                             \
    X(glDeleteShader, PFNGLDELETESHADERPROC)                                                                           \
    X(glDeleteTextures, PFNGLDELETETEXTURESPROC)                                                                       \
    X(glDepthFunc, PFNGLDEPTHFUNCPROC)                                                                                 \
    X(glDepthMask, PFNGLDEPTHMASKPROC)                                                                                 \
    X(glDisable, PFNGLDISABLEPROC)                                                                                     \
    X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)                                                   \
    X(glDrawArrays, PFNGLDRAWARRAYSPROC)                                                                               \
    X(glDrawElements, PFNGLDRAWELEMENTSPROC)                                                                           \
    X(glIsEnabled, PFNGLISENABLEDPROC)                                                                                 \
    X(glEnable, PFNGLENABLEPROC)                                                                                       \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                                                     \
    X(glFinish, PFNGLFINISHPROC)                                                                                       \
    X(glFlush, PFNGLFLUSHPROC)                                                                                         \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                                                     \
    X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                                                           \
    X(glFramebufferTexture3D, VeltoGLFramebufferTexture3DProc)                                                         \
    X(glFrontFace, PFNGLFRONTFACEPROC)                                                                                 \
    X(glGenBuffers, PFNGLGENBUFFERSPROC)                                                                               \
    X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC)                                                                       \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                                                     \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                                                                   \
    X(glGenTextures, PFNGLGENTEXTURESPROC)                                                                             \
    X(glGetActiveAttrib, PFNGLGETACTIVEATTRIBPROC)                                                                     \
    X(glGetActiveUniform, PFNGLGETACTIVEUNIFORMPROC)                                                                   \
    X(glGetAttribLocation, PFNGLGETATTRIBLOCATIONPROC)                                                                 \
    X(glGetError, PFNGLGETERRORPROC)                                                                                   \
    X(glGetFramebufferAttachmentParameteriv, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC)                             \
    X(glGetIntegerv, PFNGLGETINTEGERVPROC)                                                                             \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                                                                           \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                                                                 \
    X(glValidateProgram, PFNGLVALIDATEPROGRAMPROC)                                                                     \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC)                                                                             \
    X(glGetShaderSource, PFNGLGETSHADERSOURCEPROC)                                                                     \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                                                   \
    X(glGetShaderPrecisionFormat, PFNGLGETSHADERPRECISIONFORMATPROC)                                                   \
    X(glGetString, PFNGLGETSTRINGPROC)                                                                                 \
    X(glGetTexParameteriv, PFNGLGETTEXPARAMETERIVPROC)                                                                 \
    X(glGetUniformiv, PFNGLGETUNIFORMIVPROC)                                                                           \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                                                               \
    X(glGetVertexAttribiv, PFNGLGETVERTEXATTRIBIVPROC)                                                                 \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC)                                                                             \
    X(glPixelStorei, PFNGLPIXELSTOREIPROC)                                                                             \
    X(glPolygonOffset, PFNGLPOLYGONOFFSETPROC)                                                                         \
    X(glReadPixels, PFNGLREADPIXELSPROC)                                                                               \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)                                                             \
    X(glScissor, PFNGLSCISSORPROC)                                                                                     \
    X(glShaderSource, PFNGLSHADERSOURCEPROC)                                                                           \
    X(glStencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC)                                                             \
    X(glStencilMask, PFNGLSTENCILMASKPROC)                                                                             \
    X(glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC)                                                                 \
    X(glTexImage2D, PFNGLTEXIMAGE2DPROC)                                                                               \
    X(glTexParameterf, PFNGLTEXPARAMETERFPROC)                                                                         \
    X(glTexParameteri, PFNGLTEXPARAMETERIPROC)                                                                         \
    X(glTexParameteriv, PFNGLTEXPARAMETERIVPROC)                                                                       \
    X(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                                                                         \
    X(glUniform1fv, PFNGLUNIFORM1FVPROC)                                                                               \
    X(glUniform1i, PFNGLUNIFORM1IPROC)                                                                                 \
    X(glUniform1iv, PFNGLUNIFORM1IVPROC)                                                                               \
    X(glUniform1uiv, PFNGLUNIFORM1UIVPROC)                                                                             \
    X(glUniform2fv, PFNGLUNIFORM2FVPROC)                                                                               \
    X(glUniform2iv, PFNGLUNIFORM2IVPROC)                                                                               \
    X(glUniform2uiv, PFNGLUNIFORM2UIVPROC)                                                                             \
    X(glUniform3fv, PFNGLUNIFORM3FVPROC)                                                                               \
    X(glUniform3iv, PFNGLUNIFORM3IVPROC)                                                                               \
    X(glUniform3uiv, PFNGLUNIFORM3UIVPROC)                                                                             \
    X(glUniform4fv, PFNGLUNIFORM4FVPROC)                                                                               \
    X(glUniform4iv, PFNGLUNIFORM4IVPROC)                                                                               \
    X(glUniform4uiv, PFNGLUNIFORM4UIVPROC)                                                                             \
    X(glUniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC)                                                                   \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                                                   \
    X(glUseProgram, PFNGLUSEPROGRAMPROC)                                                                               \
    X(glVertexAttrib4f, PFNGLVERTEXATTRIB4FPROC)                                                                       \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                                                             \
    X(glViewport, PFNGLVIEWPORTPROC)                                                                                   \
    X(glGenQueries, PFNGLGENQUERIESPROC)                                                                               \
    X(glDeleteQueries, PFNGLDELETEQUERIESPROC)                                                                         \
    X(glBeginQuery, PFNGLBEGINQUERYPROC)                                                                               \
    X(glEndQuery, PFNGLENDQUERYPROC)                                                                                   \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                                                     \
    X(glIsVertexArray, PFNGLISVERTEXARRAYPROC)                                                                         \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                                                               \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                                                                     \
    X(glBeginTransformFeedback, PFNGLBEGINTRANSFORMFEEDBACKPROC)                                                       \
    X(glEndTransformFeedback, PFNGLENDTRANSFORMFEEDBACKPROC)                                                           \
    X(glTransformFeedbackVaryings, PFNGLTRANSFORMFEEDBACKVARYINGSPROC)                                                 \
    X(glBindTransformFeedback, PFNGLBINDTRANSFORMFEEDBACKPROC)                                                         \
    X(glDeleteTransformFeedbacks, PFNGLDELETETRANSFORMFEEDBACKSPROC)                                                   \
    X(glGenTransformFeedbacks, PFNGLGENTRANSFORMFEEDBACKSPROC)                                                         \
    X(glTexImage3D, PFNGLTEXIMAGE3DPROC)                                                                               \
    X(glTexSubImage3D, PFNGLTEXSUBIMAGE3DPROC)                                                                         \
    X(glCompressedTexSubImage3D, PFNGLCOMPRESSEDTEXSUBIMAGE3DPROC)                                                     \
    X(glTexStorage2D, PFNGLTEXSTORAGE2DPROC)                                                                           \
    X(glTexStorage3D, PFNGLTEXSTORAGE3DPROC)                                                                           \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                                                                     \
    X(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC)                                       \
    X(glGetStringi, PFNGLGETSTRINGIPROC)                                                                               \
    X(glGetIntegeri_v, PFNGLGETINTEGERI_VPROC)                                                                         \
    X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC)                                                                       \
    X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC)                                                                             \
    X(glFlushMappedBufferRange, PFNGLFLUSHMAPPEDBUFFERRANGEPROC)                                                       \
    X(glInvalidateFramebuffer, PFNGLINVALIDATEFRAMEBUFFERPROC)                                                         \
    X(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC)                                                             \
    X(glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC)                                                         \
    X(glCopyBufferSubData, PFNGLCOPYBUFFERSUBDATAPROC)                                                                 \
    X(glDrawBuffers, PFNGLDRAWBUFFERSPROC)                                                                             \
    X(glReadBuffer, PFNGLREADBUFFERPROC)                                                                               \
    X(glFramebufferTextureLayer, PFNGLFRAMEBUFFERTEXTURELAYERPROC)                                                     \
    X(glFramebufferTexture, PFNGLFRAMEBUFFERTEXTUREPROC)                                                               \
    X(glBindBufferBase, PFNGLBINDBUFFERBASEPROC)                                                                       \
    X(glGetActiveUniformsiv, PFNGLGETACTIVEUNIFORMSIVPROC)                                                             \
    X(glGetUniformBlockIndex, PFNGLGETUNIFORMBLOCKINDEXPROC)                                                           \
    X(glGetActiveUniformBlockiv, PFNGLGETACTIVEUNIFORMBLOCKIVPROC)                                                     \
    X(glGetActiveUniformBlockName, PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC)                                                 \
    X(glUniformBlockBinding, PFNGLUNIFORMBLOCKBINDINGPROC)                                                             \
    X(glVertexAttribIPointer, PFNGLVERTEXATTRIBIPOINTERPROC)                                                           \
    X(glGetProgramBinary, PFNGLGETPROGRAMBINARYPROC)                                                                   \
    X(glProgramBinary, PFNGLPROGRAMBINARYPROC)                                                                         \
    X(glProgramParameteri, PFNGLPROGRAMPARAMETERIPROC)                                                                 \
    X(glGenSamplers, PFNGLGENSAMPLERSPROC)                                                                             \
    X(glDeleteSamplers, PFNGLDELETESAMPLERSPROC)                                                                       \
    X(glBindSampler, PFNGLBINDSAMPLERPROC)                                                                             \
    X(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC)                                                                 \
    X(glGetInternalformativ, PFNGLGETINTERNALFORMATIVPROC)                                                             \
    X(glFenceSync, PFNGLFENCESYNCPROC)                                                                                 \
    X(glClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                                                                       \
    X(glDeleteSync, PFNGLDELETESYNCPROC)                                                                               \
    X(glProgramUniform1fv, PFNGLPROGRAMUNIFORM1FVPROC)                                                                 \
    X(glProgramUniform1iv, PFNGLPROGRAMUNIFORM1IVPROC)                                                                 \
    X(glProgramUniform2fv, PFNGLPROGRAMUNIFORM2FVPROC)                                                                 \
    X(glProgramUniform2iv, PFNGLPROGRAMUNIFORM2IVPROC)                                                                 \
    X(glProgramUniform3fv, PFNGLPROGRAMUNIFORM3FVPROC)                                                                 \
    X(glProgramUniform3iv, PFNGLPROGRAMUNIFORM3IVPROC)                                                                 \
    X(glProgramUniform4fv, PFNGLPROGRAMUNIFORM4FVPROC)                                                                 \
    X(glProgramUniform4iv, PFNGLPROGRAMUNIFORM4IVPROC)                                                                 \
    X(glProgramUniformMatrix2fv, PFNGLPROGRAMUNIFORMMATRIX2FVPROC)                                                     \
    X(glProgramUniformMatrix3fv, PFNGLPROGRAMUNIFORMMATRIX3FVPROC)                                                     \
    X(glProgramUniformMatrix4fv, PFNGLPROGRAMUNIFORMMATRIX4FVPROC)                                                     \
    X(glProgramUniformMatrix2x3fv, PFNGLPROGRAMUNIFORMMATRIX2X3FVPROC)                                                 \
    X(glProgramUniformMatrix3x2fv, PFNGLPROGRAMUNIFORMMATRIX3X2FVPROC)                                                 \
    X(glProgramUniformMatrix2x4fv, PFNGLPROGRAMUNIFORMMATRIX2X4FVPROC)                                                 \
    X(glProgramUniformMatrix4x2fv, PFNGLPROGRAMUNIFORMMATRIX4X2FVPROC)                                                 \
    X(glProgramUniformMatrix3x4fv, PFNGLPROGRAMUNIFORMMATRIX3X4FVPROC)                                                 \
    X(glProgramUniformMatrix4x3fv, PFNGLPROGRAMUNIFORMMATRIX4X3FVPROC)                                                 \
    X(glProgramUniform1uiv, PFNGLPROGRAMUNIFORM1UIVPROC)                                                               \
    X(glProgramUniform2uiv, PFNGLPROGRAMUNIFORM2UIVPROC)                                                               \
    X(glProgramUniform3uiv, PFNGLPROGRAMUNIFORM3UIVPROC)                                                               \
    X(glProgramUniform4uiv, PFNGLPROGRAMUNIFORM4UIVPROC)                                                               \
    X(glBindImageTexture, PFNGLBINDIMAGETEXTUREPROC)                                                                   \
    X(glDispatchCompute, PFNGLDISPATCHCOMPUTEPROC)                                                                     \
    X(glDispatchComputeIndirect, PFNGLDISPATCHCOMPUTEINDIRECTPROC)                                                     \
    X(glGetProgramInterfaceiv, PFNGLGETPROGRAMINTERFACEIVPROC)                                                         \
    X(glGetProgramResourceName, PFNGLGETPROGRAMRESOURCENAMEPROC)                                                       \
    X(glGetProgramResourceiv, PFNGLGETPROGRAMRESOURCEIVPROC)                                                           \
    X(glDrawArraysIndirect, PFNGLDRAWARRAYSINDIRECTPROC)                                                               \
    X(glDrawElementsIndirect, PFNGLDRAWELEMENTSINDIRECTPROC)                                                           \
    X(glMemoryBarrier, PFNGLMEMORYBARRIERPROC)                                                                         \
    X(glPatchParameteri, PFNGLPATCHPARAMETERIPROC)                                                                     \
    X(glCopyImageSubData, PFNGLCOPYIMAGESUBDATAPROC)                                                                   \
    X(glGetQueryObjectui64v, VeltoGLGetQueryObjectui64vProc)                                                           \
    X(glDrawBuffer, VeltoGLDrawBufferProc)                                                                             \
    X(glPolygonMode, VeltoGLPolygonModeProc)                                                                           \
    X(glClearDepth, VeltoGLClearDepthProc)                                                                             \
    X(glDrawElementsBaseVertex, PFNGLDRAWELEMENTSBASEVERTEXPROC)                                                       \
    X(glDrawElementsInstancedBaseVertex, PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC)                                     \
    X(glBlendFuncSeparatei, PFNGLBLENDFUNCSEPARATEIPROC)                                                               \
    X(glBlendEquationi, PFNGLBLENDEQUATIONIPROC)                                                                       \
    X(glBlendEquationSeparatei, PFNGLBLENDEQUATIONSEPARATEIPROC)                                                       \
    X(glColorMaski, PFNGLCOLORMASKIPROC)                                                                               \
    X(glGetTextureParameteriv, VeltoGLGetTextureParameterivProc)

// Entries without a core name: only an extension (or a level) provides them.
#define VELTO_GL_EXTRA_ENTRY_POINTS(X)                                                                                 \
    X(glFramebufferTexture2DMultisample, PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC)                                  \
    X(glResolveMultisampleFramebuffer, VeltoGLResolveMultisampleProc)                                                  \
    X(glDebugMessageControl, PFNGLDEBUGMESSAGECONTROLPROC)                                                             \
    X(glDebugMessageCallback, PFNGLDEBUGMESSAGECALLBACKPROC)                                                           \
    X(glDebugMessageInsert, PFNGLDEBUGMESSAGEINSERTPROC)                                                               \
    X(glObjectLabel, PFNGLOBJECTLABELPROC)                                                                             \
    X(glGetObjectLabel, PFNGLGETOBJECTLABELPROC)                                                                       \
    X(glPushDebugGroup, PFNGLPUSHDEBUGGROUPPROC)                                                                       \
    X(glPopDebugGroup, PFNGLPOPDEBUGGROUPPROC)                                                                         \
    X(glPushGroupMarker, VeltoGLPushGroupMarkerProc)                                                                   \
    X(glPopGroupMarker, VeltoGLPopGroupMarkerProc)                                                                     \
    X(glLabelObject, VeltoGLLabelObjectProc)                                                                           \
    X(glGetObjectLabelMarker, VeltoGLGetObjectLabelMarkerProc)                                                         \
    X(glTexBuffer, VeltoGLTexBufferProc)                                                                               \
    X(glMapBuffer, VeltoGLMapBufferProc)                                                                               \
    X(glTexPageCommitment, PFNGLTEXPAGECOMMITMENTEXTPROC)                                                              \
    X(glBlendBarrier, VeltoGLBlendBarrierProc)                                                                         \
    X(glFramebufferTextureMultiview, PFNGLFRAMEBUFFERTEXTUREMULTIVIEWOVRPROC)                                          \
    X(glFramebufferTextureMultisampleMultiview, PFNGLFRAMEBUFFERTEXTUREMULTISAMPLEMULTIVIEWOVRPROC)
