#pragma once
// GPU programs of a program type, the parameter list describing what a program
// reads, and the compact value stream in which the current parameter values
// are written for the device: per block one header (element count << 16 |
// parameter index) and the elements of each value parameter, 0xFFFF at the
// block's end; then the textures, the buffers and -1.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    virtual bool IsSupported() const { return !m_NotSupported; }

    int32_t m_ProgramKind = -1;
    bool m_NotSupported = false;
    bool m_SecondFlag = false;
    int32_t m_ProgramCount = 1;
    int32_t m_BackEndSlots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

class GpuProgramParameters;

// What the shader loader hands over with the source; the Metal back end copies
// the two blocks into its program. The GLSL back end fills the parameter set
// (when given), the vertex channel mask and the used non-built-in names.
struct GpuProgramCreateOutput
{
    int32_t blockA[4] = {};
    int32_t blockB[4] = {};
    GpuProgramParameters* parameters = nullptr;
    int32_t channelMask = 0;
    std::vector<int32_t>* usedNames = nullptr;
    const char* shaderName = nullptr;
};

enum GpuProgramTypeRange : int32_t
{
    kGpuProgramNone = 1,
    kGpuProgramGLSLFirst = 2,
    kGpuProgramGLSLLast = 8,
    kGpuProgramOtherFirst = 9,
    kGpuProgramOtherLast = 22,
    kGpuProgramMetalVertex = 23,
    kGpuProgramMetalFragment = 24,
    kGpuProgramNeverCreated = 25,
};

// Back ends register the creators of their program types.
using GpuProgramCreator = GpuProgram* (*)(int32_t type, const char* source, GpuProgramCreateOutput* output);
void SetGLSLProgramCreator(GpuProgramCreator creator);
void SetMetalProgramCreator(GpuProgramCreator creator);

// The base of CreateGpuProgram (slot 50).
GpuProgram* CreateGpuProgramForType(int32_t type, const char* source, GpuProgramCreateOutput* output);
bool IsGpuProgramTypeSkipped(int32_t type);

enum ValueParameterFlags : uint8_t
{
    kValueParameterMatrix = 1,
    kValueParameterInstanced = 2,
};

struct ValueParameter
{
    FastPropertyName name;
    int32_t location = 0;
    int32_t arraySize = 0; // 0 when not an array
    int32_t value = 0;
    uint8_t rows = 1;
    uint8_t columns = 1;
    uint8_t flags = 0;
};

struct ValueParameterBlock
{
    std::vector<ValueParameter> values;
    int32_t floatCount = 0;
    int32_t vectorCount = 0;
    int32_t matrixCount = 0;
};

struct ConstantBufferParameter
{
    ValueParameterBlock block;
    FastPropertyName name;
    int32_t binding = 0;
    int32_t size = 0;
    int32_t type = 0; // 1 = instancing buffer
    bool boundWhole = false;
};

struct GpuTextureParameter
{
    FastPropertyName name;
    int32_t unit = 0;
    int32_t samplerUnit = 0;
    int32_t dimension = 0;
};

// A buffer the program reads or writes: index is its binding (bit 31: a
// buffer texture at the unit in the low 16 bits; -1: none, counter only);
// counterBinding is its atomic counter's buffer binding (-1 none) and
// counterOffset the counter's byte offset there.
struct BufferParameter
{
    FastPropertyName name;
    int32_t index = 0;
    int32_t counterBinding = -1;
    int32_t counterOffset = 0;
};

// An image the program loads from or stores to: its image unit, with bit 30
// set for buffer images.
struct ImageParameter
{
    FastPropertyName name;
    int32_t unit = 0;
};

struct ObjectMatrixSlot
{
    int32_t location = -1;
    int16_t rows = 0;
    int16_t columns = 0;
    int32_t constantBufferKey = 0;
    bool instanced = false;
};

class GpuProgramParameters
{
public:
    // constantBufferIndex -1 is the global block; nameList (sorted, unique)
    // collects the non-built-in names when given.
    void AddValueParameter(const char* name, int32_t location, int32_t arraySize, int32_t value, int32_t columns,
                           int32_t constantBufferIndex, std::vector<int32_t>* nameList);
    void AddMatrixParameter(const char* name, int32_t location, int32_t arraySize, int32_t value, int32_t rows,
                            int32_t columns, int32_t constantBufferIndex, uint32_t flags,
                            std::vector<int32_t>* nameList);
    void AddTextureParameter(const char* name, int32_t unit, int32_t samplerUnit, int32_t dimension);
    void AddBufferParameter(const char* name, int32_t index, int32_t counterBinding = -1, int32_t counterOffset = 0);
    void AddImageParameter(const char* name, int32_t unit);
    // The binding of each atomic-counter buffer, by the program's buffer index.
    void SetAtomicCounterBindings(std::vector<int32_t> bindings) { m_AtomicCounterBindings = std::move(bindings); }
    int32_t AddConstantBuffer(const char* name, int32_t binding, int32_t size, int32_t type);
    void FinishParameters();

