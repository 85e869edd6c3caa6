/*
 * Turns keyword names into dense indices and back, and converts between texts, bit sets and sorted
 * name lists on top of that. One map behind a spin lock serves the registry functions:
 * InitBuiltins creates it, TryIntern fills it and Cleanup frees it with its names. While the map
 * pointer is null, TryIntern answers -1, GetName an empty text and Count 0. ParseKeywordString
 * goes through TryIntern, so merely parsing a text can register new names.
 */
#include "Runtime/shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "Runtime/GfxDevice/SpinReadWriteLock.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
using ShaderKeywordLock = SpinReadWriteLock<int64_t(0xFFFFFFF1)>;

struct ShaderKeywordLess
{
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};

// Keys view private copies of the names; the map owns them.
using ShaderKeywordMap = std::map<std::string_view, int32_t, ShaderKeywordLess>;

ShaderKeywordLock s_ShaderKeywordLock;
ShaderKeywordMap* s_ShaderKeywordMap = nullptr;

// The position is the index: InitBuiltins interns these in order into an empty map, so SPOT
// becomes 0 and FOG_LINEAR 16. Moving an entry shifts fixed numbers that other code tests, such as
// 5 to 7 for the shadow keywords.
const char* const kBuiltinShaderKeywords[kBuiltinShaderKeywordCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED",
    "DYNAMICLIGHTMAP_ON",
    "LIGHTMAP_SHADOW_MIXING",
    "SHADOWS_SHADOWMASK",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "VELTO_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
    "INSTANCING_ON",
    "PROCEDURAL_INSTANCING_ON",
    "VELTO_SINGLE_PASS_STEREO",
    "ETC1_EXTERNAL_ALPHA",
    "STEREO_INSTANCING_ON",
    "STEREO_MULTIVIEW_ON",
    "EDITOR_VISUALIZATION",
};

// Called under the read side of the lock.
void ShaderKeywordReportOverflow(std::string_view name)
{
    // The keyword is cut at 300 bytes so that the fixed text around it still fits in 512; the list
    // of registered names goes into the growing string instead.
    char head[512];
    std::snprintf(head, sizeof(head),
                  "Maximum number (%i) of shader keywords exceeded, keyword %.*s will be ignored.\nYou will have to "
                  "delete some shaders or make them use less keywords.\nKeywords used in project now:",
                  kMaxShaderKeywords, static_cast<int>(std::min<size_t>(name.size(), 300)), name.data());
    core::string message(head);
    for (const auto& entry : *s_ShaderKeywordMap)
    {
        message += ' ';
        message.Append(entry.first.data(), entry.first.size());
    }
    LogUnlessRepeated(message, kLogModeError, 0);
}
} // namespace

int32_t KeywordBitSet::Count() const
{
    return __builtin_popcountll(words[0]) + __builtin_popcountll(words[1]) + __builtin_popcountll(words[2]) +
           __builtin_popcountll(words[3]);
}

