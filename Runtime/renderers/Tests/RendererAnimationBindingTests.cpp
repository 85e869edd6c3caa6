/*
 * Checks how a text curve path becomes a write on a renderer. The path parsers are tried on their
 * own first, then the binding objects: GenerateBinding recognises a path, BindValue ties it to a
 * renderer through a CurveTarget, and the get and set calls then work from that target alone, so
 * the three steps must run in this order. Later tests put recorders in the global ModuleRegistry
 * slots to see which bindings the renderer classes register and which emission colours reach the
 * GI module, and each slot gets its earlier value back afterwards.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/AnimationBindingRecorder.h"
#include "Runtime/renderers/RendererAnimationBindings.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"

namespace
{
// Has no members of its own: RenderersFixture does the set-up, and the subclass gives these tests
// a suite name.
class RendererBindingTest : public RenderersFixture
{
};

TEST_F(RendererBindingTest, MaterialPropertyPaths)
{
    struct Case
    {
        const char* path;
        bool accepted;
        uint32_t attribute;
    };
    // The accepted rows share the low 28 bits, 0xDAF8B71, and differ in the top four. Bits 28 and
    // 29 hold the component, bit 30 marks a colour letter and bit 31 a path without a component.
    // So ".g" is component 1 plus the colour bit, 0x5, while ".w" is component 3 without it, 0x3.
    // Two letters, an unknown letter or a wrong prefix are refused.
    const Case cases[] = {
        {"material._Color.g", true, 0x5DAF8B71u}, {"material._Color.r", true, 0x4DAF8B71u},
        {"material._Color.x", true, 0x0DAF8B71u}, // same property and component, no colour bit
        {"material._Color.w", true, 0x3DAF8B71u}, {"material._Color", true, 0x8DAF8B71u},
        {"material._Color.rg", false, 0},         {"material._Color.q", false, 0},
        {"materials._Color", false, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t attribute = 0;
        EXPECT_EQ(c.accepted, ParseRendererMaterialPropertyPath(core::string(c.path), false, attribute)) << c.path;
        // The output is compared on success only, so the parser is free to leave anything in it
        // when it refuses a path.
        if (c.accepted)
        {
            EXPECT_EQ(c.attribute, attribute) << c.path;
        }
    }
    uint32_t attribute = 0;
    // The same path passes in the table above with false, so the flag alone causes this refusal.
    // Slot paths are the reverse and are parsed with true.
    EXPECT_FALSE(ParseRendererMaterialPropertyPath(core::string("material._Color"), true, attribute))
        << "object-reference curves are refused";
}

TEST_F(RendererBindingTest, MaterialSlotsAndReceiveShadows)
{
    struct Case
    {
        const char* path;
        bool accepted;
        uint32_t slot;
    };
    // The index must be zero or more, the closing bracket must be there, and the array member must
    // be "data": "size[1]" has a good index and still fails.
    const Case cases[] = {
        {"m_Materials.Array.data[2]", true, 2},   {"m_Materials.Array.data[-1]", false, 0},
        {"m_Materials.Array.data[-7]", false, 0}, {"m_Materials.Array.data[3", false, 0},
        {"m_Materials.Array.size[1]", false, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t slot = 0;
        EXPECT_EQ(c.accepted, ParseRendererMaterialSlotPath(core::string(c.path), true, slot)) << c.path;
        if (c.accepted)
        {
            EXPECT_EQ(c.slot, slot);
        }
    }

    TestMeshRenderer& renderer = AddRendererObject("A");
    renderer.SetMaterialCount(2);
    // With two materials the valid slots are 0 and 1, so slot 2 is one past the end. The write is
    // dropped, the read gives 0, and the count stays at 2, which shows that an animated slot never
    // grows the array.
    SetRendererMaterialSlot(renderer, 2, 55);
    EXPECT_EQ(0, GetRendererMaterialSlot(renderer, 2));
    EXPECT_EQ(2, renderer.GetMaterialCount());
    SetRendererMaterialSlot(renderer, 1, 55);
    EXPECT_EQ(55, GetRendererMaterialSlot(renderer, 1));

    EXPECT_EQ(1.0f, GetRendererReceiveShadowsValue(renderer));
    // The float is turned into a flag by its distance from zero, not by its sign: 0.0005 is close
    // enough to count as off, while -0.5 counts as on. Reading back gives 0 or 1, not the number
    // written.
    SetRendererReceiveShadowsValue(renderer, 0.0005f);
    EXPECT_EQ(0.0f, GetRendererReceiveShadowsValue(renderer));
    SetRendererReceiveShadowsValue(renderer, -0.5f);
    EXPECT_TRUE(renderer.GetReceiveShadows());
}
} // namespace

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/shaders/Material.h"

namespace
{
// The binding objects end to end: a curve path is recognised, bound to the
// renderer, then written and read every frame.
TEST_F(RendererBindingTest, BindingObjectsDriveSlotsAndMaterialProperties)
{
    // Names are interned for binding once the engine's name table exists.
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    TestMeshRenderer& renderer = AddRendererObject("animated");
    auto* material = NewTestObject<Material>();
    // Each component has its own value, so a read from the wrong component or the wrong property
    // can't match by accident.
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf{0.1f, 0.2f, 0.3f, 0.4f});
    material->SetColor(FastPropertyName("_TintColor"), ColorRGBAf{0.5f, 0.6f, 0.7f, 0.8f});
    material->SetFloat(FastPropertyName("_Glossiness"), 0.6f);
    // Slot 0 gets the material here and slot 1 stays unset, so that finding the material in slot 1
    // later proves the binding wrote it.
    renderer.SetMaterialCount(2);
    renderer.SetMaterialAt(material->GetInstanceID(), 0);

    const RendererAnimationBinding& slots = GetRendererAnimationBinding();
    GenericBinding slotBinding;
    // A slot holds an object reference, so a float curve on the same path is refused. Only the
    // second call, with true, produces a binding to use.
    EXPECT_FALSE(slots.GenerateBinding(core::string("m_Materials.Array.data[1]"), false, slotBinding));
    ASSERT_TRUE(slots.GenerateBinding(core::string("m_Materials.Array.data[1]"), true, slotBinding));
    CurveTarget slotTarget;
    slotTarget.target = &renderer;
    // BindValue returns the class of the animated value, which for a slot is Material. It also
    // completes slotTarget, the only thing the set and get calls below receive.
    EXPECT_EQ(slots.BindValue(renderer, slotBinding, slotTarget), Material::GetClassInfoStatic());
    slots.SetPPtrValue(slotTarget, material->GetInstanceID());
    // Read once from the renderer and once through the binding, so a setter and getter that agreed
    // on a wrong slot would still be caught.
    EXPECT_EQ(renderer.GetMaterial(1), material->GetInstanceID());
    EXPECT_EQ(slots.GetPPtrValue(slotTarget), material->GetInstanceID());

    const RendererMaterialAnimationBinding& properties = GetRendererMaterialAnimationBinding();
    struct Case
    {
        const char* path;
        float before;
        float written;
    };
    // The starting values come from the material above: ".g" is the second part of _Color, 0.2,
    // and ".w" the fourth part of _TintColor, 0.8. _Glossiness is a plain float and takes no
    // suffix.
    const Case cases[] = {
        {"material._Color.g", 0.2f, 0.25f},
        {"material._TintColor.w", 0.8f, 0.5f},
        {"material._Glossiness", 0.6f, 0.7f},
    };
    // One component per property: the renderer's own vector starts from zeros.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        GenericBinding binding;
        ASSERT_TRUE(properties.GenerateBinding(core::string(c.path), false, binding));
        CurveTarget target;
        target.target = &renderer;
        ASSERT_NE(properties.BindValue(renderer, binding, target), nullptr);
        // Nothing has been written for this property yet, so the read falls back to the material.
        // After SetFloatValue the same call must prefer the renderer's own value.
        EXPECT_FLOAT_EQ(properties.GetFloatValue(target), c.before) << "from the material";
        properties.SetFloatValue(target, c.written);
        EXPECT_FLOAT_EQ(properties.GetFloatValue(target), c.written) << "from the renderer's own values";
        // The sheet's content hash follows the write, or batching would merge
        // renderers whose animated values differ.
        ShaderPropertySheet rehashed(*renderer.GetCustomProperties());
        // Hashes are recomputed on a copy, which leaves the live sheet's stored hash as the write
        // left it. Hashing the live sheet instead would hide a hash that had gone stale.
        rehashed.ComputeHashes();
        EXPECT_EQ(rehashed.ContentHash(), renderer.GetCustomProperties()->ContentHash());
    }
    EXPECT_FLOAT_EQ(material->GetColor(FastPropertyName("_Color")).g, 0.2f) << "the shared material is untouched";
    GenericBinding missing;
    // GenerateBinding sees only the text, so a property no material has is still a well-formed
    // path. Binding works too, and the value reads as 0.
    ASSERT_TRUE(properties.GenerateBinding(core::string("material._NotOnAnyMaterial.x"), false, missing));
    CurveTarget nowhere;
    nowhere.target = &renderer;
    ASSERT_NE(properties.BindValue(renderer, missing, nowhere), nullptr);
    EXPECT_EQ(properties.GetFloatValue(nowhere), 0.0f);
    DestroyObject(material);
}
} // namespace

#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/TrailRenderer.h"

namespace
{
TEST_F(RendererBindingTest, ClassSetUpRegistersTheThreeBindingsWithTheAnimationModule)
{
    Renderer::PostInitializeClass(); // without the module: nothing, no crash
    AnimationBindingRecorder recorder;
    IAnimation* previous = ModuleRegistry::Animation();
    ModuleRegistry::SetAnimation(&recorder);
    Renderer::PostInitializeClass();
    // The slot is restored before the first ASSERT. A failed ASSERT leaves the function at once,
    // and the registry would then keep a pointer to a recorder that is gone from the stack.
    ModuleRegistry::SetAnimation(previous);
    // The entries are indexed below, so a wrong count has to end the test here. Their order is
    // part of the check.
    ASSERT_EQ(recorder.registered.size(), 3u);
    EXPECT_EQ(recorder.registered[0].classInfo, Renderer::GetClassInfoStatic());
    EXPECT_EQ(recorder.registered[0].customType, 21);
    EXPECT_EQ(recorder.registered[0].binding, &GetRendererAnimationBinding());
    EXPECT_EQ(recorder.registered[1].customType, 22);
    EXPECT_EQ(recorder.registered[1].binding, &GetRendererMaterialAnimationBinding());
    EXPECT_EQ(recorder.registered[2].classInfo, Renderer::GetClassInfoStatic());
    EXPECT_EQ(recorder.registered[2].customType, 26);

    // Type 26 serves "m_ReceiveShadows" as a float curve, nothing else.
    const IAnimationBinding& table = *recorder.registered[2].binding;
    TestMeshRenderer& renderer = AddRendererObject("A");
    GenericBinding binding;
    EXPECT_FALSE(table.GenerateBinding(core::string("m_CastShadows"), false, binding));
    EXPECT_FALSE(table.GenerateBinding(core::string("m_ReceiveShadows"), true, binding));
    ASSERT_TRUE(table.GenerateBinding(core::string("m_ReceiveShadows"), false, binding));
    CurveTarget target;
    target.target = &renderer;
    EXPECT_EQ(table.BindValue(renderer, binding, target), GetMessageParameterClass(kMessageParameterFloat));
    EXPECT_EQ(table.GetFloatValue(target), 1.0f);
    // Goes through the same threshold as the direct setter: 0.0005 switches shadows off and reads
    // back as 0, and 0.5 switches them on.
    table.SetFloatValue(target, 0.0005f);
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(table.GetFloatValue(target), 0.0f);
    table.SetFloatValue(target, 0.5f);
    EXPECT_TRUE(renderer.GetReceiveShadows());
}

// Line (29) and trail (30) renderers animate their width multiplier; a write
// goes to a private copy of parameters a job still reads.
TEST_F(RendererBindingTest, LineAndTrailWidthMultipliersBindForTheirClasses)
{
    AnimationBindingRecorder recorder;
    IAnimation* previous = ModuleRegistry::Animation();
    ModuleRegistry::SetAnimation(&recorder);
    // The order of these two calls fixes the recorder's entries: index 0 is the line binding and
    // index 1 the trail binding. The loop below picks its renderer by the same index.
    LineRenderer::PostInitializeClass();
    TrailRenderer::PostInitializeClass();
    ModuleRegistry::SetAnimation(previous);
    ASSERT_EQ(recorder.registered.size(), 2u);
    EXPECT_EQ(recorder.registered[0].classInfo, LineRenderer::GetClassInfoStatic());
    EXPECT_EQ(recorder.registered[0].customType, 29);
    EXPECT_EQ(recorder.registered[1].classInfo, TrailRenderer::GetClassInfoStatic());
    EXPECT_EQ(recorder.registered[1].customType, 30);

    auto* line = NewTestObject<LineRenderer>();
    auto* trail = NewTestObject<TrailRenderer>();
    for (size_t i = 0; i < 2; ++i)
    {
        Renderer& renderer = i == 0 ? static_cast<Renderer&>(*line) : static_cast<Renderer&>(*trail);
        const IAnimationBinding& binding = *recorder.registered[i].binding;
        GenericBinding generic;
        ASSERT_TRUE(binding.GenerateBinding(core::string("m_Parameters.widthMultiplier"), false, generic)) << i;
        CurveTarget target;
        target.target = &renderer;
        ASSERT_NE(binding.BindValue(renderer, generic, target), nullptr) << i;
        EXPECT_EQ(binding.GetFloatValue(target), 1.0f) << i;
        // Taken before the write, because GetParameters may return a different block after it.
        const LineParameters* before = i == 0 ? &line->GetParameters() : &trail->GetParameters();
        // The extra reference makes the block shared, which forces the write to copy it first. The
        // renderer then reads 2.5 while the old block still holds 1.0.
        const_cast<LineParameters*>(before)->AddRef(); // a job still reads it
        binding.SetFloatValue(target, 2.5f);
        EXPECT_EQ(binding.GetFloatValue(target), 2.5f) << i;
        EXPECT_EQ(before->widthMultiplier, 1.0f) << i;
        // Gives back the reference taken above. It may be the last one, so the old block must not
        // be read after this.
        const_cast<LineParameters*>(before)->Unref(kMemBaseObject);
    }
    DestroyObject(line);
    DestroyObject(trail);
}
} // namespace

#include "Runtime/Mono/IEnlighten.h"

namespace
{
// Stands in for the GI module and keeps the emission calls in the order they arrive. The other
// overrides do nothing, so only SetRendererEmission leaves a trace.
class EmissionRecorder final : public IEnlighten
{
public:
    bool SetRendererEmission(Renderer* renderer, const ColorRGBAf& colour) override
    {
        calls.push_back({renderer, colour});
        return true;
    }
    bool MarkRendererAlbedoDirty(int32_t) override { return false; }
    void LoadSceneGIData(const VeltoScene&) override {}
    void UpdateFromSceneMapping(const core::string&) override {}
    void MarkAllSystemsAlbedoDirty() override {}

    struct Call
    {
        Renderer* renderer;
        ColorRGBAf colour;
    };
    std::vector<Call> calls;
};

// Installs the recorder in the registry slot for the test's lifetime.
class ScopedEnlighten
{
public:
    explicit ScopedEnlighten(IEnlighten* module)
        : m_Previous(ModuleRegistry::Enlighten())
    {
        // The initialiser has already read the old module by now, so the destructor can put it
        // back.
        ModuleRegistry::SetEnlighten(module);
    }
    ~ScopedEnlighten() { ModuleRegistry::SetEnlighten(m_Previous); }

private:
    IEnlighten* m_Previous;
};

// An animated emission colour reaches the realtime GI once per sample, when
// its blue component is written (red and green come first), and only for
// renderers with a realtime lightmap.
TEST_F(RendererBindingTest, AnimatedEmissionBlueReachesTheRealtimeGIOncePerSample)
{
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    const RendererMaterialAnimationBinding& properties = GetRendererMaterialAnimationBinding();
    // Makes a new binding and target for each path and returns the target by value. It uses EXPECT
    // because the ASSERT macros need a function that returns void.
    const auto bind = [&](Renderer& renderer, const char* path)
    {
        GenericBinding binding;
        EXPECT_TRUE(properties.GenerateBinding(core::string(path), false, binding)) << path;
        CurveTarget target;
        target.target = &renderer;
        EXPECT_NE(properties.BindValue(renderer, binding, target), nullptr) << path;
        return target;
    };
    // One sample of an "r, g, b, a" colour curve on the renderer.
    const auto sample = [&](Renderer& renderer, const char* property, float r, float g, float b, float a)
    {
        // For "_EmissionColor" the prefix is "material._EmissionColor.", and the loop adds one
        // letter at a time. The letter order matters: red and green must be stored before blue
        // sends the colour.
        const std::string prefix = std::string("material.") + property + ".";
        const float values[4] = {r, g, b, a};
        const char letters[4] = {'r', 'g', 'b', 'a'};
        for (int i = 0; i < 4; ++i)
            properties.SetFloatValue(bind(renderer, (prefix + letters[i]).c_str()), values[i]);
    };

    TestMeshRenderer& lit = AddRendererObject("lit");
    // The two indices are neighbours on either side of a limit: 0xFFFD counts as having a realtime
    // lightmap and 0xFFFE does not.
    lit.GetRendererData().settings.realtimeLightmapIndex = 0xFFFD;
    TestMeshRenderer& unlit = AddRendererObject("unlit");
    unlit.GetRendererData().settings.realtimeLightmapIndex = 0xFFFE;

    // No GI module in the slot: the samples only reach the renderer.
    sample(lit, "_EmissionColor", 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FLOAT_EQ(properties.GetFloatValue(bind(lit, "material._EmissionColor.b")), 0.3f);

    EmissionRecorder recorder;
    // Declared after the recorder, so it is destroyed first and the registry lets go of the
    // recorder while it still exists. This holds when an ASSERT ends the test early too.
    ScopedEnlighten installed(&recorder);
    sample(lit, "_EmissionColor", 0.5f, 0.25f, 0.125f, 1.0f);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].renderer, &lit);
    // These values are exact in binary, so plain equality works. Alpha is not compared, as it is
    // written only after blue has sent the colour.
    EXPECT_EQ(recorder.calls[0].colour.r, 0.5f);
    EXPECT_EQ(recorder.calls[0].colour.g, 0.25f);
    EXPECT_EQ(recorder.calls[0].colour.b, 0.125f);
    sample(lit, "_EmissionColor", 0.0f, 0.0f, 0.75f, 1.0f);
    ASSERT_EQ(recorder.calls.size(), 2u) << "one call per sample";
    EXPECT_EQ(recorder.calls[1].colour.b, 0.75f);

    // Emptied so that the final check counts only the writes below.
    recorder.calls.clear();
    // Red or alpha alone, another colour and a renderer without a realtime
    // lightmap never reach it.
    properties.SetFloatValue(bind(lit, "material._EmissionColor.r"), 0.9f);
    properties.SetFloatValue(bind(lit, "material._EmissionColor.a"), 0.9f);
    sample(lit, "_Color", 0.1f, 0.2f, 0.3f, 0.4f);
    sample(unlit, "_EmissionColor", 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_TRUE(recorder.calls.empty());
}
} // namespace
