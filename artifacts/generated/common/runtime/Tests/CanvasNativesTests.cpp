// Canvas, canvas-group, canvas-renderer and rect-utility natives through the
// script wrappers, on the canvas module's real components: sorting, scale and
// render-mode rules as a script sees them, the material index check, and the
// vertex stream conversions with their list and index checks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/List.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasGroup.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/CanvasRenderer.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Exercises the canvas natives through their script wrappers and compares the answers with the
// engine components underneath. The component tests build small hierarchies with the fixture's
// helpers, change state through one side and read it back through the wrapper or straight from the
// component. The vertex stream tests need no scene: they pass managed lists to the split and
// create calls and look at counts, backing arrays and contents. Refused calls are checked twice,
// once for the error raised or logged and once for the target having stayed as it was.
const TestClassRegistration s_CanvasNativesClasses(&RegisterCanvasClasses);

using VeltoEngine::Color32;
using VeltoEngine::UIVertex;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;
using VeltoEngine::Vector4;
// Short name for the corlib list, the type the stream natives read and fill.
template <typename T>
using CanvasNativesList = System::Collections::Generic::List<T>;

// The stream natives as the script side declares them, so that tests can hand
// them lists of the wrong type.
InternalCall<void(System::Object*, System::Object*, System::Object*, System::Object*, System::Object*, System::Object*,
                  System::Object*)>
    s_CanvasNativesSplit("VeltoEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,"
                         "System.Object,System.Object,System.Object,System.Object,System.Object)");

// Nodes and assets are kept in separate lists because they are destroyed by different functions.
// Whatever a helper creates is recorded there or attached to a node that is, so tests have nothing
// to clean up themselves.
class CanvasNativesTest : public testing::Test
{
protected:
    void SetUp() override { EnsureIcallWorld(); }
    void TearDown() override
    {
        // Children were made after their parents.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyScriptTestObject(*it);
        // Materials go after the nodes, so no renderer is left holding the ID of a destroyed
        // material while it is being torn down.
        for (Object* asset : m_Assets)
            DestroyObject(asset);
    }

