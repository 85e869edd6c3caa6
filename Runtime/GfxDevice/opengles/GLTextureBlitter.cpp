/*
 * Draws a texture over the current viewport with one oversized triangle and a small program
 * assembled from text templates. Init builds the sources for the context's API level, links the
 * program and creates the buffers and state objects; it has to succeed before Blit or BlitRect
 * shows anything. Both of those end in Draw and differ in the UV rectangle they pass and in
 * BlitRect's temporary change of viewport and scissor. Draw leaves its program, texture and state
 * objects set on the device.
 */
#include "Runtime/GfxDevice/opengles/GLTextureBlitter.h"

#include <cstdio>

#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
// DECLARE_FRAG_COLOR is left undefined here, so the #ifdef in the fragment template drops the
// output declaration; gl_FragColor is built into this GLSL version.
const char* const kBlitterDefinesES2 = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n"
                                       "#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n"
                                       "#define SAMPLE_TEXTURE_2D texture2D\n";
const char* const kBlitterDefines = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
                                    "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
                                    "#define SAMPLE_TEXTURE_2D texture\n";
// The two slots take the version line and the defines, in that order, because GLSL wants #version
// ahead of everything but comments and white space.
const char* const kBlitterVertex = "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\n"
                                   "uniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\nvoid main()\n{\n"
                                   "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                                   "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
// Four slots: version, defines, the optional conversion function, and the expression written as
// the colour. The function has to land before main, which may call it.
const char* const kBlitterFragment = "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n"
                                     "#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\n"
                                     "uniform sampler2D tex;\n%svoid main()\n{\n"
                                     "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
const char* const kBlitterLinearToSRGB =
    "vec3 LinearToSRGB(vec3 c)\n{\n"
    "    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n";

// One triangle that covers the target: x, y, u, v per vertex; the part
// outside the target is clipped, so u and v run 0..1 across it.
const float kBlitterTriangle[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
const uint16_t kBlitterIndices[3] = {0, 1, 2};
} // namespace

void BuildGLTextureBlitterSources(int32_t level, int32_t alphaMode, bool convertToSRGB,
                                  GLTextureBlitterSources& sources)
{
    const char* version = level == kGLApiLevelES20     ? ""
                          : IsGLApiLevelDesktop(level) ? "#version 150"
                                                       : "#version 300 es";
    const char* defines = level == kGLApiLevelES20 ? kBlitterDefinesES2 : kBlitterDefines;
    // Any mode other than kBlitAlphaKeep is treated as opaque.
    const bool keepAlpha = alphaMode == kBlitAlphaKeep;
    const char* color = convertToSRGB
                            ? (keepAlpha ? "vec4(LinearToSRGB(c.rgb), c.a)" : "vec4(LinearToSRGB(c.rgb), 1.0)")
                            : (keepAlpha ? "c" : "vec4(c.rgb, 1.0)");
    // snprintf cuts off text that does not fit, so a longer template or helper needs larger arrays
    // in GLTextureBlitterSources.
    std::snprintf(sources.vertex, sizeof(sources.vertex), kBlitterVertex, version, defines);
    std::snprintf(sources.fragment, sizeof(sources.fragment), kBlitterFragment, version, defines,
                  convertToSRGB ? kBlitterLinearToSRGB : "", color);
}

bool GLTextureBlitter::Init(GfxDeviceGLES& device, int32_t alphaMode, bool convertToSRGB)
{
    // A built record ignores the arguments of a later call; another alpha mode or sRGB choice
    // needs its own record, or Destroy first.
    if (program != 0)
        return true;
    GLApi& api = device.Api();
    GLTextureBlitterSources sources;
    BuildGLTextureBlitterSources(api.GetLevel(), alphaMode, convertToSRGB, sources);
    uint32_t vertex = api.CompileShader(0, sources.vertex);
    uint32_t fragment = api.CompileShader(4, sources.fragment);
    program = api.CreateProgramWithShaders(vertex, 0, 0, 0, fragment);
    if (program != 0)
    {
        // An attribute binding takes effect at the next link, so it comes before LinkProgram. Slot
        // 0 is the one Draw feeds. Uniform locations, in turn, can be asked for only after the
        // link.
        api.glBindAttribLocation(program, 0, "vertex");
        api.LinkProgram(program);
        texLocation = api.glGetUniformLocation(program, "tex");
        uvOffsetAndScaleLocation = api.glGetUniformLocation(program, "uvOffsetAndScale");
    }
    // The shader objects are released on the failure path too; a linked program no longer needs
    // them.
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    if (program == 0)
        return false;

    vertexBuffer = api.CreateBuffer(1, sizeof(kBlitterTriangle), kBlitterTriangle, GL_STATIC_DRAW);
    indexBuffer = api.CreateBuffer(0, sizeof(kBlitterIndices), kBlitterIndices, GL_STATIC_DRAW);
    DepthStateDesc depth;
    depth.write = false;
    depth.compare = 0;
    depthState = device.CreateDepthState(depth);
    rasterState = device.CreateRasterState(RasterStateDesc{});
    stencilState = device.CreateStencilState(StencilStateDesc{});
    // Every target takes the source as it is: all channels, One and Zero.
    blendState = device.CreateBlendState(BlendStateDesc{});
    return true;
}

