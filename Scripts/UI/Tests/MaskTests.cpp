// The stencil material cache, the mask queries, stencil masks and rectangle
// masks.
#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/Mask.h"
#include "Scripts/UI/Controls/MaskQuery.h"
#include "Scripts/UI/Controls/RectMask2D.h"
#include "Scripts/UI/Controls/StencilMaterialCache.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace UITests
{
// The default quad.
class UIMaskQuad : public VeltoEngine::UI::Graphic
{
};

// An image that records the cull calls it gets, by object name.
class UIClipProbe : public VeltoEngine::UI::Image
{
public:
    // The name is logged before the call is passed on, and the base class still does the real
    // culling, so the renderer's cull state stays meaningful in tests that use the probe.
    void Cull(VeltoEngine::Rect clipRect, bool valid) override
    {
        UICalls().push_back("cull " + get_gameObject()->get_name()->ToUtf8());
        Image::Cull(clipRect, valid);
    }
};

namespace
{
using namespace VeltoEngine::UI;

void DescribeMaskTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIMaskQuad>("UITests", "UIMaskQuad", [](ambrel::ClassBuilder<UIMaskQuad>& c) { c.Parent<Graphic>(); });
    image.Add<UIClipProbe>("UITests", "UIClipProbe", [](ambrel::ClassBuilder<UIClipProbe>& c) { c.Parent<Image>(); });
}
const bool s_MaskTestClasses = AddUITestClasses(&DescribeMaskTestClasses);

class UIMaskTest : public UIWorldTest
{
protected:
    void TearDown() override
    {
        // Material and shader were stored in that order, so the material goes before the shader it
        // was created with, and both go before the base fixture is torn down.
        for (::Object* asset : m_Assets)
            DestroyObject(asset);
        m_Assets.clear();
        UIWorldTest::TearDown();
    }
    // A material of the built-in "UI/Default", whose shader has the stencil
    // and colour-mask properties.
    Ref<VeltoEngine::Material> UIMaterial()
    {
        // Builds a real shader by writing the built-in description to bytes and reading them back
        // through the binary transfer, then completes loading before a material is made from it.
        // Both objects are kept in m_Assets for TearDown.
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            if (asset.description.name != "UI/Default")
                continue;
            dynamic_array<uint8_t> data;
            // EXPECT is used because ASSERT returns without a value and cannot be used in a
            // function that returns one.
            EXPECT_TRUE(WriteShaderAsset(asset.description, data));
            auto* shader = NewTestObject<Shader>();
            EXPECT_TRUE(
                ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
            shader->OnLoaded(0);
            ::Material* material = ::Material::CreateWithShader(shader, 0);
            m_Assets.push_back(material);
            m_Assets.push_back(shader);
            return Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material));
        }
        // The failure is recorded but the caller still gets null, so a test that goes on to use
        // the material should check it first.
        ADD_FAILURE() << "no UI/Default";
        return nullptr;
    }
    // Raw pointers to engine objects that the fixture destroys itself in TearDown.
    std::vector<::Object*> m_Assets;
    // The cache is static and may already hold entries, so the tests compare against a count taken
    // beforehand instead of expecting fixed totals.
    static int32_t CacheSize() { return StencilMaterialCache::get_Entries()->Count(); }
    // An object under parent with a renderer, a quad and a mask.
    GameObject* NewMaskObject(const char* name, GameObject* parent)
    {
        GameObject* gameObject = NewRectObject(name, parent, 40.0f, 40.0f);
        // The renderer is attached and loaded before the quad and the mask, so it is already on
        // the object when they are added.
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        Add<UIMaskQuad>(*gameObject);
        Add<Mask>(*gameObject);
        return gameObject;
    }
    static Ref<VeltoEngine::Transform> TransformOf(GameObject* gameObject)
    {
        // Tests hold engine objects while the mask queries take script references, so the
        // transform is converted through its script wrapper.
        return Ref<VeltoEngine::Transform>::FromObject(ScriptWrapperOf(gameObject->GetTransform()));
    }
};

