// The same small scene drawn straight on the OpenGL ES device and through a
// threaded device client in front of another one: the read-backs must agree
// byte for byte, and the frame leaves no GL error.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"

namespace
{
constexpr int32_t kClientSceneSize = 64;

// Each fragment is its vertex colour times the texture at its pixel.
constexpr const char* kClientSceneProgram = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
in vec4 _glesColor;
out vec4 color;
void main() { gl_Position = _glesVertex; color = _glesColor; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform sampler2D _MainTex;
in vec4 color;
out vec4 fragColor;
void main() { fragColor = color * texture(_MainTex, gl_FragCoord.xy / 64.0); }
#endif
)";

struct ClientSceneVertex
{
    float x, y, z;
    uint8_t rgba[4];
};

// The program lives on the real device's context: made and bound by the
// thread that owns it.
struct ClientSceneProgram
{
    GpuProgramCreateOutput output;
    GpuProgramParameters parameters;
    std::unique_ptr<GlslGpuProgramGLES> program;

    void Bind(GfxDeviceGLES& device)
    {
        output = GpuProgramCreateOutput{};
        output.parameters = &parameters;
        const std::string text = kClientSceneProgram;
        program = std::make_unique<GlslGpuProgramGLES>(device.Api(), text.data(), text.size(), output);
        std::vector<int32_t> stream{0xFFFF};
        for (size_t b = 0; b < parameters.ConstantBuffers().size(); ++b)
            stream.push_back(0xFFFF);
        stream.push_back(0);
        stream.push_back(-1);
        device.SetGlslProgram(program.get(), &parameters, reinterpret_cast<const uint8_t*>(stream.data()),
                              stream.size() * sizeof(int32_t));
    }
};

// The scene through any device: clear, states, a texture, an immediate strip
// and a dynamic chunk, then the read-back.
std::vector<uint8_t> DrawClientScene(GfxDevice& device, uint32_t channelMask, int32_t textureUnit)
{
    device.Clear(7, ColorRGBAf{0.1f, 0.2f, 0.3f, 1.0f}, 1.0f, 0);
    device.SetBlendState(device.CreateBlendState(BlendStateDesc()));
    device.SetRasterState(device.CreateRasterState(RasterStateDesc()));
    std::vector<uint8_t> texels(kClientSceneSize * kClientSceneSize * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 128 + (i * 37) % 127);
    device.UploadTexture2D(21, 2, texels.data(), texels.size(), kClientSceneSize, kClientSceneSize, 4, 1, 0);
    device.SetTextureParams(21, 2, 0, 1, 1, false, 0, 0.0f, 2);
    TextureBinding binding;
    binding.textureID = 21;
    binding.unit = textureUnit;
    device.SetTextures(kShaderStageFragment, 1, &binding);
    // A strip over the left half.
    device.ImmediateBegin(kPrimitiveTriangleStrip, 1 | 4);
    const float strip[4][2] = {{-1, -1}, {-1, 1}, {0, -1}, {0, 1}};
    for (int32_t v = 0; v < 4; ++v)
    {
        device.ImmediateColor(1.0f, 0.25f * float(v), 0.5f, 1.0f);
        device.ImmediateVertex(strip[v][0], strip[v][1], 0.0f);
    }
    device.ImmediateEnd();
    // A chunk over the right half.
    VertexChannelLayout layout{};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[2] = ChannelInfo{0, 12, 2, 4};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    DynamicVBOChunkHandle chunk;
    if (vbo.GetChunk(sizeof(ClientSceneVertex), 4, 6, kPrimitiveTriangles, chunk))
    {
        const float corners[4][2] = {{0, -1}, {0, 1}, {1, -1}, {1, 1}};
        auto* vertices = static_cast<ClientSceneVertex*>(chunk.vertexPointer);
        for (int32_t v = 0; v < 4; ++v)
            vertices[v] = ClientSceneVertex{
                corners[v][0], corners[v][1], 0.0f, {uint8_t(60 * v), 200, uint8_t(255 - 40 * v), 255}};
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(chunk.indexPointer, indices, sizeof(indices));
        vbo.ReleaseChunk(chunk, 4, 6);
        vbo.DrawChunk(chunk, channelMask, channelMask, declaration, nullptr, 0);
    }
    std::vector<uint8_t> pixels(kClientSceneSize * kClientSceneSize * 4);
    EXPECT_TRUE(device.ReadPixels(0, 0, kClientSceneSize, kClientSceneSize, pixels.data()));
    return pixels;
}

GfxDeviceGLES* g_ClientSceneDevice = nullptr;
GfxDevice* ClientSceneCreator(int32_t, uint32_t)
{
    GfxDeviceGLES* device = g_ClientSceneDevice;
    g_ClientSceneDevice = nullptr;
    return device;
}

TEST(GfxDeviceClientGpuTest, ThreadedSceneReadsBackAsTheDirectScene)
{
    std::vector<uint8_t> direct;
    {
        GlesTestContext gles;
        ASSERT_TRUE(gles.Create(kClientSceneSize, kClientSceneSize));
        GfxDeviceGLES& device = *gles.Device();
        ClientSceneProgram program;
        program.Bind(device);
        ASSERT_EQ(program.parameters.Textures().size(), 1u);
        direct = DrawClientScene(device, static_cast<uint32_t>(program.output.channelMask),
                                 program.parameters.Textures()[0].unit);
        EXPECT_EQ(device.Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Both halves were drawn, in different colours, over the clear colour.
    auto texel = [&](int32_t x, int32_t y)
    {
        const size_t at = (size_t(y) * kClientSceneSize + size_t(x)) * 4;
        return std::array<uint8_t, 4>{direct[at], direct[at + 1], direct[at + 2], direct[at + 3]};
    };
    const std::array<uint8_t, 4> clear{26, 51, 77, 255};
    EXPECT_NE(texel(16, 32), clear);
    EXPECT_NE(texel(48, 32), clear);
    EXPECT_NE(texel(16, 32), texel(48, 32));
    GlesTestContext gles;
    ASSERT_TRUE(gles.Create(kClientSceneSize, kClientSceneSize));
    // The client takes the device over; its render thread makes the context
    // current there and destroys the device at the end. The bound target
    // stays this test's to give back before then.
    RenderSurfaceBase* target = gles.Color();
    g_ClientSceneDevice = gles.ReleaseDevice();
    GfxDeviceGLES* real = g_ClientSceneDevice;
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, &ClientSceneCreator);
    auto* client = static_cast<GfxDeviceClient*>(CreateClientDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded));
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, nullptr);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->GetWorker()->HasThread());
    ClientSceneProgram program;
    client->AcquireThreadOwnership();
    program.Bind(*real);
    client->ReleaseThreadOwnership();
    const std::vector<uint8_t> threaded = DrawClientScene(*client, static_cast<uint32_t>(program.output.channelMask),
                                                          program.parameters.Textures()[0].unit);
    EXPECT_EQ(threaded, direct);
    client->AcquireThreadOwnership();
    EXPECT_EQ(real->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    program.program.reset();
    DestroyTestSurfaces(*real, {target});
    client->ReleaseThreadOwnership();
    delete client;
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    ResetGraphicsCaps();
}
} // namespace
