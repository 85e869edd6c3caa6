// OpenGL ES back-end benchmarks on one Mesa context (llvmpipe, surfaceless),
// rendering into a 64 x 64 target. Every case flushes GL every 256 draws, so
// the driver's queue stays short in all of them alike. Every case clears the
// target green first, binds the target itself (a bare case must not draw into
// framebuffer 0, which a surfaceless context leaves incomplete) and at the end
// checks that GL reported no error and that the centre pixel has the colour of
// the last draw; a failed check ends the case with an error.
//
// DeviceDrawBuffers: a 4-vertex, 6-index quad drawn through the device as a
// renderer would: the program's values (a colour that changes every draw)
// applied through SetGlslProgram, then DrawBuffers. BareGLDraw: the same quad
// with the program, buffers and attributes bound once and, per draw, one
// glUniform4fv and one glDrawElements.
//
// DynamicVBOChunkDraw: one GenericDynamicVBO chunk of the quad per draw (get,
// write, release, draw; every 256 chunks the frame ends as the player ends it:
// present, then the dynamic buffers move to the next frame). BareGLSubDataDraw:
// the same bytes written with glBufferSubData into one vertex and one index
// buffer and drawn with glDrawElements.
//
// DynamicVBOChunkDraw against BareGLSubDataDraw by CPU time (release build on
// the shared machine under load, taskset -c 0,1; old and new programs
// alternated five times, each run ten randomly interleaved repetitions; ratio
// of the medians per run, median of the five): 2.01x (1395-1902 ns a chunk)
// before the chunk records were found without a lock, the draw built only its
// ranges and a mapped write ended under one binding; 1.75x (1351-2175 ns)
// after. Most of what remains is the driver's map, flush and unmap of the
// vertex and the index range (six GL calls and their bindings a chunk, where
// the bare case makes two glBufferSubData calls).
//
// Then the update bindings were kept (no binding of 0 after every map, flush
// and unmap; a chunk ends its index write first, so that it binds its two
// buffers once each: 2 binds a chunk instead of 8) and a draw disables only
// the attributes that are enabled. Old and new programs alternated five times
// on taskset -c 9,10 (load average 21-25, five repetitions a run, CPU-time
// medians, ratio per run, median of the five): 1.69x before (1.17-1.73x;
// 1142-1577 ns a chunk), 1.67x after (1.09-2.31x; 1183-1675 ns): within the
// machine's noise. Where the rest goes: the chunk's writes alone (get,
// write, release, no draw) took 295-337 ns against 119-134 ns for the two
// glBufferSubData calls (six runs, load 9-12, CPU time), and the draw after
// them about 230 ns more than after glBufferSubData; by perf (perf record,
// taskset -c 9,10), the engine's own code is about a fifth of the chunk's
// main-thread time and the rest is Mesa: two maps (each allocating a
// transfer), two flushes and unmaps, and the draw. A bare-GL loop making the
// same mapped writes into a ring of one buffer with base-vertex draws, with
// no engine code, took 861-1148 ns in three runs where glBufferSubData took
// 696-1210 ns and the chunk 1160-2055 ns: too noisy to put a floor under
// the mapped path.
//
// Then the chunks stopped mapping: the dynamic areas' buffers (secondary
// usage flag) are written through their CPU copy and end each write with one
// glBufferSubData of the bytes written, and an update of a buffer already
// bound as element array or array binds nothing, so in the steady state a
// chunk makes two glBufferSubData calls and its draw, where the bare case
// makes the same two calls and its draw. Old and new programs alternated on
// taskset -c 7-8 (each run five randomly interleaved repetitions of the two
// cases, CPU-time medians, ratio per run, median of the runs): nine times at
// load average 5.7-9.3, 1.60x before (1.34-2.84x; chunk median 1341 ns) and
// 1.38x after (1.03-1.52x; 1060 ns); seven times at load 2.6-3.0, 1.58x
// before (1.40-1.80x; 1216 ns) and 1.37x after (1.15-1.66x; 1078 ns). What
// remains is mostly the engine's own code, about a fifth of the main thread
// by perf, spread over a dozen functions of 1-2% each (record lookups, the
// area cursor, attribute set-up, the draw's bookkeeping): a bare-GL loop
// writing a ring of one buffer and drawing with base vertices took 724 ns
// where glBufferSubData into one small buffer took 677 ns (one run, load 2).
// After the merge, in main's optimised build (benchmarks at -O2), the
// programs before and after alternated seven times on taskset -c 5-6 at load
// 3.2-4.7: 1.50x before (1.37-1.89x; chunk median 1204 ns) and 1.36x after
// (1.25-1.55x; 1048 ns).
//
// 2027-01-01, commit 1336d47e, each run five randomly interleaved
// repetitions of 0.3 s, ratio of the CPU-time medians per run: 24 runs on
// taskset -c 9,10 (shared with a fuzzing run; load average 15-17), 1.451
// median, single runs 1.150-2.073; three runs on taskset -c 5,8, 1.72-1.76.
// The spread was the rasteriser's: CPU time counts its worker threads (one
// for each processor of the machine, squeezed onto the two cores), whose
// cost followed how the scheduler woke them at every flush; with
// LP_NUM_THREADS=2 three runs gave 1.07, 1.45 and 1.34. The program now has
// the rasteriser draw on the calling thread (GLESBenchPrepare): 20 runs of
// 1336d47e's program with LP_NUM_THREADS=0, taskset -c 5,8, load average
// 27-71: 1.341 (1.298-1.362; chunk 870-900 ns, bare 655-670 ns in the
// quieter runs); this program against it, 10 alternating pairs, load 36-70:
// 1.362 (1.291-1.950) and 1.342 (1.309-1.594) (the engine code is the same;
// the high runs are two where the machine's load peaked). Where the chunk's
// time goes then (perf, one core): the engine's own code 13 % (a dozen
// functions of 1-2 % each: the record lookups, the handle, the area cursor,
// the draw's set-up), the rest Mesa; against the bare case its draw takes
// about 100 ns more (perf with the worker threads; a base-vertex draw from
// the shared ring), its two glBufferSubData calls the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestShell.h"

