// Renderer natives the script classes do not declare yet, through
// declarations of the script side's shape: the material arrays, sorting
// values, the sorting-layer lookup, the material blit's null check, the
// instance-count limit, the gradient record and the gizmo calls.
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Gradient.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// The fixture produces a MeshRenderer and two tests produce a LineRenderer, so both engine classes
// are registered here. The leading :: matters: VeltoEngine::LineRenderer, used further down, is
// the script class and a different type.
const TestClassRegistration s_RendererNativesClasses(
    []
    {
        ::MeshRenderer::RegisterClass();
        ::LineRenderer::RegisterClass();
    });

using RendererNativesSelf = VeltoEngine::Renderer*;
// Each declaration states a native twice, as a C++ signature and as the script-side name it is
// looked up by. The compiler can't compare the two, so a change to one has to be carried into the
// other by hand.
InternalCall<System::Array*(RendererNativesSelf)> s_GetMaterials("VeltoEngine.Renderer::get_materials()");
InternalCall<System::Array*(RendererNativesSelf)> s_GetSharedMaterials("VeltoEngine.Renderer::get_sharedMaterials()");
InternalCall<int32_t(RendererNativesSelf)> s_GetSortingLayerID("VeltoEngine.Renderer::get_sortingLayerID()");
InternalCall<int32_t(RendererNativesSelf)> s_GetSortingOrder("VeltoEngine.Renderer::get_sortingOrder()");
InternalCall<int32_t(int32_t)> s_LayerValueFromID("VeltoEngine.SortingLayer::GetLayerValueFromID(System.Int32)");
// The box comes back through a reference parameter, so the caller supplies an AABB and the native
// writes the script Bounds over it.
InternalCall<void(RendererNativesSelf, AABB*)>
    s_GetBounds("VeltoEngine.Renderer::INTERNAL_get_bounds(VeltoEngine.Bounds&)");
InternalCall<int32_t()> s_MaxInstances("VeltoEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()");
// The last argument is a System.Boolean in the name but an int32_t here; the tests pass 0 or 1.
InternalCall<void(ScriptingObjectPtr, ScriptingObjectPtr, VeltoEngine::Material*, int32_t, int32_t)> s_BlitMaterial(
    "VeltoEngine.Graphics::Internal_BlitMaterial(VeltoEngine.Texture,VeltoEngine.RenderTexture,VeltoEngine.Material,"
    "System.Int32,System.Boolean)");
// The gradient natives take a bare object pointer, which lets the test hand them a plain struct
// with the handle at the right offset.
InternalCall<void(ScriptingObjectPtr)> s_GradientInit("VeltoEngine.Gradient::Init()");
InternalCall<void(ScriptingObjectPtr)> s_GradientCleanup("VeltoEngine.Gradient::Cleanup()");
InternalCall<void(Vector3f*, Vector3f*)>
    s_GizmosDrawLine("VeltoEngine.Gizmos::INTERNAL_CALL_DrawLine(VeltoEngine.Vector3&,VeltoEngine.Vector3&)");
InternalCall<void(ColorRGBAf*)> s_GizmosSetColor("VeltoEngine.Gizmos::INTERNAL_set_color(VeltoEngine.Color&)");

