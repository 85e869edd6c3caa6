/*
 * Registers the classes the renderer tests need, then builds and destroys the objects they run on.
 * AddRendererObject and AddLine put each new game object into m_Objects, and TearDown destroys
 * what is still listed there. Visibility messages reach VisibilityRecorder through handlers set up
 * with its class and end in one shared log, which is cleared before and after each test.
 */
#include "Runtime/renderers/Tests/RenderersTestSupport.h"

#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

VELTO_IMPLEMENT_OBJECT_CLASS(TestMeshRenderer, "TestMeshRenderer", "", 9931, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(VisibilityRecorder, "VisibilityRecorder", "", 9932, kClassFlagsNone,
                                            &VisibilityRecorder::InitializeClass, nullptr, nullptr)

namespace
{
// Statics of one file are built in order, so the game object classes are handed over before the
// renderer classes that build on them.
const TestClassRegistration s_RenderersTestGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_RenderersTestClasses(
    []
    {
        // The base class goes first, as TestMeshRenderer derives from it.
        Renderer::RegisterClass();
        TestMeshRenderer::RegisterClass();
        VisibilityRecorder::RegisterClass();
        QualitySettings::RegisterClass();
    });

void RecordVisibility(Object* receiver, const char* message)
{
    // The cast holds because the handlers are registered for this class.
    auto* self = static_cast<VisibilityRecorder*>(receiver);
    VisibilityRecorder::Log().push_back(self->m_Name + ":" + message);
    // Runs after the entry is logged, so entries that the action itself causes come later in the
    // log.
    if (self->m_Action)
        self->m_Action(*self, message);
}
} // namespace

TestMeshRenderer::TestMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode)
{
    // The second vector holds half sizes, so 0.5 on each axis gives a box one unit wide.
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
}

template <typename TransferFunction>
void TestMeshRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(TestMeshRenderer)

void VisibilityRecorder::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(
        GetClassInfoStatic(), kOnBecameVisible,
        [](Object* o, int32_t, MessageData&) { RecordVisibility(o, "OnBecameVisible"); }, nullptr);
    registry.RegisterHandler(
        GetClassInfoStatic(), kOnBecameInvisible,
        [](Object* o, int32_t, MessageData&) { RecordVisibility(o, "OnBecameInvisible"); }, nullptr);
}

std::vector<std::string>& VisibilityRecorder::Log()
{
    // Built on first use and shared by all recorders, which keeps messages from several objects in
    // one order.
    static std::vector<std::string> s_Log;
    return s_Log;
}

void RenderersFixture::SetUp()
{
    EnsureTransformTestEnvironment();
    VisibilityRecorder::Log().clear();
}

void RenderersFixture::TearDown()
{
    // Destroying the objects may still send messages, so the log is cleared at the very end.
    for (GameObject* gameObject : m_Objects)
        DestroyTransformObject(gameObject);
    m_Objects.clear();
    EXPECT_EQ(0, GetCullingScene().GetNodeCount()) << "every renderer left the scene";
    // Pending entries of destroyed renderers are dropped with them.
    GetCullingScene().ApplyPendingChanges();
    VisibilityRecorder::Log().clear();
}

TestMeshRenderer& RenderersFixture::AddRendererObject(const char* name, bool enabled)
{
    GameObject* gameObject = NewTransformObject(name);
    m_Objects.push_back(gameObject);
    auto* recorder = NewTestObject<VisibilityRecorder>();
    recorder->m_Name = name;
    gameObject->AddComponentInternal(recorder);
    auto* renderer = NewTestObject<TestMeshRenderer>();
    // Set before the renderer joins the object, so a disabled one is not registered on the way in.
    renderer->SetEnabled(enabled);
    gameObject->AddComponentInternal(renderer);
    // Called by hand, after attaching, because no loader runs here.
    renderer->OnLoaded(0);
    return *renderer;
}

LineRenderer& RenderersFixture::AddLine(const char* name)
{
    GameObject* gameObject = NewTransformObject(name);
    m_Objects.push_back(gameObject);
    auto* line = NewTestObject<LineRenderer>();
    // Reset gives the line its starting values before it is attached and loaded.
    line->Reset();
    gameObject->AddComponentInternal(line);
    line->OnLoaded(0);
    return *line;
}

void RenderersFixture::DestroyRendererObject(TestMeshRenderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObject();
    for (size_t i = 0; i < m_Objects.size(); ++i)
        if (m_Objects[i] == gameObject)
        {
            // Takes the object off the list so that TearDown does not destroy it a second time.
            // The loop must stop here, as the erase shifts the later entries.
            m_Objects.erase(m_Objects.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    DestroyTransformObject(gameObject);
}
