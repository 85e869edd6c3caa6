// GlslGpuProgramGLES's parameters: reflection of what the linked program
// declares into its parameter set, and the draw-time upload of packed values
// with the per-program cache that skips unchanged ones.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GLConstantBuffers.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/core/EngineLog.h"

namespace
{
const char* const kGlslParametersSource = "Runtime/GfxDevice/opengles/GlslParametersGLES";
// Passed with each message this code logs, next to the source name and line.
constexpr uint32_t kGlslParametersErrorMode = 1;
// Shared by the block, uniform and storage block queries. GL cuts a longer name to 1023 characters
// plus the terminator, so what gets registered is the shortened text.
constexpr int32_t kGlslParametersNameCapacity = 1024;
// Base types of value parameters.
constexpr int32_t kGlslBaseFloat = 0;
// Signed integers and bools share one upload path: WriteScalars and WriteVectors treat whatever is
// neither float nor unsigned as GLint.
constexpr int32_t kGlslBaseInt = 1;
// GL accepts the integer uniform calls for bool uniforms and turns nonzero into true, so bools
// need no call of their own.
constexpr int32_t kGlslBaseBool = 2;
constexpr int32_t kGlslBaseUint = 5;
// Values compared against the cache before a GL call, at most.
constexpr int32_t kGlslCachedComponents = 64;

// The calling thread's buffer of at least count elements, kept from call to
// call so that uploading a frame's values allocates nothing once it has
// grown. Slot 0 holds the values ApplyParameters copies out of the stream,
// slot 1 what one upload packs or converts them to (uploads never nest).
template <typename T, int Slot>
T* GlslScratch(size_t count)
{
    // One vector exists per thread and per pair of T and Slot, so GlslScratch<float, 1> and
    // GlslScratch<GLuint, 1> are separate memory. WriteVectors relies on that when it converts its
    // packed floats into integers. A returned pointer lasts only until the same pair is requested
    // with a larger count.
    thread_local std::vector<T> buffer;
    if (buffer.size() < count)
        buffer.resize(count);
    // Contents are left over from earlier calls, and the pointer may be null when count is 0 and
    // the buffer has never grown. Callers fill what they asked for before reading it.
    return buffer.data();
}

// Texture dimension of a GL sampler type: 2 2D, 3 3D, 4 cube, 5 2D array,
// 6 cube array, 7 buffer; -1 for other types.
int32_t GlslParametersSamplerDimension(GLenum type)
{
    // Shadow and integer samplers share the dimension of the plain sampler, since only the
    // texture's shape matters here. The reflection registers 7 as a buffer parameter, the other
    // positive values as texture parameters, and gives no texture unit to a type that yields -1.
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return 2;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
        return 3;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
        return 4;
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
        return 5;
    case GL_SAMPLER_CUBE_MAP_ARRAY:
        return 6;
    case GL_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER:
        return 7;
    default:
        return -1;
    }
}

// 1 for a texture image (2D, 3D, cube or 2D array of float, int or
// unsigned int), 2 for a buffer image, 0 for other types.
int32_t GlslParametersImageKind(GLenum type)
{
    // The reflection tests the result against 0 to recognise an image and against 2 to tag its
    // unit as a buffer image.
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
        return 1;
    case GL_IMAGE_BUFFER:
    case GL_INT_IMAGE_BUFFER:
    case GL_UNSIGNED_INT_IMAGE_BUFFER:
        return 2;
    default:
        return 0;
    }
}

// Vectors are one row whose columns are the components, so a vec3 is 1 by 3. GL names matrices
// columns first, so GL_FLOAT_MAT4x3 becomes 3 rows by 4 columns. The matrix flag picks between
// AddMatrixParameter and AddValueParameter.
struct GlslParametersValueShape
{
    int32_t baseType = -1;
    int32_t rows = 1;
    int32_t columns = 1;
    bool matrix = false;
};

