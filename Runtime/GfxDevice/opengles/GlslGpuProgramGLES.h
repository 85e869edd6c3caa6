#pragma once
// GlslGpuProgramGLES: one linked GL program built from a combined GLSL text in
// which each stage sits in its own "#ifdef VERTEX" (FRAGMENT, GEOMETRY, HULL,
// DOMAIN) block. Creation patches the stage texts for the driver, compiles and
// links them with the vertex attributes at fixed locations, and reflects the
// program's uniforms into a parameter set; at draw time the packed values of
// that set are uploaded, skipping values the program already holds. A program
// that fails anywhere reports itself unsupported; nothing throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"

class GLApi;
class GfxDeviceGLES;
class GLConstantBuffers;

// The last values written to each default-block value parameter, as floats.
// Every value starts as a quiet NaN, so the first write always reaches GL.
struct UniformCacheGLES
{
    std::vector<int32_t> offsets;
    std::vector<float> values;
    // Offsets follow the parameter order: the global values, then the members
    // of each uniform block.
    void Layout(const GpuProgramParameters& parameters);
};

// The stage texts of a combined program text.
struct GlslStageTextsGLES
{
    std::string vertex, fragment, geometry, hull, domain;
};
GlslStageTextsGLES SplitGlslStagesGLES(const std::string& combined);
// The fragment text as compiled: a default precision statement after the
// version and extension lines when an ES level has none, then the Adreno
// define on Adreno renderers.
std::string PatchGlslFragmentGLES(const std::string& text, int32_t level, bool fragmentHighp, bool adreno);
// The clip distances a vertex text writes ("HLSLcc_ClipDistances_<n>").
uint32_t GlslClipDistanceMaskGLES(const std::string& vertex);
// The two shape digits (each 2 to 4) of a matrix the cross-compiler wrote as
// an array of vectors ("hlslcc_mtx4x3_Bones": 4 and 3); false for any other
// name, including one too short to hold both digits.
bool GlslMatrixNameShapeGLES(std::string_view name, int32_t& first, int32_t& second);

// Vertex attribute names in location order and the mesh channel each feeds.
struct GlslAttributeGLES
{
    const char* name;
    int32_t channel;
};
extern const GlslAttributeGLES kGlesAttributeNames[18];

// Reads what a linked program declares into the parameter set: uniform
// blocks (bound at their index), values, samplers (given units in uniform
// order), images, atomic counters and storage blocks. Also used for compute
// programs.
void ReflectGlslProgramGLES(GLApi& api, uint32_t program, GpuProgramParameters& parameters,
                            std::vector<int32_t>* usedNames);

class GlslGpuProgramGLES : public GpuProgram
{
public:
    static constexpr int32_t kProgramKind = 6;

    // Builds the program from the combined text (need not be terminated).
    // Needs the context current, the entry points loaded and the caps detected.
    GlslGpuProgramGLES(GLApi& api, const char* text, size_t length, GpuProgramCreateOutput& output);
    ~GlslGpuProgramGLES() override;

    GlslGpuProgramGLES* AsGlslProgram() { return this; }

    // Binds the program and uploads the packed values of its parameter set:
    // the global values, each uniform block's values, the texture bindings
    // (handed to the device's SetTextures) and the buffer bindings (compute
    // buffers bound through the device with their counters). Uniform
    // block values go into the constant-buffer set (dropped without one, or
    // for a block the set does not hold).
    void ApplyParameters(const GpuProgramParameters& parameters, const uint8_t* values, size_t size,
                         GfxDeviceGLES* device, GLConstantBuffers* constants = nullptr);

    uint32_t Program() const { return m_Program; }
    uint32_t Shader(int32_t slot) const { return m_Shaders[slot]; }
    bool HasGeometry() const { return m_HasGeometry; }
    bool HasHull() const { return m_HasHull; }
    bool HasDomain() const { return m_HasDomain; }
    bool UsesTessellation() const { return m_HasHull || m_HasDomain; }
    int32_t GeometryInput() const { return m_GeometryInput; }
    int32_t PatchVertices() const { return m_PatchVertices; }
    uint32_t ClipDistanceMask() const { return m_ClipDistanceMask; }
    const UniformCacheGLES& UniformCache() const { return m_UniformCache; }

private:
    bool Build(const GlslStageTextsGLES& texts, int32_t& channelMask);
    void Reflect(GpuProgramParameters& parameters, std::vector<int32_t>* usedNames);
    void WriteScalars(const ValueParameter& parameter, int32_t cacheIndex, int32_t baseType, int32_t count,
                      const float* source);
    void WriteVectors(const ValueParameter& parameter, int32_t cacheIndex, int32_t baseType, int32_t count,
                      const float* source);
    void WriteMatrices(const ValueParameter& parameter, int32_t count, const float* source);
    static void WriteBlockMember(GLConstantBuffers& constants, int32_t buffer, const ValueParameter& parameter,
                                 int32_t elementBytes, int32_t count, const float* source);

    GLApi& m_Api;
    UniformCacheGLES m_UniformCache;
    // By stage slot: 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain (0 unused).
    uint32_t m_Shaders[6] = {};
    bool m_HasGeometry = false;
    bool m_HasHull = false;
    bool m_HasDomain = false;
    uint32_t m_Program = 0;
    int32_t m_GeometryInput = 0;
    int32_t m_PatchVertices = 0;
    uint32_t m_ClipDistanceMask = 0;
};

// The GPU program factory's creator for the GLSL kinds, on the device's API.
void SetGlslProgramApiGLES(GLApi* api);
GpuProgram* CreateGlslGpuProgramGLES(int32_t type, const char* source, GpuProgramCreateOutput* output);
