// Graphic: its dirty marks and their rebuild in the queue's render phase, the
// default quad, the mesh and material hooks of the components beside it, the
// raycast filter walk, and colour fades on the renderer (an idle UI's frames
// are measured on the device, in the GPU tests).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasGroup.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace UITests
{
using VeltoEngine::Color;
using VeltoEngine::Vector2;
using VeltoEngine::UI::Graphic;
using VeltoEngine::UI::VertexHelper;

// The default quad, nothing else.
class UIGraphicProbe : public Graphic
{
};

// Records the vertex count it is handed, on either mesh path.
class UIMeshModifierProbe : public VeltoEngine::MonoBehaviour, public VeltoEngine::UI::IMeshModifier
{
public:
    // Logs a bare "mesh" with no count, while the helper overload below adds one, so a test can
    // tell from the shared call log which mesh path the rebuild took.
    void ModifyMesh(Ref<VeltoEngine::Mesh>) override { UICalls().push_back("mesh"); }
    void ModifyMesh(Ref<VertexHelper> helper) override
    {
        // The count is read at the moment of the call: a filled default quad would log "helper:4",
        // an empty one logs "helper:0".
        UICalls().push_back("helper:" + std::to_string(helper->VertexCount()));
    }
};

// Answers its own material and records what it was handed.
class UIMaterialAdjusterProbe : public VeltoEngine::MonoBehaviour, public VeltoEngine::UI::IMaterialAdjuster
{
public:
    // Handed back as it stands, so it is null until a test sets it.
    Ref<VeltoEngine::Material> replacement;
    Ref<VeltoEngine::Material> received;
    Ref<VeltoEngine::Material> AdjustMaterial(Ref<VeltoEngine::Material> baseMaterial) override
    {
        // Each call overwrites the last one, so this holds the input of the latest walk through
        // the chain only.
        received = baseMaterial;
        return replacement;
    }
};

// A filter that is not a canvas group.
class UIRaycastFilterProbe : public VeltoEngine::MonoBehaviour, public VeltoEngine::IRaycastFilter
{
public:
    // Starts out accepting, so adding the probe changes no hit test until a test turns it off. The
    // point and the camera play no part in the answer.
    bool accepts = true;
    bool AcceptsRaycastAt(Vector2, Ref<VeltoEngine::Camera>) override { return accepts; }
};

// A graphic's data as older versions stored it.
class UIOldGraphicData : public System::Object
{
public:
    // The field's name is what matters here: it becomes the key the data is stored under, and the
    // last test relies on it differing from the name of the graphic's present field.
    Ref<VeltoEngine::Material> m_Mat;
    Color m_Color{0.0f, 0.0f, 0.0f, 0.0f};
};

namespace
{
// The names given here must match the strings passed to UIStoreAndRead in the last test. Each
// probe's script parent and interface are stated again beside its C++ bases, so a change to one
// needs the same change to the other.
void DescribeGraphicTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIOldGraphicData>("UITests", "UIOldGraphicData",
                                [](ambrel::ClassBuilder<UIOldGraphicData>& c)
                                {
                                    c.Flags(ambrel::kTypeAttrSerializable)
                                        .VELTO_FIELD(UIOldGraphicData, m_Mat)
                                        .VELTO_FIELD(UIOldGraphicData, m_Color);
                                });
    image.Add<UIGraphicProbe>("UITests", "UIGraphicProbe",
                              [](ambrel::ClassBuilder<UIGraphicProbe>& c) { c.Parent<Graphic>(); });
    image.Add<UIMeshModifierProbe>(
        "UITests", "UIMeshModifierProbe",
        [](ambrel::ClassBuilder<UIMeshModifierProbe>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Implements<VeltoEngine::UI::IMeshModifier>(); });
    image.Add<UIMaterialAdjusterProbe>(
        "UITests", "UIMaterialAdjusterProbe",
        [](ambrel::ClassBuilder<UIMaterialAdjusterProbe>& c)
        {
            c.Parent<VeltoEngine::MonoBehaviour>()
                .Implements<VeltoEngine::UI::IMaterialAdjuster>()
                .Field("replacement", &UIMaterialAdjusterProbe::replacement, ambrel::kFieldPublic)
                .Field("received", &UIMaterialAdjusterProbe::received, ambrel::kFieldPublic);
        });
    image.Add<UIRaycastFilterProbe>(
        "UITests", "UIRaycastFilterProbe",
        [](ambrel::ClassBuilder<UIRaycastFilterProbe>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Implements<VeltoEngine::IRaycastFilter>(); });
}
// Exists for its initialiser, which hands the function over during static initialisation, before
// any test body runs.
const bool s_GraphicTestClasses = AddUITestClasses(&DescribeGraphicTestClasses);

} // namespace

