/*
 * Chooses the program variant that fits a keyword set, creates its GPU program on first use, and
 * finds the values its parameters read. Program::FindVariant asks the variant cache, scores the
 * keyword sets on a miss, has the winning SubProgram create its GPU program, and then either
 * caches the winner or records it as unsupported. The parameter lookups answer pointers into
 * property sheets, the device's builtin state or static defaults, so a missing value still yields
 * something readable. SetBuiltinTimeParameters fills some of the builtin vectors that those
 * lookups return.
 */
#include "Runtime/shaders/ShaderProgram.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/platform/TimeManager.h"

// Hashes the raw 32 bytes of the set. The cache compares the full set as well, so two sets with
// equal hashes are still kept apart.
uint32_t HashKeywordSet(const KeywordBitSet& set)
{
    static_assert(sizeof(set.words) == 32);
    return XXH32(set.words, sizeof(set.words), kShaderHashSeed);
}

namespace
{
// Guards the one-time store of a created GPU program: the subprogram's fields
// and the pass's name list, which several subprograms share.
std::mutex s_ShaderProgramStoreMutex;

// A missing device counts as a null device. Callers then accept variants that have no supported
// GPU program, so that variant selection still gives a result.
bool ShaderProgramOnNullDevice()
{
    GfxDevice* device = CurrentGfxDevice();
    return device == nullptr || device->GetRenderer() == kGfxRendererNull;
}

// Each keyword shared with the request adds 1 and each keyword the request lacks costs 16; a
// requested keyword the variant lacks costs nothing. For the request {A, B}, the variant {A, B}
// scores 2, {A} scores 1, the empty set 0 and {A, B, C} 2 - 16 = -14.
int32_t ShaderProgramScore(const KeywordBitSet& variant, const KeywordBitSet& request)
{
    int32_t score = 0;
    for (int i = 0; i < 4; ++i)
    {
        score += std::popcount(variant.words[i] & request.words[i]);
        score -= 16 * std::popcount(variant.words[i] & ~request.words[i]);
    }
    return score;
}

// Requires into to be sorted and keeps it sorted and free of duplicates; names may come in any
// order. Merging 5, 2, 5 into {2, 7} gives {2, 5, 7}.
void ShaderProgramMergeNames(std::vector<int32_t>& into, const std::vector<int32_t>& names)
{
    for (int32_t name : names)
    {
        auto at = std::lower_bound(into.begin(), into.end(), name);
        if (at == into.end() || *at != name)
            into.insert(at, name);
    }
}
} // namespace

