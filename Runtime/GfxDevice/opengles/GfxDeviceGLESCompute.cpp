// GfxDeviceGLES's compute half: compute programs and their uniforms, compute
// buffers with append counters in a shared counter table, random-write
// targets, memory barriers and dispatches.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/core/EngineLog.h"

namespace
{
const char* const kGfxDeviceGLESComputeSource = "Runtime/GfxDevice/opengles/GfxDeviceGLESCompute";
// Error and warning severities as EngineLogFormat takes them. In this code errors mark a request
// that is dropped, while warnings mark excess data that is cut off or a target index that is
// refused.
constexpr uint32_t kGfxDeviceGLESComputeError = 1;
constexpr uint32_t kGfxDeviceGLESComputeWarning = 512;
// Indexed by barrier kind, 0 to 12, and m_LastBarrier uses the same index. The kind constants
// below are positions in this table, not GL bits, so reordering it means renumbering them. The 13
// is repeated in the range check of IssueBarrierIfNeeded and the loop of FlushBarriers.
constexpr GLbitfield kGfxDeviceGLESBarrierBits[13] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT};
constexpr int32_t kGfxDeviceGLESBarrierBufferUpdate = 8;
constexpr int32_t kGfxDeviceGLESBarrierAtomicCounter = 11;
constexpr int32_t kGfxDeviceGLESBarrierStorage = 12;
constexpr int32_t kGfxDeviceGLESBarrierCommand = 5;

constexpr int32_t kGfxDeviceGLESBarrierTextureFetch = 3;
constexpr int32_t kGfxDeviceGLESBarrierImageAccess = 4;
// Bindings of buffer parameters: bit 31 a buffer texture, bit 30 a buffer
// image, at the unit in the low 16 bits; the largest int32 binds no buffer.
constexpr uint32_t kGfxDeviceGLESBufferTextureBit = 0x80000000u;
constexpr uint32_t kGfxDeviceGLESBufferImageBit = 0x40000000u;
constexpr int32_t kGfxDeviceGLESCounterOnly = 2147483647;
// The 32-bit float row of the format table: the format of buffer views.
constexpr int32_t kGfxDeviceGLESBufferViewRow = 24;
// An indirect dispatch reads three consecutive 32-bit group counts (x, y, z), 12 bytes in total.
constexpr size_t kGfxDeviceGLESDispatchArgumentBytes = 3 * sizeof(uint32_t);

// A compute program: the GL program name, what it declares and its
// thread-group size.
struct GfxDeviceGLESComputeProgram
{
    // 0 means no GL program; SetComputeProgram, SetComputeUniform and the dispatches do nothing in
    // GL for that name.
    uint32_t program = 0;
    GpuProgramParameters parameters;
    // Work-group size declared in the shader, read back from the linked program and copied into
    // the kernel by ResolveComputeProgramResources.
    int32_t threadGroupSize[3] = {0, 0, 0};
};

// The cast is unchecked: the handle must come from CreateComputeProgram and not have been
// destroyed yet. Null stays null, so callers test the result.
const GfxDeviceGLESComputeProgram* AsComputeProgram(const void* program)
{
    return static_cast<const GfxDeviceGLESComputeProgram*>(program);
}

// Kinds of resource values: 0 float, 1 int (bool too), 2 unsigned int.
int32_t ComputeValueKind(int32_t baseType)
{
    // Only 5 and 0 are singled out; other base types fall through to the int kind, which
    // SetComputeUniform uploads with the iv calls.
    return baseType == 5 ? 2 : baseType == 0 ? 0 : 1;
}

// Shared by plain uniforms, uniform block members and SetComputeProgramUniform, so the three agree
// on kind and shape. The parameter's value field holds its base type here, not data.
ComputeProgramValue ComputeValueOf(const ValueParameter& parameter)
{
    ComputeProgramValue value;
    value.name = parameter.name.index;
    value.kind = ComputeValueKind(parameter.value);
    value.location = parameter.location;
    value.arraySize = parameter.arraySize;
    // Matrices go by columns first, as GL's glProgramUniformMatrix{columns}x{rows}.
    const bool matrix = (parameter.flags & kValueParameterMatrix) != 0;
    // The swap applies to matrices alone. A parameter with 4 rows and 3 columns becomes rows 3,
    // columns 4, which SetComputeUniform turns into shape 34 and glProgramUniformMatrix3x4fv.
    // Vectors keep their order: the float vector path there expects rows to be 1 and the component
    // count in columns.
    value.rows = matrix ? parameter.columns : parameter.rows;
    value.columns = matrix ? parameter.rows : parameter.columns;
    return value;
}

// Linear search where the first match wins and null means no match. The result points into the
// vector, so it must not be used after a push_back or erase on that vector.
template <typename Entry>
Entry* FindByName(std::vector<Entry>& entries, int32_t name)
{
    for (Entry& entry : entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}
} // namespace

// Issues one kind of barrier at once, for CPU-side work such as copies and maps that cannot wait
// for the next FlushBarriers. written is the stamp of the last write to the resource; a barrier of
// this kind stamped at or after it already covers the write, and the call then does nothing.
void GfxDeviceGLES::IssueBarrierIfNeeded(int32_t kind, int64_t written)
{
    if (kind < 0 || kind >= 13 || m_LastBarrier[kind] >= written || m_Api.glMemoryBarrier == nullptr)
        return;
    m_Api.glMemoryBarrier(kGfxDeviceGLESBarrierBits[kind]);
    // The barrier takes the current counter and the counter then moves on, so later writes get
    // higher stamps. With the counter at 7, the barrier is stamped 7 and an upload after it 8; 8 >
    // 7 shows that the upload needs a new barrier.
    m_LastBarrier[kind] = m_BarrierCounter;
    ++m_BarrierCounter;
    // This kind has just been issued, so a request for it still waiting for FlushBarriers is
    // dropped.
    m_PendingBarriers &= ~kGfxDeviceGLESBarrierBits[kind];
}

// Issues the barriers requested while resources were bound, in one glMemoryBarrier call. It has to
// run after the bindings, which add the requests, and before the dispatch that depends on them.
void GfxDeviceGLES::FlushBarriers()
{
    if (m_PendingBarriers != 0)
    {
        // Requests outside the allowed mask are kept, not lost. With storage and command pending
        // (0x2040) and a mask of 0x382C, 0x2000 is issued and 0x40 waits for a flush that allows
        // it.
        const uint32_t issue = m_PendingBarriers & m_AllowedBarriers;
        if (issue != 0 && m_Api.glMemoryBarrier != nullptr)
            m_Api.glMemoryBarrier(issue);
        // Only the kinds really issued get a new stamp and leave the pending set. A kind held back
        // keeps its old stamp, so writes made since still count as uncovered.
        for (int32_t kind = 0; kind < 13; ++kind)
            if ((issue & kGfxDeviceGLESBarrierBits[kind]) != 0)
            {
                m_LastBarrier[kind] = m_BarrierCounter;
                m_PendingBarriers &= ~kGfxDeviceGLESBarrierBits[kind];
            }
        // One step for the whole batch: the kinds issued together share a stamp, and later writes
        // sort after it.
        ++m_BarrierCounter;
    }
    // The mask holds for a single flush. It goes back to this default even when nothing was
    // pending, so a caller that needs another mask sets it anew before its own flush.
    m_AllowedBarriers = 0x3C2F;
}