TEST_F(UIMaskTest, CopiesAreSharedByTheirSettingsAndDestroyedWithTheLastUser)
{
    Ref<VeltoEngine::Material> base = UIMaterial();
    ASSERT_NE(base.GetObject(), nullptr);
    const int32_t before = CacheSize();
    // The arguments after the material are stencil id, operation, comparison and colour mask. With
    // id 0 and full colour writes there is nothing to change, so the base itself comes back and no
    // entry is made.
    EXPECT_EQ(StencilMaterialCache::Add(base, 0, 0, 8, 15).Get(), base.Get()) << "nothing to mask";
    EXPECT_EQ(CacheSize(), before);

    Ref<VeltoEngine::Material> noColour = StencilMaterialCache::Add(base, 0, 0, 8, 0);
    EXPECT_NE(noColour.Get(), base.Get()) << "colour writes off need a copy";
    Ref<VeltoEngine::Material> first = StencilMaterialCache::Add(base, 1, 2, 8, 15);
    Ref<VeltoEngine::Material> second = StencilMaterialCache::Add(base, 1, 2, 8, 15, 255, 255);
    EXPECT_EQ(first.Get(), second.Get()) << "the five-argument form masks with 255";
    // Three calls give two new entries: one for the copy without colour writes and one shared by
    // the two calls with equal settings.
    EXPECT_EQ(CacheSize(), before + 2);
    // Entries are appended, so the copy without colour writes sits at index before and the shared
    // copy at before + 1.
    Ref<StencilMaterialCache::Entry> entry = (*StencilMaterialCache::get_Entries())[before + 1];
    EXPECT_EQ(entry->referenceCount, 2);
    EXPECT_TRUE(entry->alphaClip) << "operation 2 with write mask 255";
    EXPECT_FALSE((*StencilMaterialCache::get_Entries())[before]->alphaClip) << "operation 0";
    EXPECT_EQ(entry->stencilId, 1);
    EXPECT_EQ(entry->operation, 2);
    EXPECT_EQ(entry->readMask, 255);
    EXPECT_EQ(entry->writeMask, 255);

    // Removal goes by the copy that was handed out. The count drops from 2 to 1 here, and the
    // entry disappears when the second user gives it back.
    StencilMaterialCache::Remove(first);
    EXPECT_EQ(CacheSize(), before + 2) << "one user left";
    StencilMaterialCache::Remove(second);
    EXPECT_EQ(CacheSize(), before + 1);
    StencilMaterialCache::Remove(noColour);
    StencilMaterialCache::Remove(base); // never handed out: nothing happens
    EXPECT_EQ(CacheSize(), before);
}

TEST_F(UIMaskTest, AMaterialWithoutStencilPropertiesIsReturnedWithAWarning)
{
    // A bare material created without a shader, so it has none of the properties the cache looks
    // for.
    auto* plain = NewTestObject<::Material>();
    plain->SetName("plain");
    Ref<VeltoEngine::Material> material = Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(plain));
    const int32_t before = CacheSize();
    EXPECT_EQ(StencilMaterialCache::Add(material, 1, 2, 8, 15).Get(), material.Get());
    EXPECT_EQ(CacheSize(), before);
    // Asserted, not just expected, because the next lines index the first warning.
    ASSERT_EQ(m_Log.Warnings().size(), 1u);
    EXPECT_NE(m_Log.Warnings()[0].find("plain"), std::string::npos);
    EXPECT_NE(m_Log.Warnings()[0].find("velto_UIStencilReference"), std::string::npos);
    // This material was not put in m_Assets, so TearDown would not destroy it.
    DestroyObject(plain);
}