// Gives each test a game object with one MeshRenderer, plus that renderer's script wrapper to pass
// as the natives' first argument. Materials made during a test are collected and destroyed at its
// end.
class RendererNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        m_GameObject = NewScriptTestObject("renderer");
        m_Renderer = NewTestObject<::MeshRenderer>();
        m_GameObject->AddComponentInternal(m_Renderer);
        m_Self = static_cast<RendererNativesSelf>(ScriptWrapperOf(m_Renderer));
        // A fatal failure here makes googletest skip the test body, so the tests can use m_Self
        // without checking it; TearDown still runs.
        ASSERT_NE(m_Self, nullptr);
    }
    void TearDown() override
    {
        // The game object goes before the materials that its renderer's slots name. The materials
        // then go newest first.
        DestroyScriptTestObject(m_GameObject);
        for (auto it = m_Materials.rbegin(); it != m_Materials.rend(); ++it)
            DestroyObject(*it);
    }
    ::Material* NewMaterial(const char* name)
    {
        // The fixture owns the result. A test that destroys such a material itself has to take it
        // out of m_Materials first, or TearDown would destroy it a second time.
        auto* material = NewTestObject<::Material>();
        material->SetName(name);
        m_Materials.push_back(material);
        return material;
    }
    static ScriptingObjectPtr Element(System::Array* array, int32_t index)
    {
        // The stride is the size of a reference, so this fits arrays of objects. An array of
        // values needs its own element size, as the Vector3f array in LineWidthsAndPositions
        // shows.
        return *static_cast<ScriptingObjectPtr*>(
            ArrayElementAddress(array, uintptr_t(index), sizeof(ScriptingObjectPtr)));
    }

    GameObject* m_GameObject = nullptr;
    ::MeshRenderer* m_Renderer = nullptr;
    RendererNativesSelf m_Self = nullptr;
    // Also takes the material copies that the natives make, which no NewMaterial call has
    // recorded.
    std::vector<Object*> m_Materials;
};

// The shared array names the slots' assets (null for an empty slot); the
// other gives every slot the renderer's own copy, the same copies when read
// again.
TEST_F(RendererNativesTest, MaterialArraysHaveOneElementPerSlot)
{
    ::Material* first = NewMaterial("First");
    ::Material* third = NewMaterial("Third");
    // Three slots with 0 and 2 filled leave slot 1 empty, which is the case that has to show up as
    // a null element rather than shorten the array.
    m_Renderer->SetMaterialCount(3);
    m_Renderer->SetMaterialAt(first->GetInstanceID(), 0);
    m_Renderer->SetMaterialAt(third->GetInstanceID(), 2);

    System::Array* shared = s_GetSharedMaterials(m_Self);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(ScriptArrayLength(shared), 3);
    EXPECT_EQ(Element(shared, 0), ScriptWrapperOf(first));
    EXPECT_EQ(Element(shared, 1), nullptr);
    EXPECT_EQ(Element(shared, 2), ScriptWrapperOf(third));

    // Slots 0 and 1 now name the same asset. Their copies must still differ, so a copy is made per
    // slot and not per asset.
    m_Renderer->SetMaterialAt(first->GetInstanceID(), 1);
    System::Array* own = s_GetMaterials(m_Self);
    ASSERT_EQ(ScriptArrayLength(own), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        ASSERT_NE(Element(own, i), nullptr) << i;
        // Goes from the script element back to the engine object through the instance ID, so the
        // element is shown to be a live material and not merely non-null.
        const auto* copy = static_cast<::Material*>(ResolveInstanceID(InstanceIDOfScriptObject(Element(own, i))));
        ASSERT_NE(copy, nullptr) << i;
        // The getter created this copy, so it is handed to the fixture for destruction before the
        // checks on it run.
        m_Materials.push_back(const_cast<::Material*>(copy));
        EXPECT_NE(copy, first) << i;
        EXPECT_NE(copy, third) << i;
        // Reading the array has a side effect: the slot now names the copy instead of the asset.
        // That is why the second read below finds the same copies and makes no new ones.
        EXPECT_EQ(m_Renderer->GetMaterial(i), copy->GetInstanceID()) << i;
    }
    EXPECT_NE(Element(own, 0), Element(own, 1)) << "each slot has its own copy";
    System::Array* again = s_GetMaterials(m_Self);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Element(again, i), Element(own, i)) << i;

    // With no slots both getters still return an array, of length 0, so a script can loop over the
    // result without a null check.
    m_Renderer->SetMaterialCount(0);
    EXPECT_EQ(ScriptArrayLength(s_GetSharedMaterials(m_Self)), 0);
    EXPECT_EQ(ScriptArrayLength(s_GetMaterials(m_Self)), 0);
}

