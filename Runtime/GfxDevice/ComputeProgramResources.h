#pragma once
// What ResolveComputeProgramResources (device slot 193) fills for a kernel:
// the resources its compiled program declares, the bindings the device gave
// them, and the kernel's thread-group size. The caller owns the record and
// passes it as the slot's resources pointer; names are property-name indices.
#include <cstdint>
#include <vector>

// A value the program reads: kind 0 float, 1 int, 2 unsigned int (bool is
// int); location is the GL uniform location, or the byte offset inside its
// constant buffer; rows x columns per element as GL's uniform calls count
// them (a matrix: its columns, then its rows); arraySize 0 when not an array.
struct ComputeProgramValue
{
    int32_t name = -1;
    int32_t kind = 0;
    int32_t location = -1;
    int32_t arraySize = 0;
    int32_t rows = 1;
    int32_t columns = 1;
};

// A constant-buffer layout shared by the kernels of one shader, found by name.
struct ComputeConstantBufferLayout
{
    int32_t name = -1;
    int32_t size = 0;
    std::vector<ComputeProgramValue> members;
};

struct ComputeProgramConstantBuffer
{
    int32_t name = -1;
    int32_t size = 0;
    int32_t binding = -1;
};

struct ComputeProgramBinding
{
    int32_t name = -1;
    int32_t binding = -1;
};

// An image: its unit (bit 30 set for a buffer image) and its format (-1, -1
// when the program names none the device can read back).
struct ComputeProgramImage
{
    int32_t name = -1;
    int32_t binding = -1;
    int32_t format[2] = {-1, -1};
};

struct ComputeProgramResources
{
    // In: keep the lists and update the bindings of the entries still
    // declared (textures no longer declared are removed) instead of filling
    // them afresh.
    bool updateOnly = false;
    // In and out: layouts missing from the list are appended, layouts with
    // no members get the program's.
    std::vector<ComputeConstantBufferLayout> constantBufferLayouts;
    // Out.
    std::vector<ComputeProgramValue> uniforms;
    std::vector<ComputeProgramConstantBuffer> constantBuffers;
    std::vector<ComputeProgramBinding> textures;
    // One per texture: the sampler slot (kind 4: the texture's own sampling).
    std::vector<int32_t> samplers;
    std::vector<ComputeProgramImage> images;
    std::vector<ComputeProgramBinding> buffers;
    int32_t threadGroupSize[3] = {0, 0, 0};
};