namespace ShaderKeywordRegistry
{
void InitBuiltins()
{
    // A second call keeps the existing map, so indices already handed out stay valid.
    if (s_ShaderKeywordMap != nullptr)
        return;
    s_ShaderKeywordMap = new ShaderKeywordMap();
    for (const char* name : kBuiltinShaderKeywords)
        Intern(name);
}

void Cleanup()
{
    if (s_ShaderKeywordMap == nullptr)
        return;
    // The map holds only views, so deleting it would not free the name copies. The keys dangle
    // after this loop; nothing may look up in the map before it is deleted.
    for (auto& entry : *s_ShaderKeywordMap)
        VELTO_FREE(kMemShader, const_cast<char*>(entry.first.data()));
    delete s_ShaderKeywordMap;
    s_ShaderKeywordMap = nullptr;
}

// Looks the name up under the read lock first, so known names never take the write lock. A new
// name is copied between the locks and looked up again under the write lock, because another
// thread may have added it or filled the map meanwhile. The name needs no terminator, since length
// bounds it.
int32_t TryIntern(const char* name, size_t length)
{
    if (s_ShaderKeywordMap == nullptr)
        return -1;
    const std::string_view key(name, length);
    {
        SpinReadScope<ShaderKeywordLock> read(s_ShaderKeywordLock);
        auto found = s_ShaderKeywordMap->find(key);
        if (found != s_ShaderKeywordMap->end())
            return found->second;
        if (static_cast<int32_t>(s_ShaderKeywordMap->size()) >= kMaxShaderKeywords)
        {
            ShaderKeywordReportOverflow(key);
            return -1;
        }
    }
    char* copy = static_cast<char*>(VELTO_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    int32_t index = -1;
    bool inserted = false;
    {
        SpinWriteScope<ShaderKeywordLock> write(s_ShaderKeywordLock);
        auto found = s_ShaderKeywordMap->find(key);
        if (found != s_ShaderKeywordMap->end())
        {
            index = found->second;
        }
        else if (static_cast<int32_t>(s_ShaderKeywordMap->size()) < kMaxShaderKeywords)
        {
            // The size before the insertion is the next free index: after the 32 builtin names
            // comes 32. Indices stay dense because single names are never removed. The key has to
            // view the copy, as the caller's text may not outlive the call.
            index = static_cast<int32_t>(s_ShaderKeywordMap->size());
            s_ShaderKeywordMap->emplace(std::string_view(copy, length), index);
            inserted = true;
        }
    }
    if (!inserted)
        VELTO_FREE(kMemShader, copy);
    if (index == -1)
    {
        // Another thread filled the last slot between the two lookups.
        SpinReadScope<ShaderKeywordLock> read(s_ShaderKeywordLock);
        ShaderKeywordReportOverflow(key);
    }
    return index;
}

int32_t Intern(const char* name)
{
    const int32_t index = TryIntern(name, std::strlen(name));
    return index >= 0 ? index : kKeywordIgnored;
}

int32_t Intern(const core::string& name)
{
    const int32_t index = TryIntern(name.data(), name.size());
    return index >= 0 ? index : kKeywordIgnored;
}

core::string GetName(int32_t index)
{
    if (s_ShaderKeywordMap == nullptr)
        return core::string();
    SpinReadScope<ShaderKeywordLock> read(s_ShaderKeywordLock);
    for (const auto& entry : *s_ShaderKeywordMap)
    {
        if (entry.second == index)
        {
            core::string name;
            name.Append(entry.first.data(), entry.first.size());
            return name;
        }
    }
    return core::string();
}

int32_t Count()
{
    if (s_ShaderKeywordMap == nullptr)
        return 0;
    SpinReadScope<ShaderKeywordLock> read(s_ShaderKeywordLock);
    return static_cast<int32_t>(s_ShaderKeywordMap->size());
}
} // namespace ShaderKeywordRegistry

void ParseKeywordString(const char* text, KeywordBitSet& bits)
{
    bits.Clear();
    if (text == nullptr)
        return;
    // Tokens are interned from the text in place (TryIntern takes a length), so
    // no scratch copy is needed whatever the text's length.
    const char* cursor = text;
    while (*cursor != '\0')
    {
        while (*cursor == ' ')
            ++cursor;
        const char* start = cursor;
        while (*cursor != '\0' && *cursor != ' ')
            ++cursor;
        // Trailing spaces end here with an empty token; without the test an empty name would be
        // registered.
        if (cursor == start)
            continue;
        const int32_t index = ShaderKeywordRegistry::TryIntern(start, static_cast<size_t>(cursor - start));
        if (index >= 0)
            bits.Set(index);
    }
}

void KeywordBitSetToNames(const KeywordBitSet& bits, std::vector<core::string>& names)
{
    names.clear();
    names.reserve(static_cast<size_t>(bits.Count()));
    for (int32_t i = 0; i < kMaxShaderKeywords; ++i)
    {
        if (bits.Test(i))
            names.push_back(ShaderKeywordRegistry::GetName(i));
    }
    // Bits come in registration order; sorting by name makes the result independent of which
    // keyword was interned first.
    std::sort(names.begin(), names.end(),
              [](const core::string& a, const core::string& b)
              { return std::string_view(a.data(), a.size()) < std::string_view(b.data(), b.size()); });
}

void JoinKeywordNames(const std::vector<core::string>& names, core::string& text)
{
    size_t length = 0;
    for (const core::string& name : names)
        length += name.size() + 1;
    text.clear();
    // The sum counts one separator per name, one more than needed: A and BC give 2 + 3 = 5, while
    // "A BC" takes 4. The test for 0 keeps the unsigned subtraction from wrapping on an empty
    // list.
    text.Reserve(length > 0 ? length - 1 : 0);
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            text += ' ';
        text.Append(names[i].data(), names[i].size());
    }
}
