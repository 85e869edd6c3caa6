/*
 * Picks the back end that creates a shader program of a given type, and turns a program's
 * parameter lists into a flat byte stream of their current values. Parameters are added first,
 * with a constant buffer added before the values that go in it; FinishParameters then sorts the
 * blocks, counts their floats, vectors and matrices, and stores a stream size. The stream writers
 * depend on that order, because they derive an element's byte size from its index alone. A
 * recorder passed along collects the stream positions of values that a display list may write
 * again.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// Null until a back end registers; until then a request for a GLSL type yields no program.
GpuProgramCreator g_GLSLProgramCreator = nullptr;
GpuProgramCreator g_MetalProgramCreator = nullptr;

// Creation asks for the underlying device and the skip test for the current one, so the two can
// see different renderers. Having no device counts as the null renderer.
int32_t GpuProgramRenderer(bool underlying)
{
    GfxDevice* device = underlying ? UnderlyingGfxDevice() : CurrentGfxDevice();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

bool GpuProgramCapsListType(int32_t type)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // The clamp bounds the search to ten entries whatever the caps hold, and a zero or negative
    // count finds nothing.
    const int32_t count = std::clamp(gles.programKindCount, 0, 10);
    return std::find(gles.programKinds, gles.programKinds + count, type) != gles.programKinds + count;
}

bool GpuProgramIsGLRenderer(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Inserts at the lower bound, which keeps the list sorted and free of duplicates but needs it
// sorted on entry. Adding index 7 to {3, 9} gives {3, 7, 9}; adding 9 again changes nothing.
// Built-in names are left out.
void GpuProgramAddName(std::vector<int32_t>* nameList, FastPropertyName name)
{
    if (nameList == nullptr || name.IsBuiltin())
        return;
    auto it = std::lower_bound(nameList->begin(), nameList->end(), name.index);
    if (it == nameList->end() || *it != name.index)
        nameList->insert(it, name.index);
}

// Sorts the values so that floats come before vectors and vectors before matrices of several rows,
// then stores the length of each run. A 4x4 matrix, a four-column vector and a float end up as
// float, vector, matrix with counts 1, 1, 1. Equal shapes keep the order they were added in.
// Indexes into the values taken before this call no longer hold.
void GpuProgramFinishBlock(ValueParameterBlock& block)
{
    std::stable_sort(block.values.begin(), block.values.end(),
                     [](const ValueParameter& a, const ValueParameter& b)
                     {
                         if (a.rows != b.rows)
                             return a.rows < b.rows;
                         if (a.columns != b.columns)
                             return a.columns < b.columns;
                         return (a.flags & kValueParameterMatrix) > (b.flags & kValueParameterMatrix);
                     });
    block.floatCount = block.vectorCount = block.matrixCount = 0;
    size_t i = 0;
    // Both scans stop at the first value that does not fit, so the counts describe runs from the
    // front and depend on the sort above. What is left over counts as matrices.
    while (i < block.values.size() && block.values[i].columns == 1)
        ++block.floatCount, ++i;
    while (i < block.values.size() && (block.values[i].flags & kValueParameterMatrix) == 0)
        ++block.vectorCount, ++i;
    block.matrixCount = static_cast<int32_t>(block.values.size() - i);
}

size_t GpuProgramBlockSize(const ValueParameterBlock& block)
{
    // The first 4 bytes are for the block's end mark; each value then adds a 4-byte header. A
    // float and a vector array of 3 take 4 + (4 + 4) + (48 + 4) = 64 bytes.
    size_t size = 4;
    for (int32_t i = 0; i < static_cast<int32_t>(block.values.size()); ++i)
    {
        const ValueParameter& p = block.values[i];
        // Size goes by class, not by columns: a two-column vector still takes 16 bytes.
        const size_t element = i < block.floatCount ? 4 : i < block.floatCount + block.vectorCount ? 16 : 64;
        size += p.arraySize > 0 ? size_t(p.arraySize) * element + 4 : element + 4;
    }
    return size;
}

void GpuProgramAppend(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void GpuProgramAppendInt(std::vector<uint8_t>& out, int32_t value)
{
    GpuProgramAppend(out, &value, 4);
}

// Notes where a value of the stream lies for a recording display list; a
// value the list could not write again makes the recording not keepable.
void GpuProgramNotePatch(GpuProgramPatchRecorder* recorder, GpuProgramValueSource& source, FastPropertyName name,
                         int32_t propertyType, size_t offset, int32_t count, int32_t unit, int32_t sampler)
{
    if (recorder == nullptr)
        return;
    const GpuProgramValueOrigin origin = source.GetValueOrigin(name, propertyType);
    // A constant needs no patch, since the bytes already written remain right when the list is
    // replayed.
    if (origin == kGpuValueConstant)
        return;
    if (origin == kGpuValueElsewhere || (origin == kGpuValueBuiltin && !name.IsBuiltin()))
    {
        // One such value spoils the entire recording; nothing here sets the flag back.
        recorder->keepable = false;
        return;
    }
    DisplayListPatch patch;
    // The offset is the size of the output at that moment, so it includes bytes the output held on
    // entry. The stream position must therefore be where byte 0 of that output lands in the list.
    patch.dataPosition = recorder->streamPosition + offset;
    patch.name = name.index;
    patch.sheetOffset = -1;
    patch.textureValueA = unit;
    patch.textureValueB = static_cast<int16_t>(sampler);
    patch.requiredCount = static_cast<uint16_t>(std::max(count, 1));
    recorder->patches[propertyType].push_back(patch);
}

// Writes each value as a header followed by its elements, and closes the block with an end mark.
// The header carries the value's index, so a reader can still place values when some are left out.
// The block must have been finished first, or the counts that decide element sizes are wrong.
void GpuProgramWriteBlock(const ValueParameterBlock& block, GpuProgramValueSource& source, bool leaveOutUnknown,
                          std::vector<uint8_t>& out, GpuProgramPatchRecorder* recorder)
{
    // One parameter's values at a time, in a buffer the thread keeps: writing
    // a frame's streams allocates nothing once it has grown.
    thread_local std::vector<uint8_t> values;
    for (int32_t i = 0; i < static_cast<int32_t>(block.values.size()); ++i)
    {
        const ValueParameter& p = block.values[i];
        const int32_t elementBytes = i < block.floatCount ? 4 : i < block.floatCount + block.vectorCount ? 16 : 64;
        const int32_t count = p.arraySize > 0 ? p.arraySize : 1;
        // Clears what the previous parameter left in the shared buffer, so elements the source
        // does not fill go out as zero.
        values.assign(size_t(count) * elementBytes, 0);
        const int32_t available = source.GetValues(p.name, elementBytes, count, values.data());
        int32_t written = count;
        if (leaveOutUnknown)
        {
            // A negative result drops the value, header included. Zero still writes a header, with
            // no elements after it. Without leaveOutUnknown the result is ignored and the full
            // count is written.
            if (available < 0)
                continue;
            written = std::min(count, available);
        }
        // Element count in the high half, index in the low half: 3 elements of value 5 give
        // 0x00030005.
        GpuProgramAppendInt(
            out, static_cast<int32_t>((static_cast<uint32_t>(written) << 16) | (static_cast<uint32_t>(i) & 0xFFFFu)));
        const int32_t propertyType = elementBytes == 4    ? kShaderPropFloat
                                     : elementBytes == 16 ? kShaderPropVector
                                                          : kShaderPropMatrix;
        // Must stand between header and elements, so that the noted offset is the first byte of
        // the values.
        GpuProgramNotePatch(recorder, source, p.name, propertyType, out.size(), written, 0, 0);
        GpuProgramAppend(out, values.data(), size_t(written) * elementBytes);
    }
    // The end mark equals a header for index 65535 with no elements, so a block must hold fewer
    // values than that to keep the two apart.
    GpuProgramAppendInt(out, 0xFFFF);
}
} // namespace

void SetGLSLProgramCreator(GpuProgramCreator creator)
{
    g_GLSLProgramCreator = creator;
}
void SetMetalProgramCreator(GpuProgramCreator creator)
{
    g_MetalProgramCreator = creator;
}

// Returns null quietly for types that are known but cannot be created here; the warning is kept
// for a type outside every known range. Callers must expect null either way.
GpuProgram* CreateGpuProgramForType(int32_t type, const char* source, GpuProgramCreateOutput* output)
{
    if (type == kGpuProgramNone)
        return nullptr;
    if (type >= kGpuProgramGLSLFirst && type <= kGpuProgramGLSLLast)
    {
        if (GpuProgramIsGLRenderer(GpuProgramRenderer(true)) && GpuProgramCapsListType(type) &&
            g_GLSLProgramCreator != nullptr)
            return g_GLSLProgramCreator(type, source, output);
        return nullptr;
    }
    if (type == kGpuProgramMetalVertex || type == kGpuProgramMetalFragment)
    {
        if (GpuProgramRenderer(true) == kGfxRendererMetal && g_MetalProgramCreator != nullptr)
            return g_MetalProgramCreator(type, source, output);
        return nullptr;
    }
    if (type == kGpuProgramNeverCreated || (type >= kGpuProgramOtherFirst && type <= kGpuProgramOtherLast))
        return nullptr;
    VELTO_LOG_WARNING("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                      "shader asset from an old Velto version.");
    return nullptr;
}

// Follows the same type ranges as creation but does not look at whether a creator is registered,
// so a type that is not skipped can still yield no program.
bool IsGpuProgramTypeSkipped(int32_t type)
{
    const int32_t renderer = GpuProgramRenderer(false);
    // Tested before the type, so under the null renderer nothing is skipped, not even
    // kGpuProgramNone.
    if (renderer == kGfxRendererNull)
        return false;
    if (type == kGpuProgramNone)
        return true;
    if (type >= kGpuProgramGLSLFirst && type <= kGpuProgramGLSLLast)
        return !(GpuProgramIsGLRenderer(renderer) && GpuProgramCapsListType(type));
    if (type >= kGpuProgramOtherFirst && type <= kGpuProgramOtherLast)
        return true;
    if (type == kGpuProgramMetalVertex || type == kGpuProgramMetalFragment)
        return renderer != kGfxRendererMetal;
    if (type == kGpuProgramNeverCreated)
        return true;
    // An unrecognised type is not skipped, so a caller that goes on to create it gets the warning.
    return false;
}

void GpuProgramParameters::AddValueParameter(const char* name, int32_t location, int32_t arraySize, int32_t value,
                                             int32_t columns, int32_t constantBufferIndex,
                                             std::vector<int32_t>* nameList)
{
    ValueParameter p;
    FastPropertyName::Intern(p.name, name);
    p.location = location;
    p.arraySize = arraySize;
    p.value = value;
    // A single row makes the value sort ahead of matrices with several rows.
    p.rows = 1;
    p.columns = static_cast<uint8_t>(columns);
    p.flags = 0;
    GpuProgramAddName(nameList, p.name);
    // An index that matches no buffer added so far, negative ones included, sends the value to the
    // global block.
    if (constantBufferIndex >= 0 && constantBufferIndex < static_cast<int32_t>(m_ConstantBuffers.size()))
        m_ConstantBuffers[constantBufferIndex].block.values.push_back(p);
    else
        m_Global.values.push_back(p);
}

void GpuProgramParameters::AddMatrixParameter(const char* name, int32_t location, int32_t arraySize, int32_t value,
                                              int32_t rows, int32_t columns, int32_t constantBufferIndex,
                                              uint32_t flags, std::vector<int32_t>* nameList)
{
    int32_t objectIndex = -1;
    if (FindBuiltinObjectMatrix(name, objectIndex))
    {
        ObjectMatrixSlot& slot = m_ObjectMatrices[objectIndex];
        slot.location = location;
        slot.rows = static_cast<int16_t>(rows);
        slot.columns = static_cast<int16_t>(columns);
        slot.constantBufferKey = constantBufferIndex;
        slot.instanced = (flags & 2) != 0;
        // Object matrices up to this index live in their slot alone: they get no place in the
        // value stream and no entry in the name list. Later built-in ones get both a slot and an
        // ordinary parameter.
        if (objectIndex <= kObjectMatrixWorldToObject)
            return;
    }
    ValueParameter p;
    FastPropertyName::Intern(p.name, name);
    p.location = location;
    p.arraySize = arraySize;
    p.value = value;
    p.rows = static_cast<uint8_t>(rows);
    p.columns = static_cast<uint8_t>(columns);
    // Bit 1 also marks a matrix the GL back end uploads as an array of vectors.
    p.flags = static_cast<uint8_t>(kValueParameterMatrix | (flags & kValueParameterInstanced));
    GpuProgramAddName(nameList, p.name);
    if (constantBufferIndex >= 0 && constantBufferIndex < static_cast<int32_t>(m_ConstantBuffers.size()))
        m_ConstantBuffers[constantBufferIndex].block.values.push_back(p);
    else
        m_Global.values.push_back(p);
}

void GpuProgramParameters::AddTextureParameter(const char* name, int32_t unit, int32_t samplerUnit, int32_t dimension)
{
    GpuTextureParameter t;
    FastPropertyName::Intern(t.name, name);
    t.unit = unit;
    t.samplerUnit = samplerUnit;
    t.dimension = dimension;
    m_Textures.push_back(t);
}

void GpuProgramParameters::AddBufferParameter(const char* name, int32_t index, int32_t counterBinding,
                                              int32_t counterOffset)
{
    BufferParameter b;
    // Unnamed fillers keep the list indexed by binding.
    if (name != nullptr && name[0] != '\0')
        FastPropertyName::Intern(b.name, name);
    b.index = index;
    b.counterBinding = counterBinding;
    b.counterOffset = counterOffset;
    m_Buffers.push_back(b);
}

// Images are kept in their own list; they are neither written to the value stream nor counted in
// its size.
void GpuProgramParameters::AddImageParameter(const char* name, int32_t unit)
{
    ImageParameter image;
    FastPropertyName::Intern(image.name, name);
    image.unit = unit;
    m_Images.push_back(image);
}

int32_t GpuProgramParameters::AddConstantBuffer(const char* name, int32_t binding, int32_t size, int32_t type)
{
    ConstantBufferParameter cb;
    FastPropertyName::Intern(cb.name, name);
    cb.binding = binding;
    cb.size = size;
    cb.type = type;
    m_ConstantBuffers.push_back(std::move(cb));
    // This is the position in the list, not the binding, and it is what the Add methods take as
    // constantBufferIndex.
    return static_cast<int32_t>(m_ConstantBuffers.size()) - 1;
}

// Call after the last parameter is added and before a stream is written. A value added later
// leaves the run counts and the stored size out of date.
void GpuProgramParameters::FinishParameters()
{
    GpuProgramFinishBlock(m_Global);
    for (ConstantBufferParameter& cb : m_ConstantBuffers)
        GpuProgramFinishBlock(cb.block);
    m_ValueStreamSize = ComputeValueStreamSize(*this);
}

size_t ComputeValueStreamSize(const GpuProgramParameters& parameters)
{
    size_t size = GpuProgramBlockSize(parameters.ValueParameterArray());
    for (const ConstantBufferParameter& cb : parameters.ConstantBuffers())
        size += GpuProgramBlockSize(cb.block);
    // A texture takes three ints; the last 8 bytes are the texture count and the closing -1. The
    // sum is an upper bound: a buffer is reckoned at 20 bytes while the writer emits 8, and values
    // left out shorten the stream further.
    size += 12 * parameters.Textures().size() + 20 * parameters.Buffers().size() + 8;
    return size;
}

namespace
{
// Lays out the global block, one block per constant buffer, the texture count with its triples,
// then index and buffer pairs closed by -1. Bytes are appended; the output is not cleared.
void GpuProgramWriteStream(const GpuProgramParameters& parameters, GpuProgramValueSource& source, bool leaveOutUnknown,
                           std::vector<uint8_t>& out, GpuProgramPatchRecorder* recorder)
{
    GpuProgramWriteBlock(parameters.ValueParameterArray(), source, leaveOutUnknown, out, recorder);
    for (const ConstantBufferParameter& cb : parameters.ConstantBuffers())
    {
        // A buffer bound whole still gets an empty block, so that blocks and constant buffers stay
        // in step for the reader.
        if (cb.boundWhole)
            GpuProgramAppendInt(out, 0xFFFF);
        else
            GpuProgramWriteBlock(cb.block, source, leaveOutUnknown, out, recorder);
    }
    // The count is known only after the loop. Its place is kept as an offset because appending can
    // move the vector's storage.
    const size_t countAt = out.size();
    GpuProgramAppendInt(out, 0);
    int32_t textureCount = 0;
    for (const GpuTextureParameter& t : parameters.Textures())
    {
        int32_t textureID = 0;
        const bool resolved = source.GetTexture(t.name, t.dimension, textureID);
        if (leaveOutUnknown && !resolved)
            continue;
        const int32_t binding[3] = {textureID, t.unit, t.samplerUnit};
        GpuProgramNotePatch(recorder, source, t.name, kShaderPropTexture, out.size(), 1, t.unit, t.samplerUnit);
        GpuProgramAppend(out, binding, sizeof(binding));
        ++textureCount;
    }
    std::memcpy(out.data() + countAt, &textureCount, 4);
    // Buffers are written even when unknown values are left out. They have no count, so an index
    // of -1 would read as the end of the list.
    for (const BufferParameter& b : parameters.Buffers())
    {
        GpuProgramAppendInt(out, b.index);
        GpuProgramNotePatch(recorder, source, b.name, kShaderPropBuffer, out.size(), 1, 0, 0);
        GpuProgramAppendInt(out, source.GetBuffer(b.name));
    }
    GpuProgramAppendInt(out, -1);
}
} // namespace

void WriteParameterValueStream(const GpuProgramParameters& parameters, GpuProgramValueSource& source,
                               bool leaveOutUnknown, std::vector<uint8_t>& out)
{
    GpuProgramWriteStream(parameters, source, leaveOutUnknown, out, nullptr);
}

void WriteParameterValueStream(const GpuProgramParameters& parameters, GpuProgramValueSource& source,
                               std::vector<uint8_t>& out, GpuProgramPatchRecorder& recorder)
{
    // Nothing is left out while recording, so the layout does not depend on which values the
    // source knows at that moment.
    GpuProgramWriteStream(parameters, source, false, out, &recorder);
}

// Returns the bodies of all closed blocks for the symbol, joined in order, and gives the source
// without those blocks through rest. With the lines x, #ifdef A, y, #endif, z and symbol A, the
// result is y with its line breaks and rest holds x and z. An #else is copied as part of the body.
std::string ExtractIfdefBlocks(const char* symbol, const std::string& source, std::string* rest)
{
    const std::string opening = std::string("#ifdef ") + symbol;
    static const std::string kClosing = "#endif";
    std::string result;
    std::string remainder;
    size_t previousEnd = 0;
    size_t search = 0;
    for (;;)
    {
        size_t open = source.find(opening, search);
        if (open == std::string::npos)
            break;
        const size_t bodyStart = open + opening.size();
        const char after = bodyStart < source.size() ? source[bodyStart] : '\0';
        // The symbol must end here, or FOO would also match FOO_BAR. An opening at the very end of
        // the source does not count either.
        if (!(after == ' ' || after == '\t' || after == '\n' || after == '\v' || after == '\f' || after == '\r'))
        {
            search = bodyStart;
            continue;
        }
        int32_t depth = 1;
        size_t cursor = bodyStart;
        size_t endif = std::string::npos;
        while (depth > 0)
        {
            const size_t nextEnd = source.find(kClosing, cursor);
            if (nextEnd == std::string::npos)
                break;
            const size_t nextIf = source.find("#if", cursor);
            // The text "#if" also matches #ifdef and #ifndef, so any nested conditional raises the
            // depth. With one nested block the depth runs 1, 2, 1, 0, and the second #endif closes
            // the outer one.
            if (nextIf != std::string::npos && nextIf < nextEnd)
            {
                ++depth;
                cursor = nextIf + 3;
                continue;
            }
            --depth;
            if (depth == 0)
                endif = nextEnd;
            cursor = nextEnd + kClosing.size();
        }
        // Without a matching #endif the scan ends; blocks found earlier are kept, and the unclosed
        // text stays in rest.
        if (endif == std::string::npos)
            break;
        result.append(source, bodyStart, endif - bodyStart);
        remainder.append(source, previousEnd, open - previousEnd);
        // The character that follows "#endif" (its line break) belongs to
        // neither output.
        previousEnd = std::min(endif + kClosing.size() + 1, source.size());
        search = previousEnd;
    }
    if (rest != nullptr)
    {
        // A cut body holds at least the whitespace after the symbol, so an empty result means that
        // no block was removed.
        if (result.empty())
            *rest = source;
        else
        {
            if (previousEnd < source.size())
                remainder.append(source, previousEnd, std::string::npos);
            *rest = std::move(remainder);
        }
    }
    return result;
}

// Returns true for a name ending in "[0]" or an array size above 1; isElementZero reports the
// suffix alone. "a[0]" of size 1 gives true and true, "a" of size 3 gives true and false. The
// minimum length of 4 demands at least one character before the suffix.
bool IsArrayElementZero(const char* name, int32_t length, int32_t arraySize, bool* isElementZero)
{
    const bool endsInZero = length >= 4 && std::strncmp(name + length - 3, "[0]", 3) == 0;
    if (isElementZero != nullptr)
        *isElementZero = endsInZero;
    return endsInZero || arraySize > 1;
}
