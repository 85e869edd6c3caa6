// The same seeded run of mixed device calls, once through a client without
// render thread (every call direct) and once through a threaded client with a
// small ring (wraps and writer waits), must reach the back end as the same
// log, once the addresses of the objects are replaced by the order in which
// each first appeared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/Threads/GfxDeviceThreadTestSupport.h"

namespace
{
// Everything one run leaves behind, copied out by value, so that two runs can be compared after
// their clients and devices are gone. Each vector keeps the order in which the device saw the
// calls.
struct DifferentialRun
{
    // One line per recorded device call, with addresses written as #0, #1 and so on, and with
    // "data" in place of arguments that point at caller data.
    std::vector<std::string> log;
    // Checksums of the uploaded contents. They stand in for the upload pointers, whose text is
    // dropped from the log.
    std::vector<uint64_t> uploads;
    // Checksums of the value streams and sheets that reached the device.
    std::vector<uint64_t> shaderValues;
    // The checksum of each sheet's block, plus 1 when the sheet came by the shared path, so that a
    // copied and a shared sheet of equal content still compare as different.
    std::vector<uint64_t> sheets;
    // What the compute calls carried, by content.
    std::vector<std::string> compute;
};

// The records of one ScheduleGeometryJobs call. Each job points into outputs, so neither vector
// may be resized once those pointers are taken.
struct JobSet
{
    std::vector<GeometryJob> jobs;
    std::vector<GeometryJobOutput> outputs;
};

// The callback gets one job's own record as data, so the second parameter is not needed. The fill
// depends on the job index alone: index 5 writes 0x45 in both runs, whichever thread runs the job.
void DifferentialFillJob(void* data, uint32_t)
{
    const auto* job = static_cast<const GeometryJob*>(data);
    if (job->output->vertexData != nullptr)
        std::memset(job->output->vertexData, int(0x40 + job->index), job->output->vertexSize);
}

// Values that depend on the name and a per-call salt only.
class DifferentialValueSource : public GpuProgramValueSource
{
public:
    explicit DifferentialValueSource(uint32_t salt)
        : m_Salt(salt)
    {
    }
    // Fills the whole of elementBytes * maxElements and reports every element as present. With
    // salt 10 and name index 3 the bytes run 13, 20, 27 and wrap at 256, so a value taken from the
    // wrong name, offset or call changes the checksum.
    int32_t GetValues(FastPropertyName name, int32_t elementBytes, int32_t maxElements, void* out) override
    {
        auto* bytes = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < size_t(elementBytes) * size_t(maxElements); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + m_Salt + uint32_t(name.index));
        return maxElements;
    }

private:
    uint32_t m_Salt;
};

// Parameter sets whose streams run from a few bytes to more than the test ring.
struct DifferentialPrograms
{
    DifferentialPrograms()
    {
        // The only thing that differs between the three sets, so it is what takes the value stream
        // from a few bytes to past the end of the ring.
        const int32_t sizes[3] = {0, 40, 5000};
        for (int32_t i = 0; i < 3; ++i)
        {
            sets[i].AddValueParameter("_DiffTint", 0, 0, 0, 1, -1, nullptr);
            sets[i].AddValueParameter("_DiffColors", 0, sizes[i], 0, 4, -1, nullptr);
            sets[i].AddTextureParameter("_DiffTex", 1, 2, 2);
            sets[i].FinishParameters();
        }
        // The kinds match the stage slots used later: the vertex program goes into stages[0], the
        // fragment program into stages[1].
        vertex.m_ProgramKind = 0;
        fragment.m_ProgramKind = 1;
    }
    GpuProgramParameters sets[3];
    GpuProgram vertex;
    GpuProgram fragment;
};

// The naming state of one log. next only rises, so a number that was given to a freed object is
// not handed out a second time.
struct ObjectNames
{
    std::map<std::string, int> names;
    int next = 0;
};

