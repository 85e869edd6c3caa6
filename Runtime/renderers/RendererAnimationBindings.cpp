/*
 * Lets animation curves read and write renderer state: material slots, single material properties,
 * the receive-shadows switch and the width multipliers of lines and trails. For the two material
 * bindings, GenerateBinding turns a property path into a 32-bit attribute, BindValue packs that
 * attribute into the target's address field, and the value accessors unpack it on each call. That
 * address is therefore plain data, not a pointer to follow. Material property values go to the
 * renderer's own property sheet, so the materials themselves stay unchanged. The remaining
 * properties use getter and setter functions registered by path in binding tables that are built
 * on first use.
 */
#include "Runtime/renderers/RendererAnimationBindings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/IEnlighten.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/files/persistent/GenericPropertyBinding.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/TrailRenderer.h"
#include "Runtime/shaders/Material.h"

namespace
{
// Hashes length bytes rather than a terminated string, so a name can be hashed in place up to its
// dot. The mask clears bits 28-31, which the attribute needs for its component and kind, and
// BindValue applies the same mask before it looks the name up.
uint32_t RendererBindingNameHash(const char* name, size_t length)
{
    return Crc32End(Crc32Update(Crc32Begin(), name, length)) & 0x0FFFFFFFu;
}

// Interns the name so that binding finds its ID. Before the name table exists
// an intern would only queue a request into this function's local, which the
// table's start-up would then write after it is gone: nothing is interned then.
void InternRendererBindingName(const char* name)
{
    if (!IsPropertyNameTableCreated())
        return;
    FastPropertyName interned(name);
    (void)interned;
}

constexpr char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
constexpr char kMaterialPropertyPrefix[] = "material.";
} // namespace

// Accepts only object-reference curves, and writes outSlot only on success. The slot is not
// compared with a material count here; the slot accessors do that when the curve is applied.
bool ParseRendererMaterialSlotPath(const core::string& path, bool isObjectReference, uint32_t& outSlot)
{
    if (!isObjectReference)
        return false;
    const char* text = path.c_str();
    const char* open = std::strchr(text, '[');
    if (open == nullptr || std::strchr(open, ']') == nullptr)
        return false;
    // The prefix's only '[' is its last character, so once the prefix matches, open is known to
    // point at that bracket and the number starts right after it.
    if (std::strncmp(text, kMaterialSlotPrefix, sizeof(kMaterialSlotPrefix) - 1) != 0)
        return false;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would otherwise refuse a valid slot.
    errno = 0;
    char* end = nullptr;
    // Parsing stops at the closing bracket: "m_Materials.Array.data[3]" gives 3. Empty brackets
    // leave end at open + 1 and are refused below.
    const long slot = std::strtol(open + 1, &end, 10);
    // Every negative slot is refused (not only -1): it would index before the list.
    if (end == open + 1 || errno != 0 || slot < 0 || slot > 0x7FFFFFFFL)
        return false;
    outSlot = static_cast<uint32_t>(slot);
    return true;
}

// Packs a material property path into one word: bits 0-27 name hash, bits 28-29 component, bit 30
// colour, bit 31 plain float. The name is interned on the way, because the hash alone cannot be
// turned back into a name.
bool ParseRendererMaterialPropertyPath(const core::string& path, bool isObjectReference, uint32_t& outAttribute)
{
    if (isObjectReference)
        return false;
    const char* text = path.c_str();
    if (std::strncmp(text, kMaterialPropertyPrefix, sizeof(kMaterialPropertyPrefix) - 1) != 0)
        return false;
    const char* rest = text + sizeof(kMaterialPropertyPrefix) - 1;
    const char* dot = std::strchr(rest, '.');
    // Without a dot the property is a plain float: "material._Glossiness" gives the name's hash
    // with bit 31 set and the component bits at 0.
    if (dot == nullptr)
    {
        InternRendererBindingName(rest);
        outAttribute = RendererBindingNameHash(rest, std::strlen(rest)) | 0x80000000u;
        return true;
    }
    const char* suffix = dot + 1;
    // The dot found is the first one, so this refuses an empty suffix, swizzles such as ".rgb" and
    // names that contain a further dot.
    if (std::strlen(suffix) != 1)
        return false;
    uint32_t component = 0;
    bool colour = false;
    // Colour and vector letters pick the same component; r, g, b and a also set the colour mark
    // before falling through. The mark later decides whether the value is written as a colour.
    switch (suffix[0])
    {
    case 'r':
        colour = true;
        [[fallthrough]];
    case 'x':
        component = 0;
        break;
    case 'g':
        colour = true;
        [[fallthrough]];
    case 'y':
        component = 1;
        break;
    case 'b':
        colour = true;
        [[fallthrough]];
    case 'z':
        component = 2;
        break;
    case 'a':
        colour = true;
        [[fallthrough]];
    case 'w':
        component = 3;
        break;
    default:
        return false;
    }
    // The name needs a terminated copy for interning, while the hash reads the same bytes straight
    // from the path.
    const std::string propertyName(rest, static_cast<size_t>(dot - rest));
    InternRendererBindingName(propertyName.c_str());
    // For "material._EmissionColor.b" the component is 2 and the colour mark is set, so the top
    // bits are 0x20000000 | 0x40000000 = 0x60000000. With ".z" they would be 0x20000000.
    outAttribute = RendererBindingNameHash(rest, static_cast<size_t>(dot - rest)) | (component << 28) |
                   (colour ? 0x40000000u : 0u);
    return true;
}