// Shape of a value type; baseType -1 when the type is not a value.
GlslParametersValueShape GlslParametersShapeOf(GLenum type)
{
    GlslParametersValueShape shape;
    // Leaves rows at 1 and matrix at false, which is what marks the shape as a scalar or vector.
    auto vector = [&](int32_t base, int32_t columns)
    {
        shape.baseType = base;
        shape.columns = columns;
    };
    // Takes rows first, the reverse of the GL constant's order, so the cases below look swapped:
    // GL_FLOAT_MAT2x4 calls matrix(4, 2).
    auto matrix = [&](int32_t rows, int32_t columns)
    {
        shape.baseType = kGlslBaseFloat;
        shape.rows = rows;
        shape.columns = columns;
        shape.matrix = true;
    };
    switch (type)
    {
    case GL_FLOAT:
        vector(kGlslBaseFloat, 1);
        break;
    case GL_FLOAT_VEC2:
        vector(kGlslBaseFloat, 2);
        break;
    case GL_FLOAT_VEC3:
        vector(kGlslBaseFloat, 3);
        break;
    case GL_FLOAT_VEC4:
        vector(kGlslBaseFloat, 4);
        break;
    case GL_INT:
        vector(kGlslBaseInt, 1);
        break;
    case GL_INT_VEC2:
        vector(kGlslBaseInt, 2);
        break;
    case GL_INT_VEC3:
        vector(kGlslBaseInt, 3);
        break;
    case GL_INT_VEC4:
        vector(kGlslBaseInt, 4);
        break;
    case GL_UNSIGNED_INT:
        vector(kGlslBaseUint, 1);
        break;
    case GL_UNSIGNED_INT_VEC2:
        vector(kGlslBaseUint, 2);
        break;
    case GL_UNSIGNED_INT_VEC3:
        vector(kGlslBaseUint, 3);
        break;
    case GL_UNSIGNED_INT_VEC4:
        vector(kGlslBaseUint, 4);
        break;
    case GL_BOOL:
        vector(kGlslBaseBool, 1);
        break;
    case GL_BOOL_VEC2:
        vector(kGlslBaseBool, 2);
        break;
    case GL_BOOL_VEC3:
        vector(kGlslBaseBool, 3);
        break;
    case GL_BOOL_VEC4:
        vector(kGlslBaseBool, 4);
        break;
    case GL_FLOAT_MAT2:
        matrix(2, 2);
        break;
    case GL_FLOAT_MAT3:
        matrix(3, 3);
        break;
    case GL_FLOAT_MAT4:
        matrix(4, 4);
        break;
    case GL_FLOAT_MAT2x3:
        matrix(3, 2);
        break;
    case GL_FLOAT_MAT2x4:
        matrix(4, 2);
        break;
    case GL_FLOAT_MAT3x2:
        matrix(2, 3);
        break;
    case GL_FLOAT_MAT3x4:
        matrix(4, 3);
        break;
    case GL_FLOAT_MAT4x2:
        matrix(2, 4);
        break;
    case GL_FLOAT_MAT4x3:
        matrix(3, 4);
        break;
    default:
        break;
    }
    return shape;
}

// GL_FLOAT_MAT<columns>x<rows>.
GLenum GlslParametersMatrixType(int32_t rows, int32_t columns)
{
    // Rows of the table are column counts and its columns are row counts, both starting at 2. Rows
    // 4 and columns 3 read kTypes[1][2], GL_FLOAT_MAT3x4, which GlslParametersShapeOf turns back
    // into 4 rows and 3 columns. Nothing checks the range here: both arguments must be 2 to 4, as
    // GlslMatrixNameShapeGLES guarantees when it returns true.
    static const GLenum kTypes[3][3] = {
        {GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4},
        {GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4},
        {GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4},
    };
    return kTypes[columns - 2][rows - 2];
}

bool GlslParametersEndsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Copies the bytes instead of casting the pointer, because the packed stream carries no alignment
// promise. The value is taken in the machine's own byte order.
int32_t GlslParametersReadInt(const uint8_t* data)
{
    int32_t value;
    std::memcpy(&value, data, 4);
    return value;
}
} // namespace

bool GlslMatrixNameShapeGLES(std::string_view name, int32_t& first, int32_t& second)
{
    // A name too short to hold both digits is an ordinary uniform.
    if (name.size() < 13 || name.compare(0, 10, "hlslcc_mtx") != 0)
        return false;
    // The digits sit at positions 10 and 12 with a separator between them that is not checked.
    // Both outputs are written before the range test, so they mean something only when the result
    // is true: "hlslcc_mtx5x4" returns false but still leaves 5 in first.
    first = name[10] - '0';
    second = name[12] - '0';
    return first >= 2 && first <= 4 && second >= 2 && second <= 4;
}

// Gives every parameter a run of floats large enough for its whole array and forgets all earlier
// values. A float, a vec3[4] and a mat4 get offsets 0, 1 and 13, for 29 floats in total. The Write
// methods index this layout, so it has to come from the same parameter set that ApplyParameters is
// given, after that set is complete.
void UniformCacheGLES::Layout(const GpuProgramParameters& parameters)
{
    offsets.clear();
    int32_t running = 0;
    auto add = [&](const ValueParameterBlock& block)
    {
        for (const ValueParameter& p : block.values)
        {
            offsets.push_back(running);
            // A parameter that is not an array has arraySize 0 and still needs room for one
            // element.
            running += p.rows * p.columns * std::max(p.arraySize, 1);
        }
    };
    // Global values go first so that a global parameter's index in its block is also its index in
    // offsets.
    add(parameters.ValueParameterArray());
    for (const ConstantBufferParameter& cb : parameters.ConstantBuffers())
        add(cb.block);
    // Filling with NaN matters on a repeated layout too: the offsets may have moved, so an old
    // value could otherwise match a different parameter and suppress its upload.
    values.assign(static_cast<size_t>(running), std::numeric_limits<float>::quiet_NaN());
}

