/*
 * Builds small game object trees with canvases, renderers and rectangle transforms, and checks
 * element lists, depths, change flags, hit tests, pixel snapping and serialized data against
 * worked values. A test makes its tree with the fixture's helpers, brings the canvas up to date
 * through Update, and reads the element list or batch set back. Hit tests need no canvas and ask
 * the rectangle directly. The helpers record roots and assets, and TearDown destroys the roots
 * first. The canvas directory, screen state and service slot are shared by the process, so tests
 * filter what they read from them or put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasGroup.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/canvas/RectangleUtilities.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ShaderModule.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Counts the rectangle-size messages its game object receives.
class DimensionsCounter : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(DimensionsCounter, Velto::Component)

public:
    DimensionsCounter(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    static void InitializeClass();
    // Goes up by one per message and is not reset, so a test compares with a value taken after its
    // setup or uses a fresh counter.
    int m_Count = 0;
};
} // namespace

// InitializeClass is passed as the class's callback because that is where the message handler gets
// registered.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(DimensionsCounter, "DimensionsCounter", "", 9613, kClassFlagsNone,
                                            &DimensionsCounter::InitializeClass, nullptr, nullptr)

void DimensionsCounter::InitializeClass()
{
    // The handler is registered for this class alone, which is what makes the downcast of the
    // receiver valid. The message's data is ignored.
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnRectTransformDimensionsChange,
        [](Object* receiver, int32_t, MessageData&) { ++static_cast<DimensionsCounter*>(receiver)->m_Count; }, nullptr);
}

namespace
{
// These are built during static initialisation, so the register functions are already handed over
// when SetUp prepares the environment.
const TestClassRegistration s_DimensionsCounter(&DimensionsCounter::RegisterClass);
const TestClassRegistration s_Canvas(&RegisterCanvasClasses);
const TestClassRegistration s_Mesh(&RegisterMeshClasses);
const TestClassRegistration s_Shaders(&RegisterShaderModule);

// GoogleTest makes a new instance for each test, so the device, both lists and the material start
// out fresh.
class CanvasComponentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        SetCurrentGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // RectNode lists an object even when a test later moves it below another one. Going
        // backwards destroys such a child before its parent, as long as the test made the parent
        // first; otherwise the child's entry could outlive the child. Children made by Node are
        // not listed and go with their root.
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyTransformObject(*it);
        // Meshes and materials go after the roots, so the renderers that refer to them are already
        // gone.
        for (Object* o : m_Assets)
            DestroyObject(o);
        // The device is a member of the fixture, so the global pointer must be cleared before the
        // fixture dies. It stays set until here because the objects destroyed above may still need
        // a device.
        SetCurrentGfxDevice(nullptr);
    }

    // With a null parent the object becomes a root and is recorded for TearDown; a child is left
    // to its root.
    GameObject* Node(const char* name, GameObject* parent)
    {
        GameObject* gameObject = NewTransformObject(name);
        // Option 0 keeps the local values under the new parent, unlike
        // kTransformWorldPositionStays, which the hit tests use.
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
        else
            m_Roots.push_back(gameObject);
        return gameObject;
    }
    // A root with a RectTransform of the size, pivot at its lower left corner.
    GameObject* RectNode(const char* name, float width, float height)
    {
        GameObject* gameObject = NewTestObject<GameObject>();
        gameObject->SetName(name);
        auto* rect = NewTestObject<UI::RectTransform>();
        gameObject->AddComponentInternal(rect);
        gameObject->SetActive(true);
        // With the pivot at (0, 0) and the position left alone, the rectangle covers x 0 … width
        // and y 0 … height, so test points can be read as local coordinates.
        rect->SetPivot(Vector2f(0.0f, 0.0f));
        rect->SetSizeDelta(Vector2f(width, height));
        m_Roots.push_back(gameObject);
        return gameObject;
    }
    template <typename T>
    T* Add(GameObject& gameObject)
    {
        T* component = NewTestObject<T>();
        gameObject.AddComponentInternal(component);
        // OnLoaded follows the attaching, so it runs on a component that is already part of its
        // game object.
        component->OnLoaded(0);
        return component;
    }
    UI::Canvas* AddCanvas(GameObject& gameObject, int32_t mode = UI::kRenderModeOverlay)
    {
        UI::Canvas* canvas = NewTestObject<UI::Canvas>();
        // The mode is stored before the canvas is attached and loaded, so OnLoaded already sees
        // it. The general Add has no place for this step.
        canvas->SetStoredRenderMode(mode);
        gameObject.AddComponentInternal(canvas);
        canvas->OnLoaded(0);
        return canvas;
    }
    // A quad mesh of 4 vertices, 6 indices in each of subMeshes sub-meshes.
    Mesh* Quad(uint32_t subMeshes = 1)
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(mesh);
        const Vector3f p[4] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
        mesh->SetVertices(p, 4);
        // The count comes before the indices because SetIndices addresses a sub-mesh by its
        // number.
        mesh->SetSubMeshCount(subMeshes, false);
        // The sub-meshes use the same four vertices and six indices. A canvas still counts the
        // vertices once per sub-mesh it draws, so eight sub-meshes make 32.
        const uint16_t tri[6] = {0, 1, 2, 0, 2, 3};
        for (uint32_t s = 0; s < subMeshes; ++s)
            mesh->SetIndices(tri, 6, s, kPrimitiveTriangles, kMeshIndices16Bit);
        mesh->RecalculateBounds();
        return mesh;
    }
    UI::CanvasRenderer* Renderer(GameObject& gameObject, Mesh* mesh)
    {
        UI::CanvasRenderer* r = Add<UI::CanvasRenderer>(gameObject);
        r->SetMesh(mesh);
        // The count must be set first: an index at or above it is rejected with a log message, and
        // the material would not be set.
        r->SetMaterialCount(1);
        r->SetMaterialByID(MaterialID(), 0);
        return r;
    }
    // Makes the material on first use and then returns the same ID, so the renderers of one test
    // share one material.
    int32_t MaterialID()
    {
        if (m_Material == nullptr)
        {
            m_Material = Object::Produce(Material::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
            m_Assets.push_back(m_Material);
        }
        return m_Material->GetInstanceID();
    }
    void Update(UI::Canvas& canvas) { canvas.UpdateBatches(m_Device); }

    RecordingGfxDevice m_Device;
    // Kept in creation order, which TearDown relies on.
    std::vector<GameObject*> m_Roots;
    // Holds meshes, the material and canvases that were made without a game object, since no root
    // would destroy those.
    std::vector<Object*> m_Assets;
    // Also listed in m_Assets, which is where it gets destroyed; this pointer only remembers it
    // for reuse.
    Object* m_Material = nullptr;
};
} // namespace

// Entries follow the hierarchy depth first, and a pop instruction adds a second entry for its
// renderer after that renderer's children. The nested canvas takes one placeholder entry in its
// parent, while its own renderer's four vertices stay out of the parent's total of 16.
TEST_F(CanvasComponentTest, PopInstructionAndNestedCanvasPlaceEntriesAndDepths)
{
    GameObject* root = Node("root", nullptr);
    UI::Canvas* canvas = AddCanvas(*root);
    GameObject* mask = Node("mask", root);
    GameObject* inside = Node("inside", mask);
    GameObject* nestedObject = Node("nested", root);
    GameObject* nestedChild = Node("nestedChild", nestedObject);
    GameObject* after = Node("after", root);
    Mesh* quad = Quad();
    UI::CanvasRenderer* maskRenderer = Renderer(*mask, quad);
    // Gives the mask two entries, one before its child and one after it: mask 0, inside 1, pop 2.
    maskRenderer->SetHasPopInstruction(true);
    UI::CanvasRenderer* insideRenderer = Renderer(*inside, quad);
    UI::Canvas* nested = AddCanvas(*nestedObject);
    UI::CanvasRenderer* nestedRenderer = Renderer(*nestedChild, quad);
    UI::CanvasRenderer* afterRenderer = Renderer(*after, quad);
    EXPECT_EQ(afterRenderer->GetAbsoluteDepth(), -1); // before the first build
    ASSERT_EQ(nested->GetParentCanvas(), canvas);

    // Only the outer canvas is updated, yet the nested renderer's canvas and depth are expected to
    // be right afterwards: numbering runs through nested canvases in the same pass.
    Update(*canvas);
    const CanvasElementList& list = canvas->GetElementList();
    // mask, inside, mask's pop, the nested placeholder, after.
    ASSERT_EQ(list.entries.size(), 5u);
    EXPECT_EQ(maskRenderer->m_MainSlot.entryIndex, 0);
    EXPECT_EQ(insideRenderer->m_MainSlot.entryIndex, 1);
    EXPECT_EQ(maskRenderer->m_PopSlot.entryIndex, 2);
    EXPECT_TRUE(list.entries[3].isNestedCanvas);
    EXPECT_EQ(afterRenderer->m_MainSlot.entryIndex, 4);
    // The nested canvas's renderer is numbered at the placeholder's place.
    EXPECT_EQ(maskRenderer->GetAbsoluteDepth(), 0);
    EXPECT_EQ(insideRenderer->GetAbsoluteDepth(), 1);
    // The mask's pop takes depth 2, so the nested renderer comes next with 3 and the one after it
    // gets 4.
    EXPECT_EQ(nestedRenderer->GetAbsoluteDepth(), 3);
    EXPECT_EQ(afterRenderer->GetAbsoluteDepth(), 4);
    EXPECT_EQ(nestedRenderer->GetCanvas(), nested);
    // Vertex totals: the pop instruction counts twice.
    EXPECT_EQ(list.vertexTotal, 4 * 2 + 4 + 4);

    // With override sorting the nested canvas is a root of its own: no
    // placeholder in the parent.
    nested->SetOverrideSorting(true);
    Update(*canvas);
    // The five entries lose only the placeholder: mask, inside, the pop and after remain.
    EXPECT_EQ(canvas->GetElementList().entries.size(), 4u);
    for (const CanvasElementEntry& e : canvas->GetElementList().entries)
        EXPECT_FALSE(e.isNestedCanvas);
}

// Separates the two stages of a change: ApplyPendingRendererChanges carries a renderer's new
// values into its entry and raises list flags, and Update then acts on the flags and clears them.
TEST_F(CanvasComponentTest, ChangesApplyEntryByEntry)
{
    GameObject* root = Node("root", nullptr);
    UI::Canvas* canvas = AddCanvas(*root);
    GameObject* image = Node("image", root);
    Mesh* quad = Quad();
    UI::CanvasRenderer* r = Renderer(*image, quad);
    Update(*canvas);
    // Held as a reference, so the checks below see flags and totals change in place without
    // fetching the list again.
    CanvasElementList& list = canvas->GetElementList();
    // The flags have to be clear here, or the exact comparison after the colour change would also
    // see leftovers of the first build.
    ASSERT_EQ(list.changeFlags, 0);
    ASSERT_EQ(list.entries.size(), 1u);

    // Colour only (even the same colour): the colour step and a geometry
    // rebuild, no list rebuild.
    r->SetColor(ColorRGBAf(1, 1, 1, 1));
    r->SetColor(ColorRGBAf(1, 0, 0, 1));
    // Applied without an Update, because Update would clear the flag before it could be checked.
    canvas->ApplyPendingRendererChanges();
    EXPECT_EQ(list.changeFlags, kCanvasGeometryChanged);
    EXPECT_EQ(list.entries[0].color, ColorRGBAf(1, 0, 0, 1));
    // Clears the geometry flag, so that the zero expected after the texture call is down to that
    // call alone.
    Update(*canvas);

    // The same texture again schedules nothing.
    r->SetTexture(nullptr);
    canvas->ApplyPendingRendererChanges();
    EXPECT_EQ(list.changeFlags, 0);

    // A culled renderer counts nothing toward the totals.
    EXPECT_EQ(list.vertexTotal, 4);
    // The totals fall from 4 vertices to 0 in the apply step alone, with no rebuild in between.
    r->SetCull(true);
    canvas->ApplyPendingRendererChanges();
    EXPECT_EQ(list.vertexTotal, 0);
    EXPECT_EQ(list.indexTotal, 0);
}

TEST_F(CanvasComponentTest, RendererInputChecks)
{
    GameObject* root = Node("root", nullptr);
    AddCanvas(*root);
    GameObject* image = Node("image", root);
    UI::CanvasRenderer* r = Add<UI::CanvasRenderer>(*image);
    {
        ScopedLogCapture log;
        r->SetMaterialCount(1);
        // With a count of 1 the only valid index is 0, so 1 is the first one rejected. The call
        // must log once and leave the count as it is.
        r->SetMaterialByID(7, 1);
        EXPECT_EQ(log.Count("Failed setting material. Index is out of bounds."), 1u);
        EXPECT_EQ(r->GetMaterialCount(), 1);
    }
    {
        // Ten sub-meshes are two more than a canvas element takes.
        Mesh* many = Quad(10);
        many->SetName("Many");
        // The mesh is named before this point because the message quotes the name. A new capture
        // keeps the count free of the material message above.
        ScopedLogCapture log;
        r->SetMesh(many);
        // Set again on purpose: the message comes with each call, even if the mesh is the same,
        // hence the count of 2.
        r->SetMesh(many);
        EXPECT_EQ(log.Count("Mesh 'Many' has more than the 8 submeshes. Extra submeshes will be ignored."), 2u);
        // One material for each of the ten sub-meshes, so the limit of 8 below cannot come from a
        // lack of materials.
        r->SetMaterialCount(10);
        UI::Canvas* canvas = r->GetCanvas();
        ASSERT_NE(canvas, nullptr);
        Update(*canvas);
        EXPECT_EQ(canvas->GetElementList().entries[0].subMeshCount, 8);
        // 8 sub-meshes of 4 vertices give 32, where the whole mesh would give 40.
        EXPECT_EQ(canvas->GetElementList().vertexTotal, 8 * 4);
    }
}

TEST_F(CanvasComponentTest, CanvasSettingsAndRootOrder)
{
    GameObject* a = Node("a", nullptr);
    GameObject* b = Node("b", nullptr);
    UI::Canvas* first = AddCanvas(*a);
    UI::Canvas* second = AddCanvas(*b);
    // The setter raises zero to its lower limit of 0.0001, so the factor can be divided by.
    first->SetScaleFactor(0.0f);
    EXPECT_FLOAT_EQ(first->GetScaleFactor(), 0.0001f);
    // Both root values rebuild the canvas on a change only.
    for (const float pixelsPerUnit : {0.0f, 0.0f, 100.0f})
    {
        SCOPED_TRACE(pixelsPerUnit);
        // Worked out before the setter runs, against the limited value. The second 0 is again
        // 0.0001 and must change nothing, while 100 must.
        const bool changes = first->GetReferencePixelsPerUnit() != std::max(pixelsPerUnit, 0.0001f);
        // Cleared by hand, so a non-zero value afterwards can only come from the setter below.
        first->GetElementList().changeFlags = 0;
        first->SetReferencePixelsPerUnit(pixelsPerUnit);
        EXPECT_FLOAT_EQ(first->GetReferencePixelsPerUnit(), std::max(pixelsPerUnit, 0.0001f));
        EXPECT_EQ(first->GetElementList().changeFlags != 0, changes);
    }
    // The consistency check has a higher lower limit than the setter: the 0.0001 stored above
    // becomes 0.001.
    first->CheckConsistency();
    EXPECT_FLOAT_EQ(first->GetScaleFactor(), 0.001f);

    // Camera mode without a camera reports overlay.
    GameObject* c = Node("c", nullptr);
    UI::Canvas* cameraCanvas = AddCanvas(*c, UI::kRenderModeCamera);
    EXPECT_EQ(cameraCanvas->GetEffectiveRenderMode(), UI::kRenderModeOverlay);

    // Equal sorting orders: instance-ID order.
    CanvasDirectory& directory = GetCanvasDirectory();
    directory.SortRoots();
    std::vector<UI::Canvas*> overlays;
    // The directory is shared and can hold other roots, such as the camera canvas made above, so
    // only the two canvases under test are picked out, in directory order.
    for (UI::Canvas* root : directory.roots)
        if (root == first || root == second)
            overlays.push_back(root);
    ASSERT_EQ(overlays.size(), 2u);
    EXPECT_LT(overlays[0]->GetInstanceID(), overlays[1]->GetInstanceID());
    // A higher order draws later.
    overlays[0]->SetSortingOrder(5);
    // SortRoots is not called again: setting the order must itself leave the directory sorted. The
    // loop ends with whichever of the two comes later, which has to be the one that was first
    // before.
    UI::Canvas* last = nullptr;
    for (UI::Canvas* root : directory.roots)
        if (root == first || root == second)
            last = root;
    EXPECT_EQ(last, overlays[0]);
}

TEST_F(CanvasComponentTest, GroupAlphaZeroDrawsNothing)
{
    GameObject* root = Node("root", nullptr);
    UI::Canvas* canvas = AddCanvas(*root);
    UI::CanvasGroup* group = Add<UI::CanvasGroup>(*root);
    GameObject* image = Node("image", root);
    Renderer(*image, Quad());
    group->SetAlpha(0.0f);
    Update(*canvas);
    // The batch set is read only after this wait, since its geometry may still be in the making
    // when Update returns.
    WaitGeometry(m_Device, canvas->GetBatchSet());
    EXPECT_TRUE(canvas->GetBatchSet().groups.empty());
    group->SetAlpha(1.0f);
    // Asks for the geometry outright, so the second build does not depend on the alpha change
    // scheduling one.
    canvas->MarkChanged(kCanvasGeometryChanged);
    Update(*canvas);
    WaitGeometry(m_Device, canvas->GetBatchSet());
    // One visible renderer with one material makes exactly one group.
    EXPECT_EQ(canvas->GetBatchSet().groups.size(), 1u);
}

TEST_F(CanvasComponentTest, OverlayHitTestCountsTheEdgeAsInside)
{
    // The hit tests pass null as the third argument, and the point is then compared directly with
    // the rectangle's world x and y.
    auto* rect = static_cast<UI::RectTransform*>(RectNode("rect", 100.0f, 50.0f)->GetTransform());
    struct Case
    {
        float x, y;
        bool inside;
    };
    // Points exactly on an edge or corner count as inside, while 0.01 beyond an edge is enough to
    // miss.
    const Case cases[] = {{50, 25, true},       {100, 25, true},     {0, 0, true},
                          {100.01f, 25, false}, {50, 50.01f, false}, {-0.01f, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(RectangleContainsScreenPoint(Vector2f(c.x, c.y), rect, nullptr), c.inside);
    }
    // Without a rectangle the answer is false, even for a point that hit above.
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(50, 25), nullptr, nullptr));

    // Below a parent that moves it by (10, 20) and mirrors it in y at twice
    // the width: x 10 … 210, y −30 … 20, its outline wound the other way.
    auto* parent = RectNode("parent", 1.0f, 1.0f)->GetTransform();
    auto* child = static_cast<UI::RectTransform*>(RectNode("child", 100.0f, 50.0f)->GetTransform());
    // The parent is still at the origin with unit scale, so keeping the world position leaves the
    // child's local values as they were. The move and the mirroring come afterwards and so reach
    // the child.
    child->SetParent(parent, kTransformWorldPositionStays);
    parent->SetLocalPosition(Vector3f(10.0f, 20.0f, 0.0f));
    parent->SetLocalScale(Vector3f(2.0f, -1.0f, 1.0f));
    // With no width the rectangle is its left edge, which still counts.
    auto* line = static_cast<UI::RectTransform*>(RectNode("line", 0.0f, 50.0f)->GetTransform());
    // World x is 10 + 2 · local x and world y is 20 − local y. So (110, 0) is local (50, 20), well
    // inside, and (10, 20) is the local corner (0, 0).
    const Case mirrored[] = {{110, 0, true},      {210, 0, true},       {110, -30, true},     {10, 20, true},
                             {210.01f, 0, false}, {110, 20.01f, false}, {110, -30.01f, false}};
    for (const Case& c : mirrored)
    {
        SCOPED_TRACE(testing::Message() << "mirrored " << c.x << ", " << c.y);
        EXPECT_EQ(RectangleContainsScreenPoint(Vector2f(c.x, c.y), child, nullptr), c.inside);
    }
    EXPECT_TRUE(RectangleContainsScreenPoint(Vector2f(0, 25), line, nullptr));
    EXPECT_TRUE(RectangleContainsScreenPoint(Vector2f(0, 50), line, nullptr));
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(0.01f, 25), line, nullptr));
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(0, 50.01f), line, nullptr));
}

// The hit test composes the rectangle's levels in one walk, with a separate
// path once a level rotates: over a grid of points it must agree with the
// transform's own inverse for rotations and scales at every level (points
// within a hair of an edge are left out, where rounding decides). A point
// inside the rotated outline's bounds but outside the outline misses, and a
// NaN point never hits.
TEST_F(CanvasComponentTest, OverlayHitTestAgreesWithTheTransformUnderRotationsAndScales)
{
    auto zRotation = [](float degrees)
    {
        // A quaternion holds the sine and cosine of half the angle, hence 360 and not 180: 90°
        // gives π/4, with z and w both about 0.707.
        const float half = degrees * 3.14159265f / 360.0f;
        return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
    };
    Transform* top = RectNode("top", 1.0f, 1.0f)->GetTransform();
    Transform* middle = RectNode("middle", 1.0f, 1.0f)->GetTransform();
    auto* rect = static_cast<UI::RectTransform*>(RectNode("rect", 40.0f, 20.0f)->GetTransform());
    // The parents are joined while the transforms are still unmoved, so the local values set below
    // are exactly what the hit test has to compose.
    middle->SetParent(top, kTransformWorldPositionStays);
    rect->SetParent(middle, kTransformWorldPositionStays);
    top->SetLocalPosition(Vector3f(60.0f, 40.0f, 0.0f));
    top->SetLocalScale(Vector3f(1.5f, 1.5f, 1.0f));
    middle->SetLocalPosition(Vector3f(-10.0f, 5.0f, 0.0f));
    rect->SetLocalPosition(Vector3f(3.0f, -4.0f, 0.0f));
    struct Level
    {
        const char* name;
        float topDegrees, middleDegrees, rectDegrees;
        Vector3f rectScale;
    };
    // Uneven scales appear only on the rectangle itself, inside the rotations, so its outline
    // stays a rectangle in each row. A negative x scale also turns the winding of the corners
    // around.
    const Level levels[] = {
        {"NoRotation", 0.0f, 0.0f, 0.0f, Vector3f(1.0f, 1.0f, 1.0f)},
        {"RotatedRect", 0.0f, 0.0f, 45.0f, Vector3f(1.0f, 1.0f, 1.0f)},
        {"RotatedParentOfAScaledRect", 0.0f, 30.0f, 0.0f, Vector3f(2.0f, 0.5f, 1.0f)},
        {"ScaledRectUnderTwoRotations", -60.0f, 30.0f, 0.0f, Vector3f(-1.0f, 2.0f, 1.0f)},
        {"RotationsAtEveryLevel", 20.0f, 110.0f, -75.0f, Vector3f(0.5f, 1.5f, 1.0f)},
    };
    for (const Level& level : levels)
    {
        SCOPED_TRACE(level.name);
        // Each level sets the three rotations and the rectangle's scale anew, so the rows do not
        // build on each other.
        top->SetLocalRotation(zRotation(level.topDegrees));
        middle->SetLocalRotation(zRotation(level.middleDegrees));
        rect->SetLocalRotation(zRotation(level.rectDegrees));
        rect->SetLocalScale(level.rectScale);
        int hits = 0, misses = 0, wrong = 0;
        // The step of 2.5 is exact in binary, so the sums do not drift and the grid is 65 rows of
        // 81 points. Unrotated, the rectangle covers x 49.5 … 109.5 and y 41.5 … 71.5, which is
        // 288 of them.
        for (float y = -40.0f; y <= 120.0f; y += 2.5f)
        {
            for (float x = -40.0f; x <= 160.0f; x += 2.5f)
            {
                // In local space the rectangle is simply x 0 … 40, y 0 … 20, whatever the levels
                // above it do.
                const Vector3f local = rect->InverseTransformPoint(Vector3f(x, y, 0.0f));
                const float margin = 1e-3f;
                const bool clearlyInside =
                    local.x > margin && local.x < 40.0f - margin && local.y > margin && local.y < 20.0f - margin;
                const bool clearlyOutside =
                    local.x < -margin || local.x > 40.0f + margin || local.y < -margin || local.y > 20.0f + margin;
                if (!clearlyInside && !clearlyOutside)
                    continue;
                // Points near an edge were skipped, so those left are either clearly inside or
                // clearly outside, and clearlyInside alone is the expected answer.
                const bool hit = RectangleContainsScreenPoint(Vector2f(x, y), rect, nullptr);
                // The first few disagreements are enough to see the fault.
                if (hit != clearlyInside && ++wrong <= 3)
                    ADD_FAILURE() << x << ", " << y << " (local " << local.x << ", " << local.y << ") hit " << hit;
                (hit ? hits : misses)++;
            }
        }
        // Counts each disagreement, though only the first three are printed.
        EXPECT_EQ(wrong, 0);
        // The two lower limits keep the comparison from passing on a grid that lies wholly inside
        // or wholly outside the rectangle.
        EXPECT_GT(hits, 20);
        EXPECT_GT(misses, 20);
    }

    // A square turned 45° about its corner at the origin: (−12, 2) and
    // (12, 26) lie inside its bounds (x −14.1 … 14.1, y 0 … 28.3) but beyond
    // its lower left and upper right edges.
    top->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    // The last level left its rotations and scales behind, so the three transforms are set back
    // and only the rectangle's 45° turn remains.
    middle->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    top->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    top->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    middle->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    rect->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    rect->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    rect->SetSizeDelta(Vector2f(20.0f, 20.0f));
    rect->SetLocalRotation(zRotation(45.0f));
    EXPECT_TRUE(RectangleContainsScreenPoint(Vector2f(0.0f, 14.0f), rect, nullptr));
    // Turned back by 45°, the local x is (−12 + 2) · 0.707 ≈ −7.1, left of the edge at 0, while
    // the local y of about 9.9 is in range.
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(-12.0f, 2.0f), rect, nullptr));
    // Here the local x is (12 + 26) · 0.707 ≈ 26.9, beyond the width of 20.
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(12.0f, 26.0f), rect, nullptr));
    // Comparisons with NaN are false, so a check that only looks for a point beyond an edge would
    // let this one in.
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(std::nanf(""), 14.0f), rect, nullptr));
}

// The rectangle transform keeps its world corners between hit tests: after a
// first test has filled them, each change to the rectangle, its transform or
// an ancestor must move the answer with it. The rectangle (40 × 20, pivot at
// its lower left) sits at (10, 10) below a parent at the origin, so (20, 20)
// is inside before the change; after it, the old point is outside and the
// case's point inside.
TEST_F(CanvasComponentTest, OverlayHitTestFollowsEveryChangeAfterAFirstTest)
{
    // A row must pick a change that moves the rectangle off (20, 20) and onto (x, y). The change
    // is a plain function pointer, so its lambda cannot capture; kHalf is static for that reason.
    struct Change
    {
        const char* name;
        void (*apply)(Transform& parent, UI::RectTransform& rect, Transform& other);
        float x, y;
    };
    // cos 45° and sin 45°: a quarter turn's quaternion parts.
    static constexpr float kHalf = 0.70710678f;
    const Change changes[] = {
        {"MoveTheRectangle",
         [](Transform&, UI::RectTransform& r, Transform&) { r.SetLocalPosition(Vector3f(100.0f, 100.0f, 0.0f)); },
         110.0f, 110.0f},
        {"MoveTheParent",
         [](Transform& p, UI::RectTransform&, Transform&) { p.SetLocalPosition(Vector3f(100.0f, 0.0f, 0.0f)); }, 120.0f,
         20.0f},
        // A canvas scaler's change: the rectangle covers x 30 … 150, y 30 … 90.
        {"ScaleTheParent",
         [](Transform& p, UI::RectTransform&, Transform&) { p.SetLocalScale(Vector3f(3.0f, 3.0f, 1.0f)); }, 140.0f,
         80.0f},
        // A quarter turn about z: x −10 … 10, y 10 … 50.
        {"TurnTheRectangle",
         [](Transform&, UI::RectTransform& r, Transform&)
         { r.SetLocalRotation(Quaternionf(0.0f, 0.0f, kHalf, kHalf)); },
         0.0f, 40.0f},
        // A half turn of the parent: x −50 … −10, y −30 … −10.
        {"TurnTheParent",
         [](Transform& p, UI::RectTransform&, Transform&) { p.SetLocalRotation(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f)); },
         -20.0f, -20.0f},
        // Local values kept below another parent at (200, 0).
        {"ReparentTheRectangle", [](Transform&, UI::RectTransform& r, Transform& o) { r.SetParent(&o, 0); }, 220.0f,
         20.0f},
        // New size about the pivot, the transform staying put: x 10 … 110,
        // y 10 … 15.
        {"ResizeTheRectangle",
         [](Transform&, UI::RectTransform& r, Transform&) { r.SetSizeDelta(Vector2f(100.0f, 5.0f)); }, 100.0f, 12.0f},
        // Moved while its object is inactive, then active again.
        {"MoveWhileInactive",
         [](Transform&, UI::RectTransform& r, Transform&)
         {
             // The order matters: the move falls between the two switches, so corners kept from
             // the first test must not come back with the object.
             r.GetGameObject()->SetActive(false);
             r.SetLocalPosition(Vector3f(100.0f, 100.0f, 0.0f));
             r.GetGameObject()->SetActive(true);
         },
         110.0f, 110.0f},
    };
    // Each row builds its own objects, so changes do not add up. Those of earlier rows stay until
    // TearDown but play no part, as a hit test asks about one rectangle.
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        Transform* parent = RectNode("parent", 1.0f, 1.0f)->GetTransform();
        Transform* other = RectNode("other", 1.0f, 1.0f)->GetTransform();
        other->SetLocalPosition(Vector3f(200.0f, 0.0f, 0.0f));
        auto* rect = static_cast<UI::RectTransform*>(RectNode("rect", 40.0f, 20.0f)->GetTransform());
        rect->SetParent(parent, kTransformWorldPositionStays);
        // The rectangle now covers x 10 … 50, y 10 … 30. Moving the parent to (100, 0), for
        // example, makes that x 110 … 150, which holds the row's point (120, 20).
        rect->SetLocalPosition(Vector3f(10.0f, 10.0f, 0.0f));
        // This first test fills the kept corners; without it the change would have nothing
        // outdated to replace.
        ASSERT_TRUE(RectangleContainsScreenPoint(Vector2f(20.0f, 20.0f), rect, nullptr));
        // Shows that the row's point is outside beforehand, so a hit after the change must come
        // from the change.
        ASSERT_FALSE(RectangleContainsScreenPoint(Vector2f(change.x, change.y), rect, nullptr));
        change.apply(*parent, *rect, *other);
        EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(20.0f, 20.0f), rect, nullptr));
        EXPECT_TRUE(RectangleContainsScreenPoint(Vector2f(change.x, change.y), rect, nullptr));
        // Asked again with nothing changed, the kept corners answer the same.
        EXPECT_TRUE(RectangleContainsScreenPoint(Vector2f(change.x, change.y), rect, nullptr));
    }
}

TEST_F(CanvasComponentTest, PixelSnappingFollowsTheRootScaleFactor)
{
    GameObject* root = RectNode("canvas", 100.0f, 100.0f);
    UI::Canvas* canvas = AddCanvas(*root);
    Transform* element = root->GetTransform();
    // Not pixel perfect: unchanged.
    EXPECT_FLOAT_EQ(PixelAdjustPoint(Vector2f(10.3f, 0), element, canvas).x, 10.3f);
    canvas->SetPixelPerfect(true);
    canvas->SetScaleFactor(2.0f);
    // The point is rounded in screen pixels and scaled back: 10.3 · 2 = 20.6, rounded to 21, and
    // 21 / 2 = 10.5.
    EXPECT_FLOAT_EQ(PixelAdjustPoint(Vector2f(10.3f, 0), element, canvas).x, 10.5f);
    canvas->SetScaleFactor(1.0f);
    // At factor 1 a unit is a pixel, so 10.3 rounds to 10.
    EXPECT_FLOAT_EQ(PixelAdjustPoint(Vector2f(10.3f, 0), element, canvas).x, 10.0f);
    // The scale factor drives the root to the (here absent) screen's size.
    static_cast<UI::RectTransform*>(element)->SetSizeDelta(Vector2f(100.0f, 100.0f));
    const Rectf snapped = PixelAdjustRect(static_cast<UI::RectTransform*>(element), canvas);
    EXPECT_FLOAT_EQ(snapped.width, 100.0f);
    // World space never snaps.
    canvas->SetStoredRenderMode(UI::kRenderModeWorld);
    // Pixel perfect is still on here, so it is the render mode alone that turns the snapping off.
    EXPECT_FLOAT_EQ(PixelAdjustPoint(Vector2f(10.3f, 0), element, canvas).x, 10.3f);
}

TEST_F(CanvasComponentTest, DefaultMaterialsAreMadeOnceEvenWithoutTheirShaders)
{
    // The getter makes the material on the first call and hands out the same one afterwards. The
    // test does not own it, so it is not added to m_Assets.
    Material* material = GetDefaultCanvasMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Default UI Material");
    EXPECT_EQ(GetDefaultCanvasMaterial(), material);
    Material* etc1 = GetETC1SupportedCanvasMaterial();
    ASSERT_NE(etc1, nullptr);
    EXPECT_NE(etc1, material);
    EXPECT_STREQ(etc1->GetName(), "ETC1 Supported UI Material");
}

TEST_F(CanvasComponentTest, DestroyedDisabledCanvasLeavesNoRendererPointingAtIt)
{
    GameObject* root = Node("root", nullptr);
    UI::Canvas* canvas = AddCanvas(*root);
    // Disabled before the renderer exists, so the renderer finds a canvas that is switched off
    // from the start.
    canvas->SetEnabled(false);
    GameObject* image = Node("image", root);
    UI::CanvasRenderer* r = Renderer(*image, Quad());
    ASSERT_EQ(r->GetCanvas(), canvas); // the nearest canvas, enabled or not
    // Taken out of the component list before it is destroyed, or the root would still list it when
    // TearDown destroys the root.
    root->RemoveComponentAtIndex(static_cast<size_t>(root->GetComponentIndex(canvas)));
    DestroyObject(canvas);
    EXPECT_EQ(r->GetCanvas(), nullptr);
    r->SetColor(ColorRGBAf(1, 0, 0, 1)); // registers with no canvas: nothing happens
}

namespace
{
// The object model's plain addition, as a build without the component rules
// makes it: the new component is appended.
Velto::Component* AppendComponent(GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    auto* component =
        static_cast<Velto::Component*>(Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentInternal(component);
    return component;
}

// Lets the canvas reach AppendComponent through the service interface.
struct AppendComponentService final : IAddComponentWithoutChecksService
{
    Velto::Component* AddComponentWithoutChecks(GameObject& gameObject, const RuntimeClassInfo* classInfo) override
    {
        return AppendComponent(gameObject, classInfo);
    }
};
// The slot is given this object's address, so it has to outlive its registration.
AppendComponentService s_AppendComponentService;
} // namespace

TEST_F(CanvasComponentTest, ACanvasOnAPlainTransformGetsARectTransformInItsPlace)
{
    GameObject* parent = Node("parent", nullptr);
    GameObject* holder = Node("holder", parent);
    GameObject* child = Node("child", holder);
    // Set before the exchange, so the check at the end can tell whether the values were carried
    // over.
    holder->GetTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    UI::Canvas* canvas = AddCanvas(*holder);
    // Registered only around CheckConsistency, which adds the new transform through this service.
    // Clearing the slot afterwards keeps it out of other tests.
    AddComponentWithoutChecksServiceSlot().Register(&s_AppendComponentService);
    canvas->CheckConsistency();
    AddComponentWithoutChecksServiceSlot().Register(nullptr);

    // Fetched afresh, because the transform that held the position above has been replaced.
    Transform* transform = holder->GetTransform();
    ASSERT_NE(transform, nullptr);
    EXPECT_TRUE(transform->IsRectTransform());
    // The service appends new components at the end, so index 0 shows that the new transform was
    // moved into the old one's place.
    EXPECT_EQ(holder->GetComponentAtIndex(0), transform);
    int transforms = 0;
    // The type test adds 1 for each transform, rectangle transforms included; a total of 1 means
    // the old one is gone.
    for (size_t i = 0; i < holder->GetComponentCount(); ++i)
        transforms += IsDerivedFrom(holder->GetComponentAtIndex(i)->GetTypeIndex(), Transform::GetClassInfoStatic());
    EXPECT_EQ(transforms, 1);
    // The links in both directions and the local position must pass to the new transform.
    EXPECT_EQ(transform->GetParent(), parent->GetTransform());
    EXPECT_EQ(child->GetTransform()->GetParent(), transform);
    EXPECT_EQ(transform->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(holder->FindComponentOfType(UI::Canvas::GetClassInfoStatic()), canvas);
}

namespace
{
// Writes a canvas and reads it back as data of the given version would load.
UI::Canvas* ReadCanvasAs(UI::Canvas& source, int16_t version, std::vector<Object*>& assets)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferSkipOwnerReferences, &source, sizeof(UI::Canvas));
    source.Transfer(builder);
    // Only the version in the tree is changed. The bytes are written in the current layout, so the
    // reader finds the fields and differs only in what it does for that version.
    tree.GetEntry(0).m_Version = version;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source.Transfer(t); }, kTransferSkipOwnerReferences);
    auto* read = NewTestObject<UI::Canvas>();
    // Recorded before the read, so the canvas is destroyed in TearDown even if the read fails.
    assets.push_back(read);
    // An EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(ReadTolerantWith(
        tree.Root(), bytes, [&](TolerantBinaryRead& t) { read->Transfer(t); }, kTransferSkipOwnerReferences));
    return read;
}
} // namespace

TEST_F(CanvasComponentTest, StoredCanvasRoundTripsAndOlderDataGetsTheExtraChannels)
{
    auto* source = NewTestObject<UI::Canvas>();
    m_Assets.push_back(source);
    source->SetStoredRenderMode(UI::kRenderModeCamera);
    source->SetPlaneDistance(42.0f);
    source->SetAdditionalShaderChannelsFlag(3);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source->Transfer(t); }, kTransferSkipOwnerReferences);
    auto* direct = NewTestObject<UI::Canvas>();
    m_Assets.push_back(direct);
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(
        bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }, kTransferSkipOwnerReferences));
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferSkipOwnerReferences, source, sizeof(UI::Canvas));
    source->Transfer(builder);
    auto* swapped = NewTestObject<UI::Canvas>();
    m_Assets.push_back(swapped);
    // SwapByTree reverses the bytes field by field, for which it needs the type tree. The swap
    // option tells the transfer to turn them back while reading.
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); },
        static_cast<TransferOptions>(kTransferSkipOwnerReferences | kTransferSwapEndianess)));
    UI::Canvas* tolerant = ReadCanvasAs(*source, 3, m_Assets);
    // The three ways of reading must give the same values; version 3 data keeps its stored
    // channels.
    for (UI::Canvas* read : {direct, swapped, tolerant})
    {
        EXPECT_EQ(read->GetStoredRenderMode(), UI::kRenderModeCamera);
        EXPECT_EQ(read->GetPlaneDistance(), 42.0f);
        EXPECT_EQ(read->GetAdditionalShaderChannelsFlag(), 3);
    }
    // Version 2 data gets 25 in place of the stored 3. The two are not combined, as 3 | 25 would
    // be 27.
    EXPECT_EQ(ReadCanvasAs(*source, 2, m_Assets)->GetAdditionalShaderChannelsFlag(), 25);
}

TEST_F(CanvasComponentTest, RootValuesTellTheHierarchyAtOnceAndAnimatedSortingSwitchMovesTheCanvas)
{
    // Asked before the manager is created, so that it is released at the end only if this test
    // made it.
    const bool ownsScreen = ScreenManagerInstance() == nullptr;
    CreateScreenManager();
    IPhoneScreenState& screen = GetScreenState();
    // A copy, while screen is a reference to the shared state that the next lines overwrite.
    const IPhoneScreenState savedScreen = screen;
    screen.width = 800;
    screen.height = 600;

    GameObject* root = RectNode("root", 10.0f, 10.0f);
    UI::Canvas* canvas = AddCanvas(*root);
    GameObject* child = Node("child", root);
    DimensionsCounter* counter = Add<DimensionsCounter>(*child);
    // Taken after the setup, because attaching and loading may already have sent messages.
    const int before = counter->m_Count;
    // The root's size is the screen's over the factor: 800 / 2 = 400 and 600 / 2 = 300. The child
    // hears of it once, with no Update call.
    canvas->SetScaleFactor(2.0f);
    // The root takes the screen's size over the factor before the next frame.
    const Vector2f size = static_cast<UI::RectTransform*>(root->GetTransform())->GetSizeDelta();
    EXPECT_FLOAT_EQ(size.x, 400.0f);
    EXPECT_FLOAT_EQ(size.y, 300.0f);
    EXPECT_EQ(counter->m_Count, before + 1);
    canvas->SetScaleFactor(2.0f); // unchanged: nothing told
    EXPECT_EQ(counter->m_Count, before + 1);
    // A change of this value is told to the hierarchy too, again with exactly one message.
    canvas->SetReferencePixelsPerUnit(50.0f);
    EXPECT_EQ(counter->m_Count, before + 2);

    // An animation that flips a nested canvas's sorting switch moves it to
    // the roots when the animated fields are taken in.
    GameObject* nestedObject = Node("nested", root);
    UI::Canvas* nested = AddCanvas(*nestedObject);
    ASSERT_EQ(nested->GetParentCanvas(), canvas);
    ASSERT_FALSE(GetCanvasDirectory().Contains(nested));
    nested->OnLoaded(3);
    // The field is written between the two OnLoaded calls, as an animation would do it; the canvas
    // changes its place in the second one.
    nested->SetStoredOverrideSorting(true);
    nested->OnLoaded(16);
    EXPECT_TRUE(GetCanvasDirectory().Contains(nested));
    const auto& children = canvas->GetChildren();
    // Both sides have to change: the canvas joins the roots and also leaves its former parent's
    // children.
    EXPECT_EQ(std::find(children.begin(), children.end(), nested), children.end());

    // Other tests share the screen state, so it is put back before the manager may go.
    screen = savedScreen;
    if (ownsScreen)
        ReleaseScreenManager();
}

TEST_F(CanvasComponentTest, AMoveOnAPixelPerfectScreenCanvasResnapsTheElement)
{
    struct Case
    {
        int32_t mode;
        bool pixelPerfect;
        int32_t kinds;
        int messages;
    };
    // On a pixel perfect overlay canvas, a position or rotation change sends one message and a
    // parent change none. Without pixel perfect, or in world space, the moves listed send none.
    const Case cases[] = {
        {UI::kRenderModeOverlay, true, kTransformChangedPosition, 1},
        {UI::kRenderModeOverlay, true, kTransformChangedRotation, 1},
        {UI::kRenderModeOverlay, true, kTransformChangedParent, 0},
        {UI::kRenderModeOverlay, false, kTransformChangedPosition, 0},
        {UI::kRenderModeWorld, true, kTransformChangedScale, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pixel perfect " << c.pixelPerfect << " kinds "
                                        << c.kinds);
        GameObject* root = RectNode("root", 100.0f, 100.0f);
        UI::Canvas* canvas = AddCanvas(*root, c.mode);
        canvas->SetPixelPerfect(c.pixelPerfect);
        GameObject* image = Node("image", root);
        UI::CanvasRenderer* r = Renderer(*image, Quad());
        // Sits on the renderer's own game object, since that is where the message arrives.
        DimensionsCounter* counter = Add<DimensionsCounter>(*image);
        Update(*canvas);
        // Clears what the setup and the build left, so the renderer starts with no pending
        // changes.
        r->m_Changes = 0;
        r->OnTransformChanged(c.kinds);
        EXPECT_EQ(counter->m_Count, c.messages);
        // The whole canvas moved: only a snapped element asks for its
        // geometry again (change bit 0x800).
        const bool snapped = c.pixelPerfect && c.mode != UI::kRenderModeWorld;
        // Cleared again, because the call above may have left change bits of its own.
        r->m_Changes = 0;
        // The mark comes before the transform change, so the renderer can tell a move of the whole
        // canvas from a move of its own.
        r->MarkCanvasMoved();
        r->OnTransformChanged(kTransformChangedByParent | kTransformChangedPosition);
        // The first three rows expect the bit, the parent row among them although it sent no
        // message above. The last two do not, one for lack of pixel perfect and one for world
        // space.
        EXPECT_EQ((r->m_Changes & 0x800) != 0, snapped);
    }
}