    // Without a parent the node is a root. A parent has to exist before its child can be made,
    // which keeps m_Objects in parent-first order as long as nodes come from here.
    GameObject* NewNode(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = NewScriptTestObject(name);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
        m_Objects.push_back(gameObject);
        return gameObject;
    }
    template <typename T>
    T* AddTo(GameObject& gameObject)
    {
        // Create, attach, then load: OnLoaded is called by hand once the component has its game
        // object. Anything that must be set before loading cannot go through this helper;
        // NewCanvas is the example.
        T* component = NewTestObject<T>();
        gameObject.AddComponentInternal(component);
        component->OnLoaded(0);
        return component;
    }
    UI::Canvas* NewCanvas(const char* name, GameObject* parent = nullptr, int32_t mode = UI::kRenderModeOverlay)
    {
        GameObject* gameObject = NewNode(name, parent);
        UI::Canvas* canvas = NewTestObject<UI::Canvas>();
        // The mode is stored before the canvas is attached and loaded, so OnLoaded already sees
        // the mode the test asked for. AddTo would leave no room for this step.
        canvas->SetStoredRenderMode(mode);
        gameObject->AddComponentInternal(canvas);
        canvas->OnLoaded(0);
        return canvas;
    }
    ::Material* NewMaterial()
    {
        auto* material = NewTestObject<::Material>();
        // Recorded as an asset, since a material belongs to no game object that would take it
        // along.
        m_Assets.push_back(material);
        return material;
    }
    // T has to be the script class that matches the engine object; the caller picks it, as the
    // engine pointer does not carry it.
    template <typename T>
    static Ref<T> WrapperOf(::Object* object)
    {
        return Ref<T>::FromObject(ScriptWrapperOf(object));
    }

    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

TEST_F(CanvasNativesTest, SortingOrderWrapsToSixteenBitsAndNestedCanvasesWithoutOverrideFollowTheirRoot)
{
    UI::Canvas* root = NewCanvas("root");
    UI::Canvas* nested = NewCanvas("nested", root->GetGameObject());
    // The expectations below depend on the nested canvas having found its root, so the test stops
    // here if it has not.
    ASSERT_EQ(nested->GetParentCanvas(), root);
    Ref<VeltoEngine::Canvas> rootCanvas = WrapperOf<VeltoEngine::Canvas>(root);
    Ref<VeltoEngine::Canvas> nestedCanvas = WrapperOf<VeltoEngine::Canvas>(nested);

    // The order is kept in 16 signed bits: 40000 - 65536 = -25536. It wraps round and is not
    // clamped to 32767.
    rootCanvas->set_sortingOrder(40000);
    EXPECT_EQ(rootCanvas->get_sortingOrder(), -25536);
    EXPECT_EQ(nestedCanvas->get_sortingOrder(), -25536);
    // Without the override the setter shows no effect: the nested canvas goes on reporting the
    // root's order, and the root does not take over the 7.
    nestedCanvas->set_sortingOrder(7);
    EXPECT_EQ(nestedCanvas->get_sortingOrder(), -25536);
    EXPECT_EQ(rootCanvas->get_sortingOrder(), -25536);
    EXPECT_FALSE(nestedCanvas->get_isRootCanvas());
    // Compares the wrapper objects themselves: the same engine canvas has to come back as the same
    // script object.
    EXPECT_EQ(nestedCanvas->get_rootCanvas().Get(), rootCanvas.Get());

    // Overriding, the nested canvas keeps an order of its own.
    nestedCanvas->set_overrideSorting(true);
    // Set again after the switch, so the test does not depend on whether the earlier 7 was
    // remembered.
    nestedCanvas->set_sortingOrder(7);
    EXPECT_EQ(nestedCanvas->get_sortingOrder(), 7);
    EXPECT_EQ(rootCanvas->get_sortingOrder(), -25536);
    // A root has no override switch.
    rootCanvas->set_overrideSorting(true);
    // The setter is ignored without an error, so a script has to read the value back to notice.
    EXPECT_FALSE(rootCanvas->get_overrideSorting());
}

TEST_F(CanvasNativesTest, ScaleFactorHasAFloorAndIgnoresNotANumber)
{
    UI::Canvas* root = NewCanvas("root");
    UI::Canvas* nested = NewCanvas("nested", root->GetGameObject());
    Ref<VeltoEngine::Canvas> canvas = WrapperOf<VeltoEngine::Canvas>(root);
    // Zero is raised to the floor of 0.0001, so the factor can still be divided by.
    canvas->set_scaleFactor(0.0f);
    EXPECT_FLOAT_EQ(canvas->get_scaleFactor(), 0.0001f);
    canvas->set_scaleFactor(2.0f);
    // Comparisons with NaN are false, so a floor test alone need not catch it. The previous
    // factor, 2, has to survive.
    canvas->set_scaleFactor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(canvas->get_scaleFactor(), 2.0f);
    // The scale belongs to the root, whichever canvas is asked.
    WrapperOf<VeltoEngine::Canvas>(nested)->set_scaleFactor(3.0f);
    // Set to 3 through the nested canvas and read through the root: there is a single factor for
    // the whole tree.
    EXPECT_EQ(canvas->get_scaleFactor(), 3.0f);
    // The reference pixels per unit have the same floor of 0.0001.
    canvas->set_referencePixelsPerUnit(0.0f);
    EXPECT_FLOAT_EQ(canvas->get_referencePixelsPerUnit(), 0.0001f);
}

TEST_F(CanvasNativesTest, ACameraCanvasWithoutALiveCameraReportsOverlay)
{
    // Stored as a camera canvas but given no camera, so what it reports differs from what it
    // stores.
    Ref<VeltoEngine::Canvas> camera =
        WrapperOf<VeltoEngine::Canvas>(NewCanvas("camera", nullptr, UI::kRenderModeCamera));
    Ref<VeltoEngine::Canvas> world = WrapperOf<VeltoEngine::Canvas>(NewCanvas("world", nullptr, UI::kRenderModeWorld));
    // 0 is the overlay mode. Scripts therefore cannot tell this canvas from a real overlay by its
    // mode alone.
    EXPECT_EQ(camera->get_renderMode(), 0);
    EXPECT_EQ(camera->get_worldCamera().Get(), nullptr);
    // World mode needs no camera and is reported as stored.
    EXPECT_EQ(world->get_renderMode(), 2);
}

TEST_F(CanvasNativesTest, SortingLayerIDsAreIgnoredOnOverlayCanvasesAndUnknownOnesBecomeZero)
{
    Ref<VeltoEngine::Canvas> overlay = WrapperOf<VeltoEngine::Canvas>(NewCanvas("overlay"));
    Ref<VeltoEngine::Canvas> world = WrapperOf<VeltoEngine::Canvas>(NewCanvas("world", nullptr, UI::kRenderModeWorld));
    // Both canvases end at 0, but for different reasons: here the canvas is an overlay and the
    // setter is ignored, while below the ID is looked up and not found.
    overlay->set_sortingLayerID(12345);
    EXPECT_EQ(overlay->get_sortingLayerID(), 0);
    // No sorting layer has that ID: the default layer.
    world->set_sortingLayerID(12345);
    EXPECT_EQ(world->get_sortingLayerID(), 0);
}

TEST_F(CanvasNativesTest, MaterialIndicesOutsideTheCountAreLoggedAndChangeNothing)
{
    GameObject* node = NewNode("element", NewCanvas("root")->GetGameObject());
    UI::CanvasRenderer* renderer = AddTo<UI::CanvasRenderer>(*node);
    Ref<VeltoEngine::CanvasRenderer> script = WrapperOf<VeltoEngine::CanvasRenderer>(renderer);
    ::Material* kept = NewMaterial();
    Ref<VeltoEngine::Material> other = WrapperOf<VeltoEngine::Material>(NewMaterial());
    // The renderer starts without material slots; this shortcut makes the first one, which the
    // count of 1 below confirms.
    script->SetMaterialAndTexture(WrapperOf<VeltoEngine::Material>(kept), nullptr);
    ASSERT_EQ(script->get_materialCount(), 1);
    // Slots hold instance IDs and not pointers, so the comparison goes through GetInstanceID.
    ASSERT_EQ(renderer->m_Materials[0], kept->GetInstanceID());

    // With one slot the sole valid index is 0. The values are the nearest ones outside: one below
    // the range, and the count itself.
    for (int32_t index : {-1, 1})
    {
        // A new capture for each index, so that the comparison can demand exactly one error with
        // exactly this text.
        ScopedLogCapture log;
        script->SetMaterial(other, index);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Failed setting material. Index is out of bounds."}) << index;
        EXPECT_EQ(script->get_materialCount(), 1);
        EXPECT_EQ(renderer->m_Materials[0], kept->GetInstanceID());
    }
    // Pop materials follow the same rule.
    ScopedLogCapture log;
    // Index 0 is already out of bounds here, because no pop material slot has been made. The
    // ordinary material count does not help.
    script->SetPopMaterial(other, 0);
    EXPECT_EQ(log.Errors().size(), 1u);

    // The shortcut keeps a longer slot list and replaces only the first.
    script->set_materialCount(3);
    script->SetMaterialAndTexture(other, nullptr);
    EXPECT_EQ(script->get_materialCount(), 3);
    // The ID is taken from the script object this time, since the test kept no engine pointer to
    // this material.
    EXPECT_EQ(renderer->m_Materials[0], InstanceIDOfScriptObject(other.GetObject()));
}

TEST_F(CanvasNativesTest, GroupAlphaIsClampedAndRendererStateReadsBack)
{
    GameObject* node = NewNode("element", NewCanvas("root")->GetGameObject());
    auto* group = AddTo<UI::CanvasGroup>(*node);
    // The engine class finds its script class by name.
    ASSERT_TRUE(ambrel::IsInstanceOf(ScriptWrapperOf(group), ambrel::ClassOf<VeltoEngine::CanvasGroup>()));
    Ref<VeltoEngine::CanvasGroup> scriptGroup = WrapperOf<VeltoEngine::CanvasGroup>(group);
    // Above the range: 1.5 becomes 1. The 0.25 after it lies inside and comes back unchanged.
    scriptGroup->set_alpha(1.5f);
    EXPECT_EQ(scriptGroup->get_alpha(), 1.0f);
    scriptGroup->set_alpha(0.25f);
    EXPECT_EQ(scriptGroup->get_alpha(), 0.25f);
    // Set on the engine side and read on the script side, so both must work on the same state.
    // Interactable is a separate flag and stays true.
    group->SetBlocksRaycasts(false);
    EXPECT_FALSE(scriptGroup->AcceptsRaycastAt(Vector2(1.0f, 2.0f), nullptr));
    EXPECT_TRUE(scriptGroup->get_interactable());

    UI::CanvasRenderer* renderer = AddTo<UI::CanvasRenderer>(*node);
    Ref<VeltoEngine::CanvasRenderer> script = WrapperOf<VeltoEngine::CanvasRenderer>(renderer);
    // Not placed by a list build yet.
    EXPECT_EQ(script->get_absoluteDepth(), -1);
    // The components are fractions with exact float values, so they can be compared without a
    // tolerance.
    script->SetColor(VeltoEngine::Color(0.5f, 0.25f, 1.0f, 0.75f));
    const VeltoEngine::Color color = script->GetColor();
    EXPECT_EQ(color.r, 0.5f);
    EXPECT_EQ(color.a, 0.75f);
    script->set_cull(true);
    EXPECT_TRUE(script->get_cull());
    // The arguments are x, y, width and height, and the renderer stores them in that form: element
    // 2 is the width 30, not the right edge 31.
    script->EnableRectClipping(VeltoEngine::Rect(1.0f, 2.0f, 30.0f, 40.0f));
    EXPECT_TRUE(renderer->m_ClipEnabled);
    EXPECT_EQ(renderer->m_ClipRect[2], 30.0f);
    // Clear also resets the colour: green was 0.25 and is 1 again.
    script->Clear();
    EXPECT_EQ(script->GetColor().g, 1.0f);

    // Moved is any of the canvas-bounds, matrix, local-bounds and
    // even-inactive change bits.
    const struct
    {
        // The raw change word to store on the renderer, and what get_hasMoved must say about it.
        // Together the moving bits form the mask 0x407.
        uint16_t bits;
        bool moved;
    } cases[] = {{0x001, true},  {0x002, true},  {0x004, true},  {0x400, true},
                 {0x008, false}, {0x040, false}, {0x800, false}, {0x000, false}};
    for (const auto& c : cases)
    {
        // Written straight into the component, so each case tests one bit by itself, without the
        // other changes that a real move would mark.
        renderer->m_Changes = c.bits;
        EXPECT_EQ(script->get_hasMoved(), c.moved) << std::hex << c.bits;
    }
    // Clears the made-up bits, so that tearing the renderer down does not act on changes that
    // never happened.
    renderer->m_Changes = 0;
}

TEST_F(CanvasNativesTest, DestroyedSelfObjectsRaiseTheNullReferenceError)
{
    // The Ref keeps the script object alive while its engine object is destroyed below; that
    // half-dead state is what the test needs.
    Ref<VeltoEngine::CanvasRenderer> script =
        WrapperOf<VeltoEngine::CanvasRenderer>(AddTo<UI::CanvasRenderer>(*NewNode("element")));
    DestroyScriptTestObject(m_Objects.back());
    // Taken off the list because it has just been destroyed; TearDown would otherwise destroy it a
    // second time.
    m_Objects.pop_back();
    // Tried with a setter and a getter. A wrapper whose engine object is gone has to raise a
    // script exception in both cases, not touch freed memory.
    RaisedMessage<System::NullReferenceException>([&] { script->SetColor(VeltoEngine::Color(1, 1, 1, 1)); });
    RaisedMessage<System::NullReferenceException>([&] { script->get_materialCount(); });
}

TEST_F(CanvasNativesTest, SplittingKeepsLongEnoughArraysAndNumbersTheIndices)
{
    Ref<CanvasNativesList<UIVertex>> stream = New<CanvasNativesList<UIVertex>>();
    for (int32_t i = 0; i < 3; ++i)
    {
        // Starts zeroed, then carries the index i in one component of four channels: position x,
        // colour alpha, uv1 y and tangent w. A channel written from the wrong vertex or field
        // shows up below.
        UIVertex vertex{};
        vertex.position = Vector3(static_cast<float>(i), 1.0f, 2.0f);
        vertex.color = Color32(10, 20, 30, static_cast<uint8_t>(i));
        vertex.uv1 = Vector2(5.0f, static_cast<float>(i));
        vertex.tangent = Vector4(0.0f, 0.0f, 0.0f, static_cast<float>(i));
        stream->Add(vertex);
    }
    // Targets whose arrays hold ten elements, all set.
    Ref<CanvasNativesList<Vector3>> positions = New<CanvasNativesList<Vector3>>();
    Ref<CanvasNativesList<Color32>> colors = New<CanvasNativesList<Color32>>();
    Ref<CanvasNativesList<Vector2>> uv0 = New<CanvasNativesList<Vector2>>();
    Ref<CanvasNativesList<Vector2>> uv1 = New<CanvasNativesList<Vector2>>();
    Ref<CanvasNativesList<Vector3>> normals = New<CanvasNativesList<Vector3>>();
    Ref<CanvasNativesList<Vector4>> tangents = New<CanvasNativesList<Vector4>>();
    Ref<CanvasNativesList<int32_t>> indices = New<CanvasNativesList<int32_t>>();
    for (int32_t i = 0; i < 10; ++i)
    {
        // Filled with values that the source vertices do not contain, so that leftovers can be
        // told from written data.
        positions->Add(Vector3(-1.0f, -1.0f, -1.0f));
        colors->Add(Color32(1, 1, 1, 1));
        uv0->Add(Vector2(-1.0f, -1.0f));
        uv1->Add(Vector2(-1.0f, -1.0f));
        normals->Add(Vector3(-1.0f, -1.0f, -1.0f));
        tangents->Add(Vector4(-1.0f, -1.0f, -1.0f, -1.0f));
        indices->Add(-1);
    }
    // Ten additions grow the backing array by doubling, 4, 8, 16, so there is room to spare for
    // three vertices.
    ASSERT_EQ(positions->get_Capacity(), 16);
    // The backing arrays are remembered so that reuse can be told from replacement with one of
    // equal content.
    auto* positionArray = positions->_items.Get();
    auto* indexArray = indices->_items.Get();
    // The list's change counter, which enumerators use to notice that the list was modified.
    const int32_t version = positions->_version;

    VeltoEngine::CanvasRenderer::SplitUIVertexStreams(stream, positions, colors, uv0, uv1, normals, tangents, indices);
    // Every target shrinks from ten elements to the three vertices of the stream; nothing is
    // appended behind the old content.
    for (int32_t count : {positions->Count(), colors->Count(), uv0->Count(), uv1->Count(), normals->Count(),
                          tangents->Count(), indices->Count()})
        EXPECT_EQ(count, 3);
    // 16 elements are enough for 3, so both lists must still hold the same array objects.
    EXPECT_EQ(positions->_items.Get(), positionArray);
    EXPECT_EQ(indices->_items.Get(), indexArray);
    // One step for the whole refill, not one for each element.
    EXPECT_EQ(positions->_version, version + 1);
    // Vertex i was given i in each of these components, so element 2 must read 2 and element 1
    // must read 1.
    EXPECT_EQ((*positions)[2].x, 2.0f);
    EXPECT_EQ((*colors)[1].a, 1);
    EXPECT_EQ((*uv1)[2].y, 2.0f);
    EXPECT_EQ((*tangents)[2].w, 2.0f);
    // The indices are simply the vertex numbers: a stream of n vertices gives 0 to n - 1.
    EXPECT_EQ(std::vector<int32_t>(indices->begin(), indices->end()), (std::vector<int32_t>{0, 1, 2}));
    // Behind the new size the array keeps what it held.
    EXPECT_EQ(positionArray->begin()[5].x, -1.0f);

    // Four vertices into an empty index list: a new array of exactly four.
    stream->Add(UIVertex{});
    // An empty list has no array worth keeping, which is the opposite case to the ten-element
    // targets above.
    Ref<CanvasNativesList<int32_t>> fresh = New<CanvasNativesList<int32_t>>();
    VeltoEngine::CanvasRenderer::SplitIndiciesStreamsInternal(stream, fresh);
    EXPECT_EQ(std::vector<int32_t>(fresh->begin(), fresh->end()), (std::vector<int32_t>{0, 1, 2, 3}));
    // Sized to the need and not by the list's own growth; the next Add will have to reallocate.
    EXPECT_EQ(fresh->get_Capacity(), 4);
}

TEST_F(CanvasNativesTest, SplittingRefusesATargetThatIsNoListOfItsChannelBeforeWritingAny)
{
    Ref<CanvasNativesList<UIVertex>> stream = New<CanvasNativesList<UIVertex>>();
    stream->Add(UIVertex{});
    Ref<CanvasNativesList<Vector3>> positions = New<CanvasNativesList<Vector3>>();
    Ref<CanvasNativesList<Color32>> colors = New<CanvasNativesList<Color32>>();
    // One list stands in for both uv channels, and in the first call below it also takes the place
    // of the normals.
    Ref<CanvasNativesList<Vector2>> uv = New<CanvasNativesList<Vector2>>();
    Ref<CanvasNativesList<Vector3>> normals = New<CanvasNativesList<Vector3>>();
    Ref<CanvasNativesList<Vector4>> tangents = New<CanvasNativesList<Vector4>>();
    // Vector2 lists where the normals go: 8-byte elements written as 12.
    RaisedMessage<System::ArgumentException>(
        [&]
        {
            // The raw native takes plain objects, so the compiler does not stop the wrong element
            // type. The fifth target here is the Vector2 list.
            s_CanvasNativesSplit(stream.GetObject(), positions.GetObject(), colors.GetObject(), uv.GetObject(),
                                 uv.GetObject(), uv.GetObject(), tangents.GetObject());
        });
    // The positions target was valid and comes before the bad one. That it is still empty shows
    // that the types are all checked before the first write.
    EXPECT_EQ(positions->Count(), 0);
    // The vertex list itself is checked too, and nulls are refused.
    RaisedMessage<System::ArgumentException>(
        [&]
        {
            // Here the targets are fine and the source is not: a Vector3 list in place of the
            // vertex list.
            s_CanvasNativesSplit(positions.GetObject(), positions.GetObject(), colors.GetObject(), uv.GetObject(),
                                 uv.GetObject(), normals.GetObject(), tangents.GetObject());
        });
    RaisedMessage<System::ArgumentNullException>(
        [&]
        {
            // Null has an exception type of its own, separate from the one for a list of the wrong
            // type.
            s_CanvasNativesSplit(stream.GetObject(), nullptr, colors.GetObject(), uv.GetObject(), uv.GetObject(),
                                 normals.GetObject(), tangents.GetObject());
        });
}

// Two-vertex channel lists, each list one longer than needed where the case
// names it not; the index list names them.
struct CanvasNativesStreamSources
{
    Ref<CanvasNativesList<Vector3>> positions = New<CanvasNativesList<Vector3>>();
    Ref<CanvasNativesList<Color32>> colors = New<CanvasNativesList<Color32>>();
    Ref<CanvasNativesList<Vector2>> uv0 = New<CanvasNativesList<Vector2>>();
    Ref<CanvasNativesList<Vector2>> uv1 = New<CanvasNativesList<Vector2>>();
    Ref<CanvasNativesList<Vector3>> normals = New<CanvasNativesList<Vector3>>();
    Ref<CanvasNativesList<Vector4>> tangents = New<CanvasNativesList<Vector4>>();
    Ref<CanvasNativesList<int32_t>> indices = New<CanvasNativesList<int32_t>>();