namespace ShaderLab
{
// Copies the program data and the name, so the caller's buffers may go away afterwards. passNames
// is not owned, may be null and has to outlive a later EnsureGpuProgram.
SubProgram::SubProgram(const char* name, int32_t gpuProgramType, const uint8_t* data, size_t size,
                       std::vector<int32_t>* passNames, const KeywordBitSet& keywords)
    : m_Parameters(new GpuProgramParameters())
    , m_Keywords(keywords)
    , m_GpuProgramType(gpuProgramType)
    , m_ProgramData(data, data + size)
    , m_Name(name != nullptr ? name : "")
    , m_PassNames(passNames)
{
}

// Does not release the GPU program, which takes a device; DestroySubProgram does that before it
// deletes the object.
SubProgram::~SubProgram()
{
    delete m_Parameters;
}

// Copies the inputs under the store mutex, creates the program without it, and stores the result
// under it again. If two threads create at once, the first to store wins and the other destroys
// its own program. A failed creation returns with the code kept, so a later call tries again; a
// program that exists but is unsupported is stored all the same, and the caller has to ask
// IsSupported.
void SubProgram::EnsureGpuProgram()
{
    if (GetGpuProgram() != nullptr)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // A local creation record: another thread may create at the same time and
    // release the shared code once it stored its program.
    std::string source;
    core::string name;
    GpuProgramParameters parameters;
    {
        std::lock_guard<std::mutex> lock(s_ShaderProgramStoreMutex);
        // A thread that stored its program has also cleared m_ProgramData, so without this second
        // test the copy below could be empty.
        if (GetGpuProgram() != nullptr)
            return;
        source.assign(m_ProgramData.begin(), m_ProgramData.end());
        name = m_Name;
        parameters = *m_Parameters;
    }
    std::vector<int32_t> usedNames;
    GpuProgramCreateOutput output;
    output.parameters = &parameters;
    // -1 marks a mask the device did not fill in; m_ChannelMask then keeps its value.
    output.channelMask = -1;
    output.usedNames = &usedNames;
    output.shaderName = name.c_str();
    GpuProgram* program = device->CreateGpuProgram(m_GpuProgramType, source.c_str(), &output);
    if (program == nullptr)
        return;
    if (program->IsSupported())
        device->SetGpuProgramName(program, name.c_str());
    // Has to happen before the program is published, since other threads may use it from then on.
    std::copy(m_VertexInputs, m_VertexInputs + 8, program->m_BackEndSlots);

    std::lock_guard<std::mutex> lock(s_ShaderProgramStoreMutex);
    if (GetGpuProgram() != nullptr)
    {
        device->DestroyGpuProgram(program);
        return;
    }
    // The name list belongs to the pass and is shared by several subprograms, which is why the
    // mutex is one for the file and not one per subprogram.
    if (m_PassNames != nullptr)
        ShaderProgramMergeNames(*m_PassNames, usedNames);
    *m_Parameters = std::move(parameters);
    if (output.channelMask != -1)
        m_ChannelMask = output.channelMask;
    // The code is needed for creation only; once the program is stored, the early return at the
    // top keeps anyone from reading it again.
    m_ProgramData.clear();
    m_ProgramData.shrink_to_fit();
    m_Name.clear();
    // Published last: a reader that sees the program sees its parameters.
    m_GpuProgram.store(program, std::memory_order_release);
}

void DestroySubProgram(SubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr)
    {
        // The device drops what it keeps for the subprogram while the object still exists; the GPU
        // program and the object itself follow. Without a device only the object is deleted.
        device->DestroyShaderProgramData(subProgram);
        if (GpuProgram* program = subProgram->GetGpuProgram())
            device->DestroyGpuProgram(program);
    }
    delete subProgram;
}

// Forgets the entries without destroying the subprograms they point to. The bucket count must stay
// a power of two, because probing masks the hash with size - 1.
void KeywordVariantCache::Reset()
{
    m_Buckets.assign(32, Bucket());
    m_Count = 0;
}

// Probes with growing steps: in 32 buckets, hash 37 starts at 5 and goes on to 6, 8 and 11. An
// unused bucket ends the search, which works because single entries are never removed, so a chain
// has no holes.
SubProgram* KeywordVariantCache::Find(const KeywordBitSet& set, uint32_t hash) const
{
    const size_t mask = m_Buckets.size() - 1;
    size_t at = hash & mask;
    for (size_t step = 1; step <= m_Buckets.size(); ++step)
    {
        const Bucket& bucket = m_Buckets[at];
        if (!bucket.used)
            return nullptr;
        if (bucket.hash == hash && bucket.key == set)
            return bucket.value;
        at = (at + step) & mask;
    }
    return nullptr;
}

void KeywordVariantCache::Insert(const KeywordBitSet& set, uint32_t hash, SubProgram* value)
{
    // Keeps the table at most half full, so the endless probe loop below always meets an unused
    // bucket. With 32 buckets 16 entries fit; at the 17th, 17 * 2 = 34 exceeds 32 and the table
    // doubles to 64.
    if ((m_Count + 1) * 2 > m_Buckets.size())
        Grow();
    const size_t mask = m_Buckets.size() - 1;
    size_t at = hash & mask;
    // Triangular steps visit every bucket of a power-of-two table.
    for (size_t step = 1;; ++step)
    {
        Bucket& bucket = m_Buckets[at];
        if (!bucket.used)
        {
            bucket.key = set;
            bucket.hash = hash;
            bucket.value = value;
            bucket.used = true;
            ++m_Count;
            return;
        }
        if (bucket.hash == hash && bucket.key == set)
        {
            bucket.value = value;
            return;
        }
        at = (at + step) & mask;
    }
}

