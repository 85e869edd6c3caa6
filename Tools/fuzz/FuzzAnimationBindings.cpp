// The texts a legacy clip's float curves bind by: the transform path below the
// animated object, the class, and the attribute (a field's dotted path, a
// material attribute such as "[1]._Color.r" or "_MainTex.offset.x", a
// renderer's "material._Color.a", "m_Materials.Array.data[2]" or
// "m_ReceiveShadows"). The input is a sequence of curves, each a class byte
// (its value modulo the number of classes below), the path up to a line
// break, and the attribute up to the next; the first byte picks the sampling
// time. The clip plays on a small hierarchy with mesh renderers of two
// material slots, and is sampled; the hierarchy is destroyed again after each
// input. The renderer's own readers of those paths are asked about each
// attribute too.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/RendererAnimationBindings.h"
#include "Runtime/services/BatchDeletion.h"
#include "Runtime/services/ComponentAddition.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Transform.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
constexpr size_t kMaxCurves = 64;

void FuzzStartAnimationWorld()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    FuzzInitializeEngine();
    if (StartHeadlessEngine() == nullptr)
        std::abort();
    // Destroyed objects are freed at once, on this thread: a use after free
    // shows with the input that causes it.
    StopBatchDeleteThread();
}

const RuntimeClassInfo* FuzzCurveClass(uint8_t selector)
{
    switch (selector % 5)
    {
    case 0:
        return GameObject::GetClassInfoStatic();
    case 1:
        return Transform::GetClassInfoStatic();
    case 2:
        return Material::GetClassInfoStatic();
    case 3:
        return Renderer::GetClassInfoStatic();
    default:
        return MeshRenderer::GetClassInfoStatic();
    }
}

// The text up to the next line break (or the end), which it passes.
std::string FuzzLine(FuzzInput& input)
{
    std::string text;
    while (input.Size() > 0)
    {
        const char c = static_cast<char>(input.Byte());
        if (c == '\n')
            break;
        text.push_back(c);
    }
    return text;
}

GameObject* FuzzChild(const char* name, GameObject& parent, bool withRenderer)
{
    GameObject* child = withRenderer ? CreateGameObjectWithComponents(name, {"Transform", "MeshRenderer"})
                                     : CreateGameObjectWithComponents(name, {"Transform"});
    if (child != nullptr)
        child->GetTransform()->SetParent(parent.GetTransform(), 0);
    return child;
}

void FuzzGiveMaterialSlots(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return;
    if (auto* renderer = static_cast<Renderer*>(gameObject->FindComponentOfType(Renderer::GetClassInfoStatic())))
        renderer->SetMaterialCount(2);
}

// The renderer's readers of the same texts: what they accept stays in range.
void FuzzRendererPathReaders(const std::string& attribute)
{
    const core::string text(attribute.c_str(), attribute.size());
    uint32_t slot = 0;
    if (ParseRendererMaterialSlotPath(text, true, slot) && slot > 0x7FFFFFFFu)
        std::abort();
    uint32_t word = 0;
    (void)ParseRendererMaterialPropertyPath(text, false, word);
    GenericBinding binding;
    (void)GetRendererAnimationBinding().GenerateBinding(text, true, binding);
    (void)GetRendererMaterialAnimationBinding().GenerateBinding(text, false, binding);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzStartAnimationWorld();
    FuzzInput input(data, size);
    dynamic_array<int32_t> materialsBefore(kMemTempAlloc);
    FindInstanceIDsOfType(Material::GetClassInfoStatic(), materialsBefore, true);
    const float time = static_cast<float>(input.Byte()) / 128.0f;

    GameObject* root = CreateGameObjectWithComponents("Root", {"Transform", "MeshRenderer"});
    if (root == nullptr)
        std::abort();
    GameObject* arm = FuzzChild("Arm", *root, true);
    if (arm != nullptr)
        FuzzChild("Hand", *arm, false);
    FuzzChild("Two Words", *root, true);
    FuzzChild("Arm", *root, false);
    FuzzGiveMaterialSlots(root);
    FuzzGiveMaterialSlots(arm);

    auto* clip = static_cast<AnimationClip*>(
        Object::Produce(AnimationClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->SetName("fuzz");
    clip->SetLegacy(true);
    AnimationCurve curve;
    curve.InsertKey(Keyframe(0.0f, 0.25f));
    curve.InsertKey(Keyframe(1.0f, 1.5f));
    for (size_t i = 0; i < kMaxCurves && input.Size() > 0; ++i)
    {
        const RuntimeClassInfo* classInfo = FuzzCurveClass(input.Byte());
        const std::string path = FuzzLine(input);
        const std::string attribute = FuzzLine(input);
        FuzzRendererPathReaders(attribute);
        clip->AddFloatCurve(curve, path.c_str(), classInfo, attribute.c_str());
    }
    clip->OnLoaded(0);

    auto* animation = static_cast<Animation*>(
        Object::Produce(Animation::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    animation->Reset();
    animation->m_PlayAutomatically = false;
    animation->m_Animations.push_back(PPtr<AnimationClip>(clip));
    animation->m_Animation = PPtr<AnimationClip>(clip);
    root->AddComponentInternal(animation);
    animation->OnLoaded(0);
    animation->Play("fuzz", kStopAll);
    if (AnimationState* state = animation->GetState("fuzz"))
        state->SetTime(time);
    animation->SampleAnimation();

    const InstanceID clipID = clip->GetInstanceID();
    DestroyObjectWithRules(root, true);
    if (Object* left = FindInstanceIDInMemory(clipID))
        DestroyObject(left);
    // The renderers' own instances of their materials, made by material curves.
    dynamic_array<int32_t> materials(kMemTempAlloc);
    FindInstanceIDsOfType(Material::GetClassInfoStatic(), materials, true);
    for (int32_t id : materials)
    {
        if (std::binary_search(materialsBefore.begin(), materialsBefore.end(), id))
            continue;
        if (Object* material = FindInstanceIDInMemory(id))
            DestroyObject(material);
    }
    return 0;
}