// A slot at or beyond the material count is ignored, since SetMaterialAt indexes the list
// unchecked. The list can be shorter than it was when the curve was bound.
void SetRendererMaterialSlot(Renderer& renderer, uint32_t slot, int32_t instanceID)
{
    if (slot < static_cast<uint32_t>(renderer.GetMaterialCount()))
        renderer.SetMaterialAt(instanceID, static_cast<int32_t>(slot));
}

// Returns instance ID 0 for a slot outside the list, in step with the setter, which ignores such
// slots.
int32_t GetRendererMaterialSlot(const Renderer& renderer, uint32_t slot)
{
    return slot < static_cast<uint32_t>(renderer.GetMaterialCount()) ? renderer.GetMaterial(static_cast<int32_t>(slot))
                                                                     : 0;
}

float GetRendererReceiveShadowsValue(const Renderer& renderer)
{
    return renderer.GetReceiveShadows() ? 1.0f : 0.0f;
}

// The switch is animated as a float with a small dead zone around zero: 0.5 and -1 turn shadows
// on, 0.0005 turns them off. NaN fails both comparisons and also means off.
void SetRendererReceiveShadowsValue(Renderer& renderer, float value)
{
    renderer.SetReceiveShadows(value < -0.001f || value > 0.001f);
}

// ---- Binding objects ----

namespace
{
// Gives null when the target is not a Renderer, so callers check the result before using it.
Renderer* RendererBindingTarget(const CurveTarget& target)
{
    return ObjectCast<Renderer>(target.target);
}

// Payload of a material-property curve: the name ID in the low word, the
// attribute's bits 28-31 in the high word.
uintptr_t MaterialBindingPayload(FastPropertyName name, uint32_t attribute)
{
    // Name index 5 with attribute top bits 0x6 gives 0x60000000 in the high word and 5 in the low
    // word. The index passes through uint32_t first so that a negative one cannot sign-extend into
    // the kind bits. The layout needs a 64-bit uintptr_t.
    return static_cast<uintptr_t>(static_cast<uint32_t>(name.index)) |
           (static_cast<uintptr_t>(attribute & 0xF0000000u) << 32);
}

FastPropertyName PayloadName(const CurveTarget& target)
{
    return FastPropertyName::FromIndex(static_cast<int32_t>(reinterpret_cast<uintptr_t>(target.address) & 0xFFFFFFFFu));
}

// The bits come back at their attribute positions, so the same masks apply: bit 31 float, bit 30
// colour, bits 28-29 component.
uint32_t PayloadKind(const CurveTarget& target)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.address) >> 32);
}
} // namespace

// Material slots hold object references, so the float accessors of this binding do nothing.
float RendererAnimationBinding::GetFloatValue(const CurveTarget&) const
{
    return 0.0f;
}

void RendererAnimationBinding::SetFloatValue(const CurveTarget&, float) const {}

void RendererAnimationBinding::SetPPtrValue(const CurveTarget& target, int32_t instanceID) const
{
    if (Renderer* renderer = RendererBindingTarget(target))
        SetRendererMaterialSlot(*renderer, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.address)),
                                instanceID);
}

int32_t RendererAnimationBinding::GetPPtrValue(const CurveTarget& target) const
{
    const Renderer* renderer = RendererBindingTarget(target);
    return renderer != nullptr
               ? GetRendererMaterialSlot(*renderer, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.address)))
               : 0;
}

bool RendererAnimationBinding::GenerateBinding(const core::string& attribute, bool isObjectReference,
                                               GenericBinding& out) const
{
    uint32_t slot = 0;
    if (!ParseRendererMaterialSlotPath(attribute, isObjectReference, slot))
        return false;
    out.attribute = slot;
    return true;
}

const RuntimeClassInfo* RendererAnimationBinding::BindValue(Object&, const GenericBinding& binding,
                                                            CurveTarget& inOut) const
{
    // The slot number itself is stored in the address field. Slot 0 therefore gives a null
    // address, which is a valid binding here.
    inOut.address = reinterpret_cast<void*>(static_cast<uintptr_t>(binding.attribute));
    return Material::GetClassInfoStatic();
}