void KeywordVariantCache::Grow()
{
    std::vector<Bucket> old;
    old.swap(m_Buckets);
    m_Buckets.assign(old.size() * 2, Bucket());
    // Insert counts the entries again from 0. It cannot grow the table in turn, as the old entries
    // fill at most a quarter of the doubled one.
    m_Count = 0;
    for (const Bucket& bucket : old)
    {
        if (bucket.used)
            Insert(bucket.key, bucket.hash, bucket.value);
    }
}

Program::Program(int32_t reserveCount, int32_t stage)
    : m_Stage(stage)
{
    if (reserveCount > 0)
    {
        m_SubPrograms.reserve(static_cast<size_t>(reserveCount));
        m_KeywordSets.reserve(static_cast<size_t>(reserveCount));
    }
}

Program::~Program()
{
    for (SubProgram* subProgram : m_SubPrograms)
        DestroySubProgram(subProgram);
}

// Takes ownership, and may destroy the subprogram before returning, so the caller must not use the
// pointer afterwards. One without a GPU program is kept and judged later by FindVariant. A null
// still sets m_ReceivedSubPrograms.
void Program::AddSubProgram(SubProgram* subProgram)
{
    m_ReceivedSubPrograms = true;
    if (subProgram == nullptr)
        return;
    GpuProgram* program = subProgram->GetGpuProgram();
    if (program == nullptr || program->IsSupported() || ShaderProgramOnNullDevice())
    {
        // Both lists are parallel: FindVariant finds an index in one and uses it in the other, so
        // they must change together.
        m_SubPrograms.push_back(subProgram);
        m_KeywordSets.push_back(subProgram->GetKeywords());
        return;
    }
    AddUnsupported(subProgram->GetKeywords());
    DestroySubProgram(subProgram);
}

void Program::AddUnsupported(const KeywordBitSet& set)
{
    SpinWriteScope<SpinReadWriteLock<kShaderVariantLockWriter>> write(m_UnsupportedLock);
    if (std::find(m_Unsupported.begin(), m_Unsupported.end(), set) == m_Unsupported.end())
        m_Unsupported.push_back(set);
}

// Hands out a copy, so the caller can walk it without holding the lock.
std::vector<KeywordBitSet> Program::CopyUnsupported() const
{
    SpinReadScope<SpinReadWriteLock<kShaderVariantLockWriter>> read(m_UnsupportedLock);
    return m_Unsupported;
}