// Fixture that builds the least a graphic needs: a canvas root, an object with a renderer below
// it, then the graphic. Materials are not part of that tree, so they are tracked separately.
class UIGraphicTest : public UIWorldTest
{
protected:
    void TearDown() override
    {
        // The base goes first, so the materials still exist while the world that uses them is torn
        // down.
        UIWorldTest::TearDown();
        for (Object* asset : m_Assets)
            DestroyObject(asset);
        m_Assets.clear();
    }

    // An overlay canvas of 200 × 100 at the origin.
    GameObject* NewCanvasRoot()
    {
        GameObject* root = NewRectObject("canvas", nullptr, 200.0f, 100.0f);
        auto* canvas = NewTestObject<UI::Canvas>();
        // Stored before the component is attached and loaded, so the mode is already in place when
        // OnLoaded runs.
        canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
        root->AddComponentInternal(canvas);
        canvas->OnLoaded(0);
        return root;
    }
    // An object of the size under parent, with a canvas renderer.
    GameObject* NewGraphicObject(GameObject* parent, float width = 100.0f, float height = 50.0f)
    {
        GameObject* gameObject = NewRectObject("graphic", parent, width, height);
        // The renderer is attached and loaded here, before a caller adds a graphic, so the graphic
        // finds it as soon as it is enabled.
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        return gameObject;
    }
    Ref<UIGraphicProbe> NewGraphic(GameObject* parent, float width = 100.0f, float height = 50.0f)
    {
        return Add<UIGraphicProbe>(*NewGraphicObject(parent, width, height));
    }
    static UI::CanvasRenderer* RendererOf(Ref<Graphic> graphic)
    {
        // Goes from the script-side wrapper to the native component. Neither cast is checked at
        // run time, so the graphic must have a live renderer.
        return static_cast<UI::CanvasRenderer*>(static_cast<::Object*>(graphic->get_CanvasRenderer()->NativePointer()));
    }
    // Runs the queued rebuilds at once, without stepping a whole frame.
    static void RunRebuilds() { VeltoEngine::Canvas::ForceWillRenderCanvases(); }
    Ref<VeltoEngine::Material> NewMaterial()
    {
        // The native object is recorded for TearDown and the caller gets its script wrapper.
        auto* material = NewTestObject<::Material>();
        m_Assets.push_back(material);
        return Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material));
    }

    std::vector<Object*> m_Assets;
};