void GlslGpuProgramGLES::Reflect(GpuProgramParameters& parameters, std::vector<int32_t>* usedNames)
{
    ReflectGlslProgramGLES(m_Api, m_Program, parameters, usedNames);
}

// Works in a fixed order because later steps use earlier results: uniform blocks first, so that
// members can refer to them by index, then atomic counter buffers, then the uniforms, and last the
// storage blocks, which pick up the counters gathered on the way. The program has to be the
// current one, since sampler units are set with glUniform1i, which acts on the program in use.
void ReflectGlslProgramGLES(GLApi& api, uint32_t program, GpuProgramParameters& parameters,
                            std::vector<int32_t>* usedNames)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A reported capability is not enough on its own; the entry point must also have loaded.
    // Without both, no block is registered and every value counts as a global one.
    const bool uniformBuffers = caps.gles.hasUniformBuffers && api.glGetActiveUniformBlockiv != nullptr;
    // Storage blocks, images and atomic counters are read through the
    // program-interface queries that come with compute.
    const bool compute = caps.computeShadersSupported && api.glGetProgramInterfaceiv != nullptr &&
                         api.glGetProgramResourceiv != nullptr && api.glGetProgramResourceName != nullptr;
    char name[kGlslParametersNameCapacity];

    if (uniformBuffers)
    {
        GLint blockCount = 0;
        api.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        for (GLint i = 0; i < blockCount; ++i)
        {
            GLsizei length = 0;
            api.glGetActiveUniformBlockName(program, static_cast<GLuint>(i), sizeof(name), &length, name);
            // Length starts at 0 for each query, so a query that writes nothing leaves an empty
            // name and not the previous block's. The clamp keeps the terminator inside the array.
            name[std::clamp<GLsizei>(length, 0, sizeof(name) - 1)] = '\0';
            GLint size = 0;
            api.glGetActiveUniformBlockiv(program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            // The first name has to match exactly, while the second is a 15-character prefix, so
            // any block whose name starts with it is flagged as well.
            const bool instancing =
                std::strcmp(name, "VeltoDrawCallInfo") == 0 || std::strncmp(name, "VeltoInstancing", 15) == 0;
            // Binding each block at its own index lets one number serve as block index, binding
            // point and constant buffer index. The uniform loop depends on this when it uses GL's
            // block index to look into ConstantBuffers().
            api.glUniformBlockBinding(program, static_cast<GLuint>(i), static_cast<GLuint>(i));
            parameters.AddConstantBuffer(name, i, size, instancing ? 1 : 0);
        }
    }

    // The binding of each atomic-counter buffer, by its index in the program.
    std::vector<int32_t> counterBuffers;
    if (compute)
    {
        GLint count = 0;
        api.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
        // Entries start at -1, so a buffer whose binding cannot be read stays marked as having
        // none.
        counterBuffers.assign(static_cast<size_t>(std::max(count, 0)), -1);
        for (GLint i = 0; i < count; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            api.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(i), 1, &property, 1,
                                       nullptr, &binding);
            // Counter uniforms report the index of their buffer, not its binding, so this table is
            // what translates one into the other.
            counterBuffers[static_cast<size_t>(i)] = binding;
        }
        parameters.SetAtomicCounterBindings(counterBuffers);
    }

    // Counters wait for the storage blocks they belong to (a block named as
    // the counter without its "_counter" suffix).
    struct CounterRecord
    {
        std::string name;
        int32_t binding = -1;
        int32_t offset = 0;
    };
    std::vector<CounterRecord> counters;

    GLint uniformCount = 0;
    api.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    // Advances only when a sampler is registered, so units stay consecutive however many values or
    // images lie between the samplers.
    int32_t nextTextureUnit = 0;
    for (GLint i = 0; i < uniformCount; ++i)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        api.glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), &length, &arraySize, &type, name);
        name[std::clamp<GLsizei>(length, 0, sizeof(name) - 1)] = '\0';
        std::string uniform = name;
        // Built-in uniforms are supplied by GL and cannot be set by the application.
        if (uniform.compare(0, 3, "gl_") == 0)
            continue;

        // Location has two meanings from here on. For a uniform of the default block it is the GL
        // location; for a uniform block member or an atomic counter, which have no location, it is
        // replaced by the byte offset within the buffer. WriteBlockMember and the counter records
        // use it in that second sense.
        GLint location = api.glGetUniformLocation(program, uniform.c_str());
        GLint blockIndex = -1;
        if (location == -1 && uniformBuffers)
        {
            const GLuint index = static_cast<GLuint>(i);
            api.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &location);
            api.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
            // A block index below 0 means the uniform is in no uniform block. For a counter the
            // same variable then receives an index into counterBuffers, which is a different list
            // from the constant buffers.
            if (blockIndex < 0 && compute)
            {
                // An atomic counter: the index of its counter buffer.
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                api.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &blockIndex);
            }
        }

        // Matrices written as arrays of vectors by the cross-compiler carry
        // their shape in the name.
        uint32_t matrixFlags = kValueParameterMatrix;
        {
            int32_t a = 0;
            int32_t b = 0;
            if (GlslMatrixNameShapeGLES(uniform, a, b))
            {
                // From here the uniform is handled as a matrix although GL declares it as vectors.
                // GL counts the vectors, so the array size is divided by the vectors per matrix:
                // "hlslcc_mtx4x4_Bones[0]" with size 8 becomes two matrices.
                type = GlslParametersMatrixType(a, b);
                arraySize /= b;
                // Removes the prefix and both digits, 13 characters, so "hlslcc_mtx4x3_Bones" is
                // registered as "_Bones".
                uniform.erase(0, 13);
                if (uniform.size() > 3 && arraySize == 1 && uniform[uniform.size() - 3] == '[')
                    uniform.resize(uniform.size() - 3);
                // The extra flag tells WriteMatrices that GL still sees an array of vectors, which
                // must be uploaded with the vector calls.
                matrixFlags = kValueParameterMatrix | kValueParameterInstanced;
            }
        }

        bool elementZero = false;
        const bool isArray =
            IsArrayElementZero(uniform.c_str(), static_cast<int32_t>(uniform.size()), arraySize, &elementZero);
        if (isArray)
        {
            // GL reports an array under its first element, and the parameter is registered under
            // the bare name, so "_Colors[0]" becomes "_Colors". An array name with any other
            // ending cannot be reduced this way and is logged and left out.
            if (!GlslParametersEndsWith(uniform, "[0]"))
            {
                EngineLogFormat(kGlslParametersSource, __LINE__, kGlslParametersErrorMode,
                                "GLSL: unsupported array parameter '%s'", uniform.c_str());
                continue;
            }
            uniform.resize(uniform.size() - 3);
        }
        else
        {
            // A size of 0 marks a parameter that is not an array. Code that needs an element count
            // raises it to at least 1.
            arraySize = 0;
            if (uniform.compare(0, 11, "hlslcc_zcmp") == 0)
                uniform.erase(0, 11);
        }

        // Uses the type as rewritten by the matrix step above, so a vector array recognised by its
        // name takes the matrix branch.
        const GlslParametersValueShape shape = GlslParametersShapeOf(type);
        // Anything outside the registered blocks becomes -1, a global value. An atomic counter may
        // pass this test with its buffer index, but the result is read only for values and
        // matrices, so it has no effect there.
        const int32_t blockParameter =
            blockIndex >= 0 && blockIndex < static_cast<int32_t>(parameters.ConstantBuffers().size()) ? blockIndex : -1;
        if (shape.baseType >= 0 && !shape.matrix)
        {
            parameters.AddValueParameter(uniform.c_str(), location, arraySize, shape.baseType, shape.columns,
                                         blockParameter, usedNames);
            continue;
        }
        if (shape.matrix)
        {
            parameters.AddMatrixParameter(uniform.c_str(), location, arraySize, shape.baseType, shape.rows,
                                          shape.columns, blockParameter, matrixFlags, usedNames);
            continue;
        }
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            // Nine characters are the eight of "_counter" and at least one of the owning block's
            // name, so the name stored below is never empty.
            if (compute && GlslParametersEndsWith(uniform, "_counter") && uniform.size() >= 9)
            {
                CounterRecord counter;
                counter.name = uniform.substr(0, uniform.size() - 8);
                // An index outside the table gives binding -1, meaning the counter's buffer is not
                // known.
                counter.binding = blockIndex >= 0 && static_cast<size_t>(blockIndex) < counterBuffers.size()
                                      ? counterBuffers[static_cast<size_t>(blockIndex)]
                                      : -1;
                counter.offset = location;
                counters.push_back(std::move(counter));
            }
            continue;
        }
        const int32_t image = GlslParametersImageKind(type);
        if (image != 0)
        {
            // An image's unit is read back from the program, unlike a sampler's, which is assigned
            // here. Bit 30 is set on top of the unit for buffer images, so unit 3 is registered as
            // 0x40000003.
            GLint unit = 0;
            api.glGetUniformiv(program, location, &unit);
            parameters.AddImageParameter(
                uniform.c_str(), image == 2 ? static_cast<int32_t>(static_cast<uint32_t>(unit) | 0x40000000u) : unit);
            continue;
        }
        const int32_t dimension = GlslParametersSamplerDimension(type);
        if (dimension > 0)
        {
            // The unit is written into the program right away and stored with the parameter, so
            // both agree without another sampler upload at draw time. Buffer textures draw from
            // the same sequence, with bit 31 added to the registered number: unit 2 becomes
            // 0x80000002.
            const int32_t unit = nextTextureUnit++;
            api.glUniform1i(location, unit);
            if (dimension == 7)
                parameters.AddBufferParameter(uniform.c_str(),
                                              static_cast<int32_t>(static_cast<uint32_t>(unit) | 0x80000000u));
            else
                parameters.AddTextureParameter(uniform.c_str(), unit, -1, dimension);
        }
    }

    if (compute)
    {
        // Storage blocks, placed at their binding in a list that unnamed
        // fillers keep contiguous; then the counters no block claimed.
        struct StorageEntry
        {
            std::string name;
            int32_t binding = 0;
            int32_t counterBinding = -1;
            int32_t counterOffset = -1;
        };
        // The position in this list is the binding. Blocks at bindings 0 and 3 give four entries,
        // with unnamed ones at 1 and 2. If two blocks share a binding, the later one replaces the
        // earlier.
        std::vector<StorageEntry> storage;
        GLint count = 0;
        api.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
        // At least 1, so binding 0 is accepted even when the caps report no bindings.
        const int32_t maxBindings = std::max(caps.gles.maxShaderStorageBindings, 1);
        for (GLint i = 0; i < count; ++i)
        {
            GLsizei length = 0;
            api.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), sizeof(name),
                                         &length, name);
            name[std::clamp<GLsizei>(length, 0, sizeof(name) - 1)] = '\0';
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            api.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 1, &property, 1,
                                       nullptr, &binding);
            // The list grows to the binding: a binding past the device's
            // bindings cannot be bound and would make a huge list.
            if (binding < 0 || binding >= maxBindings)
            {
                EngineLogFormat(kGlslParametersSource, __LINE__, kGlslParametersErrorMode,
                                "GLSL: storage block '%s' at binding %d is outside the %d bindings the device uses",
                                name, static_cast<int>(binding), static_cast<int>(maxBindings));
                continue;
            }
            StorageEntry entry;
            entry.name = name;
            entry.binding = binding;
            entry.counterOffset = 0;
            // A claimed counter is removed, so the final loop does not register it a second time.
            // Erasing invalidates the iterator, which is why the search must stop at the first
            // match.
            for (auto counter = counters.begin(); counter != counters.end(); ++counter)
                if (counter->name == entry.name)
                {
                    entry.counterBinding = counter->binding;
                    entry.counterOffset = counter->offset;
                    counters.erase(counter);
                    break;
                }
            // Grows only when needed; shrinking to a lower binding would drop blocks already
            // placed above it.
            if (storage.size() <= static_cast<size_t>(binding))
                storage.resize(static_cast<size_t>(binding) + 1);
            storage[static_cast<size_t>(binding)] = std::move(entry);
        }
        for (const StorageEntry& entry : storage)
            parameters.AddBufferParameter(entry.name.c_str(), entry.binding, entry.counterBinding, entry.counterOffset);
        // Counters without a storage block are still registered, with index -1, so that their
        // counter binding and offset are kept.
        for (const CounterRecord& counter : counters)
            parameters.AddBufferParameter(counter.name.c_str(), -1, counter.binding, counter.offset);
    }
    parameters.FinishParameters();
}