TEST_F(UIMaskTest, StencilDepthCountsMaskingLevelsAboveAndStopsAtTheScopeRoot)
{
    GameObject* root = NewRectObject("root", nullptr, 400.0f, 400.0f);
    auto* canvas = NewTestObject<UI::Canvas>();
    // The render mode is stored before the canvas is attached and loaded, so it is already an
    // overlay canvas when loading completes.
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    root->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    GameObject* a = NewMaskObject("a", root);
    GameObject* b = NewMaskObject("b", a);
    GameObject* c = NewMaskObject("c", b);
    GameObject* leaf = NewMaskObject("leaf", c);
    Ref<VeltoEngine::Transform> scope = MaskQuery::SortingScopeRoot(TransformOf(leaf));
    // With no nested canvas that overrides sorting, the search from the leaf goes up to the root
    // canvas.
    EXPECT_EQ(InstanceIDOf(scope), root->GetTransform()->GetInstanceID());
    // The masks on c, b and a count, giving 3.
    EXPECT_EQ(MaskQuery::CountStencilMasks(TransformOf(leaf), scope), 3) << "its own mask is not counted";

    Add<Mask>(*b); // a second mask on one level
    // The count goes by level and not by component, so b still contributes 1 and the total stays
    // 3.
    EXPECT_EQ(MaskQuery::CountStencilMasks(TransformOf(leaf), scope), 3);

    // Counting stops at the given transform.
    EXPECT_EQ(MaskQuery::CountStencilMasks(TransformOf(leaf), TransformOf(b)), 2);
    EXPECT_EQ(MaskQuery::CountStencilMasks(TransformOf(leaf), TransformOf(leaf)), 0);
    // A nested canvas that overrides sorting on b ends the scope there.
    auto* nested = NewTestObject<UI::Canvas>();
    b->AddComponentInternal(nested);
    nested->OnLoaded(0);
    // The nested canvas ends the scope because of this setting, not merely because it is there.
    nested->SetOverrideSorting(true);
    Ref<VeltoEngine::Transform> nestedScope = MaskQuery::SortingScopeRoot(TransformOf(leaf));
    EXPECT_EQ(InstanceIDOf(nestedScope), b->GetTransform()->GetInstanceID());
    // The scope root's own mask counts, so c and b give 2.
    EXPECT_EQ(MaskQuery::CountStencilMasks(TransformOf(leaf), nestedScope), 2) << "a's mask lies outside";
    // The first argument is the possible ancestor and the second the descendant: the leaf is
    // within a, but a is not within the leaf.
    EXPECT_TRUE(MaskQuery::IsWithin(TransformOf(a), TransformOf(leaf)));
    EXPECT_FALSE(MaskQuery::IsWithin(TransformOf(leaf), TransformOf(a)));
    // Null is accepted as an argument; the call just has to return, and nothing is checked
    // afterwards.
    ObjectDestroyer::DestroyObject(nullptr);
}