TEST_F(UIGraphicTest, MarksFollowRealChangesAndOnlyAnActiveGraphicMarks)
{
    Ref<UIGraphicProbe> graphic = NewGraphic(NewCanvasRoot());
    // Enabling marked everything; the render phase did the work.
    EXPECT_TRUE(graphic->verticesDirty);
    EXPECT_TRUE(graphic->materialDirty);
    RunRebuilds();
    EXPECT_FALSE(graphic->verticesDirty);
    EXPECT_FALSE(graphic->materialDirty);
    EXPECT_NE(RendererOf(graphic)->m_MeshData, nullptr);
    // No material was ever set on this graphic, yet the renderer is given one.
    EXPECT_EQ(RendererOf(graphic)->GetMaterialCount(), 1);

    // The graphic is already white, so this assigns an equal value and must leave no mark.
    // Changing whether it takes raycasts alters nothing that is drawn.
    graphic->set_Color(Color(1.0f, 1.0f, 1.0f, 1.0f));
    graphic->set_AcceptsRaycasts(false);
    EXPECT_FALSE(graphic->verticesDirty);
    EXPECT_FALSE(graphic->materialDirty);
    // Only alpha differs, 1 to 0.5. The colour is baked into the vertices, so the material needs
    // no rebuild.
    graphic->set_Color(Color(1.0f, 1.0f, 1.0f, 0.5f));
    EXPECT_TRUE(graphic->verticesDirty);
    EXPECT_FALSE(graphic->materialDirty);
    // Clears the vertex mark, so that the checks after disabling can only see marks made by
    // MarkAllDirty.
    RunRebuilds();

    graphic->set_enabled(false);
    graphic->MarkAllDirty();
    EXPECT_FALSE(graphic->verticesDirty);
    EXPECT_FALSE(graphic->materialDirty);
    // Disabled, the renderer was cleared and the canvas lists no graphic.
    EXPECT_EQ(RendererOf(graphic)->m_MeshData, nullptr);
    EXPECT_EQ(VeltoEngine::UI::CanvasGraphicTable::GraphicsOf(graphic->get_Canvas())->Count(), 0);
    // Disabling emptied the renderer, so enabling has to mark both parts again although no
    // property changed.
    graphic->set_enabled(true);
    EXPECT_TRUE(graphic->verticesDirty);
    EXPECT_TRUE(graphic->materialDirty);
    EXPECT_EQ(VeltoEngine::UI::CanvasGraphicTable::GraphicsOf(graphic->get_Canvas())->Count(), 1);
}

TEST_F(UIGraphicTest, ACulledRendererKeepsBothMarksAndGetsNothing)
{
    Ref<UIGraphicProbe> graphic = NewGraphic(NewCanvasRoot());
    // Culled before the first rebuild, while the marks from enabling are still pending.
    graphic->get_CanvasRenderer()->set_cull(true);
    RunRebuilds();
    EXPECT_TRUE(graphic->verticesDirty);
    EXPECT_TRUE(graphic->materialDirty);
    EXPECT_EQ(RendererOf(graphic)->m_MeshData, nullptr);
    EXPECT_EQ(RendererOf(graphic)->GetMaterialCount(), 0);
    // Once it is no longer culled and registered again, the work is done.
    graphic->get_CanvasRenderer()->set_cull(false);
    // Puts the graphic back in the queue. Only the vertices are marked here; the material is
    // rebuilt too because its mark was kept from the culled pass.
    graphic->MarkVerticesDirty();
    RunRebuilds();
    EXPECT_FALSE(graphic->verticesDirty);
    EXPECT_FALSE(graphic->materialDirty);
    EXPECT_NE(RendererOf(graphic)->m_MeshData, nullptr);
}

