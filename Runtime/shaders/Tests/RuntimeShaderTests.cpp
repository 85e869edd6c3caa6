/*
 * Exercises the shader runtime from serialized form to applied state: render path and queue
 * selection, removal of unsupported passes, fallback to the default runtime, render state
 * evaluation and caching, shader lookup by name, and creation of sub programs. A typical test
 * builds a serialized form with the fixture helpers, turns it into a shader with NewShader, then
 * inspects the resulting runtime, the captured log or the calls recorded by the test device.
 * Variants that fail at draw time go through RuntimePass::Apply first, and the shader's runtime is
 * checked after Shader::ProcessPendingFixups. The mapper, the global apply context and the default
 * runtime are shared state, so the order of set-up and checks within a test matters.
 */
#include "Runtime/shaders/RuntimeShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/GpuProgramBlob.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/SerializedShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderSubProgram.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"
#include "Runtime/shaders/Tests/ShaderTestDevice.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"

namespace
{
// A namespace-scope object, so its constructor hands over the class's registration function during
// static initialization, before a test body can ask for a mapper.
const TestClassRegistration s_RegisterScriptMapper(&ScriptMapper::RegisterClass);

// The index into the path table is the render path and the value is the sub shader that serves it,
// or -1 for none. With FORWARDBASE then DEFERRED, sub shader 0 takes path 2, and path 4 stays -1
// although sub shader 1 could serve it, because a lower path is already served earlier. With the
// two swapped, both entries are filled: path 4 gets 0 and path 2 gets 1. VERTEX after FORWARDBASE
// keeps its entry since path 0 is below path 2.
TEST_F(RuntimeShaderTest, RenderPathsGoToTheFirstSubShaderUnlessALowerPathIsServedEarlier)
{
    struct
    {
        std::vector<const char*> modes;
        std::vector<int32_t> expectedPaths; // entries 0..5
    } const cases[] = {
        {{"FORWARDBASE", "VERTEX"}, {1, -1, 0, -1, -1, -1}},
        {{"DEFERRED", "FORWARDBASE"}, {-1, -1, 1, -1, 0, -1}},
        {{"FORWARDBASE", "DEFERRED"}, {-1, -1, 0, -1, -1, -1}},
        {{""}, {0, -1, 0, -1, -1, -1}},
    };
    for (const auto& entry : cases)
    {
        std::vector<SerializedSubShader> subs;
        // One pass per sub shader, so the position of a mode in the list is also the sub shader
        // index expected in the table.
        for (const char* mode : entry.modes)
            subs.push_back(MakeSubShader({MakePass(mode)}));
        Shader* shader = NewShader(Form("Paths", subs));
        ASSERT_TRUE(shader->IsSupported());
        const ShaderLab::RuntimeShader* runtime = shader->GetRuntime();
        EXPECT_EQ(std::vector<int32_t>(runtime->m_PathTable, runtime->m_PathTable + 6), entry.expectedPaths)
            << entry.modes[0];
        if (entry.modes[0][0] == '\0')
        {
            // Mask 5 is 1 + 4, that is bits 0 and 2, the same two paths whose table entries are 0
            // in this case. The one sub shader serves both.
            EXPECT_EQ(runtime->m_SubShaders[0]->m_PathMask, 5);
        }
    }
}

// A queue is a known name, matched without regard to case, plus an optional signed offset:
// "transparent-100" gives 3000 - 100 = 2900. A bare number, an unknown name or a sign without
// digits is refused. The range check applies to the sum, not just to the offset:
// Overlay+2147483000 would be 2147487000, above the int32 maximum of 2147483647, while
// Background-2147483648 is accepted because 1000 brings it back into range at -2147482648.
TEST(RenderQueueTest, NamesWithOffsetsParseAndOthersFail)
{
    struct
    {
        const char* text;
        bool parses;
        int32_t value;
    } const cases[] = {
        {"Transparent+1", true, 3001},
        {"transparent-100", true, 2900},
        {"Geometry+1", true, 2001},
        {"Overlay", true, 4000},
        {"AlphaTest", true, 2450},
        {"Geometry-", false, 0},
        {"2500", false, 0},
        {"Opaque", false, 0},
        {"Geometry+99999999999", false, 0},
        {"Overlay+2147483000", false, 0},
        // The largest and smallest numbers the reader holds: refused before
        // the queue's value is added to them.
        {"Overlay+9223372036854775807", false, 0},
        {"Background-9223372036854775808", false, 0},
        {"Background-2147483648", true, -2147482648},
    };
    for (const auto& entry : cases)
    {
        int32_t value = 0;
        EXPECT_EQ(ShaderLab::ParseRenderQueue(entry.text, value), entry.parses) << entry.text;
        // The output value is checked just for texts that parse. What a refused text leaves in it
        // is not part of what this test fixes.
        if (entry.parses)
        {
            EXPECT_EQ(value, entry.value) << entry.text;
        }
    }
}

// The load goes on after a bad queue tag. The number 2000 alone would not prove that, since it is
// also what plain "Geometry" means, so the log message is checked too.
TEST_F(RuntimeShaderTest, AnUndefinedQueueIsLoggedAndTheDefaultStays)
{
    ScopedLogCapture log;
    SerializedSubShader sub = MakeSubShader({MakePass("")});
    // The tag is written into the sub shader directly, keyed by the registry's fixed queue ID, and
    // both key and value are interned IDs rather than strings.
    sub.m_Tags.tags[ShaderTagRegistry::FixedIDs().queue] = ShaderTagRegistry::Intern("Geometry-");
    Shader* shader = NewShader(Form("Queued", {sub}));
    EXPECT_EQ(shader->GetRuntime()->GetRenderQueue(), 2000);
    EXPECT_TRUE(log.Contains("Shader Queued uses undefined Queue: 'Geometry-'"));
}

// Forward base and add passes stand or fall together within a sub shader. The first sub shader has
// nothing else and disappears, the second keeps its shadow caster, and the third has no forward
// pass and is untouched, which leaves two.
TEST_F(RuntimeShaderTest, AnUnsupportedForwardAddPassRemovesEveryForwardPass)
{
    ScopedLogCapture log;
    Shader* shader = NewShader(
        Form("Lit", {MakeSubShader({MakePass("FORWARDBASE"), MakePass("FORWARDADD", true)}),
                     MakeSubShader({MakePass("FORWARDBASE"), MakePass("SHADOWCASTER"), MakePass("FORWARDADD", true)}),
                     MakeSubShader({MakePass("VERTEX")})}));
    const ShaderLab::RuntimeShader* runtime = shader->GetRuntime();
    ASSERT_EQ(runtime->m_SubShaders.size(), 2u);
    EXPECT_EQ(runtime->m_SubShaders[0]->m_Passes.size(), 1u);
    // Pass indices refer to the list after removal: the shadow caster was the pass at index 1 in
    // the form and moves to 0 once the forward passes are gone.
    EXPECT_EQ(runtime->m_SubShaders[0]->m_ShadowCasterPass, 0);
    // The whole console text is compared, so this also proves that the second sub shader, which
    // lost its forward passes but survived, adds no message.
    EXPECT_EQ(log.ConsoleText(), "WARNING: Shader Unsupported: 'Lit' - All passes removed\n");
}

// Unlike the forward case above, losing this sub shader produces no console output, as long as
// another one remains to draw with.
TEST_F(RuntimeShaderTest, AnUnsupportedPassWithoutLightModeDropsItsSubShaderSilently)
{
    ScopedLogCapture log;
    Shader* shader = NewShader(Form("Plain", {MakeSubShader({MakePass("", true)}), MakeSubShader({MakePass("")})}));
    EXPECT_EQ(shader->GetRuntime()->m_SubShaders.size(), 1u);
    EXPECT_EQ(log.ConsoleText(), "");
}

TEST_F(RuntimeShaderTest, AnAllUnsupportedShaderFallsToTheDefaultRuntime)
{
    ScopedLogCapture log;
    Shader* shader = NewShader(Form("Broken", {MakeSubShader({MakePass("", true)})}));
    EXPECT_FALSE(shader->IsSupported());
    // Compared by pointer: the unsupported shader refers to the shared default runtime instead of
    // getting a runtime of its own.
    EXPECT_EQ(shader->GetRuntime(), Shader::GetDefaultRuntime());
    EXPECT_EQ(log.ConsoleText(),
              "ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
              "WARNING: Shader Unsupported: 'Broken' - Setting to default shader.\n");
}

// The pair is treated as a special case just when both offsets are 1. With factor 2 and units 1
// the values pass through, units to depthBias (1) and factor to slopeDepthBias (2.0).
TEST_F(RuntimeShaderTest, ShadowCasterOffsetOneOneBecomesZero)
{
    for (float factor : {1.0f, 2.0f})
    {
        SerializedPass pass = MakePass("SHADOWCASTER");
        pass.m_State.offsetUnits.val = 1.0f;
        pass.m_State.offsetFactor.val = factor;
        Shader* shader = NewShader(Form("Caster", {MakeSubShader({pass})}));
        // No property sheets are passed because the offsets are plain values in the pass; nothing
        // has to be looked up by name.
        const StateDescriptors state =
            shader->GetRuntime()->m_SubShaders[0]->m_Passes[0]->m_State.Evaluate(nullptr, nullptr);
        EXPECT_EQ(state.raster.depthBias, factor == 1.0f ? 0 : 1);
        EXPECT_EQ(state.raster.slopeDepthBias, factor == 1.0f ? 0.0f : 2.0f);
    }
}

// The value is limited to 0..8 while still a float and converted afterwards, so 12.7 gives 8 and
// 4.9 is cut to 4. The order matters because converting NaN or an out-of-range float to an integer
// is undefined behaviour in C++. NaN ends at the lower bound.
TEST_F(RuntimeShaderTest, PropertyBoundStateValuesAreClampedAsFloats)
{
    SerializedPass pass = MakePass("");
    // Naming a property makes the state read its value from the sheet on each Evaluate, so one
    // shader serves all the cases below.
    pass.m_State.zTest.name = FastPropertyName("_ZTest");
    Shader* shader = NewShader(Form("ZTest", {MakeSubShader({pass})}));
    const ShaderLab::RuntimeRenderState& state = shader->GetRuntime()->m_SubShaders[0]->m_Passes[0]->m_State;
    struct
    {
        float value;
        int32_t expected;
    } const cases[] = {
        {12.7f, 8}, {-3.0f, 0},
        {4.9f, 4},  {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e30f, 8}, {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& entry : cases)
    {
        ShaderPropertySheet material;
        material.SetFloat(FastPropertyName("_ZTest"), 0, entry.value);
        EXPECT_EQ(state.Evaluate(&material, nullptr).depth.compare, entry.expected) << entry.value;
    }
    // The widest range needs care of its own: INT32_MAX has no exact float form and rounds up to
    // 2147483648, so a bound compared as a float could let through a value that does not fit.
    EXPECT_EQ(StateValueToInt(3e9f, INT32_MIN, INT32_MAX), INT32_MAX);
}

// State sets are found by a key computed from property values, not from the identity of the sheet.
// Two materials with _SrcBlend 5 therefore share one blend state, and changing one of them to 1
// creates a second.
TEST_F(RuntimeShaderTest, EqualStateValuesShareOneStateSet)
{
    SerializedShader form = Form("Blend", {});
    SerializedProperty property;
    property.m_Name = "_SrcBlend";
    property.m_Type = kSerializedPropertyFloat;
    // Declaring the property in the form is what makes the state cacheable: its name enters
    // m_StatePropertyNames, which the key is computed from, and the pass is not marked as reading
    // undeclared properties.
    form.m_PropInfo.m_Props.push_back(property);
    SerializedPass pass = MakePass("");
    pass.m_State.rtBlend[0].srcBlend.name = FastPropertyName("_SrcBlend");
    form.m_SubShaders.push_back(MakeSubShader({pass}));
    Shader* shader = NewShader(form);
    ShaderLab::RuntimeShader* runtime = shader->GetRuntime();
    ASSERT_EQ(runtime->m_StatePropertyNames.size(), 1u);
    EXPECT_FALSE(runtime->m_SubShaders[0]->m_Passes[0]->m_State.m_ReadsUndeclared);

    // Taken after the shader is built, so blend states created during loading do not count against
    // the expectations.
    const size_t before = m_Device.CountOf(RecordingGfxDevice::kSlot_CreateBlendState);
    ShaderPropertySheet first;
    ShaderPropertySheet second;
    first.SetFloat(FastPropertyName("_SrcBlend"), 0, 5.0f);
    second.SetFloat(FastPropertyName("_SrcBlend"), 0, 5.0f);
    // The key and the sheet go in together and must describe the same values, because a key made
    // from another sheet would file the state set under the wrong values.
    for (ShaderPropertySheet* sheet : {&first, &second})
        runtime->EnsureStateSets(ComputeStateKey(runtime->m_StatePropertyNames, sheet, nullptr), sheet, nullptr);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_CreateBlendState), before + 1);
    second.SetFloat(FastPropertyName("_SrcBlend"), 0, 1.0f);
    runtime->EnsureStateSets(ComputeStateKey(runtime->m_StatePropertyNames, &second, nullptr), &second, nullptr);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_CreateBlendState), before + 2);
}