// Compiles and links GLSL text, reflects what the program declares and returns a heap record as an
// opaque handle. Null comes back when compute is unsupported, the code is empty, or compiling or
// linking fails. The caller owns the handle and gives it back through DestroyComputeProgram.
void* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (!GetGraphicsCaps().computeShadersSupported || code == nullptr || size == 0)
        return nullptr;
    // The code comes with a length and need not end in a zero byte; the copy supplies the
    // terminator that c_str() hands to the compiler.
    const std::string source(reinterpret_cast<const char*>(code), size);
    uint32_t shader = m_Api.CompileShader(5, source.c_str());
    if (!m_Api.CheckShader(shader))
        return nullptr;
    uint32_t program = m_Api.CreateComputeProgram(shader);
    // The shader object is not needed once the program has been linked. GL defers the deletion for
    // as long as the shader stays attached to a program.
    m_Api.DeleteShader(shader);
    GLint linked = 0;
    // The link status is checked before anything else is read: the reflection and the work-group
    // size query below need a successfully linked program.
    m_Api.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 1)
    {
        EngineLogFormat(kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeError,
                        "ERROR: Unable to link compute shader!");
        m_Api.DeleteProgram(program);
        return nullptr;
    }
    // Allocated only after a successful link, so the failure paths above have no record to free.
    auto* record = new GfxDeviceGLESComputeProgram;
    record->program = program;
    // Reflection assigns sampler units with glUniform1i: the program is current.
    m_Api.UseProgram(program, false);
    ReflectGlslProgramGLES(m_Api, program, record->parameters, nullptr);
    GLint groupSize[3] = {0, 0, 0};
    // GL reports the size declared by the shader's local_size layout as three integers, x, y and
    // z.
    m_Api.glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    for (int32_t axis = 0; axis < 3; ++axis)
        record->threadGroupSize[axis] = groupSize[axis];
    return record;
}

const GpuProgramParameters* GfxDeviceGLES::ComputeProgramParameters(const void* program) const
{
    // The result points into the program's record and is valid until DestroyComputeProgram deletes
    // it.
    return program != nullptr ? &AsComputeProgram(program)->parameters : nullptr;
}