// Objects are named by the order of their first appearance; a freed object's
// address may come back for a new one, which then gets a new name.
std::string NormaliseCall(const RecordedGfxCall& call, ObjectNames& objects)
{
    std::map<std::string, int>& names = objects.names;
    std::string text = call.name + "(";
    for (size_t i = 0; i < call.arguments.size(); ++i)
    {
        const std::string& argument = call.arguments[i];
        if (i != 0)
            text += ", ";
        // An argument counts as an address by its text alone: it has to start with "0x". Numbers
        // and structures are copied as they are.
        if (argument.rfind("0x", 0) == 0)
        {
            // emplace leaves an existing entry alone, and the numbers already given are all below
            // next. A result equal to next therefore means the address is new. Addresses A, B, A
            // come out as #0, #1, #0.
            auto found = names.emplace(argument, objects.next).first;
            if (found->second == objects.next)
                ++objects.next;
            text += "#" + std::to_string(found->second);
        }
        else
            text += argument;
    }
    // The name is forgotten only after the text was built, so the delete call itself still shows
    // the object under its old number.
    if ((call.slot == RecordingGfxDevice::kSlot_DeleteBuffer ||
         call.slot == RecordingGfxDevice::kSlot_FreeRenderSurface) &&
        !call.arguments.empty())
        names.erase(call.arguments[0]);
    return text + ")";
}

// Arguments that are caller data (records by reference, pointers to values)
// show addresses that differ between the two paths: the threaded one reads
// them from the stream or its scratch copy. Their contents reach the device
// either way (uploads are compared by checksum); their text is dropped. The
// masks come from the slot list itself.
template <typename Member>
uint32_t DataArgumentMask()
{
    using Arguments = typename GfxMemberTraits<Member>::Arguments;
    uint32_t mask = 0;
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        ((mask |= (std::is_reference_v<std::tuple_element_t<I, Arguments>> ||
                   (std::is_pointer_v<std::tuple_element_t<I, Arguments>> &&
                    !kGfxCommandPointerAllowed<std::tuple_element_t<I, Arguments>>))
                      ? (1u << I)
                      : 0u),
         ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Arguments>>{});
    return mask;
}

// The masks by slot number, built on the first call and kept. Taking &GfxDevice::Name requires
// each name in the slot list to have a single overload, or the expansion does not compile.
const std::map<int32_t, uint32_t>& DataArgumentMasks()
{
    static const std::map<int32_t, uint32_t> s_Masks = []
    {
        std::map<int32_t, uint32_t> masks;
#define VELTO_TEST_MASK(Index, Kind, Ret, Name, Params, Args)                                                          \
    masks[Index] = DataArgumentMask<decltype(&GfxDevice::Name)>();
        VELTO_GFX_DEVICE_SLOTS(VELTO_TEST_MASK)
#undef VELTO_TEST_MASK
        return masks;
    }();
    return s_Masks;
}

// A slot that is not in the list has no mask and keeps its text. The test for index < 32 comes
// before the shift, because shifting a 32-bit value by 32 or more is undefined.
bool IsDataArgument(const RecordedGfxCall& call, size_t index)
{
    auto found = DataArgumentMasks().find(call.slot);
    return found != DataArgumentMasks().end() && index < 32 && (found->second & (1u << index)) != 0;
}

