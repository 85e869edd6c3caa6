#include "Runtime/renderers/RendererAnimationBindings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/renderers/Renderer.h"

namespace
{
uint32_t RendererBindingNameHash(const char* name, size_t length)
{
    return Crc32End(Crc32Update(Crc32Begin(), name, length)) & 0x0FFFFFFFu;
}

constexpr char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
constexpr char kMaterialPropertyPrefix[] = "material.";
} // namespace

bool ParseRendererMaterialSlotPath(const core::string& path, bool isObjectReference, uint32_t& outSlot)
{
    if (!isObjectReference)
        return false;
    const char* text = path.c_str();
    const char* open = std::strchr(text, '[');
    if (open == nullptr || std::strchr(open, ']') == nullptr)
        return false;
    if (std::strncmp(text, kMaterialSlotPrefix, sizeof(kMaterialSlotPrefix) - 1) != 0)
        return false;
    errno = 0;
    char* end = nullptr;
    const long slot = std::strtol(open + 1, &end, 10);
    // Every negative slot is refused (not only -1): it would index before the list.
    if (end == open + 1 || errno != 0 || slot < 0 || slot > 0x7FFFFFFFL)
        return false;
    outSlot = static_cast<uint32_t>(slot);
    return true;
}

bool ParseRendererMaterialPropertyPath(const core::string& path, bool isObjectReference, uint32_t& outAttribute)
{
    if (isObjectReference)
        return false;
    const char* text = path.c_str();
    if (std::strncmp(text, kMaterialPropertyPrefix, sizeof(kMaterialPropertyPrefix) - 1) != 0)
        return false;
    const char* rest = text + sizeof(kMaterialPropertyPrefix) - 1;
    const char* dot = std::strchr(rest, '.');
    if (dot == nullptr)
    {
        FastPropertyName name(rest);
        (void)name;
        outAttribute = RendererBindingNameHash(rest, std::strlen(rest)) | 0x80000000u;
        return true;
    }
    const char* suffix = dot + 1;
    if (std::strlen(suffix) != 1)
        return false;
    uint32_t component = 0;
    bool colour = false;
    switch (suffix[0])
    {
    case 'r': colour = true; [[fallthrough]];
    case 'x': component = 0; break;
    case 'g': colour = true; [[fallthrough]];
    case 'y': component = 1; break;
    case 'b': colour = true; [[fallthrough]];
    case 'z': component = 2; break;
    case 'a': colour = true; [[fallthrough]];
    case 'w': component = 3; break;
    default: return false;
    }
    const std::string propertyName(rest, static_cast<size_t>(dot - rest));
    FastPropertyName name(propertyName.c_str());
    (void)name;
    outAttribute = RendererBindingNameHash(rest, static_cast<size_t>(dot - rest)) | (component << 28) |
                   (colour ? 0x40000000u : 0u);
    return true;
}

void SetRendererMaterialSlot(Renderer& renderer, uint32_t slot, int32_t instanceID)
{
    if (slot < static_cast<uint32_t>(renderer.GetMaterialCount()))
        renderer.SetMaterialAt(instanceID, static_cast<int32_t>(slot));
}

int32_t GetRendererMaterialSlot(const Renderer& renderer, uint32_t slot)
{
    return slot < static_cast<uint32_t>(renderer.GetMaterialCount()) ? renderer.GetMaterial(static_cast<int32_t>(slot))
                                                                     : 0;
}

float GetRendererReceiveShadowsValue(const Renderer& renderer)
{
    return renderer.GetReceiveShadows() ? 1.0f : 0.0f;
}

void SetRendererReceiveShadowsValue(Renderer& renderer, float value)
{
    renderer.SetReceiveShadows(value < -0.001f || value > 0.001f);
}
