/*
 * Builds one script world for the UI tests of a process and resets its shared state for each case.
 * Classes are collected by static registrations and AddUITestClasses; the first EnsureUITestWorld
 * then registers and loads the image and installs a time manager on a fake clock. UIWorldTest
 * calls it in SetUp, runs one frame, and destroys the recorded root objects in TearDown. The
 * clock, the cursor answer and the call list are shared by all cases. UIStoreAndRead stands apart:
 * it saves one script object and reads the bytes into another.
 */
#include "Scripts/UI/Tests/UITestWorld.h"

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Runtime/shaders/ShaderModule.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace UITests
{
namespace
{
// The meshes the vertex helper writes.
const TestClassRegistration s_UIRegisterMeshClasses(&RegisterMeshClasses);
const TestClassRegistration s_UIRegisterCanvasClasses(&RegisterCanvasClasses);
const TestClassRegistration s_UIRegisterShaderClasses(&RegisterShaderModule);

// The list is a local static, so it exists on first use even when another file's static
// initialiser adds to it before this file's own have run.
std::vector<ClassAdder>& UITestClassAdders()
{
    static std::vector<ClassAdder> s_Adders;
    return s_Adders;
}

// What VeltoEngine.Cursor.lockState answers the scripts. The engine answers
// from the screen manager, which on this touch device never locks the
// cursor; the tests set the answer (0 free, 1 locked) to reach the locked
// pointer's rules.
int32_t s_UICursorLockState = 0;
int32_t UICursorLockState()
{
    return s_UICursorLockState;
}

// Starts at 10 when the time manager is made; after that only RunUIFrameAfter moves it.
double s_UIRealTime = 0.0;
double UIFakeRealtime()
{
    return s_UIRealTime;
}

TimeManager& UITimeManager()
{
    // Lives for the process, like the manager it stands for.
    static TimeManager* s_Time = []
    {
        auto* time = new TimeManager(kMemBaseObject, kCreateObjectDefault);
        time->Reset();
        time->SetRealtimeClock(&UIFakeRealtime);
        // Set before ResetTime, which reads the clock, so the manager starts at 10 seconds and not
        // at zero.
        s_UIRealTime = 10.0;
        time->ResetTime(true);
        return time;
    }();
    return *s_Time;
}

void DescribeUITestClasses(ambrel::ImageBuilder& image)
{
    for (ClassAdder adder : UITestClassAdders())
        adder(image);
}
} // namespace

// The constant result lets a test file call this from the initialiser of a static variable. An
// adder has to be in the list before the first EnsureUITestWorld, since the image is registered
// only once.
bool AddUITestClasses(ClassAdder adder)
{
    UITestClassAdders().push_back(adder);
    return true;
}

void EnsureUITestWorld()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    // Set before the work, so the set-up is tried once per process, also when it ends early below.
    s_Ready = true;
    // Registration errors are shown when the image does not load.
    ScopedLogCapture registrationLog;
    // The extension comes before the registration, and the registration before the world is
    // started, so the image is complete when the runtime opens it.
    VeltoEngine::UI::SetUIImageExtension(&DescribeUITestClasses);
    VeltoEngine::UI::RegisterUIImage();
    EnsureIcallWorld();
    // Registered before any script reads it (the call binds on first use).
    ambrel::AddInternalCall("VeltoEngine.Cursor::get_lockState", &UICursorLockState);
    // The image joins the script manager's assemblies, as the player's data
    // list it: its serializable records and classes are then saved and
    // loaded like the game's.
    MonoManager* manager = MonoManagerInstance();
    // The manager is tested first, so the domain is asked only when there is one. On failure the
    // captured registration errors are repeated as test failures, as they name the cause.
    if (manager == nullptr ||
        RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), VeltoEngine::UI::kUIImageName) == nullptr)
    {
        ADD_FAILURE() << "the UI image did not load";
        for (const std::string& e : registrationLog.Errors())
            ADD_FAILURE() << e;
        return;
    }
    // Starts from a copy of the present names, because SetAssemblyNames is given the whole list:
    // the assemblies already there have to stay in it.
    dynamic_array<core::string> names(manager->GetAssemblyNames());
    names.PushBack(core::string(VeltoEngine::UI::kUIImageName, kMemString));
    manager->SetAssemblyNames(names);
    manager->InitializeAfterLoad();
    // The engine's class caches log what the images lack when first built:
    // build them here, outside every case's log capture.
    ScriptingClassCacheInstance();
    UIScriptingClassesInstance();
    // From here on the engine finds the test's time manager in the table, so its time follows the
    // fake clock.
    SetManagerInTable(kTimeManagerSlot, &UITimeManager());
}

void SetUICursorLockState(int32_t state)
{
    s_UICursorLockState = state;
}

void SetUITimeScale(float scale)
{
    UITimeManager().SetTimeScale(scale);
}

void RunUIFrame()
{
    RunUIFrameAfter(1.0 / 60.0);
}

// The order matters: the clock moves, the manager takes in the new time, and only then do the
// scripts run and see it. RunUIFrameAfter(0.5) at clock 10.0 runs the scripts with the clock at
// 10.5.
void RunUIFrameAfter(double seconds)
{
    s_UIRealTime += seconds;
    UITimeManager().Update();
    RunScriptTestFrame();
}

// Emptied by SetUp and not by TearDown, so calls recorded while one case's objects are destroyed
// are dropped before the next case starts.
std::vector<std::string>& UICalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