// Stencil masks and rectangle masks on images under an overlay canvas.
class UIMaskingTest : public UIMaskTest
{
protected:
    void SetUp() override
    {
        UIMaskTest::SetUp();
        // The root must exist before a test body runs, since the helpers below hang their objects
        // under it. Its canvas gives the masks and images a common scope.
        m_Root = NewRectObject("root", nullptr, 400.0f, 400.0f);
        auto* canvas = NewTestObject<UI::Canvas>();
        canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
        m_Root->AddComponentInternal(canvas);
        canvas->OnLoaded(0);
    }
    // An object under parent at (x, y) in its parent with a renderer and an
    // image of the UI material.
    template <typename T = Image>
    GameObject* NewImageObject(const char* name, GameObject* parent, float x = 0.0f, float y = 0.0f,
                               float width = 40.0f, float height = 40.0f)
    {
        GameObject* gameObject = NewRectObject(name, parent, width, height);
        // The position is set before the renderer and the image are added, so the image is placed
        // by the time it is attached.
        gameObject->GetTransform()->SetLocalPosition(Vector3f(x, y, 0.0f));
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        // The image takes whatever s_Material holds at this moment, so tests that look at stencil
        // copies assign it before building their objects.
        Add<T>(*gameObject)->set_Material(s_Material);
        return gameObject;
    }
    GameObject* NewStencilMask(const char* name, GameObject* parent)
    {
        GameObject* gameObject = NewImageObject(name, parent);
        // The mask goes on after the image, because it masks with the graphic on its own object.
        Add<Mask>(*gameObject);
        return gameObject;
    }
    template <typename T>
    static Ref<T> Get(GameObject* gameObject)
    {
        ::MonoBehaviour* behaviour = nullptr;
        // Scans the components in order and stops at the first script instance of T or of a class
        // derived from it, so asking for Image also finds a UIClipProbe. Engine components fail
        // the cast, and behaviours without an instance are skipped. Without a match the reference
        // is empty, and many callers use the result directly.
        for (size_t i = 0; i < gameObject->GetComponentCount() && behaviour == nullptr; ++i)
            if (auto* b = dynamic_cast<::MonoBehaviour*>(gameObject->GetComponentAtIndex(i));
                b != nullptr && b->GetInstance() != nullptr &&
                ambrel::IsInstanceOf(static_cast<System::Object*>(b->GetInstance()), ambrel::ClassOf<T>()))
                behaviour = b;
        return behaviour != nullptr ? Ref<T>::FromObject(behaviour->GetInstance()) : Ref<T>();
    }
    // The cache entry that handed out the material, or none.
    static Ref<StencilMaterialCache::Entry> EntryOf(Ref<VeltoEngine::Material> material)
    {
        Ref<StencilMaterialCache::EntryList> entries = StencilMaterialCache::get_Entries();
        // The comparison is with the copy an entry handed out, not with its base, so a graphic
        // that draws with its base material has no entry.
        for (int32_t i = 0; i < entries->Count(); ++i)
            if ((*entries)[i]->stencilMaterial.Get() == material.Get())
                return (*entries)[i];
        return nullptr;
    }
    static UI::CanvasRenderer& RendererOf(GameObject* gameObject)
    {
        // The result is dereferenced unchecked, so this is for objects that were given a renderer.
        return *static_cast<UI::CanvasRenderer*>(
            gameObject->FindComponentOfType(UI::CanvasRenderer::GetClassInfoStatic()));
    }

    GameObject* m_Root = nullptr;
    // Static: the collector scans static storage, not the fixture.
    static inline Ref<VeltoEngine::Material> s_Material;
};