// Status tells only whether the chosen variant is usable: null can come back with kVariantFound
// when there is nothing to choose from, so callers have to test the pointer too. An unusable
// winner is returned with kVariantUnsupported, and only then is unsupported written.
SubProgram* Program::FindVariant(const KeywordBitSet& keywords, KeywordBitSet& unsupported, int32_t& status)
{
    status = kVariantFound;
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    const uint32_t hash = HashKeywordSet(keywords);
    {
        SpinReadScope<SpinReadWriteLock<kShaderVariantLockWriter>> read(m_CacheLock);
        if (SubProgram* cached = m_Cache.Find(keywords, hash))
            return cached;
    }
    // A miss scores, creates and inserts under one mutex, so two threads never
    // create the same variant's program twice over or insert at once.
    std::lock_guard<std::mutex> select(m_SelectMutex);
    {
        SpinReadScope<SpinReadWriteLock<kShaderVariantLockWriter>> read(m_CacheLock);
        if (SubProgram* cached = m_Cache.Find(keywords, hash))
            return cached;
    }
    int32_t best = -1;
    int32_t bestScore = 0;
    {
        // This scope has to close before AddUnsupported below takes the write side of the same
        // lock.
        SpinReadScope<SpinReadWriteLock<kShaderVariantLockWriter>> read(m_UnsupportedLock);
        for (size_t i = 0; i < m_KeywordSets.size(); ++i)
        {
            const KeywordBitSet& set = m_KeywordSets[i];
            if (std::find(m_Unsupported.begin(), m_Unsupported.end(), set) != m_Unsupported.end())
                continue;
            const int32_t score = ShaderProgramScore(set, keywords);
            // The test for -1 lets the first candidate win even with a negative score. The strict
            // comparison gives a tie to the variant added earlier.
            if (best == -1 || score > bestScore)
            {
                best = static_cast<int32_t>(i);
                bestScore = score;
            }
        }
    }
    if (best == -1)
        return nullptr;
    SubProgram* winner = m_SubPrograms[static_cast<size_t>(best)];
    winner->EnsureGpuProgram();
    GpuProgram* program = winner->GetGpuProgram();
    if ((program != nullptr && program->IsSupported()) || ShaderProgramOnNullDevice())
    {
        SpinWriteScope<SpinReadWriteLock<kShaderVariantLockWriter>> write(m_CacheLock);
        m_Cache.Insert(keywords, hash, winner);
        return winner;
    }
    // The winner is not cached, and its set is skipped from now on, so the next call falls back to
    // the next best variant. With {A} and the empty set as variants and the request {A, B}, an
    // unsupported {A} is reported once and the following call picks the empty set.
    AddUnsupported(keywords);
    AddUnsupported(winner->GetKeywords());
    unsupported = winner->GetKeywords();
    status = kVariantUnsupported;
    return winner;
}

// Destroys the variants whose set equals one in the list. The two parallel lists change without
// m_SelectMutex, so no FindVariant may run on this program meanwhile.
void Program::RemoveVariants(const std::vector<KeywordBitSet>& list)
{
    {
        SpinWriteScope<SpinReadWriteLock<kShaderVariantLockWriter>> write(m_CacheLock);
        // Comes first because cached entries point to subprograms that the loop below may destroy.
        m_Cache.Reset();
    }
    for (const KeywordBitSet& set : list)
    {
        for (size_t i = 0; i < m_KeywordSets.size();)
        {
            if (!(m_KeywordSets[i] == set))
            {
                ++i;
                continue;
            }
            DestroySubProgram(m_SubPrograms[i]);
            // The last entry fills the gap and i stays put, so the moved entry is tested as well.
            // This changes the order, and with it which variant wins a tie in FindVariant.
            m_SubPrograms[i] = m_SubPrograms.back();
            m_KeywordSets[i] = m_KeywordSets.back();
            m_SubPrograms.pop_back();
            m_KeywordSets.pop_back();
        }
    }
}

bool Program::HasAnyVariant(const std::vector<KeywordBitSet>& list) const
{
    for (const KeywordBitSet& set : m_KeywordSets)
    {
        if (std::find(list.begin(), list.end(), set) != list.end())
            return true;
    }
    return false;
}

// Looks at the variants present now; AddSubProgram and RemoveVariants do not update the flag, so
// this has to run after them.
void Program::ComputeHasShadowVariants()
{
    // SHADOWS_DEPTH, SHADOWS_SCREEN and SHADOWS_CUBE are builtin keywords 5-7.
    m_HasShadowVariants = false;
    for (const KeywordBitSet& set : m_KeywordSets)
        m_HasShadowVariants |= set.Test(5) || set.Test(6) || set.Test(7);
}
} // namespace ShaderLab