// Turns a program's reflected parameters into the kernel's resource lists. A full resolve empties
// the lists and fills them again; an update keeps them and patches entries by name, for a kernel
// whose names are known but whose locations and units come from this program. Null for either
// argument leaves everything unchanged.
void GfxDeviceGLES::ResolveComputeProgramResources(void* program, void* resources)
{
    const GfxDeviceGLESComputeProgram* record = AsComputeProgram(program);
    auto* kernel = static_cast<ComputeProgramResources*>(resources);
    if (record == nullptr || kernel == nullptr)
        return;
    const bool update = kernel->updateOnly;
    if (!update)
    {
        // constantBufferLayouts is deliberately not among the cleared lists: layouts are looked up
        // by name below and outlive a single resolve.
        kernel->uniforms.clear();
        kernel->constantBuffers.clear();
        kernel->textures.clear();
        kernel->samplers.clear();
        kernel->images.clear();
        kernel->buffers.clear();
    }
    m_Api.UseProgram(record->program, false);
    const GpuProgramParameters& parameters = record->parameters;
    for (int32_t axis = 0; axis < 3; ++axis)
        kernel->threadGroupSize[axis] = record->threadGroupSize[axis];

    // Plain uniforms; an update keeps one entry per name.
    for (const ValueParameter& parameter : parameters.ValueParameterArray().values)
    {
        const ComputeProgramValue value = ComputeValueOf(parameter);
        // The update search is what prevents duplicates. A full resolve starts from an empty list
        // and appends without searching. An update still appends a uniform whose name the kernel
        // does not hold yet.
        if (ComputeProgramValue* existing = update ? FindByName(kernel->uniforms, value.name) : nullptr)
            *existing = value;
        else
            kernel->uniforms.push_back(value);
    }
    // Uniform blocks: the shared layout by name (made and filled when it has
    // no members yet), then the kernel's binding.
    for (const ConstantBufferParameter& block : parameters.ConstantBuffers())
    {
        ComputeConstantBufferLayout* layout = FindByName(kernel->constantBufferLayouts, block.name.index);
        if (layout == nullptr)
        {
            ComputeConstantBufferLayout added;
            added.name = block.name.index;
            added.size = block.size;
            kernel->constantBufferLayouts.push_back(added);
            // The pointer is taken again after push_back, because growing the vector can move its
            // elements.
            layout = &kernel->constantBufferLayouts.back();
        }
        // A layout that already has members is left as it is, so the first program to fill a
        // block's layout decides it for later programs that use the same name.
        if (layout->members.empty())
            for (const ValueParameter& member : block.block.values)
                layout->members.push_back(ComputeValueOf(member));
        // Unlike the layout, the binding belongs to this kernel: two kernels can share a block's
        // layout and bind it at different points.
        ComputeProgramConstantBuffer entry{block.name.index, block.size, block.binding};
        if (ComputeProgramConstantBuffer* existing =
                update ? FindByName(kernel->constantBuffers, block.name.index) : nullptr)
            *existing = entry;
        else
            kernel->constantBuffers.push_back(entry);
    }
    // Images: no format can be read back from GL, so the format stays unknown.
    for (const ImageParameter& image : parameters.Images())
    {
        // An image parameter may stand for a texture or for a buffer viewed as an image, so an
        // update looks in the images first and then in the buffers. A name found in neither list
        // falls through and is added as a new image.
        if (update)
        {
            if (ComputeProgramImage* existing = FindByName(kernel->images, image.name.index))
            {
                existing->binding = image.unit;
                existing->format[0] = existing->format[1] = -1;
                continue;
            }
            // The unit is stored whole, including the buffer-image bit, because BindStorageBuffer
            // needs that bit to choose the view path.
            if (ComputeProgramBinding* existing = FindByName(kernel->buffers, image.name.index))
            {
                existing->binding = image.unit;
                continue;
            }
        }
        ComputeProgramImage entry;
        entry.name = image.name.index;
        entry.binding = image.unit;
        kernel->images.push_back(entry);
    }
    // Textures: an update renumbers the entries still declared and drops the
    // others with their sampler slots.
    if (update)
    {
        // Runs from the back so that erasing entry i does not shift the entries still to be
        // visited. textures and samplers are matched by index, so both are edited at the same i.
        for (size_t i = kernel->textures.size(); i-- > 0;)
        {
            const GpuTextureParameter* declared = nullptr;
            for (const GpuTextureParameter& texture : parameters.Textures())
                if (texture.name.index == kernel->textures[i].name)
                    declared = &texture;
            // The name decides whether an entry survives. A texture that the kernel lists but the
            // program no longer declares, for instance because the compiler dropped it as unused,
            // leaves the list.
            if (declared != nullptr)
            {
                // The low 16 bits carry the texture unit; higher bits are cut off. The sampler
                // entry at the same index follows the texture to the new unit.
                kernel->textures[i].binding = declared->unit & 0xFFFF;
                if (i < kernel->samplers.size())
                    kernel->samplers[i] = declared->unit & 0xFFFF;
            }
            else
            {
                kernel->textures.erase(kernel->textures.begin() + static_cast<std::ptrdiff_t>(i));
                if (i < kernel->samplers.size())
                    kernel->samplers.erase(kernel->samplers.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    else
        for (const GpuTextureParameter& texture : parameters.Textures())
        {
            kernel->textures.push_back({texture.name.index, texture.unit});
            // One sampler entry per texture keeps the two lists the same length, which the update
            // path relies on when it edits them by index.
            kernel->samplers.push_back(4);
        }
    // Storage blocks, buffer textures and counters (unnamed fillers are not
    // the kernel's).
    for (const BufferParameter& buffer : parameters.Buffers())
    {
        if (buffer.name.index < 0)
            continue;
        // An update renumbers buffers the kernel already lists and skips unknown names, where
        // uniforms and constant buffers would be added.
        if (ComputeProgramBinding* existing = update ? FindByName(kernel->buffers, buffer.name.index) : nullptr)
            existing->binding = buffer.index;
        else if (!update)
            kernel->buffers.push_back({buffer.name.index, buffer.index});
    }
}

// Remembers the program for UpdateComputeResources, which takes no program argument, so this has
// to be called first. Null clears the remembered program but leaves GL's current program
// unchanged, since its name resolves to 0.
void GfxDeviceGLES::SetComputeProgram(void* program)
{
    m_CurrentComputeProgram = program;
    if (const uint32_t name = ComputeProgramName(program); name != 0)
        m_Api.UseProgram(name, false);
}

// Sets a plain uniform, for which offset is the GL location and bufferIndex is negative. Calls
// with a buffer index of 0 or more are ignored. The location is looked up among the reflected
// parameters to learn the uniform's type and shape; an unknown location does nothing.
void GfxDeviceGLES::SetComputeProgramUniform(void* program, int32_t bufferIndex, int32_t offset, const void* data,
                                             size_t size)
{
    const GfxDeviceGLESComputeProgram* record = AsComputeProgram(program);
    if (record == nullptr || bufferIndex >= 0 || data == nullptr)
        return;
    for (const ValueParameter& parameter : record->parameters.ValueParameterArray().values)
    {
        if (parameter.location != offset)
            continue;
        const ComputeProgramValue value = ComputeValueOf(parameter);
        ComputeUniformGLES uniform;
        uniform.kind = value.kind;
        uniform.location = value.location;
        // An array size of 0 counts as one element. Without this, a single 4-component vector
        // would expect 1 * 4 * 0 = 0 values, and the upload would have a count of 0.
        uniform.arraySize = std::max(value.arraySize, 1);
        uniform.rows = value.rows;
        uniform.columns = value.columns;
        SetComputeUniform(program, uniform, data, size);
        return;
    }
}

// Fills outIDs with one id per requested size. When compute is unsupported or sizes is null, the
// ids are set to 0, so the caller never reads uninitialised values.
void GfxDeviceGLES::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, int32_t* outIDs)
{
    const bool compute = GetGraphicsCaps().computeShadersSupported;
    for (int32_t i = 0; outIDs != nullptr && i < count; ++i)
    {
        outIDs[i] = 0;
        if (!compute || sizes == nullptr)
            continue;
        const int32_t id = NextUniqueId();
        ComputeConstantBufferGLES buffer;
        buffer.size = sizes[i];
        // The map entry owns this pooled buffer from here on; DestroyComputeConstantBuffers or
        // ReleaseComputeResources releases it.
        buffer.data = DataBufferPool::Get().Acquire(sizes[i], kGLBufferConstant, false);
        buffer.data->EnsureCapacity(sizes[i]);
        m_ComputeConstantBuffers[id] = buffer;
        outIDs[i] = id;
    }
}

// Releases the buffers and writes 0 over the caller's ids for those found. An id that is not in
// the map is skipped and keeps its value.
void GfxDeviceGLES::DestroyComputeConstantBuffers(int32_t count, int32_t* ids)
{
    for (int32_t i = 0; ids != nullptr && i < count; ++i)
    {
        auto found = m_ComputeConstantBuffers.find(ids[i]);
        if (found == m_ComputeConstantBuffers.end())
            continue;
        found->second.data->Release();
        m_ComputeConstantBuffers.erase(found);
        ids[i] = 0;
    }
}

// Uploads the dirty buffers and binds each buffer that is found to the uniform binding equal to
// its index i. data is one packed block with the buffers' contents in the order of ids, including
// those that are not dirty.
void GfxDeviceGLES::UpdateComputeConstantBuffers(int32_t count, int32_t* ids, uint32_t dirtyMask, const uint8_t* data)
{
    if (ids == nullptr)
        return;
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        auto found = m_ComputeConstantBuffers.find(ids[i]);
        if (found == m_ComputeConstantBuffers.end())
            continue;
        ComputeConstantBufferGLES& buffer = found->second;
        // The mask has 32 bits and shifting by 32 or more is undefined, hence the range test
        // first. A buffer at index 32 or above is bound but not uploaded.
        const bool dirty = i < 32 && (dirtyMask & (1u << i)) != 0;
        if (dirty && data != nullptr)
        {
            // A buffer still in flight is swapped for another one from the pool, so the upload
            // does not disturb data the GPU may be reading. The old contents need no copy, because
            // the whole buffer is rewritten below.
            if (buffer.data->IsInFlight())
            {
                buffer.data->Release();
                buffer.data = DataBufferPool::Get().Acquire(buffer.size, kGLBufferConstant, false);
                buffer.data->EnsureCapacity(buffer.size);
            }
            buffer.data->Upload(0, buffer.size, data + at);
        }
        // Advances for clean buffers too, since their bytes are also in the block. With sizes 16,
        // 32 and 64 and only the third dirty, the upload reads from byte 48. An unknown id was
        // skipped above and takes no bytes.
        at += buffer.size;
        m_Api.glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(i), buffer.data->Name());
        buffer.data->MarkUsed();
    }
}

// Binds resources by position, not by name: textures serves the sampled textures first and then
// the texture images, buffers serves the named buffers first and then the buffer images. The
// caller's arrays must follow this order. Barriers are only requested here; the next dispatch
// issues them.
void GfxDeviceGLES::UpdateComputeResources(int32_t textureCount, const int32_t* textures, int32_t bufferCount,
                                           const int32_t* buffers)
{
    const GfxDeviceGLESComputeProgram* record = AsComputeProgram(m_CurrentComputeProgram);
    if (record == nullptr)
        return;
    const GpuProgramParameters& parameters = record->parameters;
    int32_t next = 0;
    for (const GpuTextureParameter& parameter : parameters.Textures())
    {
        if (textures == nullptr || next >= textureCount)
            break;
        // The entry is consumed before it is checked, so a 0 or unknown id leaves its unit alone
        // without shifting the ids after it.
        const int32_t id = textures[next++];
        const TextureGLES* texture = id != 0 ? FindTexture(id) : nullptr;
        if (texture == nullptr)
            continue;
        // The texture was written after the last texture-fetch barrier, so sampling it could
        // return old texels; the request is carried out by the flush before the dispatch.
        if (texture->written > m_LastBarrier[kGfxDeviceGLESBarrierTextureFetch])
            m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierTextureFetch];
        BindTextureUnit(texture->name, texture->target, parameter.unit & 0xFFFF, 4);
    }
    // next is not reset: with two textures and one image, the image takes textures[2].
    for (const ImageParameter& image : parameters.Images())
    {
        // Images backed by buffers take their id from the buffers array further down, so they must
        // not use up an entry here.
        if ((static_cast<uint32_t>(image.unit) & kGfxDeviceGLESBufferImageBit) != 0)
            continue;
        if (textures == nullptr || next >= textureCount)
            break;
        if (const int32_t id = textures[next++]; id != 0)
            BindImage(id, image.unit & 0x7FFFFFFF);
    }
    // Which buffers a kernel writes is not known here: each counts as
    // written, so a later read waits for the dispatch.
    next = 0;
    for (const BufferParameter& parameter : parameters.Buffers())
    {
        // Unnamed fillers have no entry in the caller's array. Consuming one for them would shift
        // the ids of the buffers that follow.
        if (parameter.name.index < 0)
            continue;
        if (buffers == nullptr || next >= bufferCount)
            break;
        if (const int32_t id = buffers[next++]; id != 0)
            BindStorageBuffer(id, parameter.index, parameter.counterBinding, parameter.counterOffset, true, true);
    }
    for (const ImageParameter& image : parameters.Images())
    {
        if ((static_cast<uint32_t>(image.unit) & kGfxDeviceGLESBufferImageBit) == 0)
            continue;
        if (buffers == nullptr || next >= bufferCount)
            break;
        // The unit is passed with its buffer-image bit, which sends BindStorageBuffer to the
        // texture view. The counter binding of -1 says that an image has no append counter.
        if (const int32_t id = buffers[next++]; id != 0)
            BindStorageBuffer(id, image.unit, -1, 0, true, true);
    }
}