namespace
{
struct GLESBenchVertex
{
    float x, y, z, w;
};
const GLESBenchVertex kGLESBenchQuad[4] = {
    {-0.0625f, -0.0625f, 0, 1}, {-0.0625f, 0.0625f, 0, 1}, {0.0625f, -0.0625f, 0, 1}, {0.0625f, 0.0625f, 0, 1}};
const uint16_t kGLESBenchIndices[6] = {0, 1, 2, 2, 1, 3};
const char* const kGLESBenchProgram = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
#version 300 es
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";

struct GLESBenchState
{
    std::unique_ptr<GlesTestShell> shell;
    std::unique_ptr<GfxDeviceGLES> device;
    RenderSurfaceBase* target = nullptr;
    std::unique_ptr<GlslGpuProgramGLES> program;
    GpuProgramParameters parameters;
    // The bare cases' own copy of the program: their glUniform calls must not
    // change what the device's value cache believes the shared program holds,
    // or a device case run after them skips an upload and draws the wrong
    // colour.
    std::unique_ptr<GlslGpuProgramGLES> bareProgram;
    GpuProgramParameters bareParameters;
    int32_t colorIndex = -1;
    int32_t channelMask = 0;
    VertexDeclaration* declaration = nullptr;
    uint32_t framebuffer = 0;
};
GLESBenchState* g_GLESBench = nullptr;

void GLESBenchPrepare()
{
    // The software rasteriser draws on the calling thread (unless the caller
    // chose otherwise): its worker threads' CPU time, which counts in every
    // case's, followed how the scheduler woke them on the busy machine and
    // made two runs of the same program differ by up to half. Both sides of
    // every pair do the same raster work, now on one thread.
    setenv("LP_NUM_THREADS", "0", 0);
    InitPropertyNameTable();
    g_GLESBench = new GLESBenchState();
    GLESBenchState& s = *g_GLESBench;
    s.device.reset(CreateGfxDeviceGLESOnTestShell(s.shell, kGfxRendererOpenGLES3x));
    if (s.device == nullptr)
        return;
    s.target = s.device->CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    RenderTargetSetup setup;
    setup.color[0] = s.target;
    setup.colorCount = 1;
    s.device->ApplyRenderTargets(setup);
    // A clear binds the target; the bare cases bind the same framebuffer.
    s.device->Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    GLint framebuffer = 0;
    s.device->Api().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    s.framebuffer = static_cast<uint32_t>(framebuffer);
    GpuProgramCreateOutput output;
    output.parameters = &s.parameters;
    const std::string text = kGLESBenchProgram;
    s.program = std::make_unique<GlslGpuProgramGLES>(s.device->Api(), text.data(), text.size(), output);
    s.channelMask = output.channelMask;
    GpuProgramCreateOutput bareOutput;
    bareOutput.parameters = &s.bareParameters;
    s.bareProgram = std::make_unique<GlslGpuProgramGLES>(s.device->Api(), text.data(), text.size(), bareOutput);
    const std::vector<ValueParameter>& values = s.parameters.ValueParameterArray().values;
    for (size_t i = 0; i < values.size(); ++i)
        if (std::strcmp(FastPropertyName::GetName(values[i].name), "_Color") == 0)
            s.colorIndex = static_cast<int32_t>(i);
    VertexChannelLayout layout{};
    layout.channels[0] = ChannelInfo{0, 0, 0, 4};
    s.declaration = s.device->GetVertexDeclaration(layout);
}

// The packed values of the program with _Color set to (value, 0, 0, 1).
std::vector<uint8_t> GLESBenchValues(float value)
{
    std::vector<uint8_t> stream;
    auto put = [&](const void* data, size_t size)
    { stream.insert(stream.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size); };
    const int32_t header = static_cast<int32_t>((1u << 16) | static_cast<uint32_t>(g_GLESBench->colorIndex));
    const float color[4] = {value, 0.0f, 0.0f, 1.0f};
    put(&header, 4);
    put(color, 16);
    const int32_t tail[] = {0xFFFF, 0, -1};
    put(tail, sizeof(tail));
    return stream;
}

bool GLESBenchReady(benchmark::State& state)
{
    if (g_GLESBench == nullptr || g_GLESBench->device == nullptr || !g_GLESBench->program->IsSupported() ||
        !g_GLESBench->bareProgram->IsSupported() || g_GLESBench->framebuffer == 0)
    {
        state.SkipWithError("no OpenGL ES device");
        return false;
    }
    // Errors left by an earlier case are not this case's.
    GLApi& gl = g_GLESBench->device->Api();
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    return true;
}

// The red of a colour channel value as the 8-bit target stores it.
int GLESBenchRed(float value)
{
    return static_cast<int>(value * 255.0f + 0.5f);
}

// The bare cases' start: the target bound and cleared green, the state the
// device's draws run with (no blending, culling, depth or scissor test).
void GLESBenchBindTargetForBareGL()
{
    GLApi& gl = g_GLESBench->device->Api();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, g_GLESBench->framebuffer);
    gl.glViewport(0, 0, 64, 64);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

// The end check of every case, after glFinish: no GL error, and the centre
// pixel of the target is (red, 0, 0, 255) give or take one step of rounding.
// bareGL: the pixel is read with GL directly from the target's framebuffer.
void GLESBenchCheckOutput(benchmark::State& state, int red, bool bareGL)
{
    if (state.iterations() == 0)
        return;
    GLESBenchState& s = *g_GLESBench;
    GLApi& gl = s.device->Api();
    const GLenum error = gl.glGetError();
    if (error != GL_NO_ERROR)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "GL error 0x%X after the draws", static_cast<unsigned>(error));
        state.SkipWithError(message);
        return;
    }
    uint8_t pixel[4] = {};
    if (bareGL)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    else if (!s.device->ReadPixels(32, 32, 1, 1, pixel))
    {
        state.SkipWithError("the target could not be read");
        return;
    }
    const int got[4] = {pixel[0], pixel[1], pixel[2], pixel[3]};
    const int want[4] = {red, 0, 0, 255};
    for (int c = 0; c < 4; ++c)
        if (got[c] < want[c] - 1 || got[c] > want[c] + 1)
        {
            state.SkipWithError(("centre pixel (" + std::to_string(got[0]) + ", " + std::to_string(got[1]) + ", " +
                                 std::to_string(got[2]) + ", " + std::to_string(got[3]) + "), expected (" +
                                 std::to_string(red) + ", 0, 0, 255)")
                                    .c_str());
            return;
        }
}