TEST_F(UIMaskingTest, NestedMasksWriteTheirBitsAndGraphicsBelowTestThem)
{
    Ref<VeltoEngine::Material> base = UIMaterial();
    s_Material = base;
    GameObject* outer = NewStencilMask("outer", m_Root);
    GameObject* inner = NewStencilMask("inner", outer);
    GameObject* leaf = NewImageObject("leaf", inner);
    // Taken before the effective materials are asked for; the last cache check compares against
    // it.
    const int32_t before = CacheSize();

    // Two masks above: test both bits for equality, keep, write nothing.
    Ref<StencilMaterialCache::Entry> leafEntry = EntryOf(Get<Image>(leaf)->get_EffectiveMaterial());
    ASSERT_NE(leafEntry.GetObject(), nullptr);
    // Each mask level owns one bit, so two levels above give 1 | 2 = 3. The same value is the read
    // mask, and a pixel passes where both bits are set.
    EXPECT_EQ(leafEntry->stencilId, 3);
    EXPECT_EQ(leafEntry->readMask, 3);
    EXPECT_EQ(leafEntry->comparison, 3);
    EXPECT_EQ(leafEntry->operation, 0);
    EXPECT_EQ(leafEntry->writeMask, 0);
    EXPECT_EQ(leafEntry->colourMask, 15);

    // The outer mask's graphic writes bit 1 everywhere and its pop clears it.
    Ref<VeltoEngine::Material> write = Get<Image>(outer)->get_EffectiveMaterial();
    EXPECT_EQ(write.Get(), Get<Mask>(outer)->writeMaterial.Get()) << "a mask's own graphic uses the mask's material";
    Ref<StencilMaterialCache::Entry> writeEntry = EntryOf(write);
    ASSERT_NE(writeEntry.GetObject(), nullptr);
    // No mask lies above the outer one, so it writes the lowest bit, and comparison 8 lets it do
    // so without testing what is there.
    EXPECT_EQ(writeEntry->stencilId, 1);
    EXPECT_EQ(writeEntry->operation, 2);
    EXPECT_EQ(writeEntry->comparison, 8);
    EXPECT_EQ(writeEntry->colourMask, 15);
    Ref<StencilMaterialCache::Entry> clearEntry = EntryOf(Get<Mask>(outer)->clearMaterial);
    ASSERT_NE(clearEntry.GetObject(), nullptr);
    // The clearing copy has its colour writes off, so removing the bit draws nothing visible.
    EXPECT_EQ(clearEntry->operation, 1);
    EXPECT_EQ(clearEntry->comparison, 8);
    EXPECT_EQ(clearEntry->colourMask, 0);
    // The clearing copy sits on the renderer as its pop material, so the mask's bit can be taken
    // back once its children are drawn.
    EXPECT_EQ(RendererOf(outer).GetPopMaterialCount(), 1);
    EXPECT_TRUE(RendererOf(outer).m_HasPopInstruction);

    // The inner mask, one level down: bit 2 over bit 1.
    Ref<StencilMaterialCache::Entry> innerEntry = EntryOf(Get<Image>(inner)->get_EffectiveMaterial());
    ASSERT_NE(innerEntry.GetObject(), nullptr);
    // The reference holds the outer bit and its own, 1 | 2 = 3. Read mask 1 reduces the comparison
    // to 3 & 1 = 1, so the mask is drawn where the outer one has written, and write mask 3 then
    // stores both bits.
    EXPECT_EQ(innerEntry->stencilId, 3);
    EXPECT_EQ(innerEntry->comparison, 3);
    EXPECT_EQ(innerEntry->readMask, 1);
    EXPECT_EQ(innerEntry->writeMask, 3);
    // Popping the inner mask goes back to value 1, the outer mask's bit, so later siblings inside
    // the outer mask are still masked correctly.
    EXPECT_EQ(EntryOf(Get<Mask>(inner)->clearMaterial)->stencilId, 1);

    // Hiding the mask graphic turns its colour writes off; toggling it back
    // and forth keeps one write and one clear copy per mask.
    Ref<Mask> mask = Get<Mask>(outer);
    mask->set_drawMaskGraphic(false);
    EXPECT_EQ(EntryOf(Get<Image>(outer)->get_EffectiveMaterial())->colourMask, 0);
    // Counted while the graphic is hidden. Each round of the loop ends hidden again, so the count
    // must come back to this value; a copy not given back on a toggle would make it grow.
    const int32_t held = CacheSize();
    for (int32_t i = 0; i < 3; ++i)
    {
        mask->set_drawMaskGraphic(true);
        // Asking for the effective material is what makes the mask swap its copies, so it follows
        // each toggle.
        Get<Image>(outer)->get_EffectiveMaterial();
        mask->set_drawMaskGraphic(false);
        Get<Image>(outer)->get_EffectiveMaterial();
    }
    EXPECT_EQ(CacheSize(), held);
    EXPECT_GT(CacheSize(), before);

    // Not stencil-aware: the next rebuild ignores the masks above.
    Ref<Image> image = Get<Image>(leaf);
    image->set_stencilAware(false);
    // The base itself comes back, not an equal copy, so no cache entry is involved.
    EXPECT_EQ(image->get_EffectiveMaterial().Get(), base.Get());
}

