/*
 * Turns a shader description, GLSL text per pass plus a parsed form, into the bytes of a
 * serialized shader object. For each platform, a pass's keyword variants each yield two entries
 * built from the same text; the entries are packed into one blob, compressed and appended to a
 * shared byte array. Building an entry also fills its record in the parsed form, so the programs
 * must be built before that form is written out. What an entry says about attributes, uniforms and
 * textures comes from searching the text as a string, with no GLSL parser involved.
 */
#include "Tools/shaderwriter/ShaderAssetWriter.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/shaders/GpuProgramBlob.h"
#include "Runtime/shaders/SerializedShaderTransfers.h"

namespace
{
// Vertex attribute names of the GLES back end, in location order, with the
// vertex channel each feeds.
struct ShaderAssetAttribute
{
    const char* name;
    uint32_t channel;
};
// Row order matters: BuildShaderAssetEntry() walks the table from the top and numbers only the
// names it finds in the text. A text with _glesVertex, _glesColor and _glesMultiTexCoord0 gives
// them locations 0, 1 and 2. Both spellings of an attribute carry the same channel.
const ShaderAssetAttribute kShaderAssetAttributes[] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},         {"in_NORMAL0", 1},   {"_glesColor", 2},           {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3}, {"_glesMultiTexCoord1", 4},  {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5}, {"in_TEXCOORD2", 5}, {"_glesMultiTexCoord3", 6},  {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},        {"in_TANGENT0", 7},
};

// One uniform found in the text. An arraySize of 0 means a plain uniform; textures keep 0 whatever
// their declaration says.
struct ShaderAssetUniform
{
    std::string name;
    uint32_t kind; // 0 vector, 1 matrix, 2 texture
    uint32_t size; // vector columns, matrix rows, texture dimension
    uint32_t arraySize;
};

// "uniform [precision] type name[N];" declarations, in text order.
std::vector<ShaderAssetUniform> ScanUniforms(std::string_view text)
{
    // Preprocessor conditions are not evaluated, so a uniform inside an #ifdef is listed for each
    // variant of the text, whether or not its keyword is defined.
    std::vector<ShaderAssetUniform> uniforms;
    size_t at = 0;
    while ((at = text.find("uniform ", at)) != std::string_view::npos)
    {
        const size_t end = text.find(';', at);
        if (end == std::string_view::npos)
            break;
        std::vector<std::string> words;
        std::string word;
        // The 8 skips "uniform " itself, so the words start at the precision or the type.
        for (size_t i = at + 8; i < end; ++i)
        {
            const char c = text[i];
            if (c == ' ' || c == '\t' || c == '\n')
            {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            }
            else
            {
                word += c;
            }
        }
        if (!word.empty())
            words.push_back(word);
        // The search resumes at the semicolon, past the declaration just read.
        at = end;
        if (words.size() < 2)
            continue;
        // Counting from the end makes the precision optional: "uniform highp vec4 _Color;" gives
        // highp, vec4, _Color, and the last two are type and name. This relies on one name per
        // declaration, with an array's bracket attached to the name.
        const std::string& type = words[words.size() - 2];
        std::string name = words.back();
        uint32_t arraySize = 0;
        if (const size_t bracket = name.find('['); bracket != std::string::npos)
        {
            // "_Rows[4]" is read from just after the bracket, where strtoul stops at "]" and
            // returns 4; the resize then leaves "_Rows". The size has to be a literal number.
            arraySize = static_cast<uint32_t>(std::strtoul(name.c_str() + bracket + 1, nullptr, 10));
            name.resize(bracket);
        }
        // Starts out as a four-column vector, which the branches below correct. A type without a
        // branch, such as ivec4, reaches the continue and gets no record.
        ShaderAssetUniform uniform{name, 0, 4, arraySize};
        if (type == "float" || type == "int")
            uniform.size = 1;
        else if (type == "vec2")
            uniform.size = 2;
        else if (type == "vec3")
            uniform.size = 3;
        else if (type == "vec4")
            uniform.size = 4;
        else if (type == "mat3" || type == "mat4")
            uniform = {name, 1, type == "mat3" ? 3u : 4u, arraySize};
        else if (type == "sampler2D")
            uniform = {name, 2, 2, 0};
        else if (type == "sampler3D")
            uniform = {name, 2, 3, 0};
        else if (type == "samplerCube")
            uniform = {name, 2, 4, 0};
        else
            continue;
        uniforms.push_back(uniform);
    }
    return uniforms;
}