// Plays one seeded sequence and returns what the device recorded. Both runs must draw the same
// random numbers in the same order, so no draw may depend on flags or on timing; one extra draw in
// one run would make all later calls differ.
DifferentialRun RunMixedCalls(uint32_t flags, uint32_t seed, int32_t calls)
{
    GfxDeviceClient* client = ThreadTestMakeClient(flags);
    ThreadTestDevice* device = ThreadTestLastDevice();
    std::mt19937 random(seed);
    // Gives 0 to n - 1, and n must not be 0. The standard fixes the output of mt19937 for a given
    // seed, so the seed printed by a failing assertion brings the same sequence back.
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    std::vector<GfxBuffer*> buffers;
    std::vector<RenderSurfaceBase*> surfaces;
    std::vector<const DeviceBlendState*> states;
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    // Shared by several cases and overwritten while the render thread may still be behind. A call
    // that kept the pointer instead of taking the bytes would show up as a different checksum.
    std::vector<uint8_t> bytes;
    DifferentialPrograms programs;
    std::vector<void*> computePrograms;
    // A deque, because adding at its end does not move the elements already there. The jobs hold
    // addresses inside them.
    std::deque<JobSet> jobSets;
    for (int32_t i = 0; i < calls; ++i)
    {
        // Sixteen equally likely draws. Only 14 has no case of its own, so the default branch with
        // the frame calls is taken about once in 16.
        switch (pick(16))
        {
        case 0:
        {
            BlendStateDesc desc;
            // Only four different descriptions exist, so a run of 300 calls soon asks for states
            // that were created before and covers the reuse of their records as well.
            desc.flags = static_cast<int32_t>(pick(4));
            states.push_back(client->CreateBlendState(desc));
            client->SetBlendState(states.back());
            break;
        }
        case 1:
            client->SetViewport(GfxRect{int32_t(pick(64)), int32_t(pick(64)), int32_t(pick(64)), 8});
            client->SetScissorRect(GfxRect{1, 2, int32_t(pick(9)), 4});
            if (pick(2) != 0)
                client->DisableScissor();
            break;
        case 2:
        {
            Matrix4x4f matrix;
            matrix.MakeIdentity();
            matrix.m_Data[12] = static_cast<float>(pick(100));
            client->StoreWorldTransform(matrix);
            client->StoreViewTransform(matrix);
            client->UpdateViewProjectionMatrices();
            break;
        }
        case 3:
        {
            // Up to 96 KiB: larger than the 64 KiB ring.
            bytes.assign(1 + pick(96 * 1024), static_cast<uint8_t>(pick(256)));
            client->UploadTexture2D(int32_t(pick(8)), 2, bytes.data(), bytes.size(), 16, 16, 4, 1, 0);
            TextureBinding binding{int32_t(pick(8)), 0, 0};
            client->SetTextures(0, 1, &binding);
            break;
        }
        case 4:
        {
            bytes.assign(16 + pick(4096), static_cast<uint8_t>(pick(256)));
            // Sizes run from 16 to 4111 bytes and are never 0, which the later pick(size) calls
            // rely on. Half of the buffers start without contents.
            buffers.push_back(client->CreateBuffer(GfxBufferDesc{bytes.size(), kGfxBufferVertex, 0, 0},
                                                   pick(2) != 0 ? bytes.data() : nullptr, 0));
            break;
        }
        case 5:
            if (!buffers.empty())
            {
                GfxBuffer* buffer = buffers[pick(uint32_t(buffers.size()))];
                const size_t size = buffer->GetDesc().size;
                // The offset is below the size, so at least one byte is written, always up to the
                // end of the buffer: size 100 and offset 40 write 60 bytes.
                const size_t offset = pick(uint32_t(size));
                auto* memory = static_cast<uint8_t*>(client->BeginBufferWrite(buffer, offset, size - offset));
                if (memory != nullptr)
                {
                    for (size_t b = 0; b < size - offset; ++b)
                        memory[b] = static_cast<uint8_t>(b + seed);
                }
                client->EndBufferWrite(buffer, size - offset);
            }
            break;
        case 6:
            if (!buffers.empty())
            {
                const size_t which = pick(uint32_t(buffers.size()));
                client->DeleteBuffer(buffers[which]);
                // The list holds live buffers only, so no later draw, write or job can name one
                // that was deleted.
                buffers.erase(buffers.begin() + static_cast<std::ptrdiff_t>(which));
            }
            break;
        case 7:
            if (!buffers.empty())
            {
                VertexStream stream{buffers[pick(uint32_t(buffers.size()))], 12};
                DrawRange range;
                range.vertexCount = 1 + pick(3);
                client->DrawBuffers(nullptr, &stream, 1, &range, 1, client->GetVertexDeclaration(layout), 1);
            }
            break;
        case 8:
            client->ImmediateBegin(kPrimitiveTriangleStrip, 127);
            // v & 1 and v >> 1 give the corners (0,0), (1,0), (0,1), (1,1), in the order a strip
            // needs to make a quad of two triangles.
            for (uint32_t v = 0; v < 4; ++v)
            {
                client->ImmediateColor(1.0f, 0.5f, float(v), 1.0f);
                client->ImmediateVertex(float(v & 1), float(v >> 1), 0.0f);
            }
            client->ImmediateEnd();
            break;
        case 9:
        {
            DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*client);
            DynamicVBOChunkHandle chunk;
            const uint32_t count = 3 + pick(30);
            // The chunk has to be filled before it is released and released before it is drawn,
            // since the release is what hands the contents over.
            if (vbo.GetChunk(12, count, 0, kPrimitiveTriangles, chunk))
            {
                std::memset(chunk.vertexPointer, int(pick(256)), 12u * count);
                vbo.ReleaseChunk(chunk, count, 0);
                vbo.DrawChunk(chunk, 1, 1, client->GetVertexDeclaration(layout), nullptr, 0);
            }
            break;
        }
        case 10:
        {
            RenderSurfaceBase* surface = client->AllocRenderSurface(true);
            surface->width = surface->height = 32;
            client->CreateColorSurfaceObject(surface, 4);
            surfaces.push_back(surface);
            RenderTargetSetup setup;
            setup.color[0] = surface;
            setup.colorCount = 1;
            client->ApplyRenderTargets(setup);
            break;
        }
        case 11:
            if (!surfaces.empty())
            {
                RenderTargetSetup setup;
                setup.colorCount = 1;
                // Binds a setup that names none of the run's surfaces first, so that the surface
                // freed next is not left behind as the active target.
                client->ApplyRenderTargets(setup);
                client->FreeRenderSurface(surfaces.back());
                surfaces.pop_back();
            }
            break;
        case 12:
        {
            // A length of 0 is possible and is then sent as a null pointer with size 0. The two
            // draws may be evaluated in either order, but the same compiled code serves both runs.
            bytes.assign(pick(6000), static_cast<uint8_t>(pick(256)));
            void* program = client->CreateComputeProgram(bytes.empty() ? nullptr : bytes.data(), bytes.size());
            client->SetComputeProgram(program);
            client->DispatchComputeProgram(program, 1 + pick(4), 2, 3);
            if (pick(2) != 0)
                client->DispatchComputeProgramIndirect(program, int32_t(pick(8)), 4 * pick(4));
            uintptr_t resolved = 0;
            client->ResolveComputeProgramResources(program, &resolved);
            if (pick(2) != 0)
                client->DestroyComputeProgram(program);
            else
                computePrograms.push_back(program);
            const int32_t count = 1 + int32_t(pick(3));
            uint32_t sizes[3] = {};
            int32_t ids[3] = {};
            uint32_t total = 0;
            for (int32_t c = 0; c < count; ++c)
                total += sizes[c] = 16 * (1 + pick(4));
            client->CreateComputeConstantBuffers(count, sizes, ids);
            bytes.assign(total, static_cast<uint8_t>(pick(256)));
            client->UpdateComputeConstantBuffers(count, ids, pick(8), bytes.data());
            int32_t lists[2][4] = {};
            const int32_t textureCount = int32_t(pick(5));
            const int32_t bufferCount = int32_t(pick(5));
            // All four entries of both lists are drawn even when the counts use fewer, so that
            // each pass through this case draws the same number of list values.
            for (int32_t c = 0; c < 4; ++c)
            {
                lists[0][c] = int32_t(pick(9));
                lists[1][c] = int32_t(pick(9));
            }
            client->UpdateComputeResources(textureCount, lists[0], bufferCount, lists[1]);
            client->DestroyComputeConstantBuffers(count, ids);
            client->CreateComputeBuffer(int32_t(pick(8)), 4, 16, 0);
            client->DestroyComputeBuffer(int32_t(pick(8)));
            break;
        }
        case 15:
            if (!buffers.empty())
            {
                // The jobs are handed these records, which stay alive for the
                // run; each job ends before any later call can delete its buffer.
                const uint32_t count = 1 + pick(3);
                JobSet& set = jobSets.emplace_back();
                // Both vectors get their final size before the loop takes addresses into outputs.
                set.jobs.resize(count);
                set.outputs.resize(count);
                for (uint32_t j = 0; j < count; ++j)
                {
                    GfxBuffer* buffer = buffers[pick(uint32_t(buffers.size()))];
                    const size_t size = buffer->GetDesc().size;
                    GeometryJob& job = set.jobs[j];
                    // Two jobs of one call may draw the same index, for instance 4 and 4. The
                    // earlier one is then ended by the client, and the second EndGeometryJob(4)
                    // below finds nothing pending.
                    job.index = pick(6);
                    job.output = &set.outputs[j];
                    job.vertexBuffer = buffer;
                    job.vertexOffset = pick(uint32_t(size));
                    job.vertexSize = size - job.vertexOffset;
                }
                client->ScheduleGeometryJobs(&DifferentialFillJob, set.jobs.data(), int32_t(count));
                if (pick(2) != 0)
                {
                    for (const GeometryJob& job : set.jobs)
                        client->EndGeometryJob(job.index);
                }
                else
                    client->EndAllGeometryJobs();
            }
            break;
        case 13:
        {
            ShaderPropertySheet sheet;
            sheet.SetFloat(FastPropertyName("_DiffTint"), 0, float(pick(100)));
            // The source and the sheet die at the end of this case, while the render thread may
            // not have reached the call yet. The values must have been taken by the time
            // SetShadersMainThread returns.
            DifferentialValueSource source(pick(256));
            GpuProgram* stages[6] = {};
            const GpuProgramParameters* parameters[6] = {};
            const GpuProgramParameters* set = &programs.sets[pick(3)];
            stages[0] = &programs.vertex;
            parameters[0] = set;
            if (pick(2) != 0)
            {
                stages[1] = &programs.fragment;
                parameters[1] = set;
            }
            client->SetShadersMainThread(stages, parameters, &source, &sheet);
            if (pick(2) != 0)
                client->SetShaderPropertiesCopied(sheet);
            else
            {
                // Freed right after the call, as the instancing path does.
                auto* shared = new ShaderPropertySheet(sheet);
                client->SetShaderPropertiesShared(*shared);
                shared->UnrefAndDelete();
            }
            break;
        }
        default:
            client->Clear(1, ColorRGBAf{0.1f, 0.2f, 0.3f, 1.0f}, 1.0f, 0);
            client->SetWireframe(pick(2) != 0);
            client->BeginFrame();
            client->EndFrame();
            client->PresentFrame();
            break;
        }
    }
    // The loop takes references because DestroyComputeProgram clears the handle it is given.
    for (void*& program : computePrograms)
        client->DestroyComputeProgram(program);
    for (GfxBuffer* buffer : buffers)
        client->DeleteBuffer(buffer);
    for (RenderSurfaceBase* surface : surfaces)
        client->FreeRenderSurface(surface);
    // The device's records are filled by the render thread, so it has to be through with all
    // commands before they are read here.
    client->FinishCommands();
    DifferentialRun run;
    ObjectNames names;
    for (RecordedGfxCall call : device->Calls())
    {
        // Only the device side of the run; the handshake, the finishing
        // command, the frame value the direct client reads each frame and the
        // render thread's check before it fills a dynamic chunk differ
        // between the two paths by design.
        if (call.slot == RecordingGfxDevice::kSlot_FinishCommands ||
            call.slot == RecordingGfxDevice::kSlot_IsValidState ||
            call.slot == RecordingGfxDevice::kSlot_GetBackEndValue ||
            call.slot == RecordingGfxDevice::kSlot_AcquireThreadOwnership ||
            call.slot == RecordingGfxDevice::kSlot_ReleaseThreadOwnership ||
            call.slot == RecordingGfxDevice::kSlot_SetRenderThreadOwned)
            continue;
        // Done before the names are given. An address that only one path shows would otherwise use
        // up a number and shift every later name in that log.
        for (size_t a = 0; a < call.arguments.size(); ++a)
        {
            if (IsDataArgument(call, a))
                call.arguments[a] = "data";
        }
        run.log.push_back(NormaliseCall(call, names));
    }
    run.uploads = device->UploadChecksums();
    run.compute = device->ComputeLog();
    for (const auto& stages : device->m_BoundShaders)
    {
        for (const auto& stage : stages)
            run.shaderValues.push_back(
                stage.program != nullptr ? ThreadTestChecksum(stage.values.data(), stage.values.size()) : 0);
    }
    for (const auto& sheet : device->m_Sheets)
        run.sheets.push_back(ThreadTestChecksum(sheet.block.data(), sheet.block.size()) + (sheet.shared ? 1 : 0));
    delete client;
    return run;
}