TEST_F(RendererNativesTest, SortingValuesAndLayerLookups)
{
    // The built-in list holds "Default" (ID 0) alone.
    m_Renderer->SetSortingOrder(-3);
    EXPECT_EQ(s_GetSortingOrder(m_Self), -3);
    // The lowest 16-bit value has to be sign-extended on its way to the 32-bit result; widened as
    // unsigned it would read 32768.
    m_Renderer->SetSortingOrder(int16_t(-32768));
    EXPECT_EQ(s_GetSortingOrder(m_Self), -32768);
    m_Renderer->SetSortingLayer(0);
    EXPECT_EQ(s_GetSortingLayerID(m_Self), 0);
    m_Renderer->SetSortingLayer(4); // past the list's end
    EXPECT_EQ(s_GetSortingLayerID(m_Self), 0);
    EXPECT_EQ(s_LayerValueFromID(0), 0);
    // An ID that is in no layer gives the same 0 as the default layer, so the result alone can't
    // tell the two apart.
    EXPECT_EQ(s_LayerValueFromID(987654), 0);
    EXPECT_EQ(s_MaxInstances(), 1023);
    // A null renderer raises with an empty message here, unlike the asynchronous operation
    // natives, whose message is "GetRef".
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_GetSortingOrder(nullptr); }), "");
}

// A renderer with nothing to draw has a box of no size at its position; scripts
// read that as no bounds, all zero. A second renderer on the game object
// answers with its own box.
TEST_F(RendererNativesTest, BoundsWithoutSizeReadAsAllZero)
{
    // The renderer sits away from the origin, so an all-zero centre can't be its position passed
    // through unchanged.
    m_GameObject->GetTransform()->SetPosition(Vector3f(5, 6, 7));
    // The box starts as all ones; a native that left its output untouched would fail the checks.
    AABB box(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    s_GetBounds(m_Self, &box);
    EXPECT_EQ(Vector3f(0, 0, 0), box.m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), box.m_Extent);

    auto* line = NewTestObject<::LineRenderer>();
    // Reset gives the line two default positions, the second at (0, 0, 1), so its box has a size.
    line->Reset();
    m_GameObject->AddComponentInternal(line);
    AABB own;
    line->GetWorldAABB(own);
    // Without a box of some size the comparison below would also hold for the zeroed result, and
    // would prove nothing.
    ASSERT_NE(Vector3f(0, 0, 0), own.m_Extent);
    box = AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    // The wrapper passed in decides which renderer answers. Both sit on one game object, so going
    // through the object could find the MeshRenderer instead.
    s_GetBounds(static_cast<RendererNativesSelf>(ScriptWrapperOf(line)), &box);
    EXPECT_EQ(own.m_Center, box.m_Center);
    EXPECT_EQ(own.m_Extent, box.m_Extent);
}

TEST_F(RendererNativesTest, BlitWithoutAMaterialRaises)
{
    // Both textures are null too, yet the message names the material, so that argument alone is
    // enough to refuse the blit.
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([] { s_BlitMaterial(nullptr, nullptr, nullptr, 0, 1); }),
              "material is null");
    // A material whose engine object is gone counts as none.
    ::Material* gone = NewMaterial("Gone");
    auto* wrapper = static_cast<VeltoEngine::Material*>(ScriptWrapperOf(gone));
    // NewMaterial pushed this one last, so pop_back removes exactly it and TearDown won't destroy
    // it again.
    m_Materials.pop_back();
    DestroyObject(gone);
    // The wrapper pointer itself is not null. The native has to look through it for the engine
    // object to reach the same refusal.
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_BlitMaterial(nullptr, nullptr, wrapper, 0, 0); }),
              "material is null");
}