// Reads the packed stream strictly in order: global values, the values of each uniform block,
// textures, then buffers. No section stores its length, so the first malformed or truncated entry
// ends the whole call; whatever was uploaded before it stays in effect.
void GlslGpuProgramGLES::ApplyParameters(const GpuProgramParameters& parameters, const uint8_t* values, size_t size,
                                         GfxDeviceGLES* device, GLConstantBuffers* constants)
{
    if (m_Program == 0 || m_Program == GLApi::kUnknownName)
        return;
    // Has to precede every upload below, because the glUniform calls write to the program in use.
    m_Api.UseProgram(m_Program, UsesTessellation());
    if (UsesTessellation() && GetGraphicsCaps().gles.hasTessellationShaders)
        m_Api.SetPatchVertices(m_PatchVertices);
    m_Api.SetClipDistances(m_ClipDistanceMask);
    // Done before the stream is looked at, so slots claimed for the previous program are released
    // even if this call brings no values.
    if (constants != nullptr)
        constants->ResetBindSlots();
    // The program stays bound and keeps the uniform values it already holds.
    if (values == nullptr)
        return;
    size_t at = 0;
    // Fails without moving the position when fewer than four bytes remain. A success leaves the
    // position within size, so the subtractions size - at further down cannot wrap.
    auto readInt = [&](int32_t& out)
    {
        if (at + 4 > size)
            return false;
        out = GlslParametersReadInt(values + at);
        at += 4;
        return true;
    };
    // Walks one block's value section: the global block uploads through GL,
    // a uniform block's members go into its constant buffer (index -1: none).
    int32_t cacheBase = 0;
    auto walkBlock = [&](const ValueParameterBlock& block, bool global, int32_t constantBuffer)
    {
        for (;;)
        {
            int32_t header = 0;
            if (!readInt(header))
                return false;
            // The low half of the header is a signed index and the high half the element count:
            // 0x00030002 is three elements for parameter 2. A low half of 0xFFFF reads as -1 and
            // closes the block.
            const int32_t index = static_cast<int16_t>(header & 0xFFFF);
            if (index == -1)
                return true;
            const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(header) >> 16);
            if (index < 0 || index >= static_cast<int32_t>(block.values.size()))
                return false;
            // The element size follows from the parameter's position: scalars come first in a
            // block, then vectors, then matrices. A vector takes 16 bytes and a matrix 64 in the
            // stream, whatever its declared shape.
            const int32_t elementBytes = index < block.floatCount                       ? 4
                                         : index < block.floatCount + block.vectorCount ? 16
                                                                                        : 64;
            // The count is at most 65535, so the product stays near 4 MB and cannot overflow.
            const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(elementBytes);
            if (bytes > size - at)
                return false;
            // The stream's floats may sit at any 4-byte offset; copy them out.
            float* elements = GlslScratch<float, 0>(bytes / 4);
            // An empty element may meet a scratch buffer that has never grown and is still null,
            // and memcpy must not be given a null pointer even for 0 bytes.
            if (bytes > 0)
                std::memcpy(elements, values + at, bytes);
            // Moves past all the elements in the stream, including those beyond the parameter's
            // array size that are cut off below; otherwise the next header would be read from the
            // middle of the data.
            at += bytes;
            if (count == 0)
                continue;
            const ValueParameter& parameter = block.values[index];
            if (!global)
            {
                if (constants != nullptr && constantBuffer >= 0)
                    WriteBlockMember(*constants, constantBuffer, parameter, elementBytes,
                                     std::min(count, std::max(parameter.arraySize, 1)), elements);
                continue;
            }
            const int32_t capacity = std::max(parameter.arraySize, 1);
            // The clamp keeps the write inside the run Layout reserved. Five elements sent to an
            // array of three upload three.
            const int32_t n = std::min(count, capacity);
            if (elementBytes == 64)
                WriteMatrices(parameter, n, elements);
            else if (elementBytes == 4)
                WriteScalars(parameter, cacheBase + index, parameter.value, n, elements);
            else
                WriteVectors(parameter, cacheBase + index, parameter.value, n, elements);
        }
    };
    if (!walkBlock(parameters.ValueParameterArray(), true, -1))
        return;
    cacheBase = static_cast<int32_t>(parameters.ValueParameterArray().values.size());
    for (const ConstantBufferParameter& cb : parameters.ConstantBuffers())
    {
        // Gives -1 when there is no set to write to. The block is walked all the same, because its
        // bytes must be consumed to reach the next section.
        const int32_t buffer = constants != nullptr ? constants->SetBindSlot(cb.name.index, cb.binding, cb.size) : -1;
        if (!walkBlock(cb.block, false, buffer))
            return;
    }
    int32_t textureCount = 0;
    // Dividing the remaining bytes avoids the overflow that multiplying an untested count could
    // cause.
    if (!readInt(textureCount) || textureCount < 0 ||
        static_cast<size_t>(textureCount) > (size - at) / sizeof(TextureBinding))
        return;
    if (textureCount > 0 && device != nullptr)
    {
        // Copied out for alignment, as with the floats. This is the TextureBinding buffer of slot
        // 0, separate from the float one.
        TextureBinding* bindings = GlslScratch<TextureBinding, 0>(static_cast<size_t>(textureCount));
        std::memcpy(bindings, values + at, static_cast<size_t>(textureCount) * sizeof(TextureBinding));
        device->SetTextures(2, textureCount, bindings);
    }
    // Applies without a device too, so the buffer section is still found.
    at += static_cast<size_t>(textureCount) * sizeof(TextureBinding);
    // The buffer bindings: {binding, compute buffer ID} per buffer parameter,
    // in the parameter set's order, then -1. A buffer the program uses may be
    // written by it: it counts as written, so a later read waits for it.
    for (const BufferParameter& buffer : parameters.Buffers())
    {
        // Both numbers are read to keep the position right, but the bind point and counter come
        // from the reflected parameter. An ID of 0 binds nothing.
        int32_t binding = 0;
        int32_t bufferID = 0;
        if (!readInt(binding) || !readInt(bufferID))
            return;
        if (bufferID != 0 && device != nullptr)
            device->BindStorageBuffer(bufferID, buffer.index, buffer.counterBinding, buffer.counterOffset, true, true);
    }
}