// The form does not declare _GlobalZWrite, so a key built from declared names could not notice
// when it changes. The pass is flagged instead, and its depth state is worked out again on each
// Apply.
TEST_F(RuntimeShaderTest, AnUndeclaredPropertyIsEvaluatedAtEveryApplication)
{
    SerializedPass pass = MakePass("");
    pass.m_State.zWrite.name = FastPropertyName("_GlobalZWrite");
    Shader* shader = NewShader(Form("Undeclared", {MakeSubShader({pass})}));
    ShaderLab::RuntimePass* runtimePass = shader->GetRuntime()->m_SubShaders[0]->m_Passes[0];
    EXPECT_TRUE(runtimePass->m_State.m_ReadsUndeclared);
    // A reference to the shared context, not a copy, so the value set in the loop goes straight
    // into the global sheet that Apply reads. The material sheet stays empty, leaving the global
    // value to decide.
    PassApplyContext& context = *GetGlobalPassApplyContext();
    ShaderPropertySheet material;
    const size_t before = m_Device.CountOf(RecordingGfxDevice::kSlot_CreateDepthState);
    for (float value : {0.0f, 1.0f})
    {
        context.globalSheet->SetFloat(FastPropertyName("_GlobalZWrite"), 0, value);
        ShaderLab::RuntimePass::Apply(runtimePass, 0, &material, context, shader, nullptr, nullptr);
        const std::vector<RecordedGfxCall> sets = m_Device.CallsOf(RecordingGfxDevice::kSlot_SetDepthState);
        ASSERT_FALSE(sets.empty());
        // The recording device keeps call arguments as text. The first one is the state's address
        // in hexadecimal, which is turned back into a pointer here, so the descriptor has to be
        // still alive at this point.
        const auto* desc = reinterpret_cast<const DepthStateDesc*>(std::stoull(sets.back().arguments[0], nullptr, 16));
        EXPECT_EQ(desc->write, value != 0.0f);
    }
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_CreateDepthState), before + 2);
}