void GLTextureBlitter::Destroy(GLApi& api)
{
    // The state objects came from the device and are merely forgotten here. Resetting the record
    // sets program back to 0, which lets Init build again.
    if (program != 0)
        api.DeleteProgram(program);
    api.DeleteBuffer(vertexBuffer);
    api.DeleteBuffer(indexBuffer);
    *this = GLTextureBlitter{};
}

void GLTextureBlitter::Blit(GfxDeviceGLES& device, int32_t textureID)
{
    // Offset 0, 0 and scale 1, 1 leave the triangle's UVs unchanged.
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Draw(device, textureID, whole);
}

void GLTextureBlitter::BlitRect(GfxDeviceGLES& device, int32_t textureWidth, int32_t textureHeight, int32_t textureID,
                                const GfxRect& source, const GfxRect& destination)
{
    // Both sizes are divisors below.
    if (textureWidth <= 0 || textureHeight <= 0)
        return;
    const float w = static_cast<float>(textureWidth);
    const float h = static_cast<float>(textureHeight);
    // Pixels become offset and scale in UV units: for a 256x128 texture, a source at 64, 32 of
    // size 128x64 gives 0.25, 0.25, 0.5, 0.5, so u and v run from 0.25 to 0.75 across the
    // destination.
    const float uvOffsetAndScale[4] = {static_cast<float>(source.x) / w, static_cast<float>(source.y) / h,
                                       static_cast<float>(source.width) / w, static_cast<float>(source.height) / h};
    // Read before the changes below, which overwrite this state. The scissor goes off for the draw
    // because an active one could cut into the destination.
    const bool scissorOn = device.IsScissorEnabled();
    const GfxRect scissor = device.GetScissorRect();
    const GfxRect viewport = device.GetViewport();
    device.SetViewport(destination);
    device.DisableScissor();
    Draw(device, textureID, uvOffsetAndScale);
    device.SetViewport(viewport);
    if (scissorOn)
        device.SetScissorRect(scissor);
}

void GLTextureBlitter::Draw(GfxDeviceGLES& device, int32_t textureID, const float uvOffsetAndScale[4])
{
    const TextureGLES* texture = device.FindTexture(textureID);
    // Leaves before touching any device state, so a missing program or texture makes the blit a
    // quiet no-op.
    if (program == 0 || texture == nullptr || texture->name == 0)
        return;
    GLApi& api = device.Api();
    // glUniform calls write to the program in use, so this has to precede the two uniform updates
    // below.
    device.UseProgramGLES(program, false);
    api.SetVertexAttribute(0, vertexBuffer, 0, 4, 0, 0, 0);
    // Attributes an earlier draw left on would read past buffers this draw
    // does not size.
    for (int32_t index = 1; index < 32; ++index)
        if ((api.EnabledAttributes() & (1u << index)) != 0)
            api.DisableVertexAttribute(index);
    api.BindIndexBuffer(indexBuffer);
    device.BindTextureUnit(texture->name, GL_TEXTURE_2D, 0, 4);
    api.glUniform1i(texLocation, 0);
    api.glUniform4fv(uvOffsetAndScaleLocation, 1, uvOffsetAndScale);
    device.SetBlendState(blendState);
    device.SetDepthState(depthState);
    device.SetStencilState(stencilState, 0);
    device.SetRasterState(rasterState);
    device.BeforeDrawCall();
    // With an index buffer bound, GL reads the null pointer as offset 0 into it; the binding made
    // above is therefore required.
    api.DrawElements(GL_TRIANGLES, nullptr, 3, 0, 1);
    // If the buffer stayed bound, a later draw passing indices from client memory would have its
    // pointer taken as an offset.
    api.BindIndexBuffer(0);
}
