// Material curves of legacy clips: the attribute chooses a material of the
// game object's first renderer, a property and a component, and the blended
// value goes into the renderer's own instance of that material.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/shaders/Material.h"

namespace
{
const TestClassRegistration s_RegisterMaterialBindingClasses(
    []
    {
        Renderer::RegisterClass();
        AnimatedTestRenderer::RegisterClass();
        Material::RegisterClass();
    });

class AnimationMaterialBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // FastPropertyName relies on this shared table. The check keeps later tests from creating
        // it a second time.
        if (!IsPropertyNameTableCreated())
            InitPropertyNameTable();
    }
    void TearDown() override
    {
        // The list holds the materials created by RendererObject, not the instances a renderer
        // makes for itself. The scene is still alive here; its renderers were given the materials
        // by instance ID, not by pointer.
        for (Material* material : m_Materials)
            DestroyObject(material);
    }
    // An active object with a renderer whose slots hold new materials, each
    // with _Color (0.1, 0.2, 0.3, 0.4).
    AnimatedTestRenderer& RendererObject(const char* name, int32_t materials)
    {
        GameObject& gameObject = m_Scene.Object(name);
        auto* renderer = NewTestObject<AnimatedTestRenderer>();
        gameObject.AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        // The slots are set up first and then filled one by one by instance ID. Each gets a
        // material of its own, so a write to the wrong slot can be told apart.
        renderer->SetMaterialCount(materials);
        for (int32_t i = 0; i < materials; ++i)
        {
            auto* material = NewTestObject<Material>();
            material->SetColor(FastPropertyName("_Color"), ColorRGBAf{0.1f, 0.2f, 0.3f, 0.4f});
            m_Materials.push_back(material);
            renderer->SetMaterialAt(material->GetInstanceID(), i);
        }
        return *renderer;
    }
    // Plays a clip of constant material curves on the renderer's object.
    Animation& Play(AnimatedTestRenderer& renderer, const std::vector<const char*>& attributes, float value)
    {
        AnimationClip& clip = m_Scene.Clip("Glow");
        // Start and end value are the same, so the sample gives that value at whatever time it is
        // taken and the tests don't have to move the clock.
        for (const char* attribute : attributes)
            clip.AddFloatCurve(MakeLinearFloatCurve(value, value, 1.0f), "", Material::GetClassInfoStatic(), attribute);
        clip.OnLoaded(0);
        Animation& animation = m_Scene.AddAnimation(*renderer.GetGameObject(), {&clip});
        animation.Play("Glow", kStopSameLayer);
        // Sampling right after Play binds the curves and writes their values, so the callers can
        // look at both as soon as this method returns.
        animation.SampleAnimation();
        return animation;
    }
    static Material* MaterialAt(AnimatedTestRenderer& renderer, int32_t slot)
    {
        // The slot is resolved anew on each call. Once the renderer has its own instance, the same
        // slot leads to another material than before, so a test that wants the shared one has to
        // fetch it before playing.
        return ObjectCast<Material>(ResolveInstanceID(renderer.GetMaterial(slot)));
    }

    AnimationTestScene m_Scene;
    std::vector<Material*> m_Materials;
};

TEST_F(AnimationMaterialBindingTest, AttributesChooseSlotPropertyAndComponent)
{
    struct Case
    {
        const char* attribute;
        int32_t kind;
        int32_t slot;
        int32_t component;
    };
    // A leading "[n]." picks the slot, and without it slot 0 is used. Colour letters and x, y
    // count from 0, so "[1]._Color.a" means slot 1, component 3. Texture values share one vector
    // with scale in 0 and 1 and offset in 2 and 3, so offset.y is 3. The rows left unbound have a
    // two-letter or unknown component, no dot after the bracket, an empty index, an index beyond
    // 32 bits, or no property at all.
    const Case cases[] = {
        {"[1]._Color.a", kLegacyMaterialVector, 1, 3},
        {"_Color.r", kLegacyMaterialVector, 0, 0},
        {"_Color.y", kLegacyMaterialVector, 0, 1},
        {"_Glossiness", kLegacyMaterialFloat, 0, 0},
        {"[2]._MainTex.offset.x", kLegacyMaterialScaleOffset, 2, 2},
        {"_MainTex.offset.y", kLegacyMaterialScaleOffset, 0, 3},
        {"_MainTex.scale.x", kLegacyMaterialScaleOffset, 0, 0},
        {"_MainTex.scale.y", kLegacyMaterialScaleOffset, 0, 1},
        {"_Color.rg", kLegacyUnbound, 0, 0},
        {"_Color.q", kLegacyUnbound, 0, 0},
        {"[1]_Color.a", kLegacyUnbound, 0, 0},
        {"[]._Color.a", kLegacyUnbound, 0, 0},
        {"[99999999999]._Color.a", kLegacyUnbound, 0, 0},
        {"[1].", kLegacyUnbound, 0, 0},
    };
    std::vector<const char*> attributes;
    for (const Case& c : cases)
        attributes.push_back(c.attribute);
    // The renderer has a single slot although some attributes name slots 1 and 2. Binding goes by
    // the attribute alone and doesn't check the slot against the renderer's count.
    AnimatedTestRenderer& renderer = RendererObject("Crate", 1);
    Animation& animation = Play(renderer, attributes, 0.5f);
    // Each attribute has one bound curve, unbound ones included, in the order they were added. The
    // loop relies on this when it pairs curves and cases by index.
    ASSERT_EQ(animation.GetBoundCurves().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].attribute);
        const BoundCurve& bound = animation.GetBoundCurves()[i];
        EXPECT_EQ(bound.kind, cases[i].kind);
        // For an unbound curve only the kind counts; the slot and component in those rows are not
        // compared.
        if (cases[i].kind == kLegacyUnbound)
            continue;
        EXPECT_EQ(bound.targetObject, &renderer);
        EXPECT_EQ(bound.materialIndex, cases[i].slot);
        EXPECT_EQ(bound.materialComponent, cases[i].component);
    }
}