// Values for parts that are not in use must not leak into the descriptors. Target 3 asks for
// source factor 2 but still reads 1, and the blend flags stay 0, because the pass does not blend
// its targets separately.
TEST_F(RuntimeShaderTest, BlendAndStencilDescriptorsKeepTheirStartValuesWhereUnused)
{
    SerializedPass pass = MakePass("");
    pass.m_State.rtBlend[0].srcBlend.val = 5.0f;
    pass.m_State.rtBlend[0].destBlend.val = 10.0f;
    pass.m_State.rtBlend[3].srcBlend.val = 2.0f;
    pass.m_State.culling.val = 2.0f;
    pass.m_State.stencilOp.comp.val = 3.0f;
    pass.m_State.stencilOp.pass.val = 2.0f;
    pass.m_State.stencilOpFront.comp.val = 8.0f;
    pass.m_State.stencilOpBack.comp.val = 8.0f;
    Shader* shader = NewShader(Form("State", {MakeSubShader({pass})}));
    const StateDescriptors state =
        shader->GetRuntime()->m_SubShaders[0]->m_Passes[0]->m_State.Evaluate(nullptr, nullptr);
    EXPECT_EQ(state.blend.targets[0].srcColor, 5);
    EXPECT_EQ(state.blend.targets[0].dstColor, 10);
    EXPECT_EQ(state.blend.targets[3].srcColor, 1);
    EXPECT_EQ(state.blend.flags, 0);
    EXPECT_TRUE(state.stencil.enabled);
    // With culling set to 2, the shared stencilOp values (compare 3, pass 2) reach the front face
    // and replace the 8 from stencilOpFront. The back face does not pick them up and reads 8 and
    // 0.
    EXPECT_EQ(state.stencil.frontCompare, 3);
    EXPECT_EQ(state.stencil.frontPass, 2);
    EXPECT_EQ(state.stencil.backCompare, 8);
    EXPECT_EQ(state.stencil.backPass, 0);
}

