#pragma once
// Shader tags: the texts of tag names and values (LIGHTMODE = ForwardBase,
// RenderType = Opaque ...) become int32 IDs handed out by one process-wide
// registry, so that tag maps are maps of integers and tag tests are integer
// comparisons. Texts compare without regard to ASCII letter case; the stored
// spelling of a text is the spelling it was first interned with. IDs are dense,
// in order of first interning; 0 is the empty text (and "<invalid>").
//
// Threads: Intern and GetText may run on the loading and main threads at once
// (one reader-writer spin word). Initialize and Cleanup run on the main thread
// while nothing else uses the registry.
#include <cstdint>
#include <map>

#include "Runtime/core/Containers/EngineString.h"

// IDs the registry's start-up gives its fixed texts; 0 before start-up.
struct ShaderTagIDs
{
    int32_t lightMode;
    int32_t shadowCaster;
    int32_t shadowCollector;
    int32_t vertex;
    int32_t vertexLM;
    int32_t vertexLMRGBM;
    int32_t trueText;
    int32_t queue;
    int32_t requireOptions;
    int32_t forceNoShadowCasting;
    int32_t ignoreProjector;
    int32_t shadowSupport;
    int32_t passFlags;
    int32_t renderType;
    int32_t disableBatching;
    int32_t lodFading;
    int32_t renderPipeline;
};

inline constexpr int32_t kShaderLightModeCount = 14;

namespace ShaderTagRegistry
{
int32_t Intern(const core::string& text);
int32_t Intern(const char* text);
// "" for 0, "<unknown tag>" for an ID never handed out.
core::string GetText(int32_t id);
// Start-up: the keyword registry first, then the tags with their fixed IDs.
void Initialize();
// Shutdown: the keyword registry first, then the tags.
void Cleanup();
bool IsInitialized();

const ShaderTagIDs& FixedIDs();
// Tag IDs of the light-mode names, indexed by light-mode index.
const int32_t* LightModeIDs();
} // namespace ShaderTagRegistry

// Orders texts byte-wise, a prefix before its extensions.
struct TagTextLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};

// The text form in which tag maps travel: name text to value text. Exists only
// while a map is read or written. On reading, the first of two equal names wins.
struct TagTextMap
{
    std::map<core::string, core::string, TagTextLess> pairs;
};