void DeviceDrawBuffers(benchmark::State& state)
{
    if (!GLESBenchReady(state))
        return;
    GLESBenchState& s = *g_GLESBench;
    GfxDeviceGLES& device = *s.device;
    GfxBufferDesc vertexDesc{sizeof(kGLESBenchQuad), kGfxBufferVertex, 0, 0};
    GfxBufferDesc indexDesc{sizeof(kGLESBenchIndices), kGfxBufferIndex, 0, 0};
    GfxBuffer* vertices = device.CreateBuffer(vertexDesc, kGLESBenchQuad, 0);
    GfxBuffer* indices = device.CreateBuffer(indexDesc, kGLESBenchIndices, 0);
    const VertexStream stream{vertices, sizeof(GLESBenchVertex)};
    DrawRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    const float reds[2] = {0.25f, 0.75f};
    const std::vector<uint8_t> values[2] = {GLESBenchValues(reds[0]), GLESBenchValues(reds[1])};
    device.Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    uint32_t draw = 0;
    for (auto _ : state)
    {
        const std::vector<uint8_t>& current = values[draw & 1];
        device.SetGlslProgram(s.program.get(), &s.parameters, current.data(), current.size());
        device.DrawBuffers(indices, &stream, 1, &range, 1, s.declaration, static_cast<uint32_t>(s.channelMask));
        if ((++draw & 255) == 0)
            device.Api().glFlush();
    }
    device.FinishCommands();
    GLESBenchCheckOutput(state, GLESBenchRed(reds[(draw - 1) & 1]), false);
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
    state.SetItemsProcessed(state.iterations());
}