// A use pass is named by shader and pass joined with a slash. The shader name may contain slashes
// itself, as "Some/Shader" does here.
TEST_F(RuntimeShaderTest, UsePassBorrowsThePassAndAMissingOneDropsTheSubShader)
{
    Shader* source = NewShader(
        Form("Some/Shader", {MakeSubShader({MakePass("", false, "OTHER"), MakePass("", false, "PASSNAME")})}));
    // The source has to be among the dependencies before the user shader is built, since use
    // passes are resolved during that build.
    m_Dependencies.push_back(source);
    SerializedPass use;
    use.m_Type = kSerializedPassUse;
    use.m_UseName = "Some/Shader/PASSNAME";
    SerializedPass missing = use;
    missing.m_UseName = "Some/Shader/NOPE";
    Shader* user = NewShader(Form("User", {MakeSubShader({missing}), MakeSubShader({use})}));
    const ShaderLab::RuntimeShader* runtime = user->GetRuntime();
    ASSERT_EQ(runtime->m_SubShaders.size(), 1u);
    ASSERT_EQ(runtime->m_SubShaders[0]->m_Passes.size(), 1u);
    // Pointer equality shows that the pass is shared, not copied: it belongs to the source shader,
    // and the user must not free it. Index 0 is right because the sub shader with the missing
    // pass, listed first, was dropped.
    EXPECT_EQ(runtime->m_SubShaders[0]->m_Passes[0], source->GetRuntime()->m_SubShaders[0]->m_Passes[1]);
}

