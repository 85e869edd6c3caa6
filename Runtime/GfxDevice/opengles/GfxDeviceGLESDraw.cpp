// GfxDeviceGLES: programs and shader parameters, buffers, vertex input and draw calls.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>
#include <vector>

#include "Platform/kit/GLContext.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceBatching.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GfxReadbackImage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderPropertySheetSource.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLCaps.h"
#include "Runtime/GfxDevice/opengles/GLErrorCheck.h"
#include "Runtime/GfxDevice/opengles/GLTextureBlitter.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESInternal.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/platform/GlesContextBridge.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
const char* const kGfxDeviceGLESDrawSource = "Runtime/GfxDevice/opengles/GfxDeviceGLESDraw";

// A geometry stage's input is a primitive kind; GL feeds it strips of that kind
// as well as lists, so the check compares kinds: 0 triangles, 1 lines, 2 points.
int32_t PrimitiveKind(int32_t topology)
{
    switch (topology)
    {
    case kPrimitiveLines:
    case kPrimitiveLineStrip:
        return 1;
    case kPrimitivePoints:
        return 2;
    default:
        return 0;
    }
}
} // namespace

// The check only reports: the draw goes ahead either way. A line strip drawn into a geometry stage
// that takes lines compares 1 with 1 and passes, while points compare 2 with 1 and log the
// message.
void GfxDeviceGLES::CheckGeometryTopology(int32_t topology)
{
    if (m_CurrentProgram != nullptr && m_CurrentProgram->HasGeometry() &&
        PrimitiveKind(topology) != PrimitiveKind(m_CurrentProgram->GeometryInput()))
        LogUnlessRepeated(
            "The given primitive topology does not match with the topology expected by the geometry shader",
            kLogModeError, 0);
}

bool GfxDeviceGLES::BeginPointSize(int32_t topology)
{
    // Desktop GL ignores the point size a vertex shader writes unless this capability is enabled,
    // whereas GLES always honours it. The result tells the caller whether anything was switched on
    // and must be handed to EndPointSize after the draw, so that the capability does not stay
    // enabled for later draws.
    if (topology != kPrimitivePoints || !IsGLApiLevelDesktop(m_Level))
        return false;
    m_Api.EnableCap(GLApi::kCapProgramPointSize);
    return true;
}

void GfxDeviceGLES::EndPointSize(bool began)
{
    if (began)
        m_Api.DisableCap(GLApi::kCapProgramPointSize);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    // Unbinding has to come before the delete. Otherwise m_CurrentProgram would point at freed
    // memory, and the next BeforeDrawCall or IsShaderActive would read it. Going through
    // SetGlslProgram also drops the parameter set and the matrix slots that belong to the program.
    if (program != nullptr && program == m_CurrentProgram)
        SetGlslProgram(nullptr, nullptr, nullptr, 0);
    delete program;
}

void GfxDeviceGLES::StoreWorldTransform(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::StoreWorldTransform(matrix);
    // Nothing is sent to GL here. The flag makes the next BeforeDrawCall upload the matrix, so
    // several transform changes between two draws cost one upload.
    m_TransformDirty = true;
}

// Makes a program current together with the parameter set that describes its uniforms. The
// parameters pointer is kept, not copied, and SetShaderPropertiesCopied reads through it later, so
// the set must outlive its time as the current one. Passing nulls unbinds everything.
void GfxDeviceGLES::SetGlslProgram(GlslGpuProgramGLES* program, const GpuProgramParameters* parameters,
                                   const uint8_t* values, size_t size)
{
    m_CurrentProgram = program;
    m_CurrentParameters = program != nullptr ? parameters : nullptr;
    // The slots are cached so that UploadObjectMatrix can find its uniforms without searching the
    // parameter set on each draw. Without parameters they fall back to default slots.
    for (int32_t slot = 0; slot < 2; ++slot)
        m_ObjectMatrixSlots[slot] = parameters != nullptr ? parameters->ObjectMatrix(slot) : ObjectMatrixSlot{};
    if (program == nullptr || parameters == nullptr)
    {
        m_Api.UseProgram(0, false);
        return;
    }
    // Every uniform block the program declares has its buffer in the set.
    for (const ConstantBufferParameter& block : parameters->ConstantBuffers())
        m_ConstantBuffers->FindOrCreate(block.name.index, block.size, nullptr);
    // The buffers made in the loop above must exist by now, because this call receives the same
    // set along with the value stream.
    program->ApplyParameters(*parameters, values, size, this, m_ConstantBuffers.get());
    // The world matrix may be unchanged, but this program's own uniforms have not necessarily
    // received it, so the upload is forced for the next draw.
    m_TransformDirty = true;
}