// Binds mip level 0 with all its layers for reading and writing. Since the shader may write
// through this binding, the texture is stamped as written by the coming dispatch.
void GfxDeviceGLES::BindImage(int32_t textureID, int32_t unit)
{
    TextureGLES* texture = FindTexture(textureID);
    if (texture == nullptr || texture->name == 0 || m_Api.glBindImageTexture == nullptr)
        return;
    // The comparison has to come before the new stamp. Afterwards the texture would look freshly
    // written on each bind and ask for a barrier even without an earlier write.
    if (texture->written > m_LastBarrier[kGfxDeviceGLESBarrierImageAccess])
        m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierImageAccess];
    texture->written = m_BarrierCounter + 1;
    // Some textures carry a separate format for image access; where it is 0 the storage format is
    // used for the binding.
    const GLenum format = texture->imageFormat != 0 ? texture->imageFormat : texture->internalFormat;
    m_Api.glBindImageTexture(static_cast<GLuint>(unit), texture->name, 0, GL_TRUE, 0, GL_READ_WRITE, format);
}

// Returns the id of a buffer texture over the compute buffer's data, making it on first use, or 0
// where buffer textures are unavailable. Compute buffers need it when a shader reads them through
// a sampler or an image instead of a storage block.
int32_t GfxDeviceGLES::BufferTextureView(ComputeBufferGLES& record)
{
    // The view is valid only while it points at the current GL buffer. SetComputeBufferData can
    // replace that buffer, and comparing the names detects it.
    if (record.viewTextureID != 0 && record.viewBuffer == record.data->Name())
        return record.viewTextureID;
    if (m_Api.glTexBuffer == nullptr || m_Api.glGenTextures == nullptr)
        return 0;
    if (record.viewTextureID != 0)
    {
        // The same texture is attached to the new buffer, so its id stays the same for whoever
        // holds it.
        if (const TextureGLES* view = FindTexture(record.viewTextureID); view != nullptr)
            m_Api.CreateBufferTexture(view->name, kGfxDeviceGLESBufferViewRow, record.data->Name());
        record.viewBuffer = record.data->Name();
        return record.viewTextureID;
    }
    const int32_t id = CreateTextureID();
    TextureGLES& texture = GetOrCreateTexture(id, kGLTexDimBuffer, false);
    texture.name = m_Api.GenTexture();
    texture.target = GL_TEXTURE_BUFFER;
    texture.format = kGfxDeviceGLESBufferViewRow;
    texture.internalFormat = m_Api.Translation().FormatDesc(kGfxDeviceGLESBufferViewRow).internalFormat;
    texture.imageFormat = texture.internalFormat;
    // The view counts in 4-byte texels, not in buffer elements: 10 elements of stride 16 give 160
    // / 4 = 40 texels.
    texture.width = static_cast<int32_t>(record.count * record.stride / 4);
    m_Api.CreateBufferTexture(texture.name, kGfxDeviceGLESBufferViewRow, record.data->Name());
    record.viewTextureID = id;
    record.viewBuffer = record.data->Name();
    return id;
}

// Takes the handle by reference and sets it to null, so a second call with the same variable does
// nothing.
void GfxDeviceGLES::DestroyComputeProgram(void*& program)
{
    auto* record = static_cast<GfxDeviceGLESComputeProgram*>(program);
    if (record != nullptr)
    {
        m_Api.DeleteProgram(record->program);
        delete record;
    }
    program = nullptr;
}

uint32_t GfxDeviceGLES::ComputeProgramName(const void* program) const
{
    return program != nullptr ? static_cast<const GfxDeviceGLESComputeProgram*>(program)->program : 0;
}

