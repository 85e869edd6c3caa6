#pragma once
// The compiled variants of one stage of a pass and the choice among them.
//
// A ShaderLab::Program holds the SubProgram variants of a stage, each tagged
// with the keyword set it was compiled for. FindVariant scores every variant
// against the requested set (matching keywords count 1, a keyword the request
// lacks costs 16), creates the winner's GpuProgram on first use and caches the
// choice by keyword set. A variant the device refuses is recorded with the
// request and never chosen again.
//
// Threads: selection may run on several threads at once. Cache hits take the
// cache's read lock; a miss scores, creates and inserts under the program's
// selection mutex. The unsupported sets have their own reader-writer spin word.
// Adding and removing variants runs on one thread while nothing selects.
// Programs are reference counted (ThreadSharedObject, made with new).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SpinReadWriteLock.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/shaders/ShaderKeywords.h"

class GpuProgram;
class GpuProgramParameters;
class ShaderPropertySheet;

inline constexpr uint32_t kShaderHashSeed = 0x8F37154Bu;
inline constexpr int32_t kShaderStageCount = 6;
inline constexpr int64_t kShaderVariantLockWriter = 0xFFFFFFF1;

// xxHash32 of the set's 32 bytes with the shaders' seed.
uint32_t HashKeywordSet(const KeywordBitSet& set);

namespace ShaderLab
{
class SubProgram
{
public:
    // Takes a copy of the code; passNames (the pass's apply-time names) may be
    // null and must outlive the subprogram.
    SubProgram(const char* name, int32_t gpuProgramType, const uint8_t* data, size_t size,
               std::vector<int32_t>* passNames, const KeywordBitSet& keywords);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Creates the GpuProgram on the current device unless it exists. Two
    // threads may race here: one program is kept, the other destroyed.
    void EnsureGpuProgram();
    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    GpuProgramParameters& GetParameters() { return *m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return *m_Parameters; }
    const KeywordBitSet& GetKeywords() const { return m_Keywords; }
    int32_t GetGpuProgramType() const { return m_GpuProgramType; }
    int32_t GetChannelMask() const { return m_ChannelMask; }
    void SetChannelMask(int32_t mask) { m_ChannelMask = mask; }
    // Channel 0..7 feeds this input attribute (-1 none).
    int32_t m_VertexInputs[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

private:
    GpuProgramParameters* m_Parameters;
    int32_t m_ChannelMask = 0;
    std::atomic<GpuProgram*> m_GpuProgram{nullptr};
    KeywordBitSet m_Keywords;
    int32_t m_GpuProgramType = 0;
    std::vector<uint8_t> m_ProgramData;
    core::string m_Name;
    std::vector<int32_t>* m_PassNames = nullptr;
};

// Open addressing from keyword set to variant: power-of-two buckets from 32,
// grown past half full, quadratic probing.
class KeywordVariantCache
{
public:
    KeywordVariantCache() { Reset(); }
    void Reset();
    SubProgram* Find(const KeywordBitSet& set, uint32_t hash) const;
    void Insert(const KeywordBitSet& set, uint32_t hash, SubProgram* value);
    size_t Size() const { return m_Count; }
    size_t BucketCount() const { return m_Buckets.size(); }

private:
    struct Bucket
    {
        KeywordBitSet key;
        uint32_t hash = 0;
        bool used = false;
        SubProgram* value = nullptr;
    };
    void Grow();
    std::vector<Bucket> m_Buckets;
    size_t m_Count = 0;
};

class Program : public ThreadSharedObject
{
public:
    enum FindStatus : int32_t
    {
        kVariantFound = 0,
        kVariantUnsupported = 2,
    };

    Program(int32_t reserveCount, int32_t stage);

    // Keeps a variant whose program is not created yet, is supported, or runs
    // on the null device; otherwise records its set as unsupported and
    // destroys it.
    void AddSubProgram(SubProgram* subProgram);
    // The best variant for keywords, or null. Status kVariantUnsupported: the
    // best variant cannot run; its set is copied to unsupported and both sets
    // are recorded, so the next call picks another.
    SubProgram* FindVariant(const KeywordBitSet& keywords, KeywordBitSet& unsupported, int32_t& status);
    void AddUnsupported(const KeywordBitSet& set);
    // Destroys every variant whose set is in list, and forgets cached choices.
    void RemoveVariants(const std::vector<KeywordBitSet>& list);
    bool HasAnyVariant(const std::vector<KeywordBitSet>& list) const;
    std::vector<KeywordBitSet> CopyUnsupported() const;

    int32_t GetVariantCount() const { return static_cast<int32_t>(m_SubPrograms.size()); }
    SubProgram* GetVariant(int32_t index) const { return m_SubPrograms[index]; }
    const KeywordBitSet& GetVariantKeywords(int32_t index) const { return m_KeywordSets[index]; }
    bool ReceivedSubPrograms() const { return m_ReceivedSubPrograms; }
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    void ComputeHasShadowVariants();
    int32_t GetStage() const { return m_Stage; }
    int32_t m_GpuProgramID = -1;

protected:
    ~Program() override;

private:
    std::vector<SubProgram*> m_SubPrograms;
    std::vector<KeywordBitSet> m_KeywordSets;
    KeywordVariantCache m_Cache;
    mutable SpinReadWriteLock<kShaderVariantLockWriter> m_CacheLock;
    std::mutex m_SelectMutex;
    std::vector<KeywordBitSet> m_Unsupported;
    mutable SpinReadWriteLock<kShaderVariantLockWriter> m_UnsupportedLock;
    int32_t m_Stage = 0;
    bool m_ReceivedSubPrograms = false;
    bool m_HasShadowVariants = false;
};

// Hands the variant and its GPU program to the device's clean-up.
void DestroySubProgram(SubProgram* subProgram);
} // namespace ShaderLab

// Where a looked-up parameter value came from.
enum ParameterSource : int32_t
{
    kParameterFromMaterial = 0,
    kParameterFromGlobal = 1,
    kParameterFromBuiltin = 2,
    kParameterUnsetName = 3,
    kParameterNotFound = 4,
};

struct ParameterValue
{
    const void* value = nullptr;
    int32_t index = -1;
    int32_t arraySize = 1;
    int32_t source = kParameterNotFound;
};

// Material sheet first, then the global sheet (either may be null), then the
// device's builtin values for builtin names. Values not found point at zeros.
ParameterValue LookupFloatParameter(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                    FastPropertyName name);
ParameterValue LookupVectorParameter(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                     FastPropertyName name);
ParameterValue LookupMatrixParameter(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                     FastPropertyName name);
// Dimension 1 accepts any texture. The value points at a TexturePropertyValue
// (or, from the device, a builtin slot of the same leading layout: ID, then
// dimension). Not found: the builtin texture set's default value record of
// that dimension, which holds texture ID 0.
ParameterValue LookupTextureParameter(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                      FastPropertyName name, int32_t dimension);
ParameterValue LookupBufferParameter(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                     FastPropertyName name);

// {texture ID, unit, sampler}: the value's texture ID, or, when that is 0, the
// builtin default texture of the value's dimension (GetDefaultTextureID).
TextureBinding ResolveTextureBinding(const ParameterValue& texture, int32_t textureIndex, int32_t samplerIndex);

// Sets the per-frame time vectors on the current device; time below 0 means
// the time manager's current time.
void SetBuiltinTimeParameters(double time);
