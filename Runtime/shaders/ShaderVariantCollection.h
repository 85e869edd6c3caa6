#pragma once
// ShaderVariantCollection: shaders with the variants (keyword set and pass
// type) a game will draw, warmed up at graphics start-up so that the device
// makes their programs before the first frame needs them. Warm-up draws one
// triangle that covers no pixel with every listed variant's pass. A
// collection is warmed up at most once per run, even when nothing could be
// drawn. Stored as "m_Shaders": one entry per shader ("first", the shader;
// "second"."variants": each with "keywords", its keyword names separated by
// spaces, and "passType"). Main thread, during graphics initialisation.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/objects/NamedObject.h"
#include "Runtime/shaders/ShaderKeywords.h"

class ShaderVariantCollection : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    // The stored data gives this class no ID of its own; this one is ours,
    // chosen among the unused IDs below 1000.
    static constexpr int32_t kClassID = 233;

    struct Variant
    {
        KeywordBitSet keywords;
        // A light-mode index 0..13; others are skipped.
        int32_t passType = 0;
    };

    ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    // Draws every listed variant's pass once; the number of passes drawn (0
    // after the first call).
    int32_t WarmUp();
    bool IsWarmedUp() const { return m_WarmedUp; }
    size_t GetShaderCount() const { return m_Shaders.size(); }
    // By shader instance ID, in ID order.
    std::map<InstanceID, std::vector<Variant>>& GetShaders() { return m_Shaders; }

private:
    std::map<InstanceID, std::vector<Variant>> m_Shaders;
    bool m_WarmedUp = false;
};
