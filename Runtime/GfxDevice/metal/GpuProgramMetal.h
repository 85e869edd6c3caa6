#pragma once
// GpuProgramMetal: one shader stage compiled from Metal shading-language
// source into a library, of which it keeps only the entry function. At draw
// time ApplyMetalParameters writes a stage's parameter values into the
// constant ring in the data types the shader declares (float, int, bool,
// half, short), read from the value stream of GpuProgram.h.
//
// Shader data of the two Metal program types (23 vertex, 24 fragment): a
// little-endian uint32 S, the entry name as a zero-terminated string from byte
// 4, and the zero-terminated source from byte S. Device thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/metal/Metal.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class ConstantRing;
class GfxDevice;

class GpuProgramMetal : public GpuProgram
{
public:
    GpuProgramMetal();
    ~GpuProgramMetal() override;

    // Program type 23 makes a vertex program, anything else a fragment one;
    // a failure marks the program not supported.
    bool CreateFromShaderLabSource(int32_t programType, const char* entryName, const char* source, size_t length);
    // For the device's built-in shaders: stage 1 vertex, 2 fragment.
    bool CreateFromSource(int32_t stage, const char* source, size_t length, const char* entryName);

    metal::Function* Function() const { return m_Function.Get(); }
    int32_t Stage() const { return m_Stage; }
    const std::string& Name() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }

private:
    bool CompileAndFindEntry(const char* source, size_t length, const char* entryName);

    std::string m_Name;
    metal::Ref<metal::Function> m_Function;
    int32_t m_Stage = 0;
};

// The factory for program types 23 and 24 (SetMetalProgramCreator).
GpuProgram* CreateGpuProgramMetal(int32_t programType, const char* shaderData, GpuProgramCreateOutput* output);
// Compiles source; prints errors and warnings with the source; null on failure.
metal::Library* CompileMetalLibrary(const char* source, size_t length, bool fastMath);

// Writes one stage's values from the stream into the ring's current block,
// binds its textures through device.SetTextures and returns the stream
// position after the last record read. Expects the ring's layout to hold the
// program's constant buffers.
const uint8_t* ApplyMetalParameters(const GpuProgramMetal& program, const GpuProgramParameters& parameters,
                                    const uint8_t* stream, ConstantRing& ring, GfxDevice& device);
// The data-type conversion ApplyMetalParameters uses: writes count values of
// the type (0 float, 2 bool, 3 half, 4 short, other int) and returns the bytes written.
size_t ConvertMetalParameterValues(int32_t dataType, const float* values, int32_t count, uint8_t* out);