    // shortList picks the channel that gets one vertex instead of two, 0 for positions up to 5 for
    // tangents. A number that names no channel, such as -1, leaves each list complete.
    explicit CanvasNativesStreamSources(int32_t shortList)
    {
        for (int32_t i = 0; i < 2; ++i)
        {
            // 1 for the first vertex and 2 for the second, so a value read back tells which source
            // vertex it came from. The colour is the exception: its red holds i itself, 0 or 1.
            const float f = static_cast<float>(i + 1);
            if (shortList != 0 || i == 0)
                positions->Add(Vector3(f, f, f));
            if (shortList != 1 || i == 0)
                colors->Add(Color32(static_cast<uint8_t>(i), 2, 3, 4));
            if (shortList != 2 || i == 0)
                uv0->Add(Vector2(f, 0.0f));
            if (shortList != 3 || i == 0)
                uv1->Add(Vector2(0.0f, f));
            if (shortList != 4 || i == 0)
                normals->Add(Vector3(0.0f, 0.0f, -f));
            if (shortList != 5 || i == 0)
                tangents->Add(Vector4(f, 0.0f, 0.0f, -1.0f));
        }
        // Vertex 0 twice, then vertex 1. The repeat shows that vertices are copied for each index,
        // and the last index runs past a list that holds one vertex.
        indices->Add(0);
        indices->Add(0);
        indices->Add(1);
    }
    // Passes the seven source lists in the order the script method expects, so that the tests
    // differ in the sources and the target alone.
    void Create(Ref<CanvasNativesList<UIVertex>> stream) const
    {
        VeltoEngine::CanvasRenderer::CreateUIVertexStream(stream, positions, colors, uv0, uv1, normals, tangents,
                                                          indices);
    }
};

TEST_F(CanvasNativesTest, AStreamHasOneVertexPerIndexWithZeroExtraChannels)
{
    const CanvasNativesStreamSources sources(-1);
    Ref<CanvasNativesList<UIVertex>> stream = New<CanvasNativesList<UIVertex>>();
    sources.Create(stream);
    // Three indices over two source vertices give three stream vertices: the count follows the
    // indices.
    ASSERT_EQ(stream->Count(), 3);
    const UIVertex first = (*stream)[0];
    const UIVertex second = (*stream)[1];
    const UIVertex third = (*stream)[2];
    // Indices 0 and 0 must give the same vertex in every byte, the channels without a source
    // included.
    EXPECT_EQ(std::memcmp(&first, &second, sizeof(UIVertex)), 0);
    // The third index is 1, so each channel must come from the second source vertex: 2 in the
    // float channels and 1 in the red of the colour.
    EXPECT_EQ(third.position.x, 2.0f);
    EXPECT_EQ(third.color.r, 1);
    EXPECT_EQ(third.uv0.x, 2.0f);
    EXPECT_EQ(third.uv1.y, 2.0f);
    EXPECT_EQ(third.normal.z, -2.0f);
    EXPECT_EQ(third.tangent.x, 2.0f);
    // There are no source lists for uv2 and uv3, so they have to be written as zero and not left
    // with whatever memory held.
    for (const UIVertex& v : {first, third})
    {
        EXPECT_EQ(v.uv2.x, 0.0f);
        EXPECT_EQ(v.uv2.y, 0.0f);
        EXPECT_EQ(v.uv3.x, 0.0f);
        EXPECT_EQ(v.uv3.y, 0.0f);
    }
}

TEST_F(CanvasNativesTest, AnIndexPastAnySourceListIsRefusedBeforeTheStreamChanges)
{
    // The order has to match the channel numbers of the sources' constructor, and the spelling has
    // to match the names in the exception text.
    const char* const names[] = {"positions", "colors", "uv0S", "uv1S", "normals", "tangents"};
    for (int32_t shortList = 0; shortList < 6; ++shortList)
    {
        const CanvasNativesStreamSources sources(shortList);
        Ref<CanvasNativesList<UIVertex>> stream = New<CanvasNativesList<UIVertex>>();
        // One vertex already in the stream: if the call cleared the stream or appended to it
        // before failing, the count would no longer be 1.
        stream->Add(UIVertex{});
        const std::string message = RaisedMessage<System::ArgumentException>([&] { sources.Create(stream); });
        // The message must name the list that was too short; with shortList 3, for example, it has
        // to contain uv1S.
        EXPECT_NE(message.find(names[shortList]), std::string::npos) << message;
        EXPECT_EQ(stream->Count(), 1) << names[shortList];
    }
    // A negative index too.
    const CanvasNativesStreamSources sources(-1);
    // The sources are const, but that covers the references and not the lists behind them, so a
    // bad fourth index can still be added.
    sources.indices->Add(-1);
    Ref<CanvasNativesList<UIVertex>> stream = New<CanvasNativesList<UIVertex>>();
    RaisedMessage<System::ArgumentException>([&] { sources.Create(stream); });
    // The three indices before the bad one are valid, and still nothing was added: the whole index
    // list is checked first.
    EXPECT_EQ(stream->Count(), 0);
}

TEST_F(CanvasNativesTest, ScreenPointTestsForwardAndANullRectangleIsNeverHit)
{
    // A null rectangle gives the answer false, not an exception, unlike the null lists of the
    // stream calls.
    EXPECT_FALSE(
        VeltoEngine::RectTransformUtility::RectangleContainsScreenPoint(nullptr, Vector2(0.0f, 0.0f), nullptr));
    // A 100 × 50 rectangle with its pivot at the lower left corner, at the
    // origin; without a camera its corners are screen positions.
    GameObject* gameObject = NewTestObject<GameObject>();
    // Assembled by hand and not with NewNode, whose objects come with a transform already; here
    // the RectTransform takes that place.
    gameObject->SetName("rect");
    auto* rect = NewTestObject<UI::RectTransform>();
    gameObject->AddComponentInternal(rect);
    gameObject->SetActive(true);
    // Recorded like any other node, so TearDown destroys it although no helper made it.
    m_Objects.push_back(gameObject);
    rect->SetPivot(Vector2f(0.0f, 0.0f));
    // With the pivot in the corner and no parent to stretch against, the size delta is the size: x
    // runs from 0 to 100 and y from 0 to 50.
    rect->SetSizeDelta(Vector2f(100.0f, 50.0f));
    Ref<VeltoEngine::RectTransform> script = WrapperOf<VeltoEngine::RectTransform>(rect);
    EXPECT_TRUE(
        VeltoEngine::RectTransformUtility::RectangleContainsScreenPoint(script, Vector2(10.0f, 10.0f), nullptr));
    // The x is the same as in the hit above; y = 60 lies over the upper edge at 50.
    EXPECT_FALSE(
        VeltoEngine::RectTransformUtility::RectangleContainsScreenPoint(script, Vector2(10.0f, 60.0f), nullptr));
    // Without a canvas nothing is snapped.
    const Vector2 point = VeltoEngine::RectTransformUtility::PixelAdjustPoint(Vector2(10.3f, 4.6f), script, nullptr);
    // Compared exactly: the point has to come back as it went in, neither rounded to (10, 5) nor
    // changed by a conversion there and back.
    EXPECT_EQ(point.x, 10.3f);
    EXPECT_EQ(point.y, 4.6f);
}
} // namespace