TEST_F(UIMaskingTest, ANinthNestedMaskLogsAndDrawsWithItsBaseMaterial)
{
    s_Material = UIMaterial();
    GameObject* parent = m_Root;
    // Depths 0 to 8 make nine nested masks. The ninth has eight above it, which use the bits 1 to
    // 128; its own would be 256, beyond an 8-bit stencil value. After the loop, parent is that
    // ninth object.
    for (int32_t depth = 0; depth <= 8; ++depth)
        parent = NewStencilMask(depth == 8 ? "ninth" : "level", parent);
    // Drops whatever was logged while the masks were built, so the single error counted below
    // comes from the request on the next line.
    m_Log.Clear();
    Ref<VeltoEngine::Material> material = Get<Image>(parent)->get_EffectiveMaterial();
    EXPECT_EQ(material.Get(), s_Material.Get());
    const std::vector<CapturedLogEntry> entries = m_Log.Entries();
    ASSERT_EQ(m_Log.Errors().size(), 1u);
    EXPECT_NE(m_Log.Errors()[0].find("deeper than 8"), std::string::npos);
    bool withContext = false;
    // Any entry that carries the ninth object's instance id is enough.
    for (const CapturedLogEntry& entry : entries)
        withContext = withContext || entry.instanceID == parent->GetInstanceID();
    EXPECT_TRUE(withContext) << "the mask's object is the context";
}

TEST_F(UIMaskingTest, DisablingAMaskReturnsItsCopiesAndLetsRaycastsThrough)
{
    s_Material = UIMaterial();
    GameObject* object = NewStencilMask("mask", m_Root);
    const int32_t before = CacheSize();
    Get<Image>(object)->get_EffectiveMaterial();
    // One write copy and one clear copy, for a mask with no others above or below it.
    EXPECT_EQ(CacheSize(), before + 2);
    Ref<Mask> mask = Get<Mask>(object);
    // The object is 40 by 40, so (300, 300) misses it and (20, 20) hits it.
    EXPECT_FALSE(mask->AcceptsRaycastAt(VeltoEngine::Vector2(300.0f, 300.0f), nullptr)) << "outside";
    EXPECT_TRUE(mask->AcceptsRaycastAt(VeltoEngine::Vector2(20.0f, 20.0f), nullptr));
    mask->set_enabled(false);
    // Disabling gives both copies back at once, without another request for the material, and
    // removes the pop from the renderer.
    EXPECT_EQ(CacheSize(), before);
    EXPECT_EQ(RendererOf(object).GetPopMaterialCount(), 0);
    EXPECT_FALSE(RendererOf(object).m_HasPopInstruction);
    EXPECT_TRUE(mask->AcceptsRaycastAt(VeltoEngine::Vector2(300.0f, 300.0f), nullptr));
}