TEST_F(AnimationMaterialBindingTest, ASecondMaterialComponentGoesToTheRenderersOwnInstance)
{
    AnimatedTestRenderer& renderer = RendererObject("Crate", 2);
    // Fetched before playing, because afterwards slot 1 resolves to the renderer's instance and
    // the shared material could no longer be reached through it.
    Material* shared = MaterialAt(renderer, 1);
    Play(renderer, {"[1]._Color.a", "[1]._MainTex.offset.y"}, 0.9f);
    Material* instance = MaterialAt(renderer, 1);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance, shared);
    // Only alpha is animated. Blue still being 0.3 shows that the instance started as a copy of
    // the shared material and that one component was replaced within the whole colour.
    const ColorRGBAf color = instance->GetColor(FastPropertyName("_Color"));
    EXPECT_FLOAT_EQ(color.a, 0.9f);
    EXPECT_FLOAT_EQ(color.b, 0.3f) << "the other components stay";
    float scaleOffset[4] = {};
    instance->GetTextureScaleOffset(FastPropertyName("_MainTex"), scaleOffset);
    // Index 3 is offset.y. Both curves are found on the same instance, so the second write didn't
    // replace the material that held the first.
    EXPECT_FLOAT_EQ(scaleOffset[3], 0.9f);
    EXPECT_FLOAT_EQ(shared->GetColor(FastPropertyName("_Color")).a, 0.4f) << "the shared material is untouched";
    EXPECT_EQ(MaterialAt(renderer, 0), m_Materials[0]) << "the first slot is not instantiated";
}

TEST_F(AnimationMaterialBindingTest, ASlotTheRendererLacksIsNotWritten)
{
    AnimatedTestRenderer& renderer = RendererObject("Crate", 1);
    Animation& animation = Play(renderer, {"[1]._Color.a"}, 0.9f);
    // The curve is bound to slot 1, but with one material only slot 0 exists. The write is
    // skipped: no slot is added, and slot 0 keeps its material with alpha 0.4.
    EXPECT_EQ(animation.GetBoundCurves()[0].kind, kLegacyMaterialVector);
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(MaterialAt(renderer, 0), m_Materials[0]);
    EXPECT_FLOAT_EQ(m_Materials[0]->GetColor(FastPropertyName("_Color")).a, 0.4f);
}

TEST_F(AnimationMaterialBindingTest, AnObjectWithoutRendererLeavesTheCurveUnbound)
{
    GameObject& bare = m_Scene.Object("Bare");
    AnimationClip& clip = m_Scene.Clip("Glow");
    // The attribute itself is well formed and binds on an object with a renderer, so it is the
    // missing renderer that leaves this curve unbound. It still takes its place in the list of
    // bound curves.
    clip.AddFloatCurve(MakeLinearFloatCurve(1.0f, 1.0f, 1.0f), "", Material::GetClassInfoStatic(), "_Color.a");
    clip.OnLoaded(0);
    Animation& animation = m_Scene.AddAnimation(bare, {&clip});
    animation.Play("Glow", kStopSameLayer);
    animation.SampleAnimation();
    ASSERT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation.GetBoundCurves()[0].kind, kLegacyUnbound);
}
} // namespace
