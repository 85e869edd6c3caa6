// Mesh::UpdateDeviceBuffers on the OpenGL ES device (Mesa's llvmpipe, one
// surfaceless context): a 65,535-vertex mesh (positions, normals, one UV set;
// 65,535 16-bit indices) uploaded again every iteration, against bare GL
// uploading the same bytes with one glBufferData per vertex stream and one
// for the indices into buffers of its own. Both end with glFinish and check
// that GL reported no error and that the first and last vertex bytes of
// stream 0 and the last index read back from GL as the mesh holds them.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/BenchGridMesh.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestShell.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// Times a mesh's upload through the engine's OpenGL ES device and the same upload through direct
// GL calls. MeshGpuBenchPrepare, handed to RunEngineBenchmarks, creates the one device and mesh
// that both cases share through g_MeshGpuBench, and main tears them down. Each case first passes
// MeshGpuBenchReady, runs its timed loop and then has MeshGpuBenchCheck read the buffers back; a
// failure shows up as a skipped benchmark with a message.
constexpr uint32_t kMeshGpuBenchVertices = 65535;
const TestClassRegistration s_MeshGpuBenchRegister(&RegisterMeshClasses);

// Members are destroyed in reverse order, so the device goes before the shell it was created on.
// The mesh is a plain pointer that the destructor leaves alone; main passes it to DestroyObject
// first.
struct MeshGpuBenchState
{
    std::unique_ptr<GlesTestShell> shell;
    std::unique_ptr<GfxDeviceGLES> device;
    Mesh* mesh = nullptr;
};
MeshGpuBenchState* g_MeshGpuBench = nullptr;

void MeshGpuBenchPrepare()
{
    InitPropertyNameTable();
    EnsureObjectModelForTests();
    // The state is published before the device is known to exist. If creation fails, device and
    // mesh stay null, which MeshGpuBenchReady reports and main allows for.
    g_MeshGpuBench = new MeshGpuBenchState();
    MeshGpuBenchState& s = *g_MeshGpuBench;
    s.device.reset(CreateGfxDeviceGLESOnTestShell(s.shell, kGfxRendererOpenGLES3x));
    if (s.device == nullptr)
        return;
    SetCurrentGfxDevice(s.device.get());
    s.mesh = MakeBenchGridMesh(kMeshGpuBenchVertices);
}

bool MeshGpuBenchReady(benchmark::State& state)
{
    if (g_MeshGpuBench == nullptr || g_MeshGpuBench->device == nullptr || g_MeshGpuBench->mesh == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return false;
    }
    GLApi& gl = g_MeshGpuBench->device->Api();
    // glGetError hands out and clears one recorded error at a time, so it is called until none is
    // left. An older error would otherwise be blamed on the uploads of this case.
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    return true;
}