// Reads in the order of precedence: the renderer's property sheet first, then the first material
// in slot order that has the property, and 0 if neither supplies it.
float RendererMaterialAnimationBinding::GetFloatValue(const CurveTarget& target) const
{
    Renderer* renderer = RendererBindingTarget(target);
    const FastPropertyName name = PayloadName(target);
    if (renderer == nullptr || name.index == -1)
        return 0.0f;
    const uint32_t kind = PayloadKind(target);
    // A float has bit 31 set and bit 30 clear. Anything else is read as one component of a
    // four-float vector.
    const bool isFloat = (kind & 0xC0000000u) == 0x80000000u;
    const int32_t component = static_cast<int32_t>((kind >> 28) & 3u);
    if (const ShaderPropertySheet* sheet = renderer->GetCustomProperties())
    {
        const int32_t offset = isFloat ? sheet->FindFloatValueOffset(name) : sheet->FindVectorValueOffset(name);
        if (offset >= 0)
        {
            const auto* values = reinterpret_cast<const float*>(sheet->Data() + offset);
            return isFloat ? values[0] : values[component];
        }
    }
    for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
    {
        // An empty slot, or an ID that does not resolve to a Material, is skipped so that later
        // slots can still answer.
        Material* material = ObjectCast<Material>(ResolveInstanceID(renderer->GetMaterial(i)));
        if (material == nullptr || !material->HasProperty(name))
            continue;
        if (isFloat)
            return material->GetFloat(name);
        const ColorRGBAf value = material->GetColor(name);
        const float components[4] = {value.r, value.g, value.b, value.a};
        return components[component];
    }
    return 0.0f;
}

// Writes to the renderer's property sheet, so other renderers that share the material are
// unaffected. Each vector curve carries one component, while the sheet takes all four at once.
void RendererMaterialAnimationBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    Renderer* renderer = RendererBindingTarget(target);
    const FastPropertyName name = PayloadName(target);
    if (renderer == nullptr || name.index == -1)
        return;
    ShaderPropertySheet* sheet = renderer->GetCustomPropertiesForWrite();
    if (sheet == nullptr)
        return;
    const uint32_t kind = PayloadKind(target);
    if ((kind & 0xC0000000u) == 0x80000000u)
    {
        sheet->SetFloat(name, 0, value);
        // Batching compares content hashes: a stale one would draw two
        // differently animated renderers as one.
        sheet->ComputeHashes();
        return;
    }
    const int32_t component = static_cast<int32_t>((kind >> 28) & 3u);
    float vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Starts from the vector already in the sheet, because the curves of one property arrive one
    // component at a time.
    const int32_t offset = sheet->FindVectorValueOffset(name);
    if (offset >= 0)
        std::memcpy(vector, sheet->Data() + offset, sizeof(vector));
    vector[component] = value;
    // A colour component travels as a gamma value: flag 1 converts it in a
    // linear project.
    sheet->SetVector(name, vector, (kind & 0x40000000u) != 0 ? 1u : 0u);
    sheet->ComputeHashes();
    // Curves are applied in component order: once blue is written this sample's
    // emission colour is complete and the realtime GI hears of it once. Only
    // renderers with a realtime lightmap take part.
    constexpr int32_t kEmissionComponent = 2;
    // Indices up to and including 0xFFFD count as a realtime lightmap; 0xFFFE and 0xFFFF end the
    // call here.
    constexpr uint16_t kLastRealtimeLightmapIndex = 0xFFFD;
    if (component != kEmissionComponent ||
        renderer->GetRendererData().settings.realtimeLightmapIndex > kLastRealtimeLightmapIndex)
        return;
    IEnlighten* enlighten = ModuleRegistry::Enlighten();
    if (enlighten == nullptr || !(name == FastPropertyName("_EmissionColor")))
        return;
    // Reads the emission back from the sheet instead of using the local vector, so the GI gets the
    // value as SetVector stored it.
    const int32_t emissionOffset = sheet->FindVectorValueOffset(name);
    if (emissionOffset < 0)
        return;
    float emission[4];
    std::memcpy(emission, sheet->Data() + emissionOffset, sizeof(emission));
    enlighten->SetRendererEmission(renderer, ColorRGBAf(emission[0], emission[1], emission[2], emission[3]));
}

// Material properties are driven as floats only, so the reference accessors do nothing.
void RendererMaterialAnimationBinding::SetPPtrValue(const CurveTarget&, int32_t) const {}

int32_t RendererMaterialAnimationBinding::GetPPtrValue(const CurveTarget&) const
{
    return 0;
}