namespace
{
// Sixteen floats, enough for a matrix, since float, vector and matrix lookups all point here when
// nothing is found.
const float kParameterZeros[16] = {};

// Points out into the sheet's own data instead of copying it. On failure out stays as it was,
// which lets callers try one sheet after another with the same result.
bool ParameterSheetFind(const ShaderPropertySheet* sheet, FastPropertyName name, int32_t type, int32_t source,
                        ParameterValue& out)
{
    if (sheet == nullptr)
        return false;
    const int32_t index = sheet->FindProperty(name, type);
    if (index < 0)
        return false;
    out.value = sheet->Data() + sheet->OffsetAt(index);
    out.index = index;
    out.arraySize = std::max(1, sheet->ArraySizeAt(index));
    out.source = source;
    return true;
}

// Builtin names are answered from the device state alone; other names are looked up in the
// material first and then in the global sheet. What is not found reads as zeros.
ParameterValue ParameterLookup(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                               FastPropertyName name, int32_t type)
{
    ParameterValue result;
    result.value = kParameterZeros;
    // Has to be tested first: -1 has all bits set, and its low 30 bits would otherwise be taken
    // for an index.
    if (name.index == -1)
    {
        result.source = kParameterUnsetName;
        return result;
    }
    if (name.IsBuiltin())
    {
        GfxDevice* device = CurrentGfxDevice();
        // The low 30 bits are the index within the kind that the tag tells: 0x40000005 gives 5.
        const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(name.index) & 0x3FFFFFFFu);
        const uint32_t tag = name.Tag();
        if (device != nullptr && tag == 1 && index < kBuiltinVectorCount)
        {
            result.value = &device->GetBuiltinState().vectors[index];
            result.arraySize = BuiltinVectorArraySize(index);
        }
        else if (device != nullptr && tag == 2 && index < kBuiltinMatrixCount)
        {
            result.value = &device->GetBuiltinState().matrices[index];
            result.arraySize = BuiltinMatrixArraySize(index);
        }
        else
            return result;
        result.index = index;
        result.source = kParameterFromBuiltin;
        return result;
    }
    if (ParameterSheetFind(material, name, type, kParameterFromMaterial, result) ||
        ParameterSheetFind(global, name, type, kParameterFromGlobal, result))
        return result;
    return result;
}

// A requested dimension of 1 accepts every texture; any other must match exactly.
bool TextureDimensionAccepted(int32_t actual, int32_t requested)
{
    return requested == 1 || actual == requested;
}

bool BuiltinTextureSlotValue(FastPropertyName name, int32_t dimension, ParameterValue& out)
{
    if (name.index == -1 || name.Tag() != 3)
        return false;
    GfxDevice* device = CurrentGfxDevice();
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(name.index) & 0x3FFFFFFFu);
    if (device == nullptr || index >= kBuiltinTextureCount)
        return false;
    const BuiltinTextureSlot& slot = device->GetBuiltinState().textures[index];
    // The first value is the texture ID and the second its dimension. An ID of 0 counts as not
    // set, so the caller goes on to its next source.
    if (slot.values[0] == 0 || !TextureDimensionAccepted(slot.values[1], dimension))
        return false;
    out.value = &slot;
    out.index = index;
    out.arraySize = 1;
    out.source = kParameterFromBuiltin;
    return true;
}
} // namespace

ParameterValue LookupFloatParameter(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                    FastPropertyName name)
{
    // A builtin vector or matrix answers its first float.
    return ParameterLookup(material, global, name, kShaderPropFloat);
}

ParameterValue LookupVectorParameter(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                     FastPropertyName name)
{
    return ParameterLookup(material, global, name, kShaderPropVector);
}

ParameterValue LookupMatrixParameter(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                     FastPropertyName name)
{
    return ParameterLookup(material, global, name, kShaderPropMatrix);
}

// Tries the builtin slot of the name, then the material and the global sheet, then the default for
// the dimension. A sheet entry without a texture, or with one of the wrong dimension, first tries
// the builtin texture named as its default before the next sheet gets its turn.
ParameterValue LookupTextureParameter(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                      FastPropertyName name, int32_t dimension)
{
    ParameterValue result;
    if (BuiltinTextureSlotValue(name, dimension, result))
        return result;
    const ShaderPropertySheet* sheets[2] = {material, global};
    for (int32_t s = 0; s < 2; ++s)
    {
        ParameterValue found;
        // The loop index doubles as the recorded source, 0 for the material and 1 for the global
        // sheet, so the order of the array matters.
        if (!ParameterSheetFind(sheets[s], name, kShaderPropTexture, s, found))
            continue;
        TexturePropertyValue texture;
        std::memcpy(&texture, found.value, sizeof(texture));
        if (texture.textureID != 0 && TextureDimensionAccepted(texture.dimension, dimension))
            return found;
        if (BuiltinTextureSlotValue(FastPropertyName::FromIndex(texture.defaultTextureName), dimension, result))
            return result;
    }
    result.value = &GetDefaultTextureValue(dimension);
    result.index = -1;
    result.arraySize = 1;
    result.source = kParameterNotFound;
    return result;
}

