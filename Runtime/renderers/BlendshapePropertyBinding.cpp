/*
 * Connects animation curves to the blend-shape weights of a skinned mesh renderer. GenerateBinding
 * turns a curve attribute into a hash of the channel name, BindValue looks that hash up in the
 * renderer's current mesh and keeps the channel's index in the curve target, and the float getter
 * and setter then use the index without searching again. The index therefore stands for the
 * channel order of the mesh that was set at bind time.
 */
#include "Runtime/renderers/BlendshapePropertyBinding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"

namespace
{
constexpr char kBlendShapePrefix[] = "blendShape.";
constexpr char kWeightsPathPrefix[] = "m_BlendShapeWeights.Array.data[";

SkinnedMeshRenderer* BlendShapeTarget(const CurveTarget& target)
{
    return ObjectCast<SkinnedMeshRenderer>(target.target);
}

// The bound channel index; an index that came from elsewhere than BindValue
// is still checked against the renderer's channels by the renderer.
int32_t BoundIndex(const CurveTarget& target)
{
    // The address field carries a small integer, not a pointer, so it must not be dereferenced.
    // Channel 0 is stored as a null address, so null does not mean unbound.
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(target.address));
}
} // namespace

float BlendshapePropertyBinding::GetFloatValue(const CurveTarget& target) const
{
    SkinnedMeshRenderer* renderer = BlendShapeTarget(target);
    const int32_t index = BoundIndex(target);
    if (renderer == nullptr || index < 0)
        return 0.0f;
    return renderer->GetBlendShapeWeight(static_cast<uint32_t>(index));
}

void BlendshapePropertyBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    if (SkinnedMeshRenderer* renderer = BlendShapeTarget(target))
        renderer->SetBlendShapeWeight(BoundIndex(target), value);
}

bool BlendshapePropertyBinding::GenerateBinding(const core::string& attribute, bool isObjectReference,
                                                GenericBinding& out) const
{
    const size_t prefix = sizeof(kBlendShapePrefix) - 1;
    if (isObjectReference || attribute.size() < prefix ||
        std::strncmp(attribute.c_str(), kBlendShapePrefix, prefix) != 0)
        return false;
    // The prefix is left out of the hash: "blendShape.smile" stores the CRC of "smile". BindValue
    // compares this value with the nameHash of the mesh's channels, so both must be computed
    // alike.
    out.attribute = Crc32End(Crc32Update(Crc32Begin(), attribute.c_str() + prefix, attribute.size() - prefix));
    return true;
}

// Answers null and leaves inOut untouched when the target is no skinned mesh renderer, has no mesh
// or has no channel with the hash.
const RuntimeClassInfo* BlendshapePropertyBinding::BindValue(Object& target, const GenericBinding& binding,
                                                             CurveTarget& inOut) const
{
    SkinnedMeshRenderer* renderer = ObjectCast<SkinnedMeshRenderer>(&target);
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetBlendShapeChannelCount() == 0)
        return nullptr;
    const std::vector<MeshBlendShapeChannel>& channels = mesh->GetBlendShapes().channels;
    for (size_t i = 0; i < channels.size(); ++i)
    {
        // The first match wins, so of two channels with equal hashes the lower index is bound.
        if (channels[i].nameHash == binding.attribute)
        {
            inOut.address = reinterpret_cast<void*>(static_cast<intptr_t>(i));
            return GetMessageParameterClass(kMessageParameterFloat);
        }
    }
    return nullptr;
}

core::string BlendshapePropertyBinding::SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const
{
    const size_t prefix = sizeof(kWeightsPathPrefix) - 1;
    if (path == nullptr || std::strncmp(path, kWeightsPathPrefix, prefix) != 0)
        return core::string();
    errno = 0;
    char* end = nullptr;
    const long index = std::strtol(path + prefix, &end, 10);
    // strtol reports a missing number by leaving end at the start and an overflow through errno,
    // which is why errno is cleared first.
    if (end == path + prefix || errno != 0)
        return core::string();
    SkinnedMeshRenderer* renderer = ObjectCast<SkinnedMeshRenderer>(&target);
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr || index >= static_cast<long>(mesh->GetBlendShapeChannelCount()))
        return core::string();
    core::string result(kBlendShapePrefix);
    if (index >= 0)
        result += mesh->GetBlendShapes().channels[static_cast<size_t>(index)].name.c_str();
    return result;
}

core::string BlendshapePropertyBinding::CurveAttributeToSerializedPath(const GenericBinding& binding) const
{
    core::string result(kWeightsPathPrefix);
    result += std::to_string(binding.attribute).c_str();
    result += "]";
    return result;
}