// The gradient wrapper's first field holds a default (white) gradient until
// its finaliser frees it; the gizmo calls accept their arguments and do
// nothing.
TEST_F(RendererNativesTest, GradientRecordAndGizmos)
{
    // Laid out like a script object as far as the natives look: filler up to
    // kNativeHandleFieldOffset, then the handle. The handle must stay directly behind the filler,
    // or Init would write somewhere else.
    struct FakeWrapper
    {
        uint8_t header[kNativeHandleFieldOffset] = {};
        void* handle = nullptr;
    } wrapper;
    auto* self = reinterpret_cast<ScriptingObjectPtr>(&wrapper);
    s_GradientInit(self);
    ASSERT_NE(wrapper.handle, nullptr);
    ColorRGBA32 colors[4];
    // Samples both ends and two points between them, so a gradient that is white at its keys but
    // not between them would fail.
    static_cast<Gradient*>(wrapper.handle)->Evaluate4({0.0f, 0.3f, 0.7f, 1.0f}, colors);
    for (const ColorRGBA32& color : colors)
        EXPECT_EQ(color, ColorRGBA32(255, 255, 255, 255));
    s_GradientCleanup(self);
    // A null wrapper is accepted. Clearing the handle by hand next covers a wrapper that holds no
    // gradient, without relying on Cleanup having cleared it and without a second free.
    s_GradientCleanup(nullptr);
    wrapper.handle = nullptr;
    s_GradientCleanup(self);

    Vector3f from(0, 0, 0), to(1, 1, 1);
    ColorRGBAf red(1, 0, 0, 1);
    s_GizmosDrawLine(&from, &to);
    s_GizmosSetColor(&red);
    EXPECT_EQ(from, Vector3f(0, 0, 0));
}
// The script Renderer as game code calls it: the first slot's material
// replaced, made on first access, and a slot array per call.
TEST_F(RendererNativesTest, ScriptRendererReplacesOrMakesTheFirstSlot)
{
    // Wraps the same script object the natives were given, so changes made through the script
    // class can be checked on m_Renderer.
    Ref<VeltoEngine::Renderer> renderer = Ref<VeltoEngine::Renderer>::FromObject(m_Self);
    const auto scriptMaterial = [](::Material* material)
    { return Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)); };
    ::Material* red = NewMaterial("Red");

    // No slot: the shared getter answers null, setting makes one slot.
    EXPECT_EQ(renderer->get_sharedMaterial().Get(), nullptr);
    // Assigning to a renderer without slots grows the list from 0 to 1; with slots present, the
    // count stays and slot 0 is overwritten.
    renderer->set_material(scriptMaterial(red));
    ASSERT_EQ(m_Renderer->GetMaterialCount(), 1);
    EXPECT_EQ(m_Renderer->GetMaterial(0), red->GetInstanceID());

    // Three slots: only the first is replaced.
    ::Material* second = NewMaterial("Second");
    ::Material* third = NewMaterial("Third");
    ::Material* blue = NewMaterial("Blue");
    // Growing the list leaves slots 1 and 2 to be filled here, so the later checks can show that
    // set_material doesn't touch them.
    m_Renderer->SetMaterialCount(3);
    m_Renderer->SetMaterialAt(second->GetInstanceID(), 1);
    m_Renderer->SetMaterialAt(third->GetInstanceID(), 2);
    renderer->set_material(scriptMaterial(blue));
    ASSERT_EQ(m_Renderer->GetMaterialCount(), 3);
    EXPECT_EQ(m_Renderer->GetMaterial(0), blue->GetInstanceID());
    EXPECT_EQ(m_Renderer->GetMaterial(1), second->GetInstanceID());
    EXPECT_EQ(m_Renderer->GetMaterial(2), third->GetInstanceID());
    Ref<Array<VeltoEngine::Material>> materials = renderer->get_materials();
    ASSERT_TRUE(materials);
    EXPECT_EQ(materials->Length(), 3);
    // These are the per-slot copies made by get_materials, so the fixture has to destroy them
    // along with the materials the test made.
    for (int32_t i = 0; i < 3; ++i)
        m_Materials.push_back(NativeObjectOrNull((*materials)[i].Get()));
    EXPECT_EQ(renderer->get_sharedMaterials()->Length(), 3);

    // No slot again: the own-material getter makes a slot with a new material.
    m_Renderer->SetMaterialCount(0);
    Ref<VeltoEngine::Material> made = renderer->get_material();
    ASSERT_TRUE(made);
    m_Materials.push_back(NativeObjectOrNull(made.Get()));
    ASSERT_EQ(m_Renderer->GetMaterialCount(), 1);
    // The returned material and the one in the new slot are the same object, so a script's changes
    // to it reach the renderer.
    EXPECT_EQ(m_Renderer->GetMaterial(0), InstanceIDOfScriptObject(made.Get()));
}