// Two routes lead to the same shader: the dependency list stored with a shader, and the mapper's
// global name lookup. Both accept "Diffuse" for "Legacy Shaders/Diffuse".
TEST_F(RuntimeShaderTest, DependenciesResolveByAlternativeNameWhenBakedAndThroughTheMapperOtherwise)
{
    Shader* legacy = NewShader(Form("Legacy Shaders/Diffuse", {MakeSubShader({MakePass("")})}));
    m_Dependencies.push_back(legacy);
    SerializedShader form = Form("Falls", {});
    // The form has no sub shaders, so being supported and having one sub shader below can come
    // just from the fallback.
    form.m_FallbackName = "Diffuse";
    Shader* baked = NewShader(form);
    EXPECT_TRUE(baked->IsSupported());
    EXPECT_EQ(baked->GetRuntime()->m_SubShaders.size(), 1u);

    m_Dependencies.clear();
    Mapper()->AddShader(legacy, "Legacy Shaders/Diffuse");
    for (const char* name : {"Diffuse", " Diffuse", "Legacy Shaders/Diffuse"})
        EXPECT_EQ(ScriptMapper::FindShader(name), legacy) << name;
    // The lookup forgives a leading space and a left-out prefix, as the names above show, but not
    // a difference in case.
    EXPECT_EQ(ScriptMapper::FindShader("diffuse"), nullptr);
    dynamic_array<PPtr<Shader>> recorded;
    Shader::FindDependency("Diffuse", recorded, false);
    // Asked twice on purpose: the recorded list must keep one entry per shader, without
    // duplicates.
    Shader::FindDependency("Diffuse", recorded, false);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].GetInstanceID(), legacy->GetInstanceID());
}

TEST_F(RuntimeShaderTest, OfTwoShadersWithOneNameTheLaterWinsUnlessHidden)
{
    Shader* first = NewShader(Form("Twin", {MakeSubShader({MakePass("")})}));
    Shader* second = NewShader(Form("Twin", {MakeSubShader({MakePass("")})}));
    // The map is ordered by instance ID.
    if (second->GetInstanceID() < first->GetInstanceID())
        std::swap(first, second);
    // Creation order does not guarantee ID order, hence the swap above: from here on, "second" is
    // the one that comes later in the map.
    Mapper()->AddShader(first, "Twin");
    Mapper()->AddShader(second, "Twin");
    EXPECT_EQ(ScriptMapper::FindShader("Twin"), second);
    // Hiding a shader takes it out of name lookup without removing it from the map, so the earlier
    // twin is found again.
    second->SetHideFlags(61);
    EXPECT_EQ(ScriptMapper::FindShader("Twin"), first);
}