// Writes one uniform block member at its byte offset, converting from the stream's floats to the
// member's own type. There is no comparison with UniformCacheGLES here; that cache serves only
// default-block scalars and vectors.
void GlslGpuProgramGLES::WriteBlockMember(GLConstantBuffers& constants, int32_t buffer, const ValueParameter& parameter,
                                          int32_t elementBytes, int32_t count, const float* source)
{
    const size_t offset = static_cast<size_t>(std::max(parameter.location, 0));
    const int32_t baseType = parameter.value;
    // Returns the bit pattern to store, so one word array can carry every type. Unsigned values
    // pass through int64_t because converting a negative float straight to unsigned is undefined:
    // -1.0 becomes 0xFFFFFFFF, and 3000000000.0, too large for int32_t, still arrives intact.
    auto converted = [&](float value)
    {
        uint32_t bits = 0;
        if (baseType == kGlslBaseUint)
            bits = static_cast<uint32_t>(static_cast<int64_t>(value));
        else if (baseType == kGlslBaseInt || baseType == kGlslBaseBool)
            bits = static_cast<uint32_t>(static_cast<int32_t>(value));
        else
            std::memcpy(&bits, &value, 4);
        return bits;
    };
    if (elementBytes == 64)
    {
        if (parameter.rows == 3 && parameter.columns == 3)
        {
            const size_t floats = static_cast<size_t>(count) * 9;
            float* packed = GlslScratch<float, 1>(floats);
            for (int32_t m = 0; m < count; ++m)
                for (int32_t column = 0; column < 3; ++column)
                    for (int32_t row = 0; row < 3; ++row)
                        packed[static_cast<size_t>(m) * 9 + column * 3 + row] =
                            source[static_cast<size_t>(m) * 16 + column * 4 + row];
            constants.Write(buffer, offset, packed, floats * 4);
        }
        else if (parameter.rows == 4 && parameter.columns == 4)
            constants.Write(buffer, offset, source, static_cast<size_t>(count) * 64);
        return;
    }
    const int32_t components = elementBytes == 4 ? 1 : std::clamp<int32_t>(parameter.columns, 1, 4);
    // A single element writes only its own components, because the block layout may place another
    // member in the rest of the 16 bytes. A vec3 at offset 0 writes 12 bytes and leaves a float at
    // offset 12 untouched.
    if (count == 1)
    {
        uint32_t packed[4] = {};
        for (int32_t c = 0; c < components; ++c)
            packed[c] = converted(source[c]);
        constants.Write(buffer, offset, packed, static_cast<size_t>(components) * 4);
        return;
    }
    // Arrays keep the 16-byte element stride of the block layout.
    const size_t words = static_cast<size_t>(count) * 4;
    // Zeroing clears the padding words, which would otherwise hold data from an earlier upload.
    // Three floats become 12 words with the values at 0, 4 and 8.
    uint32_t* packed = GlslScratch<uint32_t, 1>(words);
    std::fill(packed, packed + words, 0u);
    // Scalars lie one float apart in the stream and vectors four, while the packed side uses four
    // for both.
    const int32_t sourceStride = elementBytes / 4;
    for (int32_t e = 0; e < count; ++e)
        for (int32_t c = 0; c < components; ++c)
            packed[static_cast<size_t>(e) * 4 + c] = converted(source[static_cast<size_t>(e) * sourceStride + c]);
    constants.Write(buffer, offset, packed, words * 4);
}

