#pragma once
// Shader: the loadable asset behind every material. It is stored as its parsed
// form (SerializedShader) plus the compiled programs of several compiler
// platforms, packed into one LZ4-compressed blob with four parallel tables
// (platforms, offsets, compressed and decompressed lengths). Reading keeps only
// the decompressed block of the platform the running device looks for; writing
// stores empty tables, so a shader written by the engine has no blob of its own
// (the shader-asset writer in Tools/ makes assets with blobs).
//
// Threads: one transfer at a time (loading or main thread).
#include <cstdint>
#include <memory>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/shaders/SerializedShader.h"

class IDecompressor;
namespace ShaderLab
{
class RuntimeShader;
class RuntimePass;
} // namespace ShaderLab

// The renderer kind of a device, the number of a shader compiler platform and
// a GPU program type are three separate numberings.
enum class ShaderRendererKind : int32_t
{
    Null = 4,
    OpenGLES20 = 8,
    OpenGLES3x = 11,
    Metal = 16,
    OpenGLCore = 17,
};

enum class ShaderCompilerPlatform : uint32_t
{
    None = 20,
    OpenGLES20 = 5,
    OpenGLES3x = 9,
    Metal = 14,
    OpenGLCore = 15,
};

enum class GpuProgramType : int32_t
{
    Unknown = 0,
    GLES31AEP = 2,
    GLES31 = 3,
    GLES3 = 4,
    GLES = 5,
};

inline constexpr int32_t kRendererShaderPlatformCount = 23;
// The compiler platform each renderer kind (0..22) looks for.
extern const uint32_t kRendererShaderPlatformTable[kRendererShaderPlatformCount];

// The index of the entry of platforms to decompress for renderer: the first
// entry of the renderer's platform; 0 for the null device (silently) and when
// the platform is missing (logged). Without a device the null renderer is
// assumed.
uint32_t FindShaderPlatformIndex(const dynamic_array<uint32_t>& platforms, ShaderRendererKind renderer);
uint32_t FindShaderPlatformIndex(const dynamic_array<uint32_t>& platforms);

// Fills blob from one entry of compressedBlob. Zero lengths or a range outside
// compressedBlob leave blob untouched; a claimed size beyond what the bytes can
// decode to, or a failed or short decompression, empties it and logs an error
// naming shaderName.
void DecompressShaderPlatformBlob(IDecompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob,
                                  dynamic_array<uint8_t>& blob, uint32_t decompressedLength, uint32_t compressedLength,
                                  uint32_t offset, const char* shaderName);

// The builtin resources by name ("Internal-ErrorShader.shader" ...); the
// engine's resource table installs it. Without one no builtin shader exists.
class Shader;
using BuiltinShaderLookup = Shader* (*)(const char* name);
void SetBuiltinShaderLookup(BuiltinShaderLookup lookup);
BuiltinShaderLookup GetBuiltinShaderLookup();

class Shader : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(Shader, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 48;

    Shader(MemoryLabel label, ObjectCreationMode mode);
    ~Shader() override;

    // After loading: builds the runtime form unless the shader has its own.
    void OnLoaded(int32_t loadMode) override;
    void EnsureParsed();
    // After the data was read again: a shader on the default runtime parses
    // anew at its next EnsureParsed.
    void PostReadHook() override { ForgetDefaultRuntime(); }
    void ForgetDefaultRuntime();
    void CleanupBeforeDestroy() override;
    void Parse();

    bool IsSupported() const { return m_Runtime != nullptr && m_Runtime != s_DefaultRuntime; }
    int32_t GetActiveSubShaderIndex() const;
    int32_t FindSubShaderWithTag(int32_t tag, int32_t value) const;
    // The subshader's shadow-caster pass and its index; null without one.
    const ShaderLab::RuntimePass* GetShadowCasterPass(int32_t subShaderIndex, int32_t& passIndex) const;

    // The builtin shaders, cached once found; null while the resource is
    // missing (the next call tries again). Finding the error shader makes its
    // runtime the default runtime.
    static Shader* GetErrorShader();
    static Shader* GetClearShader();
    static ShaderLab::RuntimeShader* GetDefaultRuntime() { return s_DefaultRuntime; }
    static void ReleaseDefaultRuntime();
    // A shader named by a fallback or UsePass line: among dependencies when
    // baked, else through the shader name map (recorded in dependencies).
    static Shader* FindDependency(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool baked);
    // Variant selection found unusable variants (re-check) or nothing usable
    // at all (removal); worked off at the next fix-up point, main thread.
    static void QueueVariantRecheck(Shader* shader);
    static void QueueRuntimeRemoval(Shader* shader);
    static void ProcessPendingFixups();
    static int32_t GetGlobalMaximumLOD();
    // Releases the pending lists (runtime clean-up and tests).
    static void ClearPendingFixups();

    const char* GetName() const override { return m_ShaderName.c_str(); }
    void SetName(const char* name) override;

    SerializedShader* GetParsedForm() { return m_ParsedForm.get(); }
    const dynamic_array<uint8_t>& GetProgramBlob() const { return m_ProgramBlob; }
    dynamic_array<uint8_t>& GetProgramBlob() { return m_ProgramBlob; }
    const dynamic_array<PPtr<Shader>>& GetDependencies() const { return m_Dependencies; }
    dynamic_array<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }
    bool NeedsParse() const { return m_NeedsParse; }
    // The runtime form and the shadow-caster pass are built from the parsed
    // form once the shader has loaded; null (and index 0) until then.
    ShaderLab::RuntimeShader* GetRuntime() const { return m_Runtime; }
    const ShaderLab::RuntimePass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int32_t GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    // Set once a material's data has taken the shader (never cleared): a
    // shader no material ever took needs no search of the materials when it
    // is destroyed, and that search walks every object there is.
    void NoteTakenByMaterial() { m_TakenByMaterial = true; }
    bool WasTakenByMaterial() const { return m_TakenByMaterial; }

private:
    void SetUpShadowCaster();
    void DestroyOwnRuntime();

    static ShaderLab::RuntimeShader* s_DefaultRuntime;

    template <typename TTransfer>
    void TransferPlatformBlob(TTransfer& transfer);

    ShaderLab::RuntimeShader* m_Runtime = nullptr;
    const ShaderLab::RuntimePass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    core::string m_ShaderName;
    dynamic_array<uint8_t> m_ProgramBlob;
    dynamic_array<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;
    std::unique_ptr<SerializedShader> m_ParsedForm;
    bool m_NeedsParse = false;
    bool m_TakenByMaterial = false;
};