// Binds a bare GL program name that has no GlslGpuProgramGLES behind it. The tracked program,
// parameters and matrix slots are cleared, so BeforeDrawCall uploads no matrices into it and
// SetShaderPropertiesCopied returns early. Whoever uses this path sets the program's uniforms
// itself.
void GfxDeviceGLES::UseProgramGLES(uint32_t program, bool usesTessellation)
{
    m_CurrentProgram = nullptr;
    m_CurrentParameters = nullptr;
    m_ObjectMatrixSlots[0] = ObjectMatrixSlot{};
    m_ObjectMatrixSlots[1] = ObjectMatrixSlot{};
    m_Api.UseProgram(program, usesTessellation);
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const void* const* parameterBuffers)
{
    // Only the vertex entry of either array is read. The program object found there stands for all
    // linked stages, which is why IsShaderActive can ask one object about each of them.
    GpuProgram* vertex = programs != nullptr ? programs[kShaderStageVertex] : nullptr;
    const auto* record = parameterBuffers != nullptr
                             ? static_cast<const GpuProgramParameterRecord*>(parameterBuffers[kShaderStageVertex])
                             : nullptr;
    // The order of these tests matters: the null test comes before the members are read, and the
    // kind test guards the static_cast below. If any test fails, the current program is unbound,
    // so a later draw cannot run with the previous one by accident.
    if (vertex == nullptr || vertex->m_ProgramKind != GlslGpuProgramGLES::kProgramKind || !vertex->IsSupported() ||
        record == nullptr || record->parameters == nullptr)
    {
        SetGlslProgram(nullptr, nullptr, nullptr, 0);
        return;
    }
    // The stream never reaches past what its parameter set can describe.
    const size_t size = std::min(record->size, record->parameters->ValueStreamSize());
    // The smaller of the two sizes is used: a record of 96 bytes for a set that describes 64
    // passes on 64, and a record of 48 passes on 48.
    SetGlslProgram(static_cast<GlslGpuProgramGLES*>(vertex), record->parameters, record->values, size);
}