// Expects count to fit the parameter's array, as ApplyParameters ensures; only the cache index is
// checked here. The cache keeps the floats as they came, before any conversion, so integer
// parameters are compared without being converted first.
void GlslGpuProgramGLES::WriteScalars(const ValueParameter& parameter, int32_t cacheIndex, int32_t baseType,
                                      int32_t count, const float* source)
{
    if (cacheIndex < 0 || cacheIndex >= static_cast<int32_t>(m_UniformCache.offsets.size()))
        return;
    float* cached = m_UniformCache.values.data() + m_UniformCache.offsets[cacheIndex];
    const size_t bytes = static_cast<size_t>(count) * 4;
    // Compares bytes, so 0.0 and -0.0 count as different and are uploaded again. Arrays above 64
    // values skip the comparison and are sent each time.
    if (count <= kGlslCachedComponents && std::memcmp(cached, source, bytes) == 0)
        return;
    std::memcpy(cached, source, bytes);
    if (baseType == kGlslBaseFloat)
    {
        m_Api.glUniform1fv(parameter.location, count, source);
        return;
    }
    if (baseType == kGlslBaseUint)
    {
        GLuint* converted = GlslScratch<GLuint, 1>(static_cast<size_t>(count));
        // Takes the same int64_t route as WriteBlockMember, keeping negative and large values
        // defined.
        for (int32_t i = 0; i < count; ++i)
            converted[i] = static_cast<GLuint>(static_cast<int64_t>(source[i]));
        m_Api.glUniform1uiv(parameter.location, count, converted);
        return;
    }
    GLint* converted = GlslScratch<GLint, 1>(static_cast<size_t>(count));
    // The conversion cuts toward zero, so 2.9 is uploaded as 2.
    for (int32_t i = 0; i < count; ++i)
        converted[i] = static_cast<GLint>(source[i]);
    m_Api.glUniform1iv(parameter.location, count, converted);
}

