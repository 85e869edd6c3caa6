/*
 * Maps shader tag texts to small integer IDs, ignoring case, so that tags can be compared as
 * numbers. Initialize creates the map and interns the fixed and light mode names; Intern then adds
 * further texts as they appear, and GetText goes back from ID to text. A reader-writer spin lock
 * guards the map's contents but not the pointer to it, so Initialize and Cleanup must run while no
 * other thread uses the registry.
 */
#include "Runtime/shaders/ShaderTags.h"

#include <cstring>

#include "Runtime/GfxDevice/SpinReadWriteLock.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
// The writer marker is the 32-bit pattern, not the 64-bit -15.
using ShaderTagLock = SpinReadWriteLock<int64_t(0xFFFFFFF1)>;

struct ShaderTagTextLess
{
    // Folds only A-Z and compares through the terminator, so a text and its
    // extension ("Vertex", "VertexLM") stay distinct.
    bool operator()(const char* a, const char* b) const { return CompareStringsIgnoreCase(a, b) < 0; }
};

// The registry's nodes are taken under the shader label, as its texts are.
using ShaderTagTextMap =
    std::map<const char*, int32_t, ShaderTagTextLess, StlAllocator<std::pair<const char* const, int32_t>, kMemShader>>;

// Covers lookups and insertions in the map; the two ID tables below are read without it.
ShaderTagLock s_ShaderTagLock;
ShaderTagTextMap* s_ShaderTagMap = nullptr;
ShaderTagIDs s_ShaderTagFixed = {};
int32_t s_ShaderTagLightModes[kShaderLightModeCount] = {};

// The order fixes the index of each mode in LightModeIDs.
const char* const kShaderTagLightModeNames[kShaderLightModeCount] = {
    "ALWAYS",       "VERTEX",       "VERTEXLM",        "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD",    "PREPASSBASE",
    "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED",     "META",        "MOTIONVECTORS", "NEVEREXECUTED"};

// length excludes the terminator, which is copied too, so text[length] must be the null. The
// caller frees the copy under kMemShader.
char* ShaderTagCopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(VELTO_MALLOC_ALIGNED(kMemShader, length + 1, 16));
    std::memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

namespace ShaderTagRegistry
{
int32_t Intern(const core::string& text)
{
    return Intern(text.c_str());
}

int32_t Intern(const char* text)
{
    // ID 0 stands for no tag, and is also the answer before Initialize and after Cleanup.
    if (text == nullptr || text[0] == '\0' || s_ShaderTagMap == nullptr)
        return 0;
    {
        SpinReadScope<ShaderTagLock> read(s_ShaderTagLock);
        auto found = s_ShaderTagMap->find(text);
        if (found != s_ShaderTagMap->end())
            return found->second;
    }
    // The copy is made outside the exclusive section so that it holds only the
    // second lookup and the insertion.
    char* copy = ShaderTagCopyText(text, std::strlen(text));
    int32_t id;
    bool inserted = false;
    {
        SpinWriteScope<ShaderTagLock> write(s_ShaderTagLock);
        // Another thread may have added the text between the two locks; its ID is then used and
        // the copy freed.
        auto found = s_ShaderTagMap->find(text);
        if (found != s_ShaderTagMap->end())
        {
            id = found->second;
        }
        else
        {
            // IDs are dense from 0 because the size is read before the insertion and entries are
            // never removed singly. The key must be the copy, as the map stores only the pointer.
            id = static_cast<int32_t>(s_ShaderTagMap->size());
            s_ShaderTagMap->emplace(copy, id);
            inserted = true;
        }
    }
    if (!inserted)
        VELTO_FREE(kMemShader, copy);
    return id;
}

core::string GetText(int32_t id)
{
    if (id == 0)
        return core::string();
    if (s_ShaderTagMap != nullptr)
    {
        SpinReadScope<ShaderTagLock> read(s_ShaderTagLock);
        // The map is ordered by text, so finding an ID takes a full scan. The result is the
        // spelling interned first: "Vertex", even if "VERTEX" was asked for later.
        for (const auto& entry : *s_ShaderTagMap)
        {
            if (entry.second == id)
                return core::string(entry.first);
        }
    }
    return core::string("<unknown tag>");
}

void Initialize()
{
    ShaderKeywordRegistry::InitBuiltins();
    if (s_ShaderTagMap != nullptr)
        return;
    s_ShaderTagMap = new ShaderTagTextMap();
    // Has to be the first entry, so that it takes ID 0 and no real tag can get the value that
    // means none.
    Intern("<invalid>");
    ShaderTagIDs& ids = s_ShaderTagFixed;
    ids.lightMode = Intern("LIGHTMODE");
    ids.shadowCaster = Intern("SHADOWCASTER");
    ids.shadowCollector = Intern("SHADOWCOLLECTOR");
    ids.vertex = Intern("Vertex");
    ids.vertexLM = Intern("VertexLM");
    ids.vertexLMRGBM = Intern("VertexLMRGBM");
    ids.trueText = Intern("true");
    ids.queue = Intern("QUEUE");
    ids.requireOptions = Intern("REQUIREOPTIONS");
    ids.forceNoShadowCasting = Intern("FORCENOSHADOWCASTING");
    ids.ignoreProjector = Intern("IGNOREPROJECTOR");
    ids.shadowSupport = Intern("SHADOWSUPPORT");
    ids.passFlags = Intern("PASSFLAGS");
    ids.renderType = Intern("RenderType");
    ids.disableBatching = Intern("DisableBatching");
    ids.lodFading = Intern("LodFading");
    ids.renderPipeline = Intern("RenderPipeline");
    // Names already interned above keep their ID whatever their case: "VERTEX" yields the same one
    // as ids.vertex.
    for (int32_t i = 0; i < kShaderLightModeCount; ++i)
        s_ShaderTagLightModes[i] = Intern(kShaderTagLightModeNames[i]);
}

void Cleanup()
{
    ShaderKeywordRegistry::Cleanup();
    if (s_ShaderTagMap == nullptr)
        return;
    // The map doesn't own its key texts, so they are freed first; the walk and the delete follow
    // nodes without comparing keys.
    for (auto& entry : *s_ShaderTagMap)
        VELTO_FREE(kMemShader, const_cast<char*>(entry.first));
    delete s_ShaderTagMap;
    s_ShaderTagMap = nullptr;
    s_ShaderTagFixed = {};
    for (int32_t& id : s_ShaderTagLightModes)
        id = 0;
}

bool IsInitialized()
{
    return s_ShaderTagMap != nullptr;
}

const ShaderTagIDs& FixedIDs()
{
    return s_ShaderTagFixed;
}

const int32_t* LightModeIDs()
{
    return s_ShaderTagLightModes;
}
} // namespace ShaderTagRegistry

// Unlike the registry's order, this one is case-sensitive and bytewise. With equal common bytes
// the shorter text comes first: "Vertex" and "VertexLM" agree over 6 bytes, and 6 < 8 decides.
bool TagTextLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = common != 0 ? std::memcmp(a.data(), b.data(), common) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}
