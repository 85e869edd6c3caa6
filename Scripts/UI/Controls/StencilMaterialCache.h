#pragma once
// VeltoEngine.UI.StencilMaterialCache: copies of UI materials with their
// stencil and colour-mask properties set for masking, one per distinct base
// material and settings, shared through a reference count and destroyed when
// the last user gives its copy back. Main thread only; no lock.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Material.h"

namespace VeltoEngine::UI
{
class StencilMaterialCache : public System::Object
{
public:
    class Entry : public System::Object
    {
    public:
        Ref<Material> baseMaterial;
        Ref<Material> stencilMaterial;
        int32_t referenceCount = 0;
        int32_t stencilId = 0;
        int32_t operation = 0;
        int32_t comparison = 8;
        int32_t readMask = 0;
        int32_t writeMask = 0;
        bool alphaClip = false;
        int32_t colourMask = 0;

        static void DescribeClass(ambrel::ClassBuilder<Entry>& c);
    };
    using EntryList = System::Collections::Generic::List<Entry>;

    struct StaticFields
    {
        Ref<EntryList> entries;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    // Read and write masks 255.
    static Ref<Material> Add(Ref<Material> baseMaterial, int32_t stencilId, int32_t operation, int32_t comparison,
                             int32_t colourMask);
    // The material to render with: the base itself for stencil id 0 (or
    // less) with all colours written, for no base, or for a base whose
    // shader lacks the stencil properties (with a warning).
    static Ref<Material> Add(Ref<Material> baseMaterial, int32_t stencilId, int32_t operation, int32_t comparison,
                             int32_t colourMask, int32_t readMask, int32_t writeMask);
    // Gives back what Add returned; anything else is ignored.
    static void Remove(Ref<Material> material);
    static Ref<EntryList> get_Entries() { return Statics<StencilMaterialCache>().entries; }

    static void DescribeClass(ambrel::ClassBuilder<StencilMaterialCache>& c);
};

void DescribeStencilCacheClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