TEST_F(UIGraphicTest, TheDefaultQuadCoversTheRectWithTruncatedColours)
{
    Ref<UIGraphicProbe> graphic = NewGraphic(NewCanvasRoot());
    graphic->set_Color(Color(0.5f, 1.0f, 0.0f, 0.25f));
    Ref<VertexHelper> helper = New<VertexHelper>();
    // Called directly, so neither the queue nor any modifier has a part in the result.
    graphic->OnPopulateMesh(helper);
    ASSERT_EQ(helper->VertexCount(), 4);
    // (x0, y0), (x0, y1), (x1, y1), (x1, y0) of the rect (0, 0, 100, 50).
    const float expected[4][4] = {{0, 0, 0, 0}, {0, 50, 0, 1}, {100, 50, 1, 1}, {100, 0, 1, 0}};
    // Each row holds x, y, u, v. The texture coordinates run from 0 to 1 across the rect, so the
    // corner (100, 50) gets (1, 1).
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ((*helper->positions)[i].x, expected[i][0]) << i;
        EXPECT_EQ((*helper->positions)[i].y, expected[i][1]) << i;
        EXPECT_EQ((*helper->positions)[i].z, 0.0f) << i;
        EXPECT_EQ((*helper->uv0)[i].x, expected[i][2]) << i;
        EXPECT_EQ((*helper->uv0)[i].y, expected[i][3]) << i;
        EXPECT_EQ((*helper->colours)[i].r, 127) << i; // 0.5 × 255 = 127.5, truncated
        EXPECT_EQ((*helper->colours)[i].g, 255) << i;
        // 0.25 × 255 = 63.75, which rounding would turn into 64.
        EXPECT_EQ((*helper->colours)[i].a, 63) << i;
    }
    // Two triangles sharing the diagonal from (0, 0) to (100, 50), both wound the same way.
    EXPECT_EQ(std::vector<int32_t>(helper->indices->begin(), helper->indices->end()),
              (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
    // Comes last because the checks above read the helper's lists.
    helper->ReturnLists();
}

TEST_F(UIGraphicTest, ANegativeWidthGivesAnEmptyMeshYetTheModifiersRun)
{
    for (bool fillsMeshDirectly : {false, true})
    {
        GameObject* gameObject = NewGraphicObject(NewCanvasRoot(), -10.0f, 50.0f);
        Add<UIMeshModifierProbe>(*gameObject);
        Ref<UIGraphicProbe> graphic = Add<UIGraphicProbe>(*gameObject);
        graphic->set_FillsMeshDirectly(fillsMeshDirectly);
        // Drops what setup or the previous pass logged, as the comparison below is with the whole
        // log and allows exactly one modifier call.
        UICalls().clear();
        RunRebuilds();
        EXPECT_EQ(UICalls(), (std::vector<std::string>{fillsMeshDirectly ? "mesh" : "helper:0"}));
        // An empty mesh is not the same as none: the renderer holds mesh data with zero vertices,
        // whereas a disabled graphic leaves it null.
        ASSERT_NE(RendererOf(graphic)->m_MeshData, nullptr);
        EXPECT_EQ(RendererOf(graphic)->m_MeshData->m_VertexData.GetVertexCount(), 0u);
    }
}

TEST_F(UIGraphicTest, MaterialAdjustersChainInComponentOrder)
{
    GameObject* gameObject = NewGraphicObject(NewCanvasRoot());
    Ref<UIMaterialAdjusterProbe> first = Add<UIMaterialAdjusterProbe>(*gameObject);
    Ref<UIMaterialAdjusterProbe> second = Add<UIMaterialAdjusterProbe>(*gameObject);
    Ref<UIGraphicProbe> graphic = Add<UIGraphicProbe>(*gameObject);
    Ref<VeltoEngine::Material> chosen = NewMaterial();
    first->replacement = NewMaterial();
    second->replacement = NewMaterial();
    graphic->set_Material(chosen);
    // The chain runs chosen → first → first's replacement → second → second's replacement, each
    // adjuster being handed the answer of the one before it.
    EXPECT_EQ(graphic->get_EffectiveMaterial().Get(), second->replacement.Get());
    EXPECT_EQ(first->received.Get(), chosen.Get());
    EXPECT_EQ(second->received.Get(), first->replacement.Get());
    // The renderer draws with the end of the chain.
    RunRebuilds();
    // The renderer keeps instance IDs rather than references, hence the comparison by ID.
    EXPECT_EQ(RendererOf(graphic)->m_Materials.at(0), InstanceIDOf(second->replacement));
}

TEST_F(UIGraphicTest, AGroupIgnoringParentGroupsLetsHitsThroughRefusingGroupsButNotOtherFilters)
{
    GameObject* root = NewCanvasRoot();
    GameObject* top = NewRectObject("top", root, 100.0f, 100.0f);
    GameObject* middle = NewRectObject("middle", top, 100.0f, 100.0f);
    auto addGroup = [&](GameObject* gameObject, bool blocks, bool ignoreParents)
    {
        auto* group = NewTestObject<UI::CanvasGroup>();
        gameObject->AddComponentInternal(group);
        group->OnLoaded(0);
        group->SetBlocksRaycasts(blocks);
        group->SetIgnoreParentGroups(ignoreParents);
        return group;
    };
    // The tree is canvas, top, middle, graphic. The group on top refuses hits; the one on middle
    // accepts them and cuts off the groups above it.
    addGroup(top, false, false);
    UI::CanvasGroup* ignoring = addGroup(middle, true, true);
    Ref<UIGraphicProbe> graphic = NewGraphic(middle);
    EXPECT_TRUE(graphic->HitTest(Vector2(10.0f, 10.0f), nullptr));
    // Sits on the same object as the skipped group, showing that the walk still goes up that far
    // and leaves out groups only.
    Ref<UIRaycastFilterProbe> filter = Add<UIRaycastFilterProbe>(*top);
    filter->accepts = false;
    EXPECT_FALSE(graphic->HitTest(Vector2(10.0f, 10.0f), nullptr));
    // Without the ignoring group below, the refusing group above refuses.
    filter->accepts = true;
    // With the filter accepting again, the group on top is the only one left that can refuse.
    ignoring->SetIgnoreParentGroups(false);
    EXPECT_FALSE(graphic->HitTest(Vector2(10.0f, 10.0f), nullptr));
}

TEST_F(UIGraphicTest, AnAlphaFadeLeavesTheRendererColour)
{
    Ref<UIGraphicProbe> graphic = NewGraphic(NewCanvasRoot());
    // Red, green and blue all differ, so a fade that wrote more than alpha would show.
    graphic->get_CanvasRenderer()->SetColor(Color(1.0f, 0.25f, 0.0f, 1.0f));
    graphic->FadeAlphaTo(0.5f, 0.1f, true);
    for (int32_t i = 0; i < 12; ++i)
        RunUIFrame();
    const Color faded = graphic->get_CanvasRenderer()->GetColor();
    // Exact comparison suits channels the fade must not touch; alpha is the result of a
    // calculation and gets a tolerance.
    EXPECT_EQ(faded.r, 1.0f);
    EXPECT_EQ(faded.g, 0.25f);
    EXPECT_EQ(faded.b, 0.0f);
    EXPECT_FLOAT_EQ(faded.a, 0.5f);
    // The Color property is not the renderer's colour.
    EXPECT_EQ(graphic->get_Color().a, 1.0f);
}

TEST_F(UIGraphicTest, DataUnderTheOlderMaterialKeyLoadsIntoTheOverride)
{
    Ref<UIOldGraphicData> stored = New<UIOldGraphicData>();
    stored->m_Mat = NewMaterial();
    stored->m_Color = Color(0.0f, 1.0f, 0.0f, 1.0f);
    Ref<UIGraphicProbe> graphic = NewGraphic(NewCanvasRoot());
    // Writes the data under the old class's field names and reads it into the graphic. A failed
    // read ends the test, since the checks below would then mean nothing.
    ASSERT_TRUE(UIStoreAndRead(stored.GetObject(), graphic.GetObject(), "UIOldGraphicData", "UIGraphicProbe"));
    EXPECT_EQ(graphic->materialOverride.Get(), stored->m_Mat.Get());
    // The property must answer with the loaded override and not fall back to a default.
    EXPECT_EQ(graphic->get_Material().Get(), stored->m_Mat.Get());
}
} // namespace UITests