// Uploads one uniform through the glProgramUniform calls, which name the program directly, so it
// need not be current. The amount of data is checked first: too much is logged and cut, too little
// is logged and nothing is set.
void GfxDeviceGLES::SetComputeUniform(void* program, const ComputeUniformGLES& uniform, const void* data, size_t size)
{
    const uint32_t name = ComputeProgramName(program);
    if (name == 0 || data == nullptr)
        return;
    // Counts 4-byte components. A 4-component vector array of 3 expects 1 * 4 * 3 = 12: 48 bytes
    // fit exactly, 64 bytes (16) give the warning and 32 bytes (8) the error. The 64-bit product
    // keeps large arrays from overflowing.
    const int64_t expected = int64_t{uniform.rows} * uniform.columns * uniform.arraySize;
    const int64_t given = static_cast<int64_t>(size / 4);
    if (given > expected)
        EngineLogFormat(
            kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeWarning,
            "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data "
            "is being discarded.",
            static_cast<int>(given), static_cast<int>(expected));
    else if (given < expected)
    {
        EngineLogFormat(
            kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeError,
            "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.",
            static_cast<int>(given), static_cast<int>(expected));
        return;
    }
    const GLint location = uniform.location;
    // GL takes array elements here, not components, and reads just that many, which is how excess
    // data gets discarded.
    const GLsizei count = uniform.arraySize;
    const auto* floats = static_cast<const GLfloat*>(data);
    const auto* ints = static_cast<const GLint*>(data);
    const auto* uints = static_cast<const GLuint*>(data);
    // One row means a scalar or vector, with columns as its component count; more rows mean a
    // matrix.
    if (uniform.kind == 0 && uniform.rows == 1)
    {
        switch (uniform.columns)
        {
        case 1:
            m_Api.glProgramUniform1fv(name, location, count, floats);
            break;
        case 2:
            m_Api.glProgramUniform2fv(name, location, count, floats);
            break;
        case 3:
            m_Api.glProgramUniform3fv(name, location, count, floats);
            break;
        case 4:
            m_Api.glProgramUniform4fv(name, location, count, floats);
            break;
        default:
            break;
        }
    }
    else if (uniform.kind == 0)
    {
        // Packs both dimensions into one decimal number for the switch: rows 3 and columns 4 give
        // 34. rows already holds the matrix's column count, so the digits match GL's function
        // names. Shapes not listed are skipped without a log message.
        const int32_t shape = uniform.rows * 10 + uniform.columns;
        switch (shape)
        {
        case 22:
            // GL_FALSE here and below: the data is already column by column, and GL must not
            // transpose it.
            m_Api.glProgramUniformMatrix2fv(name, location, count, GL_FALSE, floats);
            break;
        case 33:
            m_Api.glProgramUniformMatrix3fv(name, location, count, GL_FALSE, floats);
            break;
        case 44:
            m_Api.glProgramUniformMatrix4fv(name, location, count, GL_FALSE, floats);
            break;
        case 23:
            m_Api.glProgramUniformMatrix2x3fv(name, location, count, GL_FALSE, floats);
            break;
        case 24:
            m_Api.glProgramUniformMatrix2x4fv(name, location, count, GL_FALSE, floats);
            break;
        case 32:
            m_Api.glProgramUniformMatrix3x2fv(name, location, count, GL_FALSE, floats);
            break;
        case 34:
            m_Api.glProgramUniformMatrix3x4fv(name, location, count, GL_FALSE, floats);
            break;
        case 42:
            m_Api.glProgramUniformMatrix4x2fv(name, location, count, GL_FALSE, floats);
            break;
        case 43:
            m_Api.glProgramUniformMatrix4x3fv(name, location, count, GL_FALSE, floats);
            break;
        default:
            break;
        }
    }
    else if (uniform.kind == 1)
    {
        // For the int and unsigned kinds the component count alone picks the call; rows is not
        // looked at.
        switch (uniform.columns)
        {
        case 1:
            m_Api.glProgramUniform1iv(name, location, count, ints);
            break;
        case 2:
            m_Api.glProgramUniform2iv(name, location, count, ints);
            break;
        case 3:
            m_Api.glProgramUniform3iv(name, location, count, ints);
            break;
        case 4:
            m_Api.glProgramUniform4iv(name, location, count, ints);
            break;
        default:
            break;
        }
    }
    else
    {
        switch (uniform.columns)
        {
        case 1:
            m_Api.glProgramUniform1uiv(name, location, count, uints);
            break;
        case 2:
            m_Api.glProgramUniform2uiv(name, location, count, uints);
            break;
        case 3:
            m_Api.glProgramUniform3uiv(name, location, count, uints);
            break;
        case 4:
            m_Api.glProgramUniform4uiv(name, location, count, uints);
            break;
        default:
            break;
        }
    }
}

// Returns null for id 0 or an unknown id. The pointer goes into m_ComputeBuffers and is kept
// across calls in m_CounterSlotOwner, so the container must not move its elements when others are
// added or erased.
GfxDeviceGLES::ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(int32_t id)
{
    if (id == 0)
        return nullptr;
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? &found->second : nullptr;
}

// Registers a buffer under an id chosen by the caller. An id of 0 or one already in use is
// ignored, and the existing buffer stays as it was.
void GfxDeviceGLES::CreateComputeBuffer(int32_t id, size_t count, size_t stride, uint32_t flags)
{
    if (!GetGraphicsCaps().computeShadersSupported || id == 0 || m_ComputeBuffers.count(id) != 0)
        return;
    ComputeBufferGLES record;
    record.count = static_cast<uint32_t>(count);
    record.stride = static_cast<uint32_t>(stride);
    record.flags = flags;
    record.data = DataBufferPool::Get().Acquire(count * stride, kGLBufferCompute, false);
    record.data->EnsureCapacity(count * stride);
    // Either of these two flag bits gives the buffer a 4-byte counter of its own. It holds the
    // count while the buffer has no slot in the shared table; buffers without it skip the counter
    // half of BindStorageBuffer.
    if ((flags & 6) != 0)
        record.counter = DataBufferPool::Get().Acquire(4, kGLBufferCompute, true);
    m_ComputeBuffers.emplace(id, record);
}

// Removes what refers to the buffer before the record itself: slot owners are raw pointers to it
// and random-write targets hold its id.
void GfxDeviceGLES::DestroyComputeBuffer(int32_t id)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr)
        return;
    // An owner entry left behind would dangle after the erase, and BindStorageBuffer dereferences
    // the owner when another buffer takes the slot.
    for (ComputeBufferGLES*& owner : m_CounterSlotOwner)
        if (owner == record)
            owner = nullptr;
    for (int32_t& target : m_RandomWriteBuffers)
        if (target == id)
            target = 0;
    if (record->viewTextureID != 0)
        DeleteTexture(record->viewTextureID);
    record->data->Release();
    if (record->counter != nullptr)
        record->counter->Release();
    // Comes last, because record points into the map and is used up to here.
    m_ComputeBuffers.erase(id);
}

// Releases the compute buffers with their views and counters, the constant buffers and the shared
// counter table. Programs are not freed here; they go through DestroyComputeProgram.
void GfxDeviceGLES::ReleaseComputeResources()
{
    for (auto& [id, record] : m_ComputeBuffers)
    {
        if (record.viewTextureID != 0)
            DeleteTexture(record.viewTextureID);
        record.data->Release();
        if (record.counter != nullptr)
            record.counter->Release();
    }
    m_ComputeBuffers.clear();
    for (auto& [id, buffer] : m_ComputeConstantBuffers)
        buffer.data->Release();
    m_ComputeConstantBuffers.clear();
    m_CurrentComputeProgram = nullptr;
    if (m_CounterTable != nullptr)
        m_CounterTable->Release();
    m_CounterTable = nullptr;
    // The owners pointed at records that the clear above destroyed. The next counter binding
    // starts with a new table and no owners.
    std::fill(std::begin(m_CounterSlotOwner), std::end(m_CounterSlotOwner), nullptr);
}

