/*
 * Turns Metal source text into a stage's entry function and, at draw time, decodes that stage's
 * value stream into constant memory. Both creation paths, the factory's and the one for built-in
 * shaders, end in CompileAndFindEntry. ApplyMetalParameters moves one cursor through the stream in
 * a fixed order: loose values, one block per constant buffer, textures, then compute buffers. Each
 * reader returns where it stopped and the next one starts there, so a record whose values are not
 * wanted still has to be stepped over at its full size.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"
#include "Runtime/GfxDevice/metal/MetalEncoders.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// The truncating float-to-half conversion: sign, rebased exponent and the
// shifted mantissa; values too small become zero, too large infinity.
uint16_t TruncatingFloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    // Rebases from the float bias 127 to the half bias 15: 1.0f stores 127, which gives 15 here
    // and 0x3C00 as the result.
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    // Has to come before the range checks: a NaN's exponent is 143 after rebasing and would turn
    // into infinity below. Setting 0x200 keeps the mantissa nonzero, so a NaN stays a NaN.
    if (((bits >> 23) & 0xFF) == 0xFF)
        return static_cast<uint16_t>(sign | 0x7C00u | ((bits & 0x7FFFFFu) != 0 ? 0x200u : 0u));
    // No half subnormals are made: a magnitude below 2^-14 becomes a zero that keeps its sign.
    if (exponent <= 0)
        return static_cast<uint16_t>(sign);
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    // Dropping the low 13 mantissa bits rounds toward zero, so 65535.0f becomes 0x7BFF (65504),
    // not infinity.
    return static_cast<uint16_t>(sign | static_cast<uint32_t>(exponent) << 10 | ((bits & 0x7FFFFFu) >> 13));
}

template <typename T>
T Read(const uint8_t*& at)
{
    T value;
    // A byte copy works at any address, so the cursor need not be aligned for T.
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

// Bytes of one element of the i-th parameter of a block in the stream.
int32_t StreamElementBytes(const ValueParameterBlock& block, int32_t i)
{
    // Parameters are ordered floats, vectors, then matrices. With 2 floats and 3 vectors, indices
    // 0-1 take 4 bytes, 2-4 take 16 and 5 upward take 64.
    return i < block.floatCount ? 4 : i < block.floatCount + block.vectorCount ? 16 : 64;
}

// Reads one block of records; writes each into destination (null: skips).
const uint8_t* ApplyBlock(const ValueParameterBlock& block, const uint8_t* at, uint8_t* destination, int32_t limit)
{
    for (;;)
    {
        // The low half is the parameter index and the high half the element count: 0x00020005
        // means two elements for parameter 5. Index 0xFFFF ends the block, and as it has been read
        // by then, the returned position is the start of the next part.
        const uint32_t header = Read<uint32_t>(at);
        const uint32_t index = header & 0xFFFFu;
        const int32_t count = static_cast<int32_t>(header >> 16);
        if (index == 0xFFFFu)
            return at;
        if (index >= block.values.size())
            return at; // a stream that does not match its parameter set: stop reading
        const ValueParameter& p = block.values[index];
        const int32_t elementBytes = StreamElementBytes(block, static_cast<int32_t>(index));
        const float* values = reinterpret_cast<const float*>(at);
        // The cursor moves on before the skip test below, so a skipped record still leaves it on
        // the next header.
        at += static_cast<size_t>(count) * elementBytes;
        if (destination == nullptr || p.location < 0)
            continue;
        // Matrices write 16 values per element, floats 1, vectors 2 or 4.
        std::vector<float> packed;
        const float* source = values;
        int32_t valueCount = count;
        if (elementBytes == 64)
            valueCount = count * 16;
        else if (elementBytes == 16)
        {
            // The stream gives each vector four floats. Two-column parameters are packed to two,
            // so elements at floats 0-1 and 4-5 end up at 0-1 and 2-3; other widths write all
            // four.
            const int32_t perElement = p.columns == 2 ? 2 : 4;
            valueCount = count * perElement;
            if (perElement == 2)
            {
                packed.resize(static_cast<size_t>(valueCount));
                for (int32_t e = 0; e < count; ++e)
                    std::memcpy(&packed[static_cast<size_t>(e) * 2], values + e * 4, 8);
                source = packed.data();
            }
        }
        uint8_t converted[2048];
        std::vector<uint8_t> large;
        uint8_t* out = converted;
        // Four bytes per value is the widest result of the conversion, so this bound holds for
        // each data type. The stack buffer takes 512 values, or 32 matrices; 33 matrices need 2112
        // bytes and go to the heap.
        if (static_cast<size_t>(valueCount) * 4 > sizeof(converted))
        {
            large.resize(static_cast<size_t>(valueCount) * 4);
            out = large.data();
        }
        const size_t bytes = ConvertMetalParameterValues(p.value, source, valueCount, out);
        // A write that would run past the buffer's end is dropped whole, not cut short. The sum is
        // taken in 64 bits so that a large location cannot wrap.
        if (static_cast<int64_t>(p.location) + static_cast<int64_t>(bytes) <= limit)
            std::memcpy(destination + p.location, out, bytes);
    }
}

// The texture part of a stage's value stream: a count, then that many
// bindings, handed to the device's SetTextures when there are any. Answers
// the position after them.
const uint8_t* ApplyStreamTextures(const uint8_t* at, GfxDevice& device, int32_t stage)
{
    const int32_t textureCount = Read<int32_t>(at);
    if (textureCount > 0)
    {
        std::vector<TextureBinding> bindings(static_cast<size_t>(textureCount));
        // The stream holds the bindings in the struct's own memory layout, so changing
        // TextureBinding also changes the stream format.
        std::memcpy(bindings.data(), at, bindings.size() * sizeof(TextureBinding));
        at += bindings.size() * sizeof(TextureBinding);
        device.SetTextures(stage, textureCount, bindings.data());
    }
    return at;
}
} // namespace

size_t ConvertMetalParameterValues(int32_t dataType, const float* values, int32_t count, uint8_t* out)
{
    // The size per value depends on the type, so callers must copy the returned number of bytes:
    // three bools give 3, three halves 6, three floats 12.
    switch (dataType)
    {
    case 0:
        std::memcpy(out, values, static_cast<size_t>(count) * 4);
        return static_cast<size_t>(count) * 4;
    case 2:
        // Negative zero gives 0; a NaN gives 1, because it compares unequal to zero.
        for (int32_t i = 0; i < count; ++i)
            out[i] = values[i] != 0.0f ? 1 : 0;
        return static_cast<size_t>(count);
    case 3:
        for (int32_t i = 0; i < count; ++i)
        {
            const uint16_t half = TruncatingFloatToHalf(values[i]);
            std::memcpy(out + 2 * i, &half, 2);
        }
        return static_cast<size_t>(count) * 2;
    case 4:
        for (int32_t i = 0; i < count; ++i)
        {
            // Clamped first because casting a float outside the target's range is undefined.
            // 40000.0 gives 32767 and -1.9 gives -1, while NaN and both infinities give 0.
            const float clamped =
                std::isfinite(values[i]) ? std::fmax(-32768.0f, std::fmin(32767.0f, values[i])) : 0.0f;
            const int16_t value = static_cast<int16_t>(clamped);
            std::memcpy(out + 2 * i, &value, 2);
        }
        return static_cast<size_t>(count) * 2;
    default:
        for (int32_t i = 0; i < count; ++i)
        {
            // Truncation toward zero; out-of-range floats are clamped so the
            // conversion stays defined.
            const float clamped =
                std::isfinite(values[i]) ? std::fmax(-2147483648.0f, std::fmin(2147483520.0f, values[i])) : 0.0f;
            // The upper limit 2147483520 is the largest float below 2^31; 2147483647 would round
            // up to 2^31 as a float, which int32_t cannot hold.
            const int32_t value = static_cast<int32_t>(clamped);
            std::memcpy(out + 4 * i, &value, 4);
        }
        return static_cast<size_t>(count) * 4;
    }
}

GpuProgramMetal::GpuProgramMetal()
{
    m_ProgramCount = 2;
}

GpuProgramMetal::~GpuProgramMetal() = default;

// The caller owns the returned library; the callers here take it over with Ref::Adopt.
metal::Library* CompileMetalLibrary(const char* source, size_t length, bool fastMath)
{
    metal::Device* device = GetMetalGlobals().device.Get();
    if (device == nullptr || source == nullptr)
        return nullptr;
    metal::Ref<metal::CompileOptions> options = NewMetalDescriptor<metal::CompileOptions>(kMetalClassCompileOptions);
    // Without an options object the compile still goes ahead, and fastMath then has no effect.
    if (options)
        options->fastMathEnabled = fastMath;
    // The copy supplies the terminator that c_str() needs, so source itself only has to hold
    // length bytes.
    const std::string text(source, length);
    metal::Error error;
    metal::Library* library = device->NewLibraryWithSource(text.c_str(), options.Get(), &error);
    // Warnings come back in the error as failures do, with a library that is
    // still used.
    if (library == nullptr || !error.description.empty() || !error.failureReason.empty())
    {
        ConsolePrintf("%s\n%s\n\n", error.description.empty() ? "<unknown>" : error.description.c_str(),
                      error.failureReason.c_str());
        PrintLongText(text.c_str());
    }
    return library;
}

bool GpuProgramMetal::CompileAndFindEntry(const char* source, size_t length, const char* entryName)
{
    metal::Ref<metal::Library> library = metal::Ref<metal::Library>::Adopt(CompileMetalLibrary(source, length, true));
    if (!library)
        return false;
    // A failed compile returns before this and leaves an earlier function in place; a missing
    // entry point replaces it with null.
    m_Function = metal::Ref<metal::Function>::Adopt(library->NewFunctionWithName(entryName));
    if (!m_Function)
        ConsolePrintf("Metal: Failed to get shader entry point '%s'\n", entryName != nullptr ? entryName : "");
    return static_cast<bool>(m_Function);
}

bool GpuProgramMetal::CreateFromShaderLabSource(int32_t programType, const char* entryName, const char* source,
                                                size_t length)
{
    m_Stage = programType == kGpuProgramMetalVertex ? 1 : 2;
    m_ProgramKind = m_Stage;
    const bool created = CompileAndFindEntry(source, length, entryName);
    if (!created)
        m_NotSupported = true;
    return created;
}

// A failure here shows in the return value only; m_NotSupported is left as it was, unlike in
// CreateFromShaderLabSource.
bool GpuProgramMetal::CreateFromSource(int32_t stage, const char* source, size_t length, const char* entryName)
{
    m_Stage = stage;
    m_ProgramKind = stage;
    return CompileAndFindEntry(source, length, entryName);
}

// Returns a program object even for null data, a bad offset or a failed compile; its Function() is
// then null.
GpuProgram* CreateGpuProgramMetal(int32_t programType, const char* shaderData, GpuProgramCreateOutput*)
{
    auto* program = new GpuProgramMetal();
    if (shaderData == nullptr)
        return program;
    uint32_t sourceOffset = 0;
    std::memcpy(&sourceOffset, shaderData, 4);
    // The entry name must end before the source begins; data that does not
    // hold together makes an empty program.
    const char* name = shaderData + 4;
    // With a source offset of 12, bytes 4 to 11 are left for the name: at most 7 characters and
    // the terminator. With no terminator there, strnlen returns 8 and the next test refuses the
    // data. Checking for more than 4 first keeps the unsigned subtraction from wrapping.
    const size_t nameLength = sourceOffset > 4 ? strnlen(name, sourceOffset - 4) : 0;
    if (sourceOffset <= 4 || nameLength >= sourceOffset - 4)
        return program;
    const char* source = shaderData + sourceOffset;
    program->CreateFromShaderLabSource(programType, name, source, std::strlen(source));
    return program;
}

const uint8_t* ApplyMetalParameters(const GpuProgramMetal& program, const GpuProgramParameters& parameters,
                                    const uint8_t* stream, ConstantRing& ring, GfxDevice& device)
{
    if (stream == nullptr)
        return nullptr;
    // The values outside constant buffers have no destination here; they are read only to bring
    // the cursor to the first buffer's block.
    const uint8_t* at = ApplyBlock(parameters.ValueParameterArray(), stream, nullptr, 0);
    // The blocks carry no buffer identity, so the stream must hold them in the order of
    // ConstantBuffers(). A null from BufferData skips the writes but still consumes the block.
    for (const ConstantBufferParameter& cb : parameters.ConstantBuffers())
        at = ApplyBlock(cb.block, at, ring.BufferData(program.Stage(), cb.binding), cb.size);
    at = ApplyStreamTextures(at, device, program.Stage());
    // Compute buffers the stage reads: (bind index, compute buffer ID) until -1.
    GfxDeviceMetal* metalDevice =
        device.GetRenderer() == kGfxRendererMetal ? static_cast<GfxDeviceMetal*>(&device) : nullptr;
    for (;;)
    {
        const int32_t index = Read<int32_t>(at);
        if (index == -1)
            break;
        // Read before the tests, so that a zero handle or another renderer still consumes the
        // whole pair. The closing -1 has no handle after it.
        const int32_t handle = Read<int32_t>(at);
        if (handle != 0 && metalDevice != nullptr)
            metalDevice->BindComputeBufferToStage(handle, index, program.Stage(), false);
    }
    return at;
}
