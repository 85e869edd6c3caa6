#pragma once
// Turning the stored variants of a pass's stage into runtime subprograms: the
// tier and program-type filters, the compiled code from the shader's blob, the
// parameter tables, constant buffers and vertex channel bindings.
//
// Threads: wherever passes are built (loading or main thread).
#include <cstdint>
#include <vector>

class Shader;
struct SerializedProgram;
struct SerializedSubProgram;

namespace ShaderLab
{
class Program;
class SubProgram;

// A new subprogram, or null when the variant does not apply to this device.
// passNames collects the user property IDs the pass reads; shader (may be
// null) supplies the blob, the name for messages and the instance ID.
SubProgram* CreateSubProgram(const SerializedSubProgram& record, std::vector<int32_t>* passNames, Shader* shader);
// A stage program with every variant that applies; the first one gets its GPU
// program at once. The caller holds the one reference.
Program* BuildStageProgram(const SerializedProgram& stored, int32_t stage, int32_t gpuProgramID, Shader* shader,
                           std::vector<int32_t>* passNames);
} // namespace ShaderLab