// Writes a byte range from the CPU. A buffer still in flight is replaced by a new one, otherwise
// the current buffer is updated after a barrier. The GL buffer name can therefore change, which
// also outdates a name from GetNativeComputeBuffer.
void GfxDeviceGLES::SetComputeBufferData(int32_t id, const void* data, size_t size, size_t offset)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || data == nullptr)
        return;
    // The check below subtracts instead of adding offset and size, which could wrap around. With a
    // capacity of 64 and an offset of 48, 16 bytes fit and 32 are refused.
    const size_t capacity = static_cast<size_t>(record->count) * record->stride;
    // Writes stay inside the buffer.
    if (offset > capacity || size > capacity - offset)
        return;
    if (record->data->IsInFlight())
    {
        // Keep the bytes outside the written range: copy them into the fresh buffer.
        DataBufferGLES* fresh = DataBufferPool::Get().Acquire(capacity, kGLBufferCompute, false);
        fresh->EnsureCapacity(capacity);
        // When the write covers the whole buffer, there is nothing outside it to keep and the copy
        // is skipped.
        if (offset != 0 || size != capacity)
            fresh->CopyFrom(*record->data, 0, 0, capacity);
        record->data->Release();
        record->data = fresh;
    }
    else
        IssueBarrierIfNeeded(kGfxDeviceGLESBarrierBufferUpdate, record->written);
    record->data->Upload(offset, size, data);
    // Stamps the upload with the current counter. Barriers take their stamp before the counter
    // advances, so this value is above the earlier ones and the next binding asks for a barrier.
    record->written = m_BarrierCounter;
}

// Copies a byte range back to the CPU. An unknown id, a range outside the buffer or a failed map
// leaves the destination untouched. A size of 0 returns early because GL rejects mapping an empty
// range.
void GfxDeviceGLES::GetComputeBufferData(int32_t id, void* destination, size_t size, size_t offset)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || destination == nullptr)
        return;
    const size_t capacity = static_cast<size_t>(record->count) * record->stride;
    if (offset > capacity || size > capacity - offset || size == 0)
        return;
    // Shader writes become visible to a mapping only after the buffer-update barrier, so it has to
    // be issued before Map.
    IssueBarrierIfNeeded(kGfxDeviceGLESBarrierBufferUpdate, record->written);
    const void* mapped = record->data->Map(offset, size, GL_MAP_READ_BIT);
    if (mapped != nullptr)
        std::memcpy(destination, mapped, size);
    record->data->Unmap();
}

// Sets the count in both places it can live: the buffer's own counter and, while it holds a slot,
// the shared table the shaders count in. Slot 3 is at byte 12. Updating the own counter alone
// would have no effect on a buffer with a slot.
void GfxDeviceGLES::SetComputeBufferCounter(int32_t id, uint32_t value)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->counter == nullptr)
        return;
    record->counter->Upload(0, 4, &value);
    if (record->slot >= 0 && m_CounterTable != nullptr)
        m_CounterTable->Upload(static_cast<size_t>(record->slot) * 4, 4, &value);
}

// The pointer-sized result is the GL buffer name, not an address, and must not be dereferenced.
void* GfxDeviceGLES::GetNativeComputeBuffer(int32_t id)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    return record != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(record->data->Name())) : nullptr;
}

// Records a target for the next dispatch; binding happens in BindRandomWriteTargets. An index
// holds either a texture or a buffer, so setting one clears the other. Valid indices are 0 to 7.
void GfxDeviceGLES::SetRandomWriteTargetTexture(int32_t index, int32_t textureID)
{
    if (index < 0 || index > 7)
    {
        EngineLogFormat(kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeWarning,
                        "Random write target index out of bounds");
        return;
    }
    m_RandomWriteTextures[index] = textureID;
    m_RandomWriteBuffers[index] = 0;
    // Highest index set since the last clear; it limits the loops that bind and clear the targets.
    m_RandomWriteHighIndex = std::max(m_RandomWriteHighIndex, index);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, int32_t bufferID)
{
    if (index < 0 || index > 7)
    {
        EngineLogFormat(kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeWarning,
                        "Random write target index out of bounds");
        return;
    }
    m_RandomWriteBuffers[index] = bufferID;
    m_RandomWriteTextures[index] = 0;
    m_RandomWriteHighIndex = std::max(m_RandomWriteHighIndex, index);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int32_t index = 0; index <= m_RandomWriteHighIndex && index < 8; ++index)
    {
        m_RandomWriteBuffers[index] = 0;
        m_RandomWriteTextures[index] = 0;
    }
    // -1 means no targets, so the loops in BindRandomWriteTargets and here end at once.
    m_RandomWriteHighIndex = -1;
}

// Binds the recorded targets, using their index as the image unit or the storage binding. Both
// dispatches call it right before FlushBarriers, so barriers requested by these bindings still go
// out ahead of the dispatch.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    for (int32_t index = 0; index <= m_RandomWriteHighIndex && index < 8; ++index)
    {
        if (m_RandomWriteTextures[index] != 0)
            BindImage(m_RandomWriteTextures[index], index);
        else if (m_RandomWriteBuffers[index] != 0)
            BindStorageBuffer(m_RandomWriteBuffers[index], index, -1, 0, true, true);
    }
}