void GfxDeviceGLES::SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*, GpuProgramValueSource*,
                                         const ShaderPropertySheet*)
{
    EngineLogFormat(kGfxDeviceGLESDrawSource, __LINE__, kGfxDeviceGLESErrorMode,
                    "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    // An empty sheet has nothing to override, so the values already applied stay in place. The
    // parameter set is also required, since it decides how the sheet's values are laid out in the
    // stream.
    if (m_CurrentProgram == nullptr || m_CurrentParameters == nullptr || sheet.PropertyCount() == 0)
        return;
    ShaderPropertySheetSource source(sheet);
    // Every draw of a batch comes here: the stream's buffer is the device's,
    // kept from draw to draw.
    std::vector<uint8_t>& stream = m_PropertyStream;
    // Clearing a vector keeps its capacity, so once the stream has grown to its largest size,
    // later draws write into it without allocating.
    stream.clear();
    WriteParameterValueStream(*m_CurrentParameters, source, true, stream);
    m_CurrentProgram->ApplyParameters(*m_CurrentParameters, stream.data(), stream.size(), this,
                                      m_ConstantBuffers.get());
}

bool GfxDeviceGLES::IsShaderActive(int32_t stage)
{
    if (m_CurrentProgram == nullptr)
        return false;
    switch (stage)
    {
    case kShaderStageVertex:
        return m_CurrentProgram->Shader(1) != 0;
    case kShaderStageFragment:
        return m_CurrentProgram->Shader(2) != 0;
    case kShaderStageGeometry:
        return m_CurrentProgram->HasGeometry();
    case kShaderStageHull:
        return m_CurrentProgram->HasHull();
    case kShaderStageDomain:
        return m_CurrentProgram->HasDomain();
    default:
        return false;
    }
}

void GfxDeviceGLES::UploadObjectMatrix(int32_t slot, const Matrix4x4f& matrix)
{
    const ObjectMatrixSlot& binding = m_ObjectMatrixSlots[slot];
    // A negative location means the program has no such uniform. A constant buffer key of zero or
    // more means the matrix lives in a buffer, where a glUniform call cannot reach it.
    if (binding.location < 0 || binding.constantBufferKey >= 0)
        return;
    // The cross-compiler's matrices are arrays of four vectors.
    if (binding.instanced)
        m_Api.glUniform4fv(binding.location, 4, matrix.m_Data);
    else
        m_Api.glUniformMatrix4fv(binding.location, 1, GL_FALSE, matrix.m_Data);
}

// Brings GL up to date with state that was only recorded since the last draw. Both draw paths call
// it just before issuing commands, with the program already chosen.
void GfxDeviceGLES::BeforeDrawCall()
{
    BindActiveTargets();
    if (m_TransformDirty && m_CurrentProgram != nullptr)
    {
        UploadObjectMatrix(kObjectMatrixObjectToWorld, m_World);
        // The inverse is worked out only for a program that reads it, which spares the others the
        // cost on each transform change. If the matrix has no usable inverse, nothing is uploaded
        // and the uniform keeps its earlier value.
        if (m_ObjectMatrixSlots[kObjectMatrixWorldToObject].location >= 0)
        {
            Matrix4x4f inverse;
            if (InverseOfAffine(m_World, inverse))
                UploadObjectMatrix(kObjectMatrixWorldToObject, inverse);
        }
    }
    // Clearing the flag is right even when no program is current, because SetGlslProgram raises it
    // again when one is bound.
    m_TransformDirty = false;
    // Changes to the constant buffers gathered since the last draw must be committed before the
    // draw that reads them.
    if (m_ConstantBuffers != nullptr)
        m_ConstantBuffers->Commit();
    // Random-write targets of fragment programs, and the barriers the draw
    // needs for what shaders wrote before it.
    if (GetGraphicsCaps().computeShadersSupported)
    {
        BindRandomWriteTargets();
        FlushBarriers();
    }
}

// Draws without setting up any vertex attributes or index buffer, so the vertex shader has to
// derive its output from the vertex and instance numbers. Topology 2, like any value not listed,
// draws nothing.
void GfxDeviceGLES::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    GLenum mode = 0;
    switch (topology)
    {
    case 0:
        mode = GL_TRIANGLES;
        break;
    case 1:
        mode = GL_TRIANGLE_STRIP;
        break;
    case 3:
        mode = GL_LINES;
        break;
    case 4:
        mode = GL_LINE_STRIP;
        break;
    case 5:
        mode = GL_POINTS;
        break;
    default:
        return;
    }
    // The rejection comes before BeforeDrawCall, so a call that draws nothing leaves the pending
    // transform and constant buffer changes for the next real draw.
    if (vertexCount <= 0 || m_Api.glDrawArrays == nullptr)
        return;
    BeforeDrawCall();
    m_Api.DrawArrays(mode, 0, vertexCount, instanceCount);
    m_ConstantBuffers->MarkUsed();
}

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    auto* buffer = new BufferGLES(desc, initialData);
    // Registration here is paired with the Unregister in DeleteBuffer, so a buffer made by this
    // method should be released through that one and not by a plain delete.
    GetBufferList().Register(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    auto* gl = static_cast<BufferGLES*>(buffer);
    const size_t size = static_cast<size_t>(gl->GetDesc().size);
    // A buffer that was never written may have no data object yet, so storage is ensured before
    // Data() is dereferenced. The upload replaces the whole buffer, which means the caller's data
    // must cover the full size in the descriptor.
    gl->EnsureStorage(size);
    gl->Data()->Upload(0, size, data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    // Mapping is offered only when the caps allow it and the entry point was actually loaded. The
    // flag tells BeginWrite which way to provide the memory, and each successful begin is finished
    // by EndBufferWrite with the number of bytes written.
    return static_cast<BufferGLES*>(buffer)->BeginWrite(
        offset, size, GetGraphicsCaps().gles.hasMapBufferRange && m_Api.glMapBufferRange != nullptr);
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer != nullptr)
        static_cast<BufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The buffer leaves the list while it is still alive, so the list never holds a pointer to a
    // deleted object.
    GetBufferList().Unregister(buffer);
    delete buffer;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    if (m_VertexDeclarations == nullptr)
        m_VertexDeclarations = std::make_unique<VertexDeclarationCacheGLES>();
    return m_VertexDeclarations->GetVertexDeclaration(layout);
}