class GfxDeviceClientDifferentialTest : public testing::Test
{
protected:
    // The cases look properties up by name, so the name table has to exist before the first run.
    void SetUp() override { InitPropertyNameTable(); }
    ScopedThreadTestCreator m_Creator;
};

TEST_F(GfxDeviceClientDifferentialTest, ThreadedRunReachesTheDeviceAsTheDirectRunDoes)
{
    // Set before the clients are made. At 64 KiB a single upload of up to 96 KiB cannot fit in the
    // ring at once, so the writer has to wait for the reader.
    SetGfxClientStreamSize(64 * 1024);
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        const DifferentialRun direct = RunMixedCalls(0, seed, 300);
        const DifferentialRun threaded = RunMixedCalls(1, seed, 300);
        // Contents are compared before the log, since the log shows their arguments only as
        // "data".
        ASSERT_EQ(direct.uploads, threaded.uploads) << "seed " << seed;
        ASSERT_EQ(direct.shaderValues, threaded.shaderValues) << "seed " << seed;
        ASSERT_EQ(direct.sheets, threaded.sheets) << "seed " << seed;
        ASSERT_EQ(direct.compute, threaded.compute) << "seed " << seed;
        // Walks the common part first and compares the lengths last, so that a missing call is
        // reported at the position where the logs part and not as two different sizes.
        for (size_t i = 0; i < std::min(direct.log.size(), threaded.log.size()); ++i)
            ASSERT_EQ(direct.log[i], threaded.log[i]) << "seed " << seed << ", call " << i;
        ASSERT_EQ(direct.log.size(), threaded.log.size()) << "seed " << seed;
    }
}
} // namespace