// Reads size bytes at offset of a GL buffer back through a read mapping.
std::vector<uint8_t> MeshGpuBenchReadBack(GLApi& gl, uint32_t name, size_t offset, size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The copy-read target leaves the array and element-array bindings alone. A mapping that fails
    // gives an empty vector, which callers must test for before comparing bytes.
    gl.glBindBuffer(GL_COPY_READ_BUFFER, name);
    const void* mapped = gl.glMapBufferRange(GL_COPY_READ_BUFFER, static_cast<GLintptr>(offset),
                                             static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
    if (mapped != nullptr)
        std::memcpy(bytes.data(), mapped, size);
    else
        bytes.clear();
    gl.glUnmapBuffer(GL_COPY_READ_BUFFER);
    gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

// Empty when GL reported no error and the buffers hold the mesh's bytes at
// the places checked; otherwise what is wrong.
std::string MeshGpuBenchCheck(uint32_t stream0Name, uint32_t indexName)
{
    GLApi& gl = g_MeshGpuBench->device->Api();
    // Read before the mappings below, so an error found here comes from the uploads and not from
    // the read-back.
    const GLenum error = gl.glGetError();
    if (error != GL_NO_ERROR)
        return "GL error " + std::to_string(error) + " after the uploads";
    const Mesh& mesh = *g_MeshGpuBench->mesh;
    const VertexData& vertices = mesh.GetVertexData();
    const StreamInfo& stream = vertices.GetStream(0);
    const size_t streamBytes = size_t(stream.stride) * vertices.GetVertexCount();
    // Stream 0 begins at its own offset within the mesh's vertex block but at 0 in its GL buffer.
    // With a 32-byte stride the last vertex would start at 65,534 × 32 = 2,097,088.
    const uint8_t* source = vertices.GetData() + stream.offset;
    const std::vector<uint8_t> first = MeshGpuBenchReadBack(gl, stream0Name, 0, stream.stride);
    const std::vector<uint8_t> last = MeshGpuBenchReadBack(gl, stream0Name, streamBytes - stream.stride, stream.stride);
    if (first.empty() || std::memcmp(first.data(), source, stream.stride) != 0 || last.empty() ||
        std::memcmp(last.data(), source + streamBytes - stream.stride, stream.stride) != 0)
        return "stream 0 does not hold the mesh's vertices";
    // Rounds down to whole triangles; 65,535 is 21,845 × 3, so nothing is lost. The last index is
    // expected to equal its own position, 65,534, which holds only while the grid mesh numbers its
    // indices in order.
    const uint32_t indexCount = kMeshGpuBenchVertices / 3 * 3;
    const std::vector<uint8_t> index = MeshGpuBenchReadBack(gl, indexName, size_t(indexCount - 1) * 2, 2);
    const uint16_t expected = static_cast<uint16_t>(indexCount - 1);
    if (index.size() != 2 || std::memcmp(index.data(), &expected, 2) != 0)
        return "the index buffer does not hold the mesh's indices";
    return std::string();
}

void MeshUpdateDeviceBuffersGLES(benchmark::State& state)
{
    if (!MeshGpuBenchReady(state))
        return;
    Mesh& mesh = *g_MeshGpuBench->mesh;
    for (auto _ : state)
    {
        mesh.SetChangeFlag(kMeshVerticesChanged | kMeshIndicesChanged, true);
        mesh.UpdateDeviceBuffers();
    }
    // Comes after the timed loop, so this wait for GL isn't part of the measured time.
    g_MeshGpuBench->device->FinishCommands();
    SharedMeshRenderingData& data = mesh.GetRenderingData();
    auto* stream0 = static_cast<BufferGLES*>(data.m_Streams[0].buffer);
    auto* indices = static_cast<BufferGLES*>(data.m_IndexBuffer);
    if (stream0 == nullptr || indices == nullptr || stream0->Data() == nullptr || indices->Data() == nullptr)
    {
        state.SkipWithError("the mesh has no device buffers");
        return;
    }
    if (const std::string fault = MeshGpuBenchCheck(stream0->Data()->Name(), indices->Data()->Name()); !fault.empty())
        state.SkipWithError(fault.c_str());
}

void BareGLBufferDataOfTheMesh(benchmark::State& state)
{
    if (!MeshGpuBenchReady(state))
        return;
    GLApi& gl = g_MeshGpuBench->device->Api();
    const Mesh& mesh = *g_MeshGpuBench->mesh;
    const VertexData& vertices = mesh.GetVertexData();
    struct Upload
    {
        GLenum target;
        const void* data;
        size_t size;
    };
    std::vector<Upload> uploads;
    for (int32_t s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = vertices.GetStream(s);
        // A stream without channels has nothing to upload. Streams are added in order and the
        // indices last, which is what lets the check below use names[0] and names.back().
        if (stream.channelMask != 0)
            uploads.push_back(Upload{GL_ARRAY_BUFFER, vertices.GetData() + stream.offset,
                                     size_t(stream.stride) * vertices.GetVertexCount()});
    }
    const SharedMeshData& shared = mesh.GetSharedData();
    uploads.push_back(Upload{GL_ELEMENT_ARRAY_BUFFER, shared.GetIndices(), size_t(shared.GetIndexCount()) * 2});
    std::vector<GLuint> names(uploads.size());
    gl.glGenBuffers(static_cast<GLsizei>(names.size()), names.data());
    for (auto _ : state)
        for (size_t u = 0; u < uploads.size(); ++u)
        {
            gl.glBindBuffer(uploads[u].target, names[u]);
            gl.glBufferData(uploads[u].target, static_cast<GLsizeiptr>(uploads[u].size), uploads[u].data,
                            GL_STATIC_DRAW);
        }
    gl.glFinish();
    // Checked while the buffers still exist. The text is kept and reported only after the cleanup,
    // so a failed check still frees the buffers.
    const std::string fault = MeshGpuBenchCheck(names[0], names.back());
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(static_cast<GLsizei>(names.size()), names.data());
    // The device's binding cache no longer knows what GL holds.
    g_MeshGpuBench->device->SetActiveContext(reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
    if (!fault.empty())
        state.SkipWithError(fault.c_str());
}
} // namespace

BENCHMARK(MeshUpdateDeviceBuffersGLES)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareGLBufferDataOfTheMesh)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    const int result = RunEngineBenchmarks(argc, argv, &MeshGpuBenchPrepare);
    if (g_MeshGpuBench != nullptr)
    {
        // The mesh goes first, while its device is current; then the current pointer is cleared,
        // and only then is the device deleted. The mesh is null if no device could be created.
        if (g_MeshGpuBench->mesh != nullptr)
            DestroyObject(g_MeshGpuBench->mesh);
        SetCurrentGfxDevice(nullptr);
        delete g_MeshGpuBench;
    }
    return result;
}