// Option bit 25 leaves the shader map out of the stream of a mapper that
// preloads no shaders; a preloading mapper and other transfers keep it.
TEST_F(RuntimeShaderTest, TheShaderMapIsLeftOutUnderItsOptionUnlessShadersArePreloaded)
{
    Shader* shader = NewShader(Form("Mapped", {MakeSubShader({MakePass("")})}));
    ScriptMapper* mapper = Mapper();
    mapper->AddShader(shader, "Mapped");
    const TransferOptions omit = static_cast<TransferOptions>(1u << 25);
    // Writes the whole mapper with the given options and returns the byte count. Comparing sizes
    // shows whether the map was written without depending on the stream's layout.
    const auto size = [mapper](TransferOptions options)
    { return WriteWith([&](DirectBinaryWrite& transfer) { mapper->Transfer(transfer); }, options).size(); };
    const size_t full = size(kTransferNoOptions);
    // The map holds at least its element count, a reference and the name.
    EXPECT_GE(full - size(omit), 4u + 4u + std::strlen("Mapped"));
    mapper->m_PreloadShaders = true;
    // The same option now has no effect. The flag itself does not disturb the comparison, as it
    // takes the same space whether true or false.
    EXPECT_EQ(size(omit), full);
    mapper->m_PreloadShaders = false;
}

// A shader can become unusable after loading, when a variant is first selected. Apply marks the
// pass state as unsupported, and ProcessPendingFixups then rechecks the shader and gives it the
// default runtime.
TEST_F(RuntimeShaderTest, ARecheckedShaderLosingItsLastSubShaderEndsOnTheDefaultRuntime)
{
    // The fragment stage: a plain variant, already recorded as unusable, and
    // a FOG_LINEAR variant the device refuses when it is first selected.
    SerializedPass pass = MakePass("");
    pass.m_Programs[2].m_SubPrograms.push_back(MakeVariant("BAD fog", {"FOG_LINEAR"}));
    Shader* shader = NewShader(Form("Fog", {MakeSubShader({pass})}));
    ASSERT_TRUE(shader->IsSupported());
    ShaderLab::RuntimePass* runtimePass = shader->GetRuntime()->m_SubShaders[0]->m_Passes[0];
    ShaderLab::Program* fragment = runtimePass->m_State.GetProgram(2);
    // MakePass already supplies one fragment variant, so the added one is at index 1 and the plain
    // one at index 0.
    ASSERT_EQ(fragment->GetVariantCount(), 2);
    fragment->AddUnsupported(fragment->GetVariantKeywords(0));
    PassApplyContext context;
    // A copy of the global context, so that switching FOG_LINEAR on does not affect later users of
    // the shared one.
    context.CopyFrom(*GetGlobalPassApplyContext());
    context.keywords.Set(ShaderKeywordRegistry::Intern("FOG_LINEAR"));
    ShaderLab::SubProgram* chosen[6] = {};
    ShaderLab::RuntimePass::Apply(runtimePass, 0, nullptr, context, shader, nullptr, chosen);
    EXPECT_TRUE(runtimePass->m_State.IsUnsupported());
    EXPECT_EQ(chosen[2], nullptr);
    // The pass and program pointers taken above belong to the runtime being replaced here, so they
    // must not be used after this call.
    Shader::ProcessPendingFixups();
    EXPECT_EQ(shader->GetRuntime(), Shader::GetDefaultRuntime());
}

// Adds direct creation of sub programs from serialized records, outside a shader's runtime. Since
// no runtime owns them, the fixture keeps track of them and destroys them itself.
class SubProgramLoadingTest : public RuntimeShaderTest
{
protected:
    // Null is a valid result that several tests expect, so it is passed through and not recorded.
    // Leaving out the shader makes messages name '<unknown shader>'.
    ShaderLab::SubProgram* Create(const SerializedSubProgram& record, Shader* shader = nullptr)
    {
        ShaderLab::SubProgram* created = ShaderLab::CreateSubProgram(record, &m_Names, shader);
        if (created != nullptr)
            m_Created.push_back(created);
        return created;
    }
    void TearDown() override
    {
        // Done before the base tear-down, so the sub programs are destroyed while the base
        // fixture's environment still exists.
        for (ShaderLab::SubProgram* created : m_Created)
            ShaderLab::DestroySubProgram(created);
        RuntimeShaderTest::TearDown();
    }
    std::vector<int32_t> m_Names;
    std::vector<ShaderLab::SubProgram*> m_Created;
};

// The records differ in the tier value alone, so that value decides: 0 is refused, 1 and 3 are
// accepted.
TEST_F(SubProgramLoadingTest, TiersFilterVariants)
{
    SerializedSubProgram record = MakeVariant("code");
    record.m_ShaderHardwareTier = 0;
    EXPECT_EQ(Create(record), nullptr);
    record.m_ShaderHardwareTier = 1;
    EXPECT_NE(Create(record), nullptr);
    record.m_ShaderHardwareTier = 3;
    EXPECT_NE(Create(record), nullptr);
}

