// A camera frame on Mesa's llvmpipe (one surfaceless context, 64 x 64): 1,000
// game objects, each with its own small quad mesh (4 vertices of position and
// colour, 6 indices) and the unlit one-pass material, drawn by
// CameraRegistry::RenderCameras (culling, render nodes, the forward loop and
// its batcher, per-draw state, the device) against bare GL: one program bound
// once and, per mesh, its own vertex and index buffers (the GL names the
// device made for the meshes), two attribute pointers, one matrix uniform and
// one glDrawElements. Both sides end with glFinish. Items are meshes.
//
// The bare side binds the camera's target framebuffer itself in every run
// (after the device's caches are reset, GL's binding is not the device's any
// more). Both sides end by checking that GL reported no error and that the
// centre pixels of three meshes have those meshes' colours.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
constexpr int kForwardGpuBenchMeshes = 1000;

const char* const kForwardGpuBenchBareProgram = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
in vec4 _glesColor;
uniform highp mat4 benchMVP;
out lowp vec4 colour;
void main() { gl_Position = benchMVP * vec4(_glesVertex.xyz, 1.0); colour = _glesColor; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
in lowp vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
#endif
)";

// The GPU scene fixture outside a test run: set up once, kept for every case.
class ForwardGpuBenchScene : public GpuSceneFixture
{
public:
    bool Build()
    {
        SetUp();
        if (m_Gles.Device() == nullptr)
            return false;
        m_Camera = &OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
        Material* material = UnlitMaterial(2000);
        for (int i = 0; i < kForwardGpuBenchMeshes; ++i)
        {
            GameObject* object = NewTransformObject("mesh");
            // The fixture destroys what m_Objects holds; the camera's object
            // comes first there, so the meshes' objects are kept apart too.
            m_Objects.push_back(object);
            m_MeshObjects.push_back(object);
            // A 40 x 25 grid over the view, each quad a twentieth of a unit.
            const float x = -0.95f + 0.05f * static_cast<float>(i % 40) - 0.0125f;
            const float y = -0.95f + 0.08f * static_cast<float>(i / 40);
            object->GetTransform()->SetPosition(Vector3f(x, y, 0));
            object->GetTransform()->SetLocalScale(Vector3f(0.04f, 0.04f, 1.0f));
            auto* filter = NewTestObject<MeshFilter>();
            Mesh* mesh = ColouredQuad(ColorRGBA32{static_cast<uint8_t>(i), 140, 20, 255});
            filter->m_Mesh = mesh;
            m_Meshes.push_back(mesh);
            object->AddComponentInternal(filter);
            auto* renderer = NewTestObject<MeshRenderer>();
            renderer->SetMaterialCount(1);
            renderer->SetMaterialAt(material->GetInstanceID(), 0);
            object->AddComponentInternal(renderer);
            filter->AssignToRenderer();
        }
        // The first frame uploads the meshes and links the program; the
        // framebuffer it leaves bound is the camera's target.
        Frame();
        GLint framebuffer = 0;
        m_Gles.Device()->Api().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        m_Framebuffer = static_cast<uint32_t>(framebuffer);
        return m_Framebuffer != 0;
    }

    // Empty when the frame left no GL error and meshes 0, 517 and 999 show
    // their colours at their centres; otherwise what is wrong. bareGL: read
    // the target with GL directly rather than through the device.
    std::string CheckOutput(bool bareGL)
    {
        GLApi& gl = m_Gles.Device()->Api();
        const GLenum error = gl.glGetError();
        if (error != GL_NO_ERROR)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "GL error 0x%X after the draws", static_cast<unsigned>(error));
            return message;
        }
        std::vector<uint8_t> pixels;
        if (bareGL)
        {
            pixels.resize(size_t(kFrameSize) * kFrameSize * 4);
            gl.glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
            gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            gl.glReadPixels(0, 0, kFrameSize, kFrameSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        else
            pixels = m_Gles.ReadPixels();
        if (pixels.empty())
            return "the target could not be read";
        for (int mesh : {0, 517, 999})
        {
            const Vector3f centre = m_MeshObjects[static_cast<size_t>(mesh)]->GetTransform()->GetPosition();
            const std::array<int, 4> got = Texel(pixels, PixelAt(centre.x, 1.0f), PixelAt(centre.y, 1.0f));
            if (got != std::array<int, 4>{mesh & 255, 140, 20, 255})
                return "mesh " + std::to_string(mesh) + " shows (" + std::to_string(got[0]) + ", " +
                       std::to_string(got[1]) + ", " + std::to_string(got[2]) + ", " + std::to_string(got[3]) + ")";
        }
        return std::string();
    }

    void Frame()
    {
        GetCameraRegistry()->RenderCameras(0, nullptr);
        m_Gles.Device()->Api().glFinish();
    }

    GfxDeviceGLES& Device() { return *m_Gles.Device(); }
    Camera& GetCamera() { return *m_Camera; }
    const std::vector<Mesh*>& Meshes() const { return m_Meshes; }
    const std::vector<GameObject*>& MeshObjects() const { return m_MeshObjects; }
    uint32_t Framebuffer() const { return m_Framebuffer; }

private:
    void TestBody() override {}
    std::vector<Mesh*> m_Meshes;
    std::vector<GameObject*> m_MeshObjects;
    Camera* m_Camera = nullptr;
    uint32_t m_Framebuffer = 0;
};