bool RendererMaterialAnimationBinding::GenerateBinding(const core::string& attribute, bool isObjectReference,
                                                       GenericBinding& out) const
{
    uint32_t word = 0;
    if (!ParseRendererMaterialPropertyPath(attribute, isObjectReference, word))
        return false;
    out.attribute = word;
    return true;
}

const RuntimeClassInfo* RendererMaterialAnimationBinding::BindValue(Object&, const GenericBinding& binding,
                                                                    CurveTarget& inOut) const
{
    // Finds the name by its 28-bit hash, which works only for names already interned. An unknown
    // name returns null and leaves inOut untouched.
    const FastPropertyName name = FastPropertyName::FromNameHash(binding.attribute & 0x0FFFFFFFu);
    if (name.index == -1)
        return nullptr;
    inOut.address = reinterpret_cast<void*>(MaterialBindingPayload(name, binding.attribute));
    return GetMessageParameterClass(kMessageParameterFloat);
}

// The binding objects have no per-renderer state, since everything specific to a curve travels in
// its CurveTarget. One shared instance, made on the first call, therefore serves every renderer.
const RendererAnimationBinding& GetRendererAnimationBinding()
{
    static const RendererAnimationBinding s_Binding;
    return s_Binding;
}

const RendererMaterialAnimationBinding& GetRendererMaterialAnimationBinding()
{
    static const RendererMaterialAnimationBinding s_Binding;
    return s_Binding;
}

namespace
{
// Takes a plain Object because the binding table stores one function signature for all classes. A
// target of another class reads as 0, and the matching setter ignores it.
float RendererReceiveShadowsGetter(Object* target, const CurveTarget&)
{
    const Renderer* renderer = ObjectCast<Renderer>(target);
    return renderer != nullptr ? GetRendererReceiveShadowsValue(*renderer) : 0.0f;
}

void RendererReceiveShadowsSetter(Object* target, const CurveTarget&, float value)
{
    if (Renderer* renderer = ObjectCast<Renderer>(target))
        SetRendererReceiveShadowsValue(*renderer, value);
}

GenericPropertyBinding MakeRendererPropertyBinding()
{
    GenericPropertyBinding binding;
    binding.Register("m_ReceiveShadows", GetMessageParameterClass(kMessageParameterFloat),
                     &RendererReceiveShadowsGetter, &RendererReceiveShadowsSetter);
    return binding;
}
} // namespace

// Built on the first call rather than at program start, because building it asks
// GetMessageParameterClass for the float class. Later calls return the same table.
const GenericPropertyBinding& GetRendererPropertyBinding()
{
    static const GenericPropertyBinding s_Binding = MakeRendererPropertyBinding();
    return s_Binding;
}

namespace
{
float LineWidthMultiplierGetter(Object* target, const CurveTarget&)
{
    const LineRenderer* line = ObjectCast<LineRenderer>(target);
    return line != nullptr ? line->GetParameters().widthMultiplier : 0.0f;
}

void LineWidthMultiplierSetter(Object* target, const CurveTarget&, float value)
{
    if (LineRenderer* line = ObjectCast<LineRenderer>(target))
        line->GetParametersForWrite().widthMultiplier = value;
}

float TrailWidthMultiplierGetter(Object* target, const CurveTarget&)
{
    const TrailRenderer* trail = ObjectCast<TrailRenderer>(target);
    return trail != nullptr ? GetTrailWidthMultiplier(*trail) : 0.0f;
}

void TrailWidthMultiplierSetter(Object* target, const CurveTarget&, float value)
{
    if (TrailRenderer* trail = ObjectCast<TrailRenderer>(target))
        SetTrailWidthMultiplier(*trail, value);
}

// Lines and trails expose the same path, "m_Parameters.widthMultiplier", but reach the value
// differently. Each class therefore gets a table of its own, with only the accessor pair changing.
GenericPropertyBinding MakeWidthMultiplierBinding(GenericPropertyBinding::Getter getter,
                                                  GenericPropertyBinding::Setter setter)
{
    GenericPropertyBinding binding;
    binding.Register("m_Parameters.widthMultiplier", GetMessageParameterClass(kMessageParameterFloat), getter, setter);
    return binding;
}
} // namespace

const GenericPropertyBinding& GetLineWidthMultiplierBinding()
{
    static const GenericPropertyBinding s_Binding =
        MakeWidthMultiplierBinding(&LineWidthMultiplierGetter, &LineWidthMultiplierSetter);
    return s_Binding;
}

// Kept apart from the line table because the accessors cast to TrailRenderer: used on a line, the
// getter would return 0 and the setter would do nothing.
const GenericPropertyBinding& GetTrailWidthMultiplierBinding()
{
    static const GenericPropertyBinding s_Binding =
        MakeWidthMultiplierBinding(&TrailWidthMultiplierGetter, &TrailWidthMultiplierSetter);
    return s_Binding;
}
