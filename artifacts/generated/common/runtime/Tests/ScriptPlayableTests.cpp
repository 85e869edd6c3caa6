// Script playables in a playing graph: a script subclass of ScriptPlayable
// backs graph nodes, and the graph's start, evaluation, play-state, stop and
// destroy passes reach the methods it overrides, by name, with the frame
// record of the node. Also the script playable and output classes' handle
// conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/PlayableGraph.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/director/ScriptBackedPlayable.h"
#include "Scripts/VeltoEngine/Playables.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::Experimental::Director::FrameData;
using ScriptPlayableBase = VeltoEngine::Experimental::Director::ScriptPlayable;
using ScriptPlayableValue = VeltoEngine::Experimental::Director::PlayableHandle;
using ScriptOutputBase = VeltoEngine::Experimental::Director::PlayableOutput;
using ScriptPlayableObject = VeltoEngine::Experimental::Director::Playable;

// Script playables append one line per callback to a shared static list, and the tests compare the
// whole list, which checks order, count and weights together. The classes are registered in the
// script image with their methods by name, and nodes made by ScriptBackedPlayable::Create call
// back into them. Most tests build a small graph with an output, play it, run frames through the
// graph manager and then destroy it. Play, stop and destroy requests are followed by
// ApplyPendingOperations, and the list is cleared between stages so that each comparison covers
// one stage.
std::vector<std::string>& Steps()
{
    static std::vector<std::string> s_Steps;
    return s_Steps;
}

// Puts the effective weight before the node's own and cuts each to four characters: 0.5 prints as
// "0.500000" and becomes "0.50". This truncates rather than rounds, so 0.999 would read "0.99".
std::string Weights(const FrameData& info)
{
    return std::to_string(info.m_EffectiveWeight).substr(0, 4) + " " + std::to_string(info.m_Weight).substr(0, 4);
}

// Overrides every callback but ProcessFrame's, which only the tracking
// subclass below adds, and can be told to throw from PrepareFrame.
class RecordingScriptPlayable : public ScriptPlayableBase
{
public:
    void PrepareFrame(FrameData info) override
    {
        // Recorded before the throw below, so a failing PrepareFrame still leaves its line in the
        // list.
        Steps().push_back(Label() + " prepare " + Weights(info) + " dt " +
                          std::to_string(info.m_DeltaTime).substr(0, 4));
        if (m_Throws)
            ambrel::RaiseInvalidOperation("the script playable failed");
    }
    void OnDestroy() override { Steps().push_back(Label() + " destroy"); }
    void OnPlayStateChanged(int32_t newState) override
    {
        Steps().push_back(Label() + " state " + std::to_string(newState));
    }
    void OnGraphStart() override { Steps().push_back(Label() + " start"); }
    void OnGraphStop() override { Steps().push_back(Label() + " stop"); }

    // Returns a string because adding a literal to a bare char would be pointer arithmetic, not
    // concatenation.
    std::string Label() const { return std::string(1, m_Label); }

    // A '?' in a recorded line means the test never labelled that object.
    char m_Label = '?';
    bool m_Throws = false;

    // The names given here are what the graph's callbacks are found by. ProcessFrame is left out,
    // so an object of exactly this class never writes a "process" line.
    static void DescribeClass(ambrel::ClassBuilder<RecordingScriptPlayable>& c)
    {
        constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
        using Self = RecordingScriptPlayable;
        c.Parent<ScriptPlayableBase>()
            .Method<&Self::PrepareFrame>("PrepareFrame", kVirtual)
            .Method<&Self::OnDestroy>("OnDestroy", kVirtual)
            .Method<&Self::OnPlayStateChanged>("OnPlayStateChanged", kVirtual)
            .Method<&Self::OnGraphStart>("OnGraphStart", kVirtual)
            .Method<&Self::OnGraphStop>("OnGraphStop", kVirtual);
    }
};

// Adds only ProcessFrame and takes the other callbacks from its parent. In the pair graph the root
// is of this class and the child is not, so only 'r' can write a "process" line.
class ProcessingScriptPlayable : public RecordingScriptPlayable
{
public:
    void ProcessFrame(FrameData info) override { Steps().push_back(Label() + " process " + Weights(info)); }

    static void DescribeClass(ambrel::ClassBuilder<ProcessingScriptPlayable>& c)
    {
        c.Parent<RecordingScriptPlayable>().Method<&ProcessingScriptPlayable::ProcessFrame>(
            "ProcessFrame", ambrel::kMethodPublic | ambrel::kMethodVirtual);
    }
};