ForwardGpuBenchScene* g_ForwardGpuBench = nullptr;

void ForwardGpuBenchPrepare()
{
    g_ForwardGpuBench = new ForwardGpuBenchScene();
    if (!g_ForwardGpuBench->Build())
    {
        delete g_ForwardGpuBench;
        g_ForwardGpuBench = nullptr;
    }
}

void CameraFrameOf1000Meshes(benchmark::State& state)
{
    if (g_ForwardGpuBench == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceStats& stats = g_ForwardGpuBench->Device().GetFrameStats();
    GLApi& gl = g_ForwardGpuBench->Device().Api();
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    for (auto _ : state)
    {
        stats.ResetFrameStats();
        g_ForwardGpuBench->Frame();
    }
    if (const std::string fault = g_ForwardGpuBench->CheckOutput(false); !fault.empty())
    {
        state.SkipWithError(fault.c_str());
        return;
    }
    // The device draws of the last frame: every mesh is on screen.
    state.counters["draws"] = static_cast<double>(stats.GetCounters().drawCalls);
    state.SetItemsProcessed(state.iterations() * kForwardGpuBenchMeshes);
}

struct BareMeshDraw
{
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    uint32_t stride = 0;
    uint32_t colourOffset = 0;
    Matrix4x4f mvp;
};

void BareGLDrawsOf1000Meshes(benchmark::State& state)
{
    if (g_ForwardGpuBench == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    ForwardGpuBenchScene& scene = *g_ForwardGpuBench;
    GfxDeviceGLES& device = scene.Device();
    GLApi& gl = device.Api();

    GpuProgramParameters parameters;
    GpuProgramCreateOutput output;
    output.parameters = &parameters;
    const std::string text = kForwardGpuBenchBareProgram;
    GlslGpuProgramGLES program(gl, text.data(), text.size(), output);
    if (!program.IsSupported())
    {
        state.SkipWithError("bare program did not link");
        return;
    }
    const GLuint name = program.Program();
    const GLint position = gl.glGetAttribLocation(name, "_glesVertex");
    const GLint colour = gl.glGetAttribLocation(name, "_glesColor");
    const GLint mvpLocation = gl.glGetUniformLocation(name, "benchMVP");

    // The device's own buffers of each mesh, and the matrix the frame uses.
    const Matrix4x4f viewProjection = scene.GetCamera().GetWorldToClipMatrix();
    std::vector<BareMeshDraw> draws;
    for (size_t i = 0; i < scene.Meshes().size(); ++i)
    {
        Mesh& mesh = *scene.Meshes()[i];
        MeshBuffers buffers;
        if (!mesh.PrepareVertexBuffers(buffers, (1u << kChannelPosition) | (1u << kChannelColor), nullptr, false) ||
            buffers.indexBuffer == nullptr || buffers.streams[0].buffer == nullptr)
        {
            state.SkipWithError("mesh without device buffers");
            return;
        }
        BareMeshDraw draw;
        draw.vertexBuffer = static_cast<BufferGLES*>(buffers.streams[0].buffer)->Data()->Name();
        draw.indexBuffer = static_cast<BufferGLES*>(buffers.indexBuffer)->Data()->Name();
        draw.stride = buffers.streams[0].stride;
        const StridedPointer positions = mesh.GetVertexData().GetChannelIterator(kChannelPosition, 0);
        const StridedPointer colours = mesh.GetVertexData().GetChannelIterator(kChannelColor, 0);
        draw.colourOffset = static_cast<uint32_t>(colours.pointer - positions.pointer);
        MatrixProduct4x4(viewProjection, scene.MeshObjects()[i]->GetTransform()->GetLocalToWorldMatrix(), draw.mvp);
        draws.push_back(draw);
    }

    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, scene.Framebuffer());
    gl.glViewport(0, 0, GpuSceneFixture::kFrameSize, GpuSceneFixture::kFrameSize);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glUseProgram(name);
    gl.glEnableVertexAttribArray(static_cast<GLuint>(position));
    gl.glEnableVertexAttribArray(static_cast<GLuint>(colour));
    for (auto _ : state)
    {
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const BareMeshDraw& draw : draws)
        {
            gl.glBindBuffer(GL_ARRAY_BUFFER, draw.vertexBuffer);
            gl.glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE,
                                     static_cast<GLsizei>(draw.stride), nullptr);
            gl.glVertexAttribPointer(static_cast<GLuint>(colour), 4, GL_UNSIGNED_BYTE, GL_TRUE,
                                     static_cast<GLsizei>(draw.stride),
                                     reinterpret_cast<const void*>(static_cast<uintptr_t>(draw.colourOffset)));
            gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, draw.indexBuffer);
            gl.glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, draw.mvp.m_Data);
            gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glFinish();
    }
    const std::string fault = scene.CheckOutput(true);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    // The device's binding cache no longer knows what GL holds.
    device.SetActiveContext(reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
    if (!fault.empty())
    {
        state.SkipWithError(fault.c_str());
        return;
    }
    state.SetItemsProcessed(state.iterations() * kForwardGpuBenchMeshes);
}

BENCHMARK(CameraFrameOf1000Meshes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareGLDrawsOf1000Meshes)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &ForwardGpuBenchPrepare);
}
