// The stencil material cache and the mask queries.
#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Scripts/UI/Controls/MaskQuery.h"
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

namespace
{
using namespace VeltoEngine::UI;

void DescribeMaskTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIMaskQuad>("UITests", "UIMaskQuad", [](ambrel::ClassBuilder<UIMaskQuad>& c) { c.Parent<Graphic>(); });
}
const bool s_MaskTestClasses = AddUITestClasses(&DescribeMaskTestClasses);

class UIMaskTest : public UIWorldTest
{
protected:
    void TearDown() override
    {
        for (::Object* asset : m_Assets)
            DestroyObject(asset);
        m_Assets.clear();
        UIWorldTest::TearDown();
    }
    // A material of the built-in "UI/Default", whose shader has the stencil
    // and colour-mask properties.
    Ref<VeltoEngine::Material> UIMaterial()
    {
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            if (asset.description.name != "UI/Default")
                continue;
            dynamic_array<uint8_t> data;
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
        ADD_FAILURE() << "no UI/Default";
        return nullptr;
    }
    std::vector<::Object*> m_Assets;
    static int32_t CacheSize() { return StencilMaterialCache::get_Entries()->Count(); }
    // An object under parent with a renderer, a quad and a mask.
    GameObject* NewMaskObject(const char* name, GameObject* parent)
    {
        GameObject* gameObject = NewRectObject(name, parent, 40.0f, 40.0f);
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        Add<UIMaskQuad>(*gameObject);
        Add<Mask>(*gameObject);
        return gameObject;
    }
    static Ref<VeltoEngine::Transform> TransformOf(GameObject* gameObject)
    {
        return Ref<VeltoEngine::Transform>::FromObject(ScriptWrapperOf(gameObject->GetTransform()));
    }
};

TEST_F(UIMaskTest, CopiesAreSharedByTheirSettingsAndDestroyedWithTheLastUser)
{
    Ref<VeltoEngine::Material> base = UIMaterial();
    ASSERT_NE(base.GetObject(), nullptr);
    const int32_t before = CacheSize();
    EXPECT_EQ(StencilMaterialCache::Add(base, 0, 0, 8, 15).Get(), base.Get()) << "nothing to mask";
    EXPECT_EQ(CacheSize(), before);

    Ref<VeltoEngine::Material> noColour = StencilMaterialCache::Add(base, 0, 0, 8, 0);
    EXPECT_NE(noColour.Get(), base.Get()) << "colour writes off need a copy";
    Ref<VeltoEngine::Material> first = StencilMaterialCache::Add(base, 1, 2, 8, 15);
    Ref<VeltoEngine::Material> second = StencilMaterialCache::Add(base, 1, 2, 8, 15, 255, 255);
    EXPECT_EQ(first.Get(), second.Get()) << "the five-argument form masks with 255";
    EXPECT_EQ(CacheSize(), before + 2);
    Ref<StencilMaterialCache::Entry> entry = (*StencilMaterialCache::get_Entries())[before + 1];
    EXPECT_EQ(entry->referenceCount, 2);
    EXPECT_TRUE(entry->alphaClip) << "operation 2 with write mask 255";
    EXPECT_FALSE((*StencilMaterialCache::get_Entries())[before]->alphaClip) << "operation 0";
    EXPECT_EQ(entry->stencilId, 1);
    EXPECT_EQ(entry->operation, 2);
    EXPECT_EQ(entry->readMask, 255);
    EXPECT_EQ(entry->writeMask, 255);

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
    auto* plain = NewTestObject<::Material>();
    plain->SetName("plain");
    Ref<VeltoEngine::Material> material = Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(plain));
    const int32_t before = CacheSize();
    EXPECT_EQ(StencilMaterialCache::Add(material, 1, 2, 8, 15).Get(), material.Get());
    EXPECT_EQ(CacheSize(), before);
    ASSERT_EQ(m_Log.Warnings().size(), 1u);
    EXPECT_NE(m_Log.Warnings()[0].find("plain"), std::string::npos);
    EXPECT_NE(m_Log.Warnings()[0].find("velto_UIStencilReference"), std::string::npos);
    DestroyObject(plain);
}

TEST_F(UIMaskTest, StencilDepthCountsMaskingLevelsAboveAndStopsAtTheScopeRoot)
{
    GameObject* root = NewRectObject("root", nullptr, 400.0f, 400.0f);
    auto* canvas = NewTestObject<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    root->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    GameObject* a = NewMaskObject("a", root);
    GameObject* b = NewMaskObject("b", a);
    GameObject* c = NewMaskObject("c", b);
    GameObject* leaf = NewMaskObject("leaf", c);
    Ref<VeltoEngine::Transform> scope = MaskQuery::SortingScopeRoot(TransformOf(leaf));
    EXPECT_EQ(InstanceIDOf(scope), root->GetTransform()->GetInstanceID());
    EXPECT_EQ(MaskQuery::CountStencilMasks(TransformOf(leaf), scope), 3) << "its own mask is not counted";

    Add<Mask>(*b); // a second mask on one level
    EXPECT_EQ(MaskQuery::CountStencilMasks(TransformOf(leaf), scope), 3);

    // Counting stops at the given transform.
    EXPECT_EQ(MaskQuery::CountStencilMasks(TransformOf(leaf), TransformOf(b)), 2);
    EXPECT_EQ(MaskQuery::CountStencilMasks(TransformOf(leaf), TransformOf(leaf)), 0);
    // A nested canvas that overrides sorting on b ends the scope there.
    auto* nested = NewTestObject<UI::Canvas>();
    b->AddComponentInternal(nested);
    nested->OnLoaded(0);
    nested->SetOverrideSorting(true);
    Ref<VeltoEngine::Transform> nestedScope = MaskQuery::SortingScopeRoot(TransformOf(leaf));
    EXPECT_EQ(InstanceIDOf(nestedScope), b->GetTransform()->GetInstanceID());
    EXPECT_EQ(MaskQuery::CountStencilMasks(TransformOf(leaf), nestedScope), 2) << "a's mask lies outside";
    EXPECT_TRUE(MaskQuery::IsWithin(TransformOf(a), TransformOf(leaf)));
    EXPECT_FALSE(MaskQuery::IsWithin(TransformOf(leaf), TransformOf(a)));
    ObjectDestroyer::DestroyObject(nullptr);
}
} // namespace
} // namespace UITests