void BareGLDraw(benchmark::State& state)
{
    if (!GLESBenchReady(state))
        return;
    GLESBenchState& s = *g_GLESBench;
    GLApi& gl = s.device->Api();
    GLESBenchBindTargetForBareGL();
    GLuint buffers[2] = {};
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kGLESBenchQuad), kGLESBenchQuad, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kGLESBenchIndices), kGLESBenchIndices, GL_STATIC_DRAW);
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(GLESBenchVertex), nullptr);
    gl.glEnableVertexAttribArray(0);
    gl.glUseProgram(s.bareProgram->Program());
    const GLint location = gl.glGetUniformLocation(s.bareProgram->Program(), "_Color");
    const float colors[2][4] = {{0.25f, 0, 0, 1}, {0.75f, 0, 0, 1}};
    uint32_t draw = 0;
    for (auto _ : state)
    {
        gl.glUniform4fv(location, 1, colors[draw & 1]);
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        if ((++draw & 255) == 0)
            gl.glFlush();
    }
    gl.glFinish();
    GLESBenchCheckOutput(state, GLESBenchRed(colors[(draw - 1) & 1][0]), true);
    gl.glDeleteBuffers(2, buffers);
    // The device's binding cache no longer knows what GL holds.
    s.device->SetActiveContext(reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
    state.SetItemsProcessed(state.iterations());
}

void DynamicVBOChunkDraw(benchmark::State& state)
{
    if (!GLESBenchReady(state))
        return;
    GLESBenchState& s = *g_GLESBench;
    GfxDeviceGLES& device = *s.device;
    const std::vector<uint8_t> values = GLESBenchValues(0.5f);
    device.SetGlslProgram(s.program.get(), &s.parameters, values.data(), values.size());
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    device.Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    uint32_t draw = 0;
    for (auto _ : state)
    {
        DynamicVBOChunkHandle handle;
        if (!vbo.GetChunk(sizeof(GLESBenchVertex), 4, 6, kPrimitiveTriangles, handle))
        {
            state.SkipWithError("no chunk");
            break;
        }
        std::memcpy(handle.vertexPointer, kGLESBenchQuad, sizeof(kGLESBenchQuad));
        std::memcpy(handle.indexPointer, kGLESBenchIndices, sizeof(kGLESBenchIndices));
        vbo.ReleaseChunk(handle, 4, 6);
        vbo.DrawChunk(handle, static_cast<uint32_t>(s.channelMask), 1, s.declaration, nullptr, 0);
        // The frame's end as the player's: present (which flushes), then the
        // chunks of the frame retire and their space is written again.
        if ((++draw & 255) == 0)
        {
            device.PresentFrame();
            device.ReleaseDynamicBuffers(DynamicVBO::AdvanceMainThreadFrame());
        }
    }
    device.FinishCommands();
    GLESBenchCheckOutput(state, GLESBenchRed(0.5f), false);
    state.SetItemsProcessed(state.iterations());
}

void BareGLSubDataDraw(benchmark::State& state)
{
    if (!GLESBenchReady(state))
        return;
    GLESBenchState& s = *g_GLESBench;
    GLApi& gl = s.device->Api();
    GLESBenchBindTargetForBareGL();
    GLuint buffers[2] = {};
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kGLESBenchQuad), nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kGLESBenchIndices), nullptr, GL_DYNAMIC_DRAW);
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(GLESBenchVertex), nullptr);
    gl.glEnableVertexAttribArray(0);
    gl.glUseProgram(s.bareProgram->Program());
    const float red[4] = {0.5f, 0, 0, 1};
    gl.glUniform4fv(gl.glGetUniformLocation(s.bareProgram->Program(), "_Color"), 1, red);
    uint32_t draw = 0;
    for (auto _ : state)
    {
        gl.glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(kGLESBenchQuad), kGLESBenchQuad);
        gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof(kGLESBenchIndices), kGLESBenchIndices);
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        if ((++draw & 255) == 0)
            gl.glFlush();
    }
    gl.glFinish();
    GLESBenchCheckOutput(state, GLESBenchRed(red[0]), true);
    gl.glDeleteBuffers(2, buffers);
    s.device->SetActiveContext(reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(DeviceDrawBuffers);
BENCHMARK(BareGLDraw);
BENCHMARK(DynamicVBOChunkDraw);
BENCHMARK(BareGLSubDataDraw);

int main(int argc, char** argv)
{
    const int result = RunEngineBenchmarks(argc, argv, &GLESBenchPrepare);
    if (g_GLESBench != nullptr)
    {
        if (g_GLESBench->device != nullptr)
        {
            g_GLESBench->program.reset();
            g_GLESBench->bareProgram.reset();
            g_GLESBench->device->DestroyRenderSurface(g_GLESBench->target);
        }
        delete g_GLESBench;
    }
    return result;
}