// Names a method "PrepareFrame" that takes something else: it is not called.
class MisshapenScriptPlayable : public ScriptPlayableBase
{
public:
    // The C++ name differs so that it does not hide the base's virtual PrepareFrame; the
    // script-side name is set in DescribeClass.
    void PrepareFrameCount(int32_t count) { Steps().push_back("misshapen " + std::to_string(count)); }

    static void DescribeClass(ambrel::ClassBuilder<MisshapenScriptPlayable>& c)
    {
        c.Parent<ScriptPlayableBase>().Method<&MisshapenScriptPlayable::PrepareFrameCount>("PrepareFrame");
    }
};

void DescribeScriptPlayableTestScripts(ambrel::ImageBuilder& image)
{
    image.Add<RecordingScriptPlayable>("ScriptPlayableTests", "RecordingScriptPlayable");
    image.Add<ProcessingScriptPlayable>("ScriptPlayableTests", "ProcessingScriptPlayable");
    image.Add<MisshapenScriptPlayable>("ScriptPlayableTests", "MisshapenScriptPlayable");
}

// Registered during static initialisation, ahead of any SetUp, which asserts that it succeeded.
const bool s_ScriptPlayableTestScriptsAdded =
    VeltoEngine::AddVeltoEngineImageExtension(&DescribeScriptPlayableTestScripts);

// A graph test output of any type that feeds one source.
class ScriptTestOutput : public PlayableOutput
{
public:
    ScriptTestOutput()
        : PlayableOutput(0u)
    {
    }
    int32_t GetOutputType() const override { return kPlayableOutputTypeAny; }
    void CollectCallbacks(dynamic_array<PlayableOutputCallbackStage>&) override {}
    void OnSourceChanged() override {}
};

class ScriptPlayableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ScriptPlayableTestScriptsAdded);
        EnsureIcallWorld();
        ASSERT_NE(ScriptingClassCacheInstance(), nullptr);
        // The old setting is kept for TearDown. It is switched off here so that an exception
        // thrown by a callback is logged and the test can carry on.
        m_ExceptionsWereFatal = ScriptExceptionsAreFatal();
        SetScriptExceptionsAreFatalForTests(false);
        // A manager that already exists is used and left alone; TearDown destroys only one that
        // this fixture created.
        m_OwnsManager = GetPlayableGraphManager() == nullptr;
        if (m_OwnsManager)
            CreatePlayableGraphManager();
        Steps().clear();
    }
    void TearDown() override
    {
        if (m_OwnsManager)
            DestroyPlayableGraphManager();
        SetScriptExceptionsAreFatalForTests(m_ExceptionsWereFatal);
    }

    // One playing frame of stage 2 with a quarter-second step.
    static void RunFrame()
    {
        PlayableGraphManager& manager = *GetPlayableGraphManager();
        const PlayableFrameConditions playing;
        manager.RunPhase(31, playing);
        // Set between the first two phases, ahead of the callbacks that read it; this step is the
        // "dt 0.25" in the expected lines.
        manager.SetFrameTimeSource(PlayableTimeSource{0.25f, 0.25f});
        manager.RunPhase(57, playing);
        manager.RunPhase(74, playing);
    }

    // Lives on the test's stack, where the collector sees its references.
    struct PairGraph
    {
        // The references keep the script objects alive, while the raw node and graph pointers are
        // only usable until DestroyGraph.
        Ref<ProcessingScriptPlayable> root;
        Ref<RecordingScriptPlayable> child;
        ScriptBackedPlayable* rootNode = nullptr;
        ScriptBackedPlayable* childNode = nullptr;
        PlayableGraph* graph = nullptr;
    };

    // Root 'r' (with a ProcessFrame) fed by child 'c' at input weight 0.5,
    // feeding one output; playing when asked.
    static PairGraph NewPairGraph(bool play, bool rootThrows = false)
    {
        PairGraph pair;
        pair.root = New<ProcessingScriptPlayable>();
        pair.root->m_Label = 'r';
        pair.root->m_Throws = rootThrows;
        pair.child = New<RecordingScriptPlayable>();
        pair.child->m_Label = 'c';
        pair.graph = PlayableGraph::Create();
        pair.rootNode = ScriptBackedPlayable::Create(*pair.graph, pair.root.GetObject());
        pair.childNode = ScriptBackedPlayable::Create(*pair.graph, pair.child.GetObject());
        // ASSERT macros need a void function, so failure is passed on as a null node pointer,
        // which the caller has to check before using the graph.
        if (pair.rootNode == nullptr || pair.childNode == nullptr)
            return pair;
        // Connecting comes first so that input 0 exists to take the weight. With the root at 1.00,
        // the child's effective weight is 1.00 × 0.5 = 0.50.
        ConnectPlayables(pair.childNode, pair.rootNode, 0, -1);
        pair.rootNode->SetInputWeight(0, 0.5f);
        CreatePlayableOutput<ScriptTestOutput>(*pair.graph)->SetSourcePlayable(pair.rootNode);
        if (play)
        {
            // The start callbacks run when the pending operations are applied. Clearing afterwards
            // drops their lines, so a test's list begins with its first frame.
            pair.graph->Play();
            GetPlayableGraphManager()->ApplyPendingOperations();
            Steps().clear();
        }
        return pair;
    }

    // Applies the request at once, so the destroy callbacks have written their lines by the time
    // this returns.
    static void DestroyGraph(PlayableGraph* graph)
    {
        PlayableGraph::Destroy(graph->GetHandle());
        GetPlayableGraphManager()->ApplyPendingOperations();
    }

    bool m_ExceptionsWereFatal = true;
    bool m_OwnsManager = false;
};

