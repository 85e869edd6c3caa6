// Script-component natives: invoke rates and the order of the coroutine
// checks, through the script side's declarations.
#include "Runtime/Mono/ScriptMessageSend.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Coroutine.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using MonoBehaviourNativesScript = VeltoEngine::MonoBehaviour;

class MonoBehaviourNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        RunScriptTestFrame(0);
        GameScripts::ScriptLog().clear();
        m_Host = NewScriptTestObject("host");
        m_Behaviour = AddScript<GameScripts::Receiver>(*m_Host);
    }
    void TearDown() override
    {
        DestroyScriptTestObject(m_Host);
        RunScriptTestFrame(0);
    }

    size_t TicksAfterASecond()
    {
        GameScripts::ScriptLog().clear();
        for (int frame = 0; frame < 60; ++frame)
            RunScriptTestFrame(1);
        return GameScripts::ScriptLog().size();
    }

    GameObject* m_Host = nullptr;
    ::MonoBehaviour* m_Behaviour = nullptr;
};

static InternalCall<VeltoEngine::Coroutine*(MonoBehaviourNativesScript*, System::Object*)>
    s_MonoBehaviourNativesStartAuto(
        "VeltoEngine.MonoBehaviour::StartCoroutine_Auto_Internal(System.Collections.IEnumerator)");

TEST_F(MonoBehaviourNativesTest, InvokeRepeatRates)
{
    Ref<MonoBehaviourNativesScript> script = Ref<MonoBehaviourNativesScript>::FromObject(m_Behaviour->GetInstance());
    Ref<System::String> tick(System::String::New("Tick"));
    script->InvokeRepeating(tick, 0.0f, 0.0f);
    EXPECT_EQ(TicksAfterASecond(), 1u);
    EXPECT_FALSE(script->IsInvoking(tick));

    EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { script->InvokeRepeating(tick, 0.0f, 0.00001f); }),
              "Invoke repeat rate has to be larger than 0.00001F)");
    EXPECT_FALSE(IsInvoking(*m_Behaviour, nullptr));

    script->InvokeRepeating(tick, 0.0f, 0.0001f);
    EXPECT_GT(TicksAfterASecond(), 1u);
    script->CancelInvoke(tick);
    EXPECT_FALSE(script->IsInvoking(tick));
}

TEST_F(MonoBehaviourNativesTest, PendingInvokesAreReleasedOnCancelAndDestroy)
{
    Ref<MonoBehaviourNativesScript> script = Ref<MonoBehaviourNativesScript>::FromObject(m_Behaviour->GetInstance());
    Ref<System::String> tick(System::String::New("Tick"));
    script->Invoke(tick, 5.0f);
    script->CancelInvokeAll();
    EXPECT_FALSE(IsInvoking(*m_Behaviour, nullptr));
    script->InvokeRepeating(tick, 5.0f, 1.0f);
    EXPECT_TRUE(IsInvoking(*m_Behaviour, "Tick"));
    DestroyScriptTestObject(m_Host);
    m_Host = nullptr;
    EXPECT_EQ(TicksAfterASecond(), 0u);
}

TEST_F(MonoBehaviourNativesTest, ActiveAndEnabledNeedsAnActiveGameObject)
{
    Ref<MonoBehaviourNativesScript> script = Ref<MonoBehaviourNativesScript>::FromObject(m_Behaviour->GetInstance());
    EXPECT_TRUE(script->get_enabled());
    EXPECT_TRUE(script->get_isActiveAndEnabled());
    m_Host->SetActive(false);
    EXPECT_TRUE(script->get_enabled());
    EXPECT_FALSE(script->get_isActiveAndEnabled());
    script->set_enabled(false);
    EXPECT_FALSE(m_Behaviour->GetEnabled());
}

TEST_F(MonoBehaviourNativesTest, CoroutineChecksRunRoutineThenSelfThenKind)
{
    Ref<MonoBehaviourNativesScript> script = Ref<MonoBehaviourNativesScript>::FromObject(m_Behaviour->GetInstance());
    // A null routine wins over a destroyed self.
    DestroyScriptTestObject(m_Host);
    m_Host = nullptr;
    EXPECT_EQ(
        RaisedMessage<System::NullReferenceException>([&] { s_MonoBehaviourNativesStartAuto(script.Get(), nullptr); }),
        "(null)");
    Ref<System::String> routine(System::String::New("not an enumerator"));
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>(
                  [&] { s_MonoBehaviourNativesStartAuto(script.Get(), routine.GetObject()); }),
              "");

    // A self that is no script component.
    GameObject* plain = NewScriptTestObject("plain");
    auto* notAScript = reinterpret_cast<MonoBehaviourNativesScript*>(ScriptWrapperOf(plain->GetTransform()));
    EXPECT_EQ(RaisedMessage<System::ArgumentException>(
                  [&] { s_MonoBehaviourNativesStartAuto(notAScript, routine.GetObject()); }),
              "Coroutines can only be started from a MonoBehaviour");
    static InternalCall<void(MonoBehaviourNativesScript*, VeltoEngine::Coroutine*)> s_StopAuto(
        "VeltoEngine.MonoBehaviour::StopCoroutine_Auto(VeltoEngine.Coroutine)");
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_StopAuto(notAScript, nullptr); }), "(null)");
    DestroyScriptTestObject(plain);
}
} // namespace
