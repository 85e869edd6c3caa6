// A camera frame on Mesa's llvmpipe (one surfaceless context, 64 x 64): 1,000
// game objects, each with its own small quad mesh (4 vertices of position and
// colour, 6 indices) and the unlit one-pass material, drawn by
// CameraRegistry::RenderCameras (culling, render nodes, the forward loop and
// its batcher, per-draw state, the device) against bare GL: one program bound
// once and, per mesh, its own vertex and index buffers (the GL names the
// device made for the meshes), two attribute pointers, one matrix uniform and
// one glDrawElements. Both sides end with glFinish. Items are meshes.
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
            m_Objects.push_back(object);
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
        // The first frame uploads the meshes and links the program.
        Frame();
        return true;
    }

    void Frame()
    {
        GetCameraRegistry()->RenderCameras(0, nullptr);
        m_Gles.Device()->Api().glFinish();
    }

    GfxDeviceGLES& Device() { return *m_Gles.Device(); }
    Camera& GetCamera() { return *m_Camera; }
    const std::vector<Mesh*>& Meshes() const { return m_Meshes; }
    const std::vector<GameObject*>& Objects() const { return m_Objects; }

private:
    void TestBody() override {}
    std::vector<Mesh*> m_Meshes;
    Camera* m_Camera = nullptr;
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
    for (auto _ : state)
    {
        stats.ResetFrameStats();
        g_ForwardGpuBench->Frame();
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
        MatrixProduct4x4(viewProjection, scene.Objects()[i]->GetTransform()->GetLocalToWorldMatrix(), draw.mvp);
        draws.push_back(draw);
    }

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
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    // The device's binding cache no longer knows what GL holds.
    device.SetActiveContext(reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
    state.SetItemsProcessed(state.iterations() * kForwardGpuBenchMeshes);
}

BENCHMARK(CameraFrameOf1000Meshes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareGLDrawsOf1000Meshes)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &ForwardGpuBenchPrepare);
}