void UIWorldTest::SetUp()
{
    EnsureUITestWorld();
    UICalls().clear();
    // Scale and cursor answer go back to their defaults before the frame below, so a value left by
    // the last case does not reach it.
    SetUITimeScale(1.0f);
    SetUICursorLockState(0);
    RunUIFrame(); // every case starts with a whole frame's delta
}

void UIWorldTest::TearDown()
{
    // Newest first: roots A, B, C go as C, B, A. IDs are kept instead of pointers because a test
    // may already have destroyed an object; such an ID finds nothing and is skipped.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (auto* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(*it)))
            DestroyScriptTestObject(gameObject);
    m_Objects.clear();
}

// Only objects without a parent are recorded, as a child is left to go with its parent. A child
// that a test detaches is not in the list, so the test has to destroy it.
GameObject* UIWorldTest::NewObject(const char* name, GameObject* parent)
{
    GameObject* gameObject = NewScriptTestObject(name);
    if (parent != nullptr)
        gameObject->GetTransform()->SetParent(parent->GetTransform(), kTransformWorldPositionStays);
    else
        m_Objects.push_back(gameObject->GetInstanceID());
    return gameObject;
}

// The object is not recorded anywhere, so the caller has to destroy it; UIWorldTest::NewRectObject
// adds that for roots. Anchors that coincide make the size delta the size itself: 100 × 50 stays
// 100 × 50 whatever the parent's size.
GameObject* NewUIRectObject(const char* name, GameObject* parent, float width, float height)
{
    EnsureUITestWorld();
    GameObject* gameObject = NewTestObject<GameObject>();
    gameObject->SetName(name);
    auto* rect = NewTestObject<UI::RectTransform>();
    gameObject->AddComponentInternal(rect);
    gameObject->SetActive(true);
    rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
    rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
    rect->SetPivot(Vector2f(0.0f, 0.0f));
    rect->SetSizeDelta(Vector2f(width, height));
    if (parent != nullptr)
        rect->SetParent(parent->GetTransform(), kTransformWorldPositionStays);
    return gameObject;
}

GameObject* UIWorldTest::NewRectObject(const char* name, GameObject* parent, float width, float height)
{
    GameObject* gameObject = NewUIRectObject(name, parent, width, height);
    if (parent == nullptr)
        m_Objects.push_back(gameObject->GetInstanceID());
    return gameObject;
}

// For objects whose transform is a RectTransform, such as those from NewRectObject.
Ref<VeltoEngine::RectTransform> UIWorldTest::RectOf(GameObject* gameObject)
{
    return Ref<VeltoEngine::RectTransform>::FromObject(ScriptWrapperOf(gameObject->GetTransform()));
}

// A script object can outlive its native one, so a destroyed object gives 0 just as a null
// reference does. The native pointer is followed only after that check.
int32_t UIWorldTest::InstanceIDOf(Ref<VeltoEngine::Object> object)
{
    if (object.GetObject() == nullptr || !object->HasLiveNativeObject())
        return 0;
    return static_cast<::Object*>(object->NativePointer())->GetInstanceID();
}

namespace
{
// Builds the command list for the object's own class and runs it over the object's fields. The
// transfer arrives as void*, so table, key and transfer have to be of the same kind: the compiler
// can't catch a mix.
void UIRunTransfer(const ManagedTransferTable& table, uint16_t key, ScriptingObjectPtr object, void* transfer)
{
    ManagedCommandList list;
    ManagedWalkState walk;
    walk.klass = scripting::ClassOf(object);
    walk.key = key;
    walk.table = &table;
    BuildManagedCommandList(walk, list, nullptr);
    ManagedFieldContext context;
    context.base = object;
    context.klass = walk.klass;
    context.transfer = transfer;
    RunManagedCommands(list, context);
}
} // namespace

// The type tree and the bytes both come from the stored object, so the reader knows the layout it
// reads while it fills the target's class. True says only that the read did not fail; the caller
// still has to compare the target's fields.
bool UIStoreAndRead(ScriptingObjectPtr stored, ScriptingObjectPtr target, const char* storedClass,
                    const char* targetClass)
{
    ManagedTransferTable write;
    ManagedTransferTable tree;
    ManagedTransferTable tolerant;
    FillManagedTransferTable<DirectBinaryWrite>(write);
    FillManagedTransferTable<TypeTreeBuilder>(tree);
    FillManagedTransferTable<TolerantBinaryRead>(tolerant);
    TypeTree types;
    {
        TypeTreeBuilder builder(types, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", storedClass, nullptr, kMetaFlagNone);
        UIRunTransfer(tree, kManagedKeyTypeTree, stored, &builder);
        builder.EndField();
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter writer(bytes);
        DirectBinaryWrite out;
        out.GetCursor().Init(writer);
        UIRunTransfer(write, kManagedKeyWrite, stored, &out);
        // Finish completes the output, and the block ends the writer, before the bytes are read
        // and their size is taken.
        out.GetCursor().Finish();
    }
    MemoryCacheReader reader(bytes);
    TolerantBinaryRead read;
    read.Init(types.Root(), 0, static_cast<int64_t>(bytes.size()), kTransferNoOptions, kMemDefault)
        .Init(reader, 0, bytes.size());
    BasicTypeConverter converter = nullptr;
    // A result of 0 means the stored root does not fit the target class. The target has not been
    // touched at that point.
    if (read.BeginField("Base", targetClass, &converter, kTolerantCompoundField) == 0)
        return false;
    UIRunTransfer(tolerant, kManagedKeyTolerantRead, target, &read);
    read.EndField();
    read.GetCursor().Finish();
    return !read.HasFailed();
}

} // namespace UITests