// Grows a byte buffer in which values start on four-byte boundaries. Words are four bytes and
// Data() pads its tail, so the size is a multiple of 4 after each call and one writer's bytes can
// be appended to another's without new padding.
struct ShaderAssetEntryWriter
{
    std::vector<uint8_t> bytes;

    void Word(uint32_t value)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    void Data(const void* data, size_t size)
    {
        // The length stored is the unpadded one: a five-character text takes 4 + 5 + 3 = 12 bytes
        // but records 5.
        Word(static_cast<uint32_t>(size));
        const uint8_t* start = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), start, start + size);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Text(std::string_view text) { Data(text.data(), text.size()); }
};

// One blob entry and the matching record of the parsed form.
std::vector<uint8_t> BuildShaderAssetEntry(const ShaderAssetPlatform& platform, const std::string& code,
                                           const std::vector<core::string>& keywords, bool vertex,
                                           SerializedSubProgram& record)
{
    // The words below have no tags, so their order is the entry's format: header, keywords, code,
    // vertex channels, uniform block, textures.
    ShaderAssetEntryWriter entry;
    entry.Word(kGpuProgramBlobVersion);
    entry.Word(static_cast<uint32_t>(platform.programType));
    for (int i = 0; i < 4; ++i)
        entry.Word(0);
    entry.Word(static_cast<uint32_t>(keywords.size()));
    for (const core::string& keyword : keywords)
        entry.Text(std::string_view(keyword.data(), keyword.size()));
    entry.Data(code.data(), code.size());

    // Attributes: locations in table order, each channel bound to 12 + location.
    uint32_t sourceMap = 0;
    std::vector<std::pair<uint32_t, uint32_t>> bindings;
    // Only the vertex entry lists channels; the other one writes an empty map and a count of 0.
    if (vertex)
    {
        uint32_t location = 0;
        for (const ShaderAssetAttribute& attribute : kShaderAssetAttributes)
        {
            if (code.find(attribute.name) == std::string::npos)
                continue;
            sourceMap |= 1u << attribute.channel;
            // With _glesVertex and _glesMultiTexCoord0 present, the bindings are (0, 12) and (3,
            // 13) and the source map is 1 + 8 = 9.
            bindings.emplace_back(attribute.channel, 12 + location);
            ++location;
        }
    }
    entry.Word(sourceMap);
    entry.Word(static_cast<uint32_t>(bindings.size()));
    for (const auto& binding : bindings)
    {
        entry.Word(binding.first);
        entry.Word(binding.second);
        // The record repeats the entry's bindings, so the parsed form and the blob agree on them.
        record.m_Channels.Add(static_cast<int32_t>(binding.first), static_cast<int32_t>(binding.second), false,
                              nullptr);
    }

    // Uniform values in the global block, textures as resource bindings.
    const std::vector<ShaderAssetUniform> uniforms = ScanUniforms(code);
    // These point into uniforms, which must not change while they are in use.
    std::vector<const ShaderAssetUniform*> values, textures;
    for (const ShaderAssetUniform& uniform : uniforms)
        (uniform.kind == 2 ? textures : values).push_back(&uniform);
    entry.Word(values.empty() ? 0 : 1);
    if (!values.empty())
    {
        uint32_t offset = 0;
        // Collected apart from the entry because the block's total size and count are written
        // ahead of its parameters, and the size is known only after the loop.
        ShaderAssetEntryWriter parameters;
        for (const ShaderAssetUniform* uniform : values)
        {
            const bool matrix = uniform->kind == 1;
            parameters.Text(uniform->name);
            parameters.Word(0);                          // type: float
            parameters.Word(matrix ? uniform->size : 1); // rows
            parameters.Word(matrix ? uniform->size : uniform->size);
            parameters.Word(matrix ? 1 : 0);
            parameters.Word(uniform->arraySize);
            parameters.Word(offset);
            // Vectors of any width take 16 bytes, matrices 16 per row, arrays that much per
            // element. A float, a mat4 and a vec4[2] land at offsets 0, 16 and 80, for a block of
            // 112 bytes.
            offset += (matrix ? 16 * uniform->size : 16) * (uniform->arraySize > 0 ? uniform->arraySize : 1);
        }
        entry.Text("$Globals");
        entry.Word(offset);
        entry.Word(static_cast<uint32_t>(values.size()));
        entry.bytes.insert(entry.bytes.end(), parameters.bytes.begin(), parameters.bytes.end());
    }
    entry.Word(static_cast<uint32_t>(textures.size()));
    for (size_t i = 0; i < textures.size(); ++i)
    {
        entry.Text(textures[i]->name);
        entry.Word(kBlobBindingTexture);
        entry.Word(static_cast<uint32_t>(i));
        // The texture's index sits above the low byte and its dimension in it: a samplerCube found
        // second gives (1 << 8) | 4 = 260.
        entry.Word((static_cast<uint32_t>(i) << 8) | textures[i]->size);
    }
    return entry.bytes;
}