// Per-frame geometry is cut from a few areas a frame (a frame's particles,
// lines, UI and text fit a few): on Mesa, making and mapping a buffer per
// chunk cost several times the chunk's draw. The areas' buffers carry the
// secondary usage flag, so a chunk's writes are staged in the buffer's CPU
// copy and uploaded with one glBufferSubData each (BufferGLES).
constexpr size_t kGLESDynamicVertexAreaBytes = size_t(1) << 20;
// The vertex area is 1048576 bytes and the index area 262144, a ratio of four to one.
constexpr size_t kGLESDynamicIndexAreaBytes = size_t(256) << 10;

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    return new GenericDynamicVBO(this, false, kGLESDynamicVertexAreaBytes, kGLESDynamicIndexAreaBytes);
}

// Points GL's attributes at the streams for the channels in the mask. Locations are handed out in
// channel order: a mask of binary 1011 puts channel 0 at location 0, channel 1 at 1 and channel 3
// at 2. firstVertex shifts the start of each attribute, for contexts that cannot add a base vertex
// in the draw call.
void GfxDeviceGLES::SetVertexAttributes(uint32_t channelMask, const VertexDeclaration* declaration,
                                        const VertexStream* streams, uint32_t firstVertex, int32_t streamCount,
                                        uint32_t defaultVertexCount)
{
    const VertexDeclarationGLES* layout = VertexDeclarationCacheGLES::FromDeclaration(declaration);
    const int32_t maxAttributes = GetGraphicsCaps().gles.maxVertexAttribs;
    uint32_t bound = 0;
    int32_t location = 0;
    for (int32_t channel = 0; channel < kChannelCount && (channelMask >> channel) != 0; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const ChannelInfo& info = layout->layout.channels[channel];
        // The location is taken before any of the skips below. A channel the mesh lacks therefore
        // leaves a gap, and the channels after it keep the locations they would have had.
        const int32_t here = location++;
        if (info.dimension == 0 || info.stream > streamCount)
            continue;
        GfxBuffer* source = nullptr;
        uint32_t stride = 0;
        // A stream index equal to streamCount, one past the real streams, stands for the default
        // vertex buffer. Larger indices were skipped above, so the array access in the other
        // branch stays in range.
        if (info.stream == streamCount)
        {
            if (defaultVertexCount == 0)
                continue;
            // Sized for the draw, read with its own element size: a buffer
            // made for fewer vertices, or read at a wider stride, would be
            // read past its end.
            const int32_t kind = (channel == 1 || channel == 7) ? 1 : 0;
            source = GetDefaultVertexBuffer(*this, kind, defaultVertexCount, &stride);
        }
        else
        {
            source = streams[info.stream].buffer;
            stride = streams[info.stream].stride;
        }
        // A buffer never written has no GL storage to point at yet.
        auto* buffer = static_cast<BufferGLES*>(source);
        // A channel skipped here is not added to bound, so its attribute is disabled at the end
        // and does not keep pointing at an earlier draw's buffer.
        if (buffer == nullptr || buffer->Data() == nullptr || buffer->Data()->Name() == 0)
            continue;
        if (here >= maxAttributes)
        {
            ConsolePrintf("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", here,
                          maxAttributes);
            continue;
        }
        const int32_t kind = info.format == 4 ? 2 : (info.format == 2 || info.format == 3) ? 1 : 0;
        // Format 2 is always passed as four components, whatever dimension the channel states.
        const int32_t components = info.format == 2 ? 4 : info.dimension;
        // With a channel offset of 12, a stride of 32 and firstVertex 100, the attribute starts at
        // byte 3212.
        const uintptr_t offset = info.offset + static_cast<uintptr_t>(firstVertex) * stride;
        m_Api.SetVertexAttribute(here, buffer->Data()->Name(), kind, components, info.format, stride, offset);
        bound |= 1u << here;
    }
    // Every attribute from 1 up that this draw does not feed is disabled. With
    // the cache on, only those the records hold enabled need the call, which
    // is then all it would do: a draw of the same layout as the one before
    // makes none, instead of one for every unused location.
    uint32_t stale = maxAttributes >= 32 ? ~0u : maxAttributes > 0 ? (1u << maxAttributes) - 1u : 0u;
    // With that mask and locations 0 and 2 bound, 0xFFFA is left. If the cache then reports 0, 2
    // and 3 as enabled, only location 3 remains to be disabled.
    stale &= ~bound & ~1u;
    if (m_Api.CacheEnabled())
        stale &= m_Api.EnabledAttributes();
    while (stale != 0)
    {
        m_Api.DisableVertexAttribute(__builtin_ctz(stale));
        // This clears the lowest set bit, the one just handled. The loop ends at zero, for which
        // __builtin_ctz has no defined result.
        stale &= stale - 1;
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
                                const DrawRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                uint32_t channels)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    uint32_t maxVertices = 0;
    // The highest vertex end over all ranges sizes the default vertex buffer once for the whole
    // call. A range with base vertex 100, first vertex 0 and 24 vertices needs 124.
    for (int32_t i = 0; i < rangeCount; ++i)
        maxVertices = std::max(maxVertices, ranges[i].baseVertex + ranges[i].firstVertex + ranges[i].vertexCount);
    const bool baseVertexDraws = GetGraphicsCaps().gles.hasBaseVertex && m_Api.glDrawElementsBaseVertex != nullptr;
    // Where GL can add the base vertex to the indices itself, the attributes are set once from
    // vertex 0 and serve all ranges. Otherwise the loop sets them again whenever the base vertex
    // changes.
    if (baseVertexDraws)
        SetVertexAttributes(channels, declaration, streams, 0, streamCount, maxVertices);
    BeforeDrawCall();
    auto* indices = static_cast<BufferGLES*>(indexBuffer);
    // The starting value differs from any real base vertex, so the first range drawn sets the
    // attributes even when its base is 0.
    uint32_t lastBaseVertex = 0xFFFFFFFFu;
    GfxDeviceStats& stats = GetFrameStats();
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        const DrawRange& range = ranges[i];
        GLenum mode = 0;
        switch (range.topology)
        {
        case kPrimitiveTriangles:
            mode = GL_TRIANGLES;
            break;
        case kPrimitiveTriangleStrip:
            mode = GL_TRIANGLE_STRIP;
            break;
        case kPrimitiveLines:
            mode = GL_LINES;
            break;
        case kPrimitiveLineStrip:
            mode = GL_LINE_STRIP;
            break;
        case kPrimitivePoints:
            mode = GL_POINTS;
            break;
        default:
            continue; // quads are turned into triangles before they get here
        }
        GLint baseVertex = static_cast<GLint>(range.baseVertex);
        if (!baseVertexDraws && range.baseVertex != lastBaseVertex)
        {
            SetVertexAttributes(channels, declaration, streams, range.baseVertex, streamCount, maxVertices);
            lastBaseVertex = range.baseVertex;
        }
        // The attribute offsets already include the base vertex on this path, so passing it to the
        // draw as well would count it twice.
        if (!baseVertexDraws)
            baseVertex = 0;
        CheckGeometryTopology(range.topology);
        const bool pointSize = BeginPointSize(range.topology);
        // An instance count of 0 is treated as a plain draw of one instance.
        const GLsizei instances = static_cast<GLsizei>(std::max<uint32_t>(range.instanceCount, 1));
        if (indices != nullptr && indices->Data() != nullptr)
        {
            m_Api.BindIndexBuffer(indices->Data()->Name());
            // With an index buffer bound, GL reads this pointer argument as a byte offset into
            // that buffer, so it is never dereferenced on the CPU.
            const void* first = reinterpret_cast<const void*>(static_cast<uintptr_t>(range.firstIndexByte));
            const GLsizei count = static_cast<GLsizei>(range.indexCount);
            m_Api.DrawElements(mode, first, count, baseVertex, instances);
        }
        else
            m_Api.DrawArrays(mode, static_cast<GLint>(range.firstVertex), static_cast<GLsizei>(range.vertexCount),
                             instances);
        EndPointSize(pointSize);

        const uint32_t n = indices != nullptr ? range.indexCount : range.vertexCount;
        uint32_t primitives = 0;
        // Turns the element count into primitives for the statistics: 6 elements are 2 triangles
        // as a list but 4 as a strip.
        switch (range.topology)
        {
        case kPrimitiveTriangles:
            primitives = n / 3;
            break;
        case kPrimitiveTriangleStrip:
            // The counts are unsigned, so without the guard a strip of fewer than two elements
            // would wrap to a huge number.
            primitives = n >= 2 ? n - 2 : 0;
            break;
        case kPrimitiveLines:
            primitives = n / 2;
            break;
        case kPrimitiveLineStrip:
            primitives = n >= 1 ? n - 1 : 0;
            break;
        default:
            primitives = n;
            break;
        }
        GfxDeviceStats::Counters& counters = stats.GetCounters();
        counters.drawCalls += 1;
        // Instances multiply the work counted: 10 instances of 12 triangles add 120 primitives but
        // a single draw call.
        counters.primitives += static_cast<int32_t>(static_cast<uint32_t>(instances) * primitives);
        counters.vertices += static_cast<int32_t>(static_cast<uint32_t>(instances) * range.vertexCount);
        // The batch is counted with the first range, so the further ranges of one call add draw
        // calls but no batches.
        if (i == 0)
            counters.batches += 1;
    }
    // The index, constant and stream buffers are marked once after the loop, when the draws that
    // read them have been issued.
    if (indices != nullptr && indices->Data() != nullptr)
        indices->Data()->MarkUsed();
    m_ConstantBuffers->MarkUsed();
    for (int32_t s = 0; s < streamCount; ++s)
        if (auto* stream = static_cast<BufferGLES*>(streams[s].buffer); stream != nullptr && stream->Data() != nullptr)
            stream->Data()->MarkUsed();
}