    const ValueParameterBlock& ValueParameterArray() const { return m_Global; }
    const std::vector<ConstantBufferParameter>& ConstantBuffers() const { return m_ConstantBuffers; }
    std::vector<ConstantBufferParameter>& ConstantBuffers() { return m_ConstantBuffers; }
    const std::vector<GpuTextureParameter>& Textures() const { return m_Textures; }
    const std::vector<BufferParameter>& Buffers() const { return m_Buffers; }
    const std::vector<ImageParameter>& Images() const { return m_Images; }
    const std::vector<int32_t>& AtomicCounterBindings() const { return m_AtomicCounterBindings; }
    const ObjectMatrixSlot& ObjectMatrix(int32_t index) const { return m_ObjectMatrices[index]; }
    size_t ValueStreamSize() const { return m_ValueStreamSize; }

private:
    ValueParameterBlock m_Global;
    ObjectMatrixSlot m_ObjectMatrices[6];
    std::vector<GpuTextureParameter> m_Textures;
    std::vector<BufferParameter> m_Buffers;
    std::vector<ImageParameter> m_Images;
    std::vector<int32_t> m_AtomicCounterBindings;
    std::vector<ConstantBufferParameter> m_ConstantBuffers;
    size_t m_ValueStreamSize = 0;
};

size_t ComputeValueStreamSize(const GpuProgramParameters& parameters);

// What a threadable device receives per stage with SetShadersThreadable: the
// chosen variant's parameter set and the value stream written for it. The
// record and the bytes it points at live until the call returns.
struct GpuProgramParameterRecord
{
    const GpuProgramParameters* parameters = nullptr;
    const uint8_t* values = nullptr;
    size_t size = 0;
};

// Where a value a source gives comes from. A display list that records the
// stream writes the values again at each call from the sheet it is called
// with and from the built-in state; a value from anywhere else cannot be
// kept in a list.
enum GpuProgramValueOrigin : int32_t
{
    kGpuValueFromCallSheet = 0,
    kGpuValueBuiltin = 1,
    kGpuValueConstant = 2, // the same at every call: nothing to write again
    kGpuValueElsewhere = 3,
};

// Where the stream's values come from (property sheets, then built-in state).
class GpuProgramValueSource
{
public:
    // propertyType is a ShaderPropertyType; a source that cannot tell answers
    // elsewhere, and a list recording its values is not kept.
    virtual GpuProgramValueOrigin GetValueOrigin(FastPropertyName, int32_t propertyType)
    {
        (void)propertyType;
        return kGpuValueElsewhere;
    }
    virtual ~GpuProgramValueSource() = default;
    // Writes up to maxElements elements of elementBytes each for the name;
    // answers how many it had, -1 when the name is unknown.
    virtual int32_t GetValues(FastPropertyName name, int32_t elementBytes, int32_t maxElements, void* out) = 0;
    // False when the texture does not resolve. declaredDimension is the
    // dimension the program declares for the texture (1: any).
    virtual bool GetTexture(FastPropertyName, int32_t declaredDimension, int32_t& textureID)
    {
        (void)declaredDimension;
        (void)textureID;
        return false;
    }
    virtual int32_t GetBuffer(FastPropertyName) { return 0; }
};

// Main-thread form: every parameter gets a header and its whole element
// count, missing elements written as zero. Render-thread form (leaveOutUnknown):
// unknown names are left out and counts shrink to what the source holds;
// only resolving textures are written.
void WriteParameterValueStream(const GpuProgramParameters& parameters, GpuProgramValueSource& source,
                               bool leaveOutUnknown, std::vector<uint8_t>& out);

struct DisplayListPatch;
// While a display list records the main-thread stream: where each value that
// depends on the call lies in the recorded bytes (the stream starts at
// streamPosition), appended to the recording's patch arrays by kind.
// keepable turns false when a value can be written again at no call.
struct GpuProgramPatchRecorder
{
    std::vector<DisplayListPatch>* patches = nullptr; // kDisplayListPatchKinds arrays
    uint64_t streamPosition = 0;
    bool keepable = true;
};
void WriteParameterValueStream(const GpuProgramParameters& parameters, GpuProgramValueSource& source,
                               std::vector<uint8_t>& out, GpuProgramPatchRecorder& recorder);

// The bodies of all "#ifdef <symbol>" blocks of source; rest gets the source
// without them.
std::string ExtractIfdefBlocks(const char* symbol, const std::string& source, std::string* rest);

// True when the name ends in "[0]" (names of 4 bytes or more) or the array
// size is above 1.
bool IsArrayElementZero(const char* name, int32_t length, int32_t arraySize, bool* isElementZero);