// The stream pads each vector to four floats, but GL expects them tightly packed, so they are
// packed first and the packed form is what gets cached. Two vec3 values move from floats 0-2 and
// 4-6 to floats 0-5.
void GlslGpuProgramGLES::WriteVectors(const ValueParameter& parameter, int32_t cacheIndex, int32_t baseType,
                                      int32_t count, const float* source)
{
    if (cacheIndex < 0 || cacheIndex >= static_cast<int32_t>(m_UniformCache.offsets.size()))
        return;
    const int32_t columns = std::clamp<int32_t>(parameter.columns, 1, 4);
    const size_t components = static_cast<size_t>(columns) * static_cast<size_t>(count);
    float* packed = GlslScratch<float, 1>(components);
    for (int32_t e = 0; e < count; ++e)
        std::memcpy(&packed[static_cast<size_t>(e) * columns], source + static_cast<size_t>(e) * 4,
                    static_cast<size_t>(columns) * 4);
    float* cached = m_UniformCache.values.data() + m_UniformCache.offsets[cacheIndex];
    // The limit counts components, not vectors: 21 vec3 values make 63 and are compared, while 22
    // make 66 and are always uploaded.
    if (components <= static_cast<size_t>(kGlslCachedComponents) && std::memcmp(cached, packed, components * 4) == 0)
        return;
    std::memcpy(cached, packed, components * 4);
    const GLint location = parameter.location;
    if (baseType == kGlslBaseFloat)
    {
        // The call must match the declared vector size, since GL rejects a glUniform call of
        // another size with an error and leaves the uniform unchanged.
        switch (columns)
        {
        case 2:
            m_Api.glUniform2fv(location, count, packed);
            break;
        case 3:
            m_Api.glUniform3fv(location, count, packed);
            break;
        case 4:
            m_Api.glUniform4fv(location, count, packed);
            break;
        default:
            m_Api.glUniform1fv(location, count, packed);
            break;
        }
        return;
    }
    if (baseType == kGlslBaseUint)
    {
        // A different element type than packed, hence a different buffer; the source floats stay
        // intact during the conversion.
        GLuint* converted = GlslScratch<GLuint, 1>(components);
        for (size_t i = 0; i < components; ++i)
            converted[i] = static_cast<GLuint>(static_cast<int64_t>(packed[i]));
        switch (columns)
        {
        case 2:
            m_Api.glUniform2uiv(location, count, converted);
            break;
        case 3:
            m_Api.glUniform3uiv(location, count, converted);
            break;
        case 4:
            m_Api.glUniform4uiv(location, count, converted);
            break;
        default:
            m_Api.glUniform1uiv(location, count, converted);
            break;
        }
        return;
    }
    GLint* converted = GlslScratch<GLint, 1>(components);
    for (size_t i = 0; i < components; ++i)
        converted[i] = static_cast<GLint>(packed[i]);
    switch (columns)
    {
    case 2:
        m_Api.glUniform2iv(location, count, converted);
        break;
    case 3:
        m_Api.glUniform3iv(location, count, converted);
        break;
    case 4:
        m_Api.glUniform4iv(location, count, converted);
        break;
    default:
        m_Api.glUniform1iv(location, count, converted);
        break;
    }
}