TEST_F(ScriptPlayableTest, TheGraphsPassesReachTheOverriddenCallbacksInOrder)
{
    // Not played yet, so that the start callbacks stay in the list for the first comparison.
    PairGraph pair = NewPairGraph(false);
    ASSERT_NE(pair.rootNode, nullptr);
    ASSERT_NE(pair.childNode, nullptr);
    Ref<ProcessingScriptPlayable> root = pair.root;
    ScriptBackedPlayable* rootNode = pair.rootNode;
    ScriptBackedPlayable* childNode = pair.childNode;
    PlayableGraph* graph = pair.graph;

    // The object names its node: its handle is the node's and stays valid
    // while the node lives.
    const PlayableHandle rootHandle = rootNode->GetHandle();
    // A value copy of the node's address and version, kept past the node's destruction for the
    // last check of this test.
    const ScriptPlayableValue named = ScriptPlayableObject::op_Implicit(root);
    EXPECT_EQ(named.m_Handle, static_cast<void*>(rootHandle.node));
    EXPECT_EQ(named.m_Version, static_cast<int32_t>(rootHandle.version));
    EXPECT_TRUE(named.IsValid());
    EXPECT_EQ(rootNode->GetScriptType(), ambrel::ClassOf<ProcessingScriptPlayable>());
    // The match goes through two levels of inheritance, from ProcessingScriptPlayable by way of
    // RecordingScriptPlayable.
    EXPECT_TRUE(rootNode->IsOfScriptType(ScriptingClassCacheInstance()->scriptPlayable));

    graph->Play();
    EXPECT_FALSE(graph->IsJobSafe()) << "script code stays on the main thread";
    GetPlayableGraphManager()->ApplyPendingOperations();
    RunFrame();
    // The child's subtree ran between the root's two steps, and the root's
    // second step sees its own weights again, not the child's.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"r start", "c start", "r prepare 1.00 1.00 dt 0.25",
                                                 "c prepare 0.50 0.50 dt 0.25", "r process 1.00 1.00"}));

    Steps().clear();
    childNode->SetPlayState(0);
    // Repeats the state already set, so it must add no second "c state 0" line.
    childNode->SetPlayState(0);
    RunFrame();
    EXPECT_EQ(Steps(), (std::vector<std::string>{"c state 0", "r prepare 1.00 1.00 dt 0.25", "r process 1.00 1.00"}))
        << "a paused playable is told once and then skipped";

    Steps().clear();
    graph->Stop();
    // Applied before the destroy request, so that the stop callbacks come from the stop itself and
    // not from the destroy pass.
    GetPlayableGraphManager()->ApplyPendingOperations();
    DestroyGraph(graph);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"r stop", "c stop", "r destroy", "c destroy"}))
        << "a stopped graph's destroy pass does not stop it twice";
    EXPECT_FALSE(named.IsValid()) << "the object's handle went stale with its node";
}

TEST_F(ScriptPlayableTest, DestroyingAStartedGraphStopsItsScriptPlayablesFirst)
{
    PairGraph pair = NewPairGraph(true);
    ASSERT_NE(pair.childNode, nullptr);
    // One playable destroyed alone goes at the graph's next destroy pass.
    DestroyPlayable(*pair.graph, pair.childNode->GetHandle());
    RunFrame();
    // The child no longer takes part in the frame, hence no "c prepare", but its destroy callback
    // only comes after the root has finished processing.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"r prepare 1.00 1.00 dt 0.25", "r process 1.00 1.00", "c destroy"}));
    Steps().clear();
    DestroyGraph(pair.graph);
    // Nobody called Stop here, yet the root hears "stop" before "destroy". The child went earlier
    // and adds nothing.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"r stop", "r destroy"}));
}