// Binds a compute buffer in two steps: its data as a storage block, buffer texture or buffer
// image, depending on the bits of binding, then its append counter if it has one and
// counterBinding is not negative. preUse requests barriers for earlier writes; written stamps the
// buffer as written by the coming dispatch.
void GfxDeviceGLES::BindStorageBuffer(int32_t id, int32_t binding, int32_t counterBinding, int32_t counterOffset,
                                      bool preUse, bool written)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr)
        return;
    const uint32_t bits = static_cast<uint32_t>(binding);
    // -1 (a counter without a storage block) binds no buffer either.
    const bool counterOnly = binding == kGfxDeviceGLESCounterOnly || binding == -1;
    // The two counter-only values must be ruled out first, as both have flag bits set: -1 has bits
    // 31 and 30, and 2147483647 has bit 30. They would otherwise be taken for a view at unit
    // 0xFFFF.
    if (!counterOnly && (bits & (kGfxDeviceGLESBufferTextureBit | kGfxDeviceGLESBufferImageBit)) != 0)
    {
        // Read as a buffer texture or an image through its texture view.
        const int32_t view = BufferTextureView(*record);
        // The low 16 bits are the unit: 0x80000003 is a buffer texture at unit 3, and 0x40000002 a
        // buffer image at unit 2.
        const int32_t unit = static_cast<int32_t>(bits & 0xFFFFu);
        if (TextureGLES* texture = view != 0 ? FindTexture(view) : nullptr; texture != nullptr)
        {
            if ((bits & kGfxDeviceGLESBufferTextureBit) != 0)
            {
                if (record->written > m_LastBarrier[kGfxDeviceGLESBarrierTextureFetch])
                    m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierTextureFetch];
                BindTextureUnit(texture->name, GL_TEXTURE_BUFFER, unit, 4);
            }
            else
            {
                if (record->written > m_LastBarrier[kGfxDeviceGLESBarrierImageAccess])
                    m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierImageAccess];
                BindImage(view, unit);
            }
        }
    }
    else if (!counterOnly && binding >= 0)
        m_Api.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(binding), record->data->Name());
    if (preUse)
    {
        record->data->MarkUsed();
        // Compared before the new stamp is set below, so it sees writes from earlier work and not
        // the one about to be made.
        if (record->written > m_LastBarrier[kGfxDeviceGLESBarrierStorage])
        {
            m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierStorage];
            // Buffers with this flag bit also request the command barrier. A plain dispatch's mask
            // holds it back, so it stays pending until an indirect dispatch or draw allows it.
            if ((record->flags & 1) != 0)
                m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierCommand];
        }
    }
    if (written)
        record->written = m_BarrierCounter + 1;
    if (counterBinding < 0 || record->counter == nullptr)
        return;
    // The table has kCounterSlots slots of 4 bytes; an offset past it would
    // index outside the table.
    const int32_t slot = counterOffset / 4;
    if (counterOffset < 0 || slot >= kCounterSlots)
    {
        EngineLogFormat(kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeError,
                        "ComputeBuffer: counter offset %d is outside the counter table (%d slots)",
                        static_cast<int>(counterOffset), static_cast<int>(kCounterSlots));
        return;
    }
    // The table is made on the first counter binding and then shared by the buffers with counters,
    // each using one 4-byte slot.
    if (m_CounterTable == nullptr)
        m_CounterTable = DataBufferPool::Get().Acquire(kCounterSlots * 4, kGLBufferCompute, true);
    // Another buffer may hold this slot. Its live count is in the table, so it is saved to that
    // buffer's own counter before the slot is handed over.
    ComputeBufferGLES* owner = m_CounterSlotOwner[slot];
    if (owner != nullptr && owner != record)
    {
        // counterWritten is stamped before the flush ahead of the dispatch, which may give its
        // barrier the same number. The + 1 forces a barrier in that case: 5 against a barrier
        // stamped 5 would be skipped, 6 is not, and the copy then reads the finished count.
        IssueBarrierIfNeeded(kGfxDeviceGLESBarrierAtomicCounter, owner->counterWritten + 1);
        owner->counter->CopyFrom(*m_CounterTable, static_cast<size_t>(slot) * 4, 0, 4);
        owner->slot = -1;
        m_CounterSlotOwner[slot] = nullptr;
    }
    // The buffer is new to this slot, so its count has to be brought in before shaders use it:
    // from its old slot when it has one, as the table is then the current place, otherwise from
    // its own counter.
    if (m_CounterSlotOwner[slot] != record)
    {
        IssueBarrierIfNeeded(kGfxDeviceGLESBarrierAtomicCounter, record->counterWritten + 1);
        if (record->slot >= 0)
            m_CounterTable->CopyFrom(*m_CounterTable, static_cast<size_t>(record->slot) * 4,
                                     static_cast<size_t>(slot) * 4, 4);
        else
            m_CounterTable->CopyFrom(*record->counter, 0, static_cast<size_t>(slot) * 4, 4);
        // The old slot is given up only after its count has been copied out.
        if (record->slot >= 0)
            m_CounterSlotOwner[record->slot] = nullptr;
    }
    else if (record->counterWritten > m_LastBarrier[kGfxDeviceGLESBarrierAtomicCounter])
        m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierAtomicCounter];
    record->counterWritten = m_BarrierCounter;
    // slot and m_CounterSlotOwner must agree in both directions: SetComputeBufferCounter and
    // CopyComputeBufferCount rely on them to find the live count.
    record->slot = slot;
    record->counterOffset = counterOffset;
    record->counterBinding = counterBinding;
    m_CounterSlotOwner[slot] = record;
    // The whole table is bound; the shader's declared counter offset selects the slot inside it.
    m_Api.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(counterBinding), m_CounterTable->Name());
}

// Runs a compute program with the given group counts. The order matters: binding the random-write
// targets can add barrier requests, and the flush must issue them before glDispatchCompute.
void GfxDeviceGLES::DispatchComputeProgram(void* program, uint32_t x, uint32_t y, uint32_t z)
{
    const uint32_t name = ComputeProgramName(program);
    if (name == 0 || m_Api.glDispatchCompute == nullptr)
        return;
    m_Api.UseProgram(name, false);
    BindRandomWriteTargets();
    // Narrower than the default mask and without the command bit, so a pending command barrier is
    // left for the indirect paths.
    m_AllowedBarriers = 0x382C;
    FlushBarriers();
    m_Api.glDispatchCompute(x, y, z);
}

// Like DispatchComputeProgram, but the group counts are read by the GPU from a compute buffer. The
// arguments are checked before any GL state is changed, and a refused call dispatches nothing.
void GfxDeviceGLES::DispatchComputeProgramIndirect(void* program, int32_t bufferID, uint32_t offset)
{
    const uint32_t name = ComputeProgramName(program);
    if (name == 0 || m_Api.glDispatchComputeIndirect == nullptr)
        return;
    ComputeBufferGLES* record = FindComputeBuffer(bufferID);
    const size_t size = record != nullptr ? size_t{record->count} * record->stride : 0;
    // Three counts must fit on a 4-byte boundary. In a 16-byte buffer offset 4 leaves exactly 12
    // bytes and passes, while offset 8 leaves 8 and is refused. offset > size is tested first so
    // that the subtraction cannot wrap.
    if (record == nullptr || offset % 4 != 0 || offset > size || size - offset < kGfxDeviceGLESDispatchArgumentBytes)
    {
        EngineLogFormat(kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeError,
                        "DispatchComputeProgramIndirect: compute buffer %d (%d bytes) holds no dispatch arguments "
                        "at offset %u (12 bytes on a 4-byte boundary)",
                        static_cast<int>(bufferID), static_cast<int>(size), static_cast<unsigned>(offset));
        return;
    }
    m_Api.UseProgram(name, false);
    BindRandomWriteTargets();
    // The group counts may be what an earlier dispatch wrote: the command
    // barrier makes them visible to the indirect read.
    record->data->MarkUsed();
    if (record->written > m_LastBarrier[kGfxDeviceGLESBarrierCommand])
        m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierCommand];
    // The command bit is added to the mask; without it the flush would hold back the request just
    // made.
    m_AllowedBarriers = 0x382C | kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierCommand];
    FlushBarriers();
    m_Api.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, record->data->Name());
    // With a buffer bound to the indirect target, GL takes this value as a byte offset into it.
    m_Api.glDispatchComputeIndirect(static_cast<GLintptr>(offset));
    m_Api.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
}