ParameterValue LookupBufferParameter(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                     FastPropertyName name)
{
    ParameterValue result;
    // Static because the result points to it after the function has returned.
    static const int32_t kNullBuffer[2] = {};
    result.value = kNullBuffer;
    if (ParameterSheetFind(material, name, kShaderPropBuffer, kParameterFromMaterial, result) ||
        ParameterSheetFind(global, name, kShaderPropBuffer, kParameterFromGlobal, result))
        return result;
    return result;
}

// Reads the texture ID from bytes 0 to 3 of the record and the dimension from bytes 4 to 7, so
// every record a texture lookup answers must begin that way. A null value is treated as ID 0 with
// dimension 2.
TextureBinding ResolveTextureBinding(const ParameterValue& texture, int32_t textureIndex, int32_t samplerIndex)
{
    TextureBinding binding;
    binding.unit = textureIndex;
    binding.sampler = samplerIndex;
    int32_t id = 0;
    int32_t dimension = 2;
    if (texture.value != nullptr)
    {
        std::memcpy(&id, texture.value, sizeof(id));
        std::memcpy(&dimension, static_cast<const uint8_t*>(texture.value) + 4, sizeof(dimension));
    }
    // The default records keep ID 0; the builtin texture set stands in for
    // the dimension (ID 0 until the set exists).
    binding.textureID = id != 0 ? id : GetDefaultTextureID(dimension);
    return binding;
}

// A negative time means the active clock's time, or 0 without a time manager. Both deltas come
// from the clock whichever time is passed.
void SetBuiltinTimeParameters(double time)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const TimeManager* manager = TimeManagerInstance();
    float t = static_cast<float>(time);
    float delta = 0.005f;
    float smooth = 0.005f;
    if (manager != nullptr)
    {
        if (time < 0.0)
            t = static_cast<float>(manager->GetActiveClock().time);
        delta = manager->GetActiveClock().deltaTime;
        smooth = manager->GetActiveClock().smoothedDeltaTime;
    }
    else if (time < 0.0)
        t = 0.0f;
    // The lower bound also keeps the reciprocals below finite: a delta of 0 becomes 0.005 and its
    // reciprocal 200.
    delta = std::clamp(delta, 0.005f, 0.2f);
    smooth = std::clamp(smooth, 0.005f, 0.2f);
    constexpr float kPi = 3.1415927f;
    // At t = 20, _Time holds 1, 20, 40 and 60. _PiTime wraps multiples of t at pi, so t = 4 gives
    // about 0.858 in its first component.
    const struct
    {
        const char* name;
        BuiltinVector4 value;
    } values[] = {
        {"_Time", {t / 20.0f, t, 2.0f * t, 3.0f * t}},
        {"_SinTime", {std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)}},
        {"_CosTime", {std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)}},
        {"_PiTime", {std::fmod(t, kPi), std::fmod(2.0f * t, kPi), std::fmod(3.0f * t, kPi), std::fmod(4.0f * t, kPi)}},
        {"velto_DeltaTime", {delta, 1.0f / delta, smooth, 1.0f / smooth}},
    };
    for (const auto& entry : values)
    {
        int32_t index = -1;
        // A name that is no builtin vector is skipped, and the range test guards the write into
        // the device's array.
        if (FindBuiltinVector(entry.name, index) && index >= 0 && index < kBuiltinVectorCount)
            device->GetBuiltinState().vectors[index] = entry.value;
    }
}