// Blob trouble is reported but not fatal: creation falls back on the record's own data and still
// returns a sub program. The cases are an index with no entry behind it, the same under the null
// renderer, and an entry that exists but cannot be loaded.
TEST_F(SubProgramLoadingTest, MissingOrDamagedBlobEntriesAreReportedAndTheRecordStillServes)
{
    Shader* shader = NewShader(Form("Blobbed", {MakeSubShader({MakePass("")})}));
    SerializedSubProgram record = MakeVariant("code");
    record.m_BlobIndex = 3;
    {
        ScopedLogCapture log;
        EXPECT_NE(Create(record, shader), nullptr);
        EXPECT_EQ(log.Count("Failed to find expected binary shader data in 'Blobbed'."), 1u);
    }
    {
        ScopedLogCapture log;
        // The null renderer draws nothing, so the same missing entry must not be reported. The
        // renderer is switched back before the last case, which expects a message again.
        m_Device.SetRenderer(kGfxRendererNull);
        EXPECT_NE(Create(record, shader), nullptr);
        EXPECT_TRUE(log.Warnings().empty());
        m_Device.SetRenderer(kGfxRendererOpenGLES3x);
    }
    const std::vector<uint8_t> blob = MakeBlob({BlobEntryBuilder().Header(4).Word(5).bytes});
    // The blob must be sized first, because the copy below writes straight into its storage.
    shader->GetProgramBlob().Resize(blob.size(), false);
    std::memcpy(shader->GetProgramBlob().begin(), blob.data(), blob.size());
    record.m_BlobIndex = 0;
    ScopedLogCapture log;
    EXPECT_NE(Create(record, shader), nullptr);
    EXPECT_EQ(log.Count("Failed to load GpuProgram from binary shader data in 'Blobbed'."), 1u);
}

// Sizes are compared after rounding up to a multiple of 16. A declared 20 becomes the expected 32
// and stays quiet, while 40 becomes 48 and warns with that rounded number. Of these names,
// VeltoInstancingProps alone gets kind 1.
TEST_F(SubProgramLoadingTest, ConstantBufferSizesAndKinds)
{
    struct
    {
        const char* name;
        int32_t size;
        bool warns;
        int32_t kind;
    } const cases[] = {
        {"VeltoStereoEyeIndices", 20, false, 0},
        {"VeltoStereoEyeIndices", 40, true, 0},
        {"VeltoInstancingProps", 64, false, 1},
        {"VeltoDrawCallInfo", 16, false, 0},
        {"Plain", 16, false, 0},
    };
    for (const auto& entry : cases)
    {
        SerializedSubProgram record = MakeVariant("code");
        record.AddConstantBuffer(entry.name, entry.size);
        ScopedLogCapture log;
        ShaderLab::SubProgram* created = Create(record);
        ASSERT_NE(created, nullptr);
        ASSERT_EQ(created->GetParameters().ConstantBuffers().size(), 1u);
        EXPECT_EQ(created->GetParameters().ConstantBuffers()[0].type, entry.kind) << entry.name;
        EXPECT_EQ(log.Count("Expected size of VeltoStereoEyeIndices constant buffer is 32, but found 48 in shader "
                            "'<unknown shader>'. Stereo rendering may not work."),
                  entry.warns ? 1u : 0u)
            << entry.name << " " << entry.size;
    }
}

// Seventeen textures exceed the limit of 16 by one. The variant is refused on both attempts, but
// the warning is given once.
TEST_F(SubProgramLoadingTest, TooManyTexturesDropTheVariantWithOneWarning)
{
    SerializedSubProgram record = MakeVariant("code");
    for (int32_t i = 0; i < 17; ++i)
        record.AddTextureParam(("_Tex" + std::to_string(i)).c_str(), i, i, 2);
    ScopedLogCapture log;
    EXPECT_EQ(Create(record), nullptr);
    EXPECT_EQ(Create(record), nullptr);
    EXPECT_EQ(log.Count("Shader '<unknown shader>' uses 17 texture parameters, more than the 16 supported by the "
                        "current graphics device."),
              1u);
}

