#include "Runtime/Mono/MonoBehaviour.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
using GameScripts::ScriptLog;
using Log = std::vector<std::string>;

class MonoBehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureScriptComponentWorld();
        RunScriptTestFrame(0); // drain what earlier tests left
        ScriptLog().clear();
        m_Host = NewScriptTestObject("host");
    }
    void TearDown() override
    {
        DestroyScriptTestObject(m_Host);
        RunScriptTestFrame(0);
    }

    GameObject* m_Host = nullptr;
};

TEST_F(MonoBehaviourTest, LifeCycleRunsThroughThePlayerLoopFrames)
{
    AddScript<GameScripts::Recorder>(*m_Host);
    EXPECT_EQ(ScriptLog(), (Log{"Awake", "OnEnable"}));
    ScriptLog().clear();
    RunScriptTestFrame(2);
    EXPECT_EQ(ScriptLog(), (Log{"Start", "FixedUpdate", "FixedUpdate", "Update", "LateUpdate"}));
    ScriptLog().clear();
    RunScriptTestFrame(1);
    EXPECT_EQ(ScriptLog(), (Log{"FixedUpdate", "Update", "LateUpdate"}));
    ScriptLog().clear();
    DestroyScriptTestObject(m_Host);
    m_Host = nullptr;
    EXPECT_EQ(ScriptLog(), (Log{"OnDisable", "OnDestroy"}));
}
} // namespace