GfxDevice* CreateGfxDeviceGLES(int32_t renderer, uint32_t)
{
    // A renderer that matches none of the tests keeps the level at none, and Init then decides
    // what becomes of it.
    int32_t level = kGLApiLevelNone;
    if (renderer == kGfxRendererOpenGLES20)
        level = kGLApiLevelES20;
    else if (renderer == kGfxRendererOpenGLES3x)
        level = kGLApiLevelES31AEP;
    else if (renderer == kGfxRendererOpenGLCore)
        level = kGLApiLevelCore45;
    // Only the ES 3.x renderer consults the selected API, which can lower the level to ES 2.0, 3.0
    // or 3.1. A selection outside 2 to 5 leaves the highest ES level in place.
    if (level == kGLApiLevelES31AEP)
    {
        switch (VeltoSelectedRenderingAPI())
        {
        case 2:
            level = kGLApiLevelES20;
            break;
        case 3:
            level = kGLApiLevelES30;
            break;
        case 4:
            level = kGLApiLevelES31;
            break;
        case 5:
            level = kGLApiLevelES31AEP;
            break;
        default:
            break;
        }
    }
    auto* device = new GfxDeviceGLES();
    // The caller receives either a device whose Init succeeded, which it then owns, or null; a
    // half-initialised device is deleted here.
    if (!device->Init(level))
    {
        delete device;
        return nullptr;
    }
    return device;
}

void RegisterGfxDeviceGLES()
{
    // One creator function serves all three renderers and tells them apart by the renderer
    // argument it is called with.
    for (int32_t renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
        RegisterGfxDeviceCreator(renderer, &CreateGfxDeviceGLES);
}