// Packs the entries behind a directory of one count and an (offset, length) pair per entry, with
// offsets counted from the start of the blob. Two entries of 100 and 60 bytes have a 20-byte
// directory and start at 20 and 120.
std::vector<uint8_t> BuildShaderAssetBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    ShaderAssetEntryWriter blob;
    blob.Word(static_cast<uint32_t>(entries.size()));
    uint32_t offset = 4 + 8 * static_cast<uint32_t>(entries.size());
    for (const auto& entry : entries)
    {
        blob.Word(offset);
        blob.Word(static_cast<uint32_t>(entry.size()));
        offset += static_cast<uint32_t>(entry.size());
    }
    for (const auto& entry : entries)
        blob.bytes.insert(blob.bytes.end(), entry.begin(), entry.end());
    return blob.bytes;
}

// Adds the named shader once. A name that knownShaders does not hold is passed over silently, and
// duplicates are recognised by instance ID.
void AddShaderAssetDependency(const ShaderAssetDescription& description, std::string_view name,
                              dynamic_array<PPtr<Shader>>& dependencies)
{
    core::string key;
    key.Append(name.data(), name.size());
    auto found = description.knownShaders.find(key);
    if (found == description.knownShaders.end())
        return;
    for (const PPtr<Shader>& existing : dependencies)
    {
        if (existing.GetInstanceID() == found->second.GetInstanceID())
            return;
    }
    dependencies.PushBack(found->second);
}
} // namespace

// Rebuilds the list from nothing: the fallback first, then the shaders whose passes are reused, in
// pass order. A reused name without a "/" adds nothing.
void CollectShaderAssetDependencies(const ShaderAssetDescription& description,
                                    dynamic_array<PPtr<Shader>>& dependencies)
{
    dependencies.Clear();
    const SerializedShader& shader = description.shader;
    if (!shader.m_FallbackName.empty())
        AddShaderAssetDependency(
            description, std::string_view(shader.m_FallbackName.data(), shader.m_FallbackName.size()), dependencies);
    for (const SerializedSubShader& subShader : shader.m_SubShaders)
    {
        for (const SerializedPass& pass : subShader.m_Passes)
        {
            if (pass.m_Type != kSerializedPassUse)
                continue;
            // "shader name/pass name", split at the last "/".
            const std::string_view useName(pass.m_UseName.data(), pass.m_UseName.size());
            const size_t slash = useName.rfind('/');
            if (slash != std::string_view::npos)
                AddShaderAssetDependency(description, useName.substr(0, slash), dependencies);
        }
    }
}