TEST_F(UIMaskingTest, RectMasksClipToTheirCommonRectangleAndCullWhatLiesOutside)
{
    GameObject* outer = NewRectObject("outer", m_Root, 100.0f, 100.0f);
    // Positions are relative to the parent: the outer mask starts at (50, 50) and the inner one at
    // 50 + 50 = 100 on both axes. The image "inside" then starts at (110, 110), and "outside" at
    // (180, 180).
    outer->GetTransform()->SetLocalPosition(Vector3f(50.0f, 50.0f, 0.0f));
    Add<RectMask2D>(*outer);
    GameObject* inner = NewRectObject("inner", outer, 100.0f, 100.0f);
    inner->GetTransform()->SetLocalPosition(Vector3f(50.0f, 50.0f, 0.0f));
    Add<RectMask2D>(*inner);
    GameObject* inside = NewImageObject<UIClipProbe>("inside", inner, 10.0f, 10.0f);
    GameObject* outside = NewImageObject<UIClipProbe>("outside", inner, 80.0f, 80.0f, 10.0f, 10.0f);

    ClipperTable::get_Instance()->ClipAll();
    // The intersection of (50, 50, 100, 100) and (100, 100, 100, 100).
    UI::CanvasRenderer& insideRenderer = RendererOf(inside);
    ASSERT_TRUE(insideRenderer.m_ClipEnabled);
    // The clip rectangle is stored as x, y, width and height. The outer mask ends at 150 and the
    // inner one starts at 100, which leaves 50 on each axis.
    EXPECT_EQ(insideRenderer.m_ClipRect[0], 100.0f);
    EXPECT_EQ(insideRenderer.m_ClipRect[1], 100.0f);
    EXPECT_EQ(insideRenderer.m_ClipRect[2], 50.0f);
    EXPECT_EQ(insideRenderer.m_ClipRect[3], 50.0f);
    // The image covers 110 to 150 on both axes, within the common rectangle of 100 to 150.
    EXPECT_FALSE(insideRenderer.GetCull());
    EXPECT_TRUE(RendererOf(outside).GetCull()) << "(180, 180) lies outside";

    // The cull event fires on changes only.
    int32_t raised = 0;
    Ref<Image> image = Get<Image>(outside);
    image->get_cullChanged()->AddRuntimeListener(
        VeltoEngine::Events::ListenerAction<bool>::FromLambda([&raised](bool) { ++raised; }));
    // The image is already culled and an invalid rectangle keeps it so, hence no event. The next
    // call passes a valid rectangle that contains it, so the state flips and the event is raised
    // once.
    image->Cull(VeltoEngine::Rect(0.0f, 0.0f, 10.0f, 10.0f), false);
    EXPECT_EQ(raised, 0);
    image->Cull(VeltoEngine::Rect(0.0f, 0.0f, 400.0f, 400.0f), true);
    EXPECT_EQ(raised, 1);

    // An unchanged rectangle re-culls only what moved.
    ClipperTable::get_Instance()->ClipAll();
    insideRenderer.m_Changes = 0;
    RendererOf(outside).m_Changes = 0;
    UICalls().clear();
    outside->GetTransform()->SetLocalPosition(Vector3f(20.0f, 20.0f, 0.0f));
    ClipperTable::get_Instance()->ClipAll();
    EXPECT_EQ(UICalls(), (std::vector<std::string>{"cull outside"}));
    // The new place is 100 + 20 = 120 on both axes and the image is 10 wide and high, so it now
    // lies inside the common rectangle.
    EXPECT_FALSE(RendererOf(outside).GetCull());

    // Disjoint masks: an invalid rectangle culls everything below.
    inner->GetTransform()->SetLocalPosition(Vector3f(200.0f, 200.0f, 0.0f));
    ClipperTable::get_Instance()->ClipAll();
    // Clipping is switched off rather than set to an empty rectangle; the cull flag is what hides
    // the graphic.
    EXPECT_FALSE(insideRenderer.m_ClipEnabled);
    EXPECT_TRUE(insideRenderer.GetCull());

    // Removed, a graphic first gets the invalid empty rectangle.
    Ref<RectMask2D> innerMask = Get<RectMask2D>(inner);
    // Clipping was already off after the disjoint pass, so it is switched on by hand; otherwise
    // the check after the removal would pass without the removal doing anything. The temporary
    // array lives until the end of the statement, which covers the call.
    insideRenderer.EnableRectClipping(std::array<float, 4>{1.0f, 1.0f, 2.0f, 2.0f}.data());
    innerMask->RemoveClippable(Ref<IClipTarget>(Get<Image>(inside)));
    EXPECT_FALSE(insideRenderer.m_ClipEnabled);
    EXPECT_FALSE(innerMask->clipTargets->Contains(Ref<IClipTarget>(Get<Image>(inside))));

    // A disabled mask lets raycasts through.
    EXPECT_FALSE(innerMask->AcceptsRaycastAt(VeltoEngine::Vector2(5.0f, 5.0f), nullptr));
    innerMask->set_enabled(false);
    EXPECT_TRUE(innerMask->AcceptsRaycastAt(VeltoEngine::Vector2(5.0f, 5.0f), nullptr));
}