using LineNativesSelf = VeltoEngine::Object*;
InternalCall<void(LineNativesSelf, float)> s_SetStartWidth("VeltoEngine.LineRenderer::set_startWidth(System.Single)");
InternalCall<void(LineNativesSelf, float)> s_SetEndWidth("VeltoEngine.LineRenderer::set_endWidth(System.Single)");
InternalCall<void(LineNativesSelf, System::Array*)>
    s_SetPositions("VeltoEngine.LineRenderer::SetPositions(VeltoEngine.Vector3[])");

// The laser beams' calls: widths through the multiplier, positions from a
// script array, a null array refused with the argument message.
TEST_F(RendererNativesTest, LineWidthsAndPositions)
{
    auto* line = NewTestObject<::LineRenderer>();
    line->Reset();
    m_GameObject->AddComponentInternal(line);
    auto* self = static_cast<LineNativesSelf>(ScriptWrapperOf(line));
    ASSERT_NE(self, nullptr);
    // Widths are stored divided by the multiplier. With 2, a start width of 1 is kept as 0.5 and
    // an end width of 3 as 1.5.
    line->GetParametersForWrite().widthMultiplier = 2.0f;
    s_SetStartWidth(self, 1.0f);
    s_SetEndWidth(self, 3.0f);
    const AnimationCurve& curve = line->GetParameters().widthCurve;
    // The two setters write the first and last key of the curve, at times 0 and 1, so the count
    // has to stay at two.
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, 0.5f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).value, 1.5f);

    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_SetPositions(self, nullptr); }), "positions is null");
    // The refused call left the default second position in place.
    EXPECT_EQ(line->GetPositions()[1], Vector3f(0, 0, 1));
    ScriptingClassPtr vector3 = ScriptingClassCacheInstance()->vector3;
    ASSERT_NE(vector3, nullptr);
    // One point more than the line has positions. The points are (0, 1, 2), (1, 1, 2) and (2, 1,
    // 2); the third has no position to go to and is dropped.
    System::Array* points = NewScriptArray(vector3, 3);
    ASSERT_NE(points, nullptr);
    for (uint32_t i = 0; i < 3; ++i)
        *static_cast<Vector3f*>(ArrayElementAddress(points, i, sizeof(Vector3f))) = Vector3f(float(i), 1, 2);
    s_SetPositions(self, points);
    ASSERT_EQ(line->GetPositionCount(), 2u) << "the count stays";
    EXPECT_EQ(line->GetPositions()[1], Vector3f(1, 1, 2));
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([] { s_SetStartWidth(nullptr, 1.0f); }), "");

    // Through the script class: the same null refusal, and the widths over
    // the multiplier.
    Ref<VeltoEngine::LineRenderer> script = Ref<VeltoEngine::LineRenderer>::FromObject(self);
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { script->SetPositions(nullptr); }), "positions is null");
    // The multiplier is still 2, so 4 and 6 are kept as 2 and 3, replacing the 0.5 and 1.5 from
    // above.
    script->set_startWidth(4.0f);
    script->set_endWidth(6.0f);
    EXPECT_FLOAT_EQ(line->GetParameters().widthCurve.GetKey(0).value, 2.0f);
    EXPECT_FLOAT_EQ(line->GetParameters().widthCurve.GetKey(1).value, 3.0f);
}
} // namespace