TEST_F(SubProgramLoadingTest, ChannelBindingsBecomeVertexInputs)
{
    SerializedSubProgram record = MakeVariant("code");
    record.m_Channels.Add(0, 12, true, nullptr);
    record.m_Channels.Add(3, 15, true, nullptr);
    record.m_Channels.Add(200, 14, false, nullptr);
    ShaderLab::SubProgram* created = Create(record);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->m_VertexInputs[0], 0);
    EXPECT_EQ(created->m_VertexInputs[3], 3);
    // An input that no binding feeds holds -1, since 0 is already a valid entry.
    EXPECT_EQ(created->m_VertexInputs[1], -1);
    EXPECT_EQ(created->GetChannelMask(), record.m_Channels.m_SourceMap);
}
} // namespace

namespace
{
// Kept at namespace scope because the lookup hook takes a plain function pointer, which cannot
// capture a local variable.
Shader* s_TestErrorShader = nullptr;
Shader* TestBuiltinShaders(const char* name)
{
    // Answers for the error shader's file name and returns null for other built-in names.
    return std::strcmp(name, "Internal-ErrorShader.shader") == 0 ? s_TestErrorShader : nullptr;
}

TEST_F(RuntimeShaderTest, TheErrorShaderDrawsWhenNothingElseCanAndItsRuntimeIsReleasedOnce)
{
    s_TestErrorShader = NewShader(Form("Hidden/Error", {MakeSubShader({MakePass("", false, "ERROR")})}));
    // Must be installed before the first GetErrorShader call below, which finds the shader through
    // this hook.
    SetBuiltinShaderLookup(&TestBuiltinShaders);
    ASSERT_EQ(Shader::GetErrorShader(), s_TestErrorShader);
    EXPECT_EQ(Shader::GetDefaultRuntime(), s_TestErrorShader->GetRuntime());

    // Its only fragment variant fails on first use: the error programs draw.
    SerializedPass pass = MakePass("");
    pass.m_Programs[2].m_SubPrograms.clear();
    pass.m_Programs[2].m_SubPrograms.push_back(MakeVariant("plain"));
    pass.m_Programs[2].m_SubPrograms.push_back(MakeVariant("BAD late", {"LATE"}));
    Shader* failing = NewShader(Form("Failing", {MakeSubShader({pass})}));
    ShaderLab::RuntimePass* runtimePass = failing->GetRuntime()->m_SubShaders[0]->m_Passes[0];
    // Rules out the variant without keywords in advance, so when LATE is refused by the device
    // there is no other fragment variant to turn to.
    runtimePass->m_State.GetProgram(2)->AddUnsupported(KeywordBitSet());
    PassApplyContext context;
    context.CopyFrom(*GetGlobalPassApplyContext());
    context.keywords.Set(ShaderKeywordRegistry::Intern("LATE"));
    ShaderLab::SubProgram* chosen[6] = {};
    ShaderLab::RuntimePass::Apply(runtimePass, 0, nullptr, context, failing, nullptr, chosen);
    const ShaderLab::RuntimeRenderState& error = Shader::GetDefaultRuntime()->m_SubShaders[0]->m_Passes[0]->m_State;
    EXPECT_EQ(chosen[2], error.GetProgram(2)->GetVariant(0));
    // The error shader replaces the other stage as well, though only the fragment stage failed, so
    // programs from two shaders are not mixed.
    EXPECT_EQ(chosen[1], error.GetProgram(1)->GetVariant(0));
    Shader::ProcessPendingFixups();
    EXPECT_EQ(failing->GetRuntime(), Shader::GetDefaultRuntime());

    Shader* broken = NewShader(Form("Broken", {MakeSubShader({MakePass("", true)})}));
    EXPECT_EQ(broken->GetRuntime(), Shader::GetDefaultRuntime());
    // Shaders that borrowed the default runtime must let go of it here. Both read null afterwards
    // instead of keeping a dangling pointer, and the reference "error" above is no longer valid.
    Shader::ReleaseDefaultRuntime();
    EXPECT_EQ(broken->GetRuntime(), nullptr);
    EXPECT_EQ(failing->GetRuntime(), nullptr);
    // The hook and the static pointer outlive the test, while the shader is destroyed at
    // tear-down. Clearing them keeps later tests from finding a dead shader.
    SetBuiltinShaderLookup(nullptr);
    s_TestErrorShader = nullptr;
    // Destroying them all (tear-down) must not free the released runtime again.
}
} // namespace
