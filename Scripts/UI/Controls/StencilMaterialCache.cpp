/*
 * Hands out masking copies of UI materials. Add first decides whether a copy is needed and
 * possible, then searches the shared entry list for the same base and settings, and builds a new
 * copy only when none matches. Remove searches the same list by the copy and undoes one Add. A
 * copy lives until its Remove calls equal its Add calls, so callers must pair them and keep the
 * returned material to hand back. The Describe functions register the types with the script
 * runtime.
 */
#include "Scripts/UI/Controls/StencilMaterialCache.h"

#include <string>

#include "Runtime/shaders/UIShaderProperties.h"
#include "Scripts/UI/Controls/MaskQuery.h"
#include "Scripts/UI/EventSystem/UIEventData.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine::UI
{
namespace
{
// The alpha-clip switch is optional in a UI shader; the keyword is set
// either way.
constexpr const char* kStencilAlphaClipSwitch = kUIAlphaClipSwitch.name;
constexpr const char* kStencilAlphaClipKeyword = "VELTO_UI_ALPHACLIP";

// In the order the base material is checked and the copy is written.
const UIShaderStateProperty* const kStencilCacheProperties[] = {
    &kUIStencilReference, &kUIStencilPassOperation, &kUIStencilCompare,
    &kUIStencilReadMask,  &kUIStencilWriteMask,     &kUIColorWriteMask,
};

Ref<System::String> StencilName(const char* name)
{
    return System::String::New(name);
}
} // namespace

// The script names differ from the C++ member names, so a lookup by name has to use the m_ form.
void StencilMaterialCache::Entry::DescribeClass(ambrel::ClassBuilder<Entry>& c)
{
    c.Field("m_BaseMaterial", &Entry::baseMaterial, ambrel::kFieldPublic)
        .Field("m_StencilMaterial", &Entry::stencilMaterial, ambrel::kFieldPublic)
        .Field("m_ReferenceCount", &Entry::referenceCount, ambrel::kFieldPublic)
        .Field("m_StencilId", &Entry::stencilId, ambrel::kFieldPublic)
        .Field("m_Operation", &Entry::operation, ambrel::kFieldPublic)
        .Field("m_Comparison", &Entry::comparison, ambrel::kFieldPublic)
        .Field("m_ReadMask", &Entry::readMask, ambrel::kFieldPublic)
        .Field("m_WriteMask", &Entry::writeMask, ambrel::kFieldPublic)
        .Field("m_AlphaClip", &Entry::alphaClip, ambrel::kFieldPublic)
        .Field("m_ColourMask", &Entry::colourMask, ambrel::kFieldPublic);
}

// Add and Remove use the list without a null check, so it has to exist before either runs;
// DescribeClass registers this as the type's static constructor.
void StencilMaterialCache::StaticConstructor()
{
    s_Statics.entries = New<EntryList>();
}

// With a write mask of 255 the alpha clip of the copy depends on the operation alone.
Ref<Material> StencilMaterialCache::Add(Ref<Material> baseMaterial, int32_t stencilId, int32_t operation,
                                        int32_t comparison, int32_t colourMask)
{
    return Add(baseMaterial, stencilId, operation, comparison, colourMask, 255, 255);
}

Ref<Material> StencilMaterialCache::Add(Ref<Material> baseMaterial, int32_t stencilId, int32_t operation,
                                        int32_t comparison, int32_t colourMask, int32_t readMask, int32_t writeMask)
{
    // Both halves of the first test must hold: id 0 with colour mask 15 returns the base, while id
    // 0 with colour mask 0 still gets a copy. A missing base leaves here too, so the code below
    // may dereference it.
    if ((stencilId <= 0 && colourMask == 15) || VeltoEngine::Object::AreEqual(baseMaterial, nullptr))
        return baseMaterial;
    // One missing property is enough to refuse. This runs before the lookup, so a refused base
    // never gets an entry or a count.
    for (const UIShaderStateProperty* property : kStencilCacheProperties)
    {
        if (!baseMaterial->HasProperty(StencilName(property->name)))
        {
            Debug::LogAsWarningWithContext(UIText("Masking cannot use material " + baseMaterial->get_name()->ToUtf8() +
                                                  ": its shader has no " + property->name + " property"),
                                           Ref<VeltoEngine::Object>(baseMaterial));
            return baseMaterial;
        }
    }
    Ref<EntryList> entries = get_Entries();
    for (int32_t i = 0; i < entries->Count(); ++i)
    {
        Ref<Entry> entry = (*entries)[i];
        // A copy is shared only if all these values agree. The alpha clip is not compared because
        // it follows from the write mask and the operation, which are.
        if (VeltoEngine::Object::AreEqual(entry->baseMaterial, baseMaterial) && entry->stencilId == stencilId &&
            entry->operation == operation && entry->comparison == comparison && entry->readMask == readMask &&
            entry->writeMask == writeMask && entry->colourMask == colourMask)
        {
            // The caller now shares the copy and owes one Remove of its own.
            ++entry->referenceCount;
            return entry->stencilMaterial;
        }
    }
    Ref<Entry> entry = New<Entry>();
    entry->referenceCount = 1;
    entry->baseMaterial = baseMaterial;
    entry->stencilMaterial = New<Material>(baseMaterial);
    entry->stencilMaterial->set_hideFlags(61);
    entry->stencilId = stencilId;
    entry->operation = operation;
    entry->comparison = comparison;
    entry->readMask = readMask;
    entry->writeMask = writeMask;
    entry->colourMask = colourMask;
    // Clipping needs both conditions: write mask 255 with operation 2 turns it on, while write
    // mask 0 or operation 0 turns it off.
    entry->alphaClip = writeMask > 0 && operation != 0;
    entry->stencilMaterial->set_name(
        UIText("Stencil copy (reference " + std::to_string(stencilId) + ", operation " + std::to_string(operation) +
               ", comparison " + std::to_string(comparison) + ", write " + std::to_string(writeMask) + ", read " +
               std::to_string(readMask) + ", colours " + std::to_string(colourMask) + ", alpha clip " +
               (entry->alphaClip ? "on" : "off") + ") of " + baseMaterial->get_name()->ToUtf8()));
    Ref<Material> copy = entry->stencilMaterial;
    copy->SetInt(StencilName(kUIStencilReference.name), stencilId);
    copy->SetInt(StencilName(kUIStencilPassOperation.name), operation);
    copy->SetInt(StencilName(kUIStencilCompare.name), comparison);
    copy->SetInt(StencilName(kUIStencilReadMask.name), readMask);
    copy->SetInt(StencilName(kUIStencilWriteMask.name), writeMask);
    copy->SetInt(StencilName(kUIColorWriteMask.name), colourMask);
    if (copy->HasProperty(StencilName(kStencilAlphaClipSwitch)))
        copy->SetInt(StencilName(kStencilAlphaClipSwitch), entry->alphaClip ? 1 : 0);
    // The keyword is switched off explicitly as well, so that one carried over from the base
    // material cannot stay on in the copy.
    if (entry->alphaClip)
        copy->EnableKeyword(StencilName(kStencilAlphaClipKeyword));
    else
        copy->DisableKeyword(StencilName(kStencilAlphaClipKeyword));
    // The entry joins the list only once its copy is fully set up, so a raise in the steps above
    // leaves no half-configured entry to be shared.
    entries->Add(entry);
    return copy;
}

void StencilMaterialCache::Remove(Ref<Material> material)
{
    if (VeltoEngine::Object::AreEqual(material, nullptr))
        return;
    Ref<EntryList> entries = get_Entries();
    for (int32_t i = 0; i < entries->Count(); ++i)
    {
        Ref<Entry> entry = (*entries)[i];
        // The match is on the copy, not the base, so passing the base of an entry does not release
        // that entry.
        if (VeltoEngine::Object::AreNotEqual(entry->stencilMaterial, material))
            continue;
        // With two users the first Remove takes the count from 2 to 1 and keeps the copy; the
        // second reaches 0, destroys it and drops the entry.
        if (--entry->referenceCount == 0)
        {
            ObjectDestroyer::DestroyObject(entry->stencilMaterial);
            entry->baseMaterial = nullptr;
            entries->RemoveAt(i);
        }
        // Leaving at once also means the loop never goes on over a list that RemoveAt has just
        // shifted.
        return;
    }
}

// Add is overloaded, so each registration needs a cast to pick its signature.
void StencilMaterialCache::DescribeClass(ambrel::ClassBuilder<StencilMaterialCache>& c)
{
    using AddFive = Ref<Material> (*)(Ref<Material>, int32_t, int32_t, int32_t, int32_t);
    using AddSeven = Ref<Material> (*)(Ref<Material>, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
        .StaticField("s_Entries", &s_Statics.entries, ambrel::kFieldPrivate)
        .StaticConstructor<&StencilMaterialCache::StaticConstructor>()
        .Method<static_cast<AddFive>(&StencilMaterialCache::Add)>("Add", ambrel::kMethodStatic)
        .Method<static_cast<AddSeven>(&StencilMaterialCache::Add)>("Add", ambrel::kMethodStatic)
        .Method<&StencilMaterialCache::Remove>("Remove", ambrel::kMethodStatic);
}

void DescribeStencilCacheClasses(ambrel::ImageBuilder& image)
{
    image.Add<StencilMaterialCache::Entry>("VeltoEngine.UI", "StencilMaterialCache/Entry");
    image.Add<StencilMaterialCache>("VeltoEngine.UI", "StencilMaterialCache");
}
} // namespace VeltoEngine::UI