TEST_F(UIMaskingTest, ARectMaskWithoutAnActiveCanvasClipsToNothing)
{
    // This object has no parent and so stands outside the root canvas of the fixture.
    GameObject* loose = NewRectObject("loose", nullptr, 100.0f, 100.0f);
    Add<RectMask2D>(*loose);
    GameObject* child = NewImageObject("child", loose);
    ClipperTable::get_Instance()->ClipAll();
    const VeltoEngine::Rect r = Get<RectMask2D>(loose)->get_canvasRect();
    EXPECT_EQ(r.m_Width, 0.0f);
    EXPECT_EQ(r.m_Height, 0.0f);
    // With an empty canvas rectangle there is nothing valid to clip to, so the child is culled
    // instead of clipped.
    EXPECT_FALSE(RendererOf(child).m_ClipEnabled);
    EXPECT_FALSE(RendererOf(child).GetHasMoved()) << "the first pass culls a new target even so";
    EXPECT_TRUE(RendererOf(child).GetCull());

    // Disabling the graphic unregisters it and resets its cull state.
    Ref<Image> image = Get<Image>(child);
    image->set_enabled(false);
    EXPECT_FALSE(RendererOf(child).GetCull());
    // The mask keeps its targets in a list, and the disabled image must be gone from it or later
    // passes would still cull it.
    EXPECT_EQ(Get<RectMask2D>(loose)->clipTargets->Count(), 0);
}

// A nested canvas that overrides sorting starts a new drawing order, so a
// rectangle mask above it clips nothing below it.
TEST_F(UIMaskingTest, ARectMaskAboveASortingCanvasDoesNotClipBelowIt)
{
    GameObject* outer = NewImageObject("outer", m_Root);
    Add<RectMask2D>(*outer);
    GameObject* inner = NewImageObject("inner", outer);
    Add<RectMask2D>(*inner);
    auto* nested = NewTestObject<UI::Canvas>();
    // The canvas does not override sorting yet, so at first the scope still reaches up to the
    // outer mask.
    inner->AddComponentInternal(nested);
    nested->OnLoaded(0);
    GameObject* leaf = NewImageObject("leaf", inner);
    Add<RectMask2D>(*leaf); // on the target's own object: never its clipper
    Ref<IClipTarget> target = As<IClipTarget>(Get<Image>(leaf));
    ASSERT_NE(target.GetObject(), nullptr);
    // The same list is used for both queries below. The second one finds a count of 1 after an
    // earlier 2, so the query must empty the list before filling it.
    Ref<MaskQuery::RectMaskList> clippers = New<MaskQuery::RectMaskList>();

    // The nearest enabled mask above the target is chosen, which is the inner one and not the
    // outer.
    EXPECT_EQ(MaskQuery::RectMaskForTarget(target).Get(), Get<RectMask2D>(inner).Get());
    MaskQuery::RectMasksForClipper(Get<RectMask2D>(inner), clippers);
    // The clipper's own mask is part of the result, after the one above it.
    ASSERT_EQ(clippers->Count(), 2);
    EXPECT_EQ((*clippers)[0].Get(), Get<RectMask2D>(outer).Get()) << "outermost first";
    EXPECT_EQ((*clippers)[1].Get(), Get<RectMask2D>(inner).Get());

    Get<RectMask2D>(inner)->set_enabled(false);
    EXPECT_EQ(MaskQuery::RectMaskForTarget(target).Get(), Get<RectMask2D>(outer).Get()) << "a disabled mask is skipped";
    Get<RectMask2D>(inner)->set_enabled(true);

    nested->SetOverrideSorting(true);
    // With the inner mask disabled, the outer one would be the next choice, as it was above. Now
    // the sorting canvas ends the search first, so the target has no clipper.
    Get<RectMask2D>(inner)->set_enabled(false);
    EXPECT_EQ(MaskQuery::RectMaskForTarget(target).GetObject(), nullptr) << "the outer mask lies outside the scope";
    Get<RectMask2D>(inner)->set_enabled(true);
    // The inner mask sits on the same object as the sorting canvas and still counts: the scope
    // includes its root object and leaves out what is above it.
    EXPECT_EQ(MaskQuery::RectMaskForTarget(target).Get(), Get<RectMask2D>(inner).Get());
    MaskQuery::RectMasksForClipper(Get<RectMask2D>(inner), clippers);
    ASSERT_EQ(clippers->Count(), 1);
    EXPECT_EQ((*clippers)[0].Get(), Get<RectMask2D>(inner).Get());
}
} // namespace
} // namespace UITests