TEST_F(ScriptPlayableTest, AThrowingCallbackIsLoggedAndTheGraphGoesOn)
{
    PairGraph pair = NewPairGraph(true, true);
    ASSERT_NE(pair.rootNode, nullptr);
    ScopedLogCapture log;
    RunFrame();
    // The root throws after recording its prepare line. The child is still prepared and the root's
    // own ProcessFrame still runs.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"r prepare 1.00 1.00 dt 0.25", "c prepare 0.50 0.50 dt 0.25",
                                                 "r process 1.00 1.00"}));
    bool logged = false;
    // Looks for the message inside each error, since the logged text may hold more than the
    // message alone.
    for (const std::string& error : log.Errors())
        logged |= error.find("the script playable failed") != std::string::npos;
    EXPECT_TRUE(logged);
    DestroyGraph(pair.graph);
}

TEST_F(ScriptPlayableTest, OnlyScriptPlayablesBackNodesAndOnlyWellShapedMethodsAreCalled)
{
    PlayableGraph* graph = PlayableGraph::Create();
    {
        // The capture is confined to this block so that it counts just the two refusals, one for
        // an object of the wrong type and one for null.
        ScopedLogCapture log;
        EXPECT_EQ(ScriptBackedPlayable::Create(*graph, New<System::Object>().GetObject()), nullptr);
        EXPECT_EQ(ScriptBackedPlayable::Create(*graph, nullptr), nullptr);
        EXPECT_EQ(log.Errors().size(), 2u);
    }
    Ref<MisshapenScriptPlayable> misshapen = New<MisshapenScriptPlayable>();
    ScriptBackedPlayable* node = ScriptBackedPlayable::Create(*graph, misshapen.GetObject());
    ASSERT_NE(node, nullptr);
    // The class does declare a "PrepareFrame", but it takes an int32_t instead of a FrameData, so
    // the lookup yields null.
    EXPECT_EQ(node->GetCallbackMethod(ScriptBackedPlayable::kPrepareFrame), nullptr);
    // The callbacks it does not declare are ScriptPlayable's empty ones.
    EXPECT_NE(node->GetCallbackMethod(ScriptBackedPlayable::kOnGraphStart), nullptr);
    CreatePlayableOutput<ScriptTestOutput>(*graph)->SetSourcePlayable(node);
    graph->Play();
    GetPlayableGraphManager()->ApplyPendingOperations();
    RunFrame();
    // A whole playing frame leaves no "misshapen" line, so the mismatched method was not called
    // under its script name either.
    EXPECT_TRUE(Steps().empty());
    DestroyGraph(graph);
}

TEST_F(ScriptPlayableTest, TheConversionsReadTheNodeFieldsAndRefuseNull)
{
    Ref<ScriptOutputBase> output = New<VeltoEngine::Experimental::Director::ScriptPlayableOutput>();
    // A made-up address: the conversion can only copy it along with the version, not follow it.
    output->m_Ptr = reinterpret_cast<void*>(0x40);
    output->m_Version = 7;
    const ScriptPlayableValue handle = ScriptOutputBase::op_Implicit(output);
    EXPECT_EQ(handle.m_Handle, reinterpret_cast<void*>(0x40));
    EXPECT_EQ(handle.m_Version, 7);
    // Pass 0 tries the output's conversion and pass 1 the playable's; reaching ADD_FAILURE means
    // that no exception was raised.
    for (int i = 0; i < 2; ++i)
    {
        try
        {
            if (i == 0)
                ScriptOutputBase::op_Implicit(nullptr);
            else
                ScriptPlayableObject::op_Implicit(nullptr);
            ADD_FAILURE() << "conversion " << i << " of null raised nothing";
        }
        catch (const ambrel::ManagedExceptionThrow& thrown)
        {
            EXPECT_NE(thrown.As<System::NullReferenceException>(), nullptr) << i;
        }
    }
    const ScriptingClassCache& cache = *ScriptingClassCacheInstance();
    EXPECT_NE(cache.playableOutput, nullptr);
    EXPECT_NE(cache.scriptPlayableOutput, nullptr);
}
} // namespace