// Uploads on every call, with no cache comparison. Each source matrix is four columns of four
// floats.
void GlslGpuProgramGLES::WriteMatrices(const ValueParameter& parameter, int32_t count, const float* source)
{
    // Set for matrices recognised by name during reflection. GL declares those as vector arrays
    // and would refuse a glUniformMatrix call on them.
    const bool rowVectors = (parameter.flags & kValueParameterInstanced) != 0;
    if (parameter.rows == 3 && parameter.columns == 3)
    {
        // Drops the fourth float of each column and the whole fourth column. For matrix 1, column
        // 2, row 1, source float 25 goes to converted float 16.
        float* converted = GlslScratch<float, 1>(static_cast<size_t>(count) * 9);
        for (int32_t m = 0; m < count; ++m)
            for (int32_t column = 0; column < 3; ++column)
                for (int32_t row = 0; row < 3; ++row)
                    converted[static_cast<size_t>(m) * 9 + column * 3 + row] =
                        source[static_cast<size_t>(m) * 16 + column * 4 + row];
        // The count is in vectors here and in matrices in the other branch: two 3x3 matrices are
        // six vec3 values.
        if (rowVectors)
            m_Api.glUniform3fv(parameter.location, 3 * count, converted);
        else
            m_Api.glUniformMatrix3fv(parameter.location, count, GL_FALSE, converted);
    }
    else if (parameter.rows == 4 && parameter.columns == 4)
    {
        // A 4x4 matrix already has the layout GL wants, so the stream's copy is passed on
        // directly, as four vectors per matrix or as whole matrices.
        if (rowVectors)
            m_Api.glUniform4fv(parameter.location, 4 * count, source);
        else
            m_Api.glUniformMatrix4fv(parameter.location, count, GL_FALSE, source);
    }
}