// Copies a buffer's current append count, 4 bytes, into another buffer on the GPU, for example as
// an argument of an indirect draw or dispatch. The CPU does not wait for the value.
void GfxDeviceGLES::CopyComputeBufferCount(int32_t source, int32_t destination, uint32_t destinationOffset)
{
    ComputeBufferGLES* from = FindComputeBuffer(source);
    ComputeBufferGLES* to = FindComputeBuffer(destination);
    const size_t size = to != nullptr ? size_t{to->count} * to->stride : 0;
    // The source needs a counter, and the target must have 4 bytes left at an aligned offset: a
    // 16-byte target accepts 12 and refuses 16.
    if (from == nullptr || from->counter == nullptr || to == nullptr || destinationOffset % 4 != 0 ||
        destinationOffset > size || size - destinationOffset < 4)
    {
        EngineLogFormat(kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeError,
                        "CopyComputeBufferCount: cannot copy the counter of compute buffer %d into compute buffer %d "
                        "(%d bytes) at offset %u",
                        static_cast<int>(source), static_cast<int>(destination), static_cast<int>(size),
                        static_cast<unsigned>(destinationOffset));
        return;
    }
    // The copy reads what the shaders counted and writes what they may still read.
    IssueBarrierIfNeeded(kGfxDeviceGLESBarrierBufferUpdate, from->written);
    IssueBarrierIfNeeded(kGfxDeviceGLESBarrierBufferUpdate, to->written);
    // The + 1 has the same reason as in BindStorageBuffer: the dispatch may have counted after a
    // barrier that carries the same stamp.
    IssueBarrierIfNeeded(kGfxDeviceGLESBarrierAtomicCounter, from->counterWritten + 1);
    // The count lives in the shared table while the buffer holds a slot there.
    if (from->slot >= 0 && m_CounterTable != nullptr && m_CounterSlotOwner[from->slot] == from)
        to->data->CopyFrom(*m_CounterTable, static_cast<size_t>(from->slot) * 4, destinationOffset, 4);
    else
        to->data->CopyFrom(*from->counter, 0, destinationOffset, 4);
    to->data->MarkUsed();
}

// ---- Indirect draws: the counts come from a compute buffer the GPU may have
// written, so the draw waits for those writes (the command barrier).

namespace
{
// GL's mode for a topology, 0 for one GL cannot draw (quads reach the device
// as triangles).
GLenum IndirectDrawMode(int32_t topology)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return GL_TRIANGLES;
    case kPrimitiveTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case kPrimitiveLines:
        return GL_LINES;
    case kPrimitiveLineStrip:
        return GL_LINE_STRIP;
    case kPrimitivePoints:
        return GL_POINTS;
    default:
        return 0;
    }
}

// The layouts GL defines for indirect draws: four 32-bit values (16 bytes) without indices and
// five (20 bytes) with them.
constexpr size_t kArrayDrawArgumentBytes = 4 * sizeof(uint32_t);
constexpr size_t kIndexedDrawArgumentBytes = 5 * sizeof(uint32_t);
} // namespace

// Checks that the arguments fit in the buffer and binds it as the indirect source. False means
// nothing was bound and the draw must be dropped, without a log message. After true, the caller
// draws and then unbinds the target.
bool GfxDeviceGLES::BindDrawArguments(int32_t id, uint32_t offset, size_t argumentBytes)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->data == nullptr || !GetGraphicsCaps().gles.hasDrawIndirect)
        return false;
    const size_t size = size_t{record->count} * record->stride;
    if (offset % 4 != 0 || offset > size || size - offset < argumentBytes)
        return false;
    // The default mask plus the command bit (0x40). FlushBarriers resets the mask, so it is set
    // again for each indirect draw.
    m_AllowedBarriers = 0x3C6F;
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, record->data->Name());
    return true;
}

// Draws vertex streams with counts taken from a compute buffer, indexed when the index buffer has
// data. An unsupported topology, absent GL entry points or unusable arguments drop the draw.
// BindDrawArguments stands last in the condition, so the earlier checks cannot leave the indirect
// buffer bound.
void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
                                        int32_t topology, int32_t argumentsBufferID, uint32_t argumentsOffset,
                                        VertexDeclaration* declaration, uint32_t channels)
{
    const GLenum mode = IndirectDrawMode(topology);
    auto* indices = static_cast<BufferGLES*>(indexBuffer);
    const bool indexed = indices != nullptr && indices->Data() != nullptr;
    if (declaration == nullptr || mode == 0 || m_Api.glDrawArraysIndirect == nullptr ||
        m_Api.glDrawElementsIndirect == nullptr ||
        !BindDrawArguments(argumentsBufferID, argumentsOffset,
                           indexed ? kIndexedDrawArgumentBytes : kArrayDrawArgumentBytes))
        return;
    // The vertex count is on the GPU: the attributes cover the streams' buffers.
    SetVertexAttributes(channels, declaration, streams, 0, streamCount, 0);
    BeforeDrawCall();
    CheckGeometryTopology(topology);
    const bool pointSize = BeginPointSize(topology);
    // GL reads this pointer as a byte offset into the bound indirect buffer.
    const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(argumentsOffset));
    if (indexed)
    {
        m_Api.BindIndexBuffer(indices->Data()->Name());
        // Indices are read as 16-bit values, so the index buffer must hold that type.
        m_Api.glDrawElementsIndirect(mode, GL_UNSIGNED_SHORT, at);
        indices->Data()->MarkUsed();
    }
    else
        m_Api.glDrawArraysIndirect(mode, at);
    EndPointSize(pointSize);
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    GfxDeviceStats::Counters& counters = GetFrameStats().GetCounters();
    ++counters.drawCalls;
    ++counters.batches;
    m_ConstantBuffers->MarkUsed();
}

// Indirect draw without vertex streams or indices: no attributes are set up here, so the vertex
// shader has to produce its positions by itself, for example from the vertex id. The arguments
// take the four-value layout.
void GfxDeviceGLES::DrawNullGeometryIndirect(int32_t topology, int32_t bufferID, uint32_t offset)
{
    const GLenum mode = IndirectDrawMode(topology);
    if (mode == 0 || m_Api.glDrawArraysIndirect == nullptr ||
        !BindDrawArguments(bufferID, offset, kArrayDrawArgumentBytes))
        return;
    BeforeDrawCall();
    m_Api.glDrawArraysIndirect(mode, reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    m_ConstantBuffers->MarkUsed();
}

// The indexed counterpart of DrawNullGeometryIndirect: an index buffer with data is required, no
// vertex streams are set up, and the arguments take the five-value layout.
void GfxDeviceGLES::DrawProceduralIndexedIndirect(GfxBuffer* indexBuffer, int32_t topology, int32_t bufferID,
                                                  uint32_t offset)
{
    const GLenum mode = IndirectDrawMode(topology);
    auto* indices = static_cast<BufferGLES*>(indexBuffer);
    if (indices == nullptr || indices->Data() == nullptr || mode == 0 || m_Api.glDrawElementsIndirect == nullptr ||
        !BindDrawArguments(bufferID, offset, kIndexedDrawArgumentBytes))
        return;
    BeforeDrawCall();
    m_Api.BindIndexBuffer(indices->Data()->Name());
    m_Api.glDrawElementsIndirect(mode, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    // Unbound after the draw, as in the other indirect draws, so the arguments buffer does not
    // stay attached to GL's indirect target.
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    indices->Data()->MarkUsed();
    m_ConstantBuffers->MarkUsed();
}