// Returns false before objectData is touched if a pass index is out of range, no compressor is
// available or compression fails. The description is modified: program records are appended to its
// passes, so it should come in without records from an earlier call.
bool WriteShaderAsset(ShaderAssetDescription& description, dynamic_array<uint8_t>& objectData)
{
    SerializedShader& shader = description.shader;
    // All indices are checked before the first change, so a bad one leaves the description as it
    // was.
    for (const ShaderAssetPassSource& source : description.passes)
    {
        if (source.subShaderIndex >= shader.m_SubShaders.size() ||
            source.passIndex >= shader.m_SubShaders[source.subShaderIndex].m_Passes.size())
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "WriteShaderAsset(): shader '%s' has no pass %zu in subshader %zu",
                            description.name.c_str(), source.passIndex, source.subShaderIndex);
            return false;
        }
    }
    dynamic_array<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
    ICompressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    if (compressor == nullptr)
        return false;
    bool ok = true;
    for (const ShaderAssetPlatform& platform : kShaderAssetPlatforms)
    {
        // Starts afresh per platform, so m_BlobIndex counts within that platform's blob and the
        // record's program type tells which platform it belongs to.
        std::vector<std::vector<uint8_t>> entries;
        for (const ShaderAssetPassSource& source : description.passes)
        {
            SerializedPass& pass = shader.m_SubShaders[source.subShaderIndex].m_Passes[source.passIndex];
            // 0x6 is bits 1 and 2, the two program slots filled below.
            pass.m_ProgramMask |= 0x6;
            // One variant with no keywords, so that a pass without variants still gets its
            // programs.
            const std::vector<std::vector<core::string>> plain = {{}};
            for (const std::vector<core::string>& keywords : source.variants.empty() ? plain : source.variants)
            {
                // GLSL wants #version ahead of everything but comments and white space, so the
                // keyword defines come after it and before the pass text that tests them.
                std::string code(platform.versionLine);
                for (const core::string& keyword : keywords)
                    code += "#define " + std::string(keyword.c_str()) + "\n";
                code.append(source.glsl.data(), source.glsl.size());
                for (int32_t slot : {1, 2})
                {
                    SerializedSubProgram& record = pass.m_Programs[slot].m_SubPrograms.emplace_back();
                    // Taken before the entry is pushed, so it is that entry's index: a first pass
                    // with two variants uses 0 and 1, then 2 and 3.
                    record.m_BlobIndex = static_cast<uint32_t>(entries.size());
                    record.m_GpuProgramType = static_cast<int32_t>(platform.programType);
                    record.m_ShaderHardwareTier = kShaderTierAll;
                    for (const core::string& keyword : keywords)
                        record.m_KeywordSet.Set(ShaderKeywordRegistry::Intern(keyword));
                    entries.push_back(BuildShaderAssetEntry(platform, code, keywords, slot == 1, record));
                }
            }
        }
        const std::vector<uint8_t> blob = BuildShaderAssetBlob(entries);
        std::vector<uint8_t> packed(compressor->GetMaxCompressedSize(static_cast<uint32_t>(blob.size())));
        // Goes in as the buffer's capacity and afterwards serves as the compressed length.
        uint64_t packedSize = packed.size();
        if (packed.empty() || !compressor->Compress(blob.data(), blob.size(), packed.data(), packedSize, 0))
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "WriteShaderAsset(): the programs of shader '%s' could not be compressed",
                            description.name.c_str());
            // Leaves the loop instead of returning, so that the compressor is still destroyed
            // below.
            ok = false;
            break;
        }
        // The four arrays run in parallel, one element per platform. The offset is read before the
        // bytes are appended: if the first platform packs to 300 bytes, the second starts at 300.
        platforms.PushBack(static_cast<uint32_t>(platform.platform));
        offsets.PushBack(static_cast<uint32_t>(compressedBlob.size()));
        compressedLengths.PushBack(static_cast<uint32_t>(packedSize));
        decompressedLengths.PushBack(static_cast<uint32_t>(blob.size()));
        for (uint64_t i = 0; i < packedSize; ++i)
            compressedBlob.PushBack(packed[i]);
    }
    DestroyCompressor(compressor, kMemTempAlloc);
    if (!ok)
        return false;

    dynamic_array<PPtr<Shader>> dependencies;
    CollectShaderAssetDependencies(description, dependencies);
    if (shader.m_Name.empty())
        shader.m_Name = description.name;

    objectData.Clear();
    MemoryCacheWriter writer(objectData);
    DirectBinaryWrite transfer;
    transfer.GetCursor().Init(writer);
    core::string objectName = description.name;
    // The order of these transfers is the order of the object's data, so whatever reads it must
    // follow the same sequence.
    TransferField(transfer, "m_Name", objectName);
    TransferField(transfer, "m_ParsedForm", shader);
    TransferField(transfer, "platforms", platforms);
    TransferField(transfer, "offsets", offsets);
    TransferField(transfer, "compressedLengths", compressedLengths);
    TransferField(transfer, "decompressedLengths", decompressedLengths);
    TransferField(transfer, "compressedBlob", compressedBlob);
    // The compressed bytes can end at any length, so the stream is aligned again before the next
    // field; the single bool below needs the same.
    TransferAlign(transfer);
    TransferField(transfer, "m_Dependencies", dependencies);
    bool baked = true;
    TransferField(transfer, "m_ShaderIsBaked", baked);
    TransferAlign(transfer);
    transfer.GetCursor().Finish();
    return true;
}
