// The wrapper conventions of the scripting interface, checked against engine
// objects: internal calls bound by name, the engine null rule and the
// component fast path.
#include <gtest/gtest.h>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace
{
// Gives each test its own host object in a live script world. Tests add Recorder scripts to the
// host and look at them through wrapper types.
class ObjectWrapperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureScriptComponentWorld();
        m_Host = NewScriptTestObject("host");
    }
    void TearDown() override { DestroyScriptTestObject(m_Host); }

    // Views the script's managed instance as T without creating a new object, so the same script
    // can be handled as a Behaviour or as an Object.
    template <typename T>
    Ref<T> WrapperOf(::MonoBehaviour* behaviour)
    {
        return Ref<T>::FromObject(behaviour->GetInstance());
    }

    GameObject* m_Host = nullptr;
};

int32_t NativeGetEnabledForTest(VeltoEngine::Behaviour* self)
{
    // Goes through the wrapper's cached native pointer, so it reads the engine object's real
    // state; the wrapper must be alive.
    return static_cast<Behaviour*>(self->m_CachedPtr)->GetEnabled() ? 1 : 0;
}

TEST_F(ObjectWrapperTest, AMissingInternalCallRaisesAtEveryCallUntilItIsRegistered)
{
    Ref<VeltoEngine::Behaviour> behaviour =
        WrapperOf<VeltoEngine::Behaviour>(AddScript<GameScripts::Recorder>(*m_Host));
    // Two attempts, because the first failure must not change what the second call does. The
    // registration afterwards must still take effect, so a failed lookup may not be remembered for
    // good.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            behaviour->get_enabled();
            ADD_FAILURE() << "an unregistered internal call must raise";
        }
        catch (const ambrel::ManagedExceptionThrow& thrown)
        {
            System::MissingMethodException* missing = thrown.As<System::MissingMethodException>();
            ASSERT_NE(missing, nullptr);
            // The message includes the parameter list "()", although the registration below leaves
            // it out.
            EXPECT_EQ(missing->get_Message()->ToUtf8(), "VeltoEngine.Behaviour::get_enabled()");
        }
    }
    // Registered under the name without its parameter list, it binds.
    RegisterInternalCall("VeltoEngine.Behaviour::get_enabled", reinterpret_cast<const void*>(&NativeGetEnabledForTest));
    EXPECT_TRUE(behaviour->get_enabled());
    // Changed through the wrapper and read back by the fake from the engine object.
    behaviour->set_enabled(false);
    EXPECT_FALSE(behaviour->get_enabled());
}

TEST_F(ObjectWrapperTest, ADeadWrapperEqualsNullButNoOtherDeadWrapper)
{
    using VeltoEngine::Object;
    // Two scripts on one host, so destroying the host kills both wrappers together.
    Ref<Object> first = WrapperOf<Object>(AddScript<GameScripts::Recorder>(*m_Host));
    Ref<Object> second = WrapperOf<Object>(AddScript<GameScripts::Recorder>(*m_Host));
    ASSERT_TRUE(Object::Exists(first));
    EXPECT_FALSE(Object::AreEqual(first, second));
    EXPECT_NE(first->ReadInstanceId(), 0);

    DestroyScriptTestObject(m_Host);
    // Cleared so that TearDown does not destroy the host again.
    m_Host = nullptr;
    EXPECT_TRUE(Object::AreEqual(first, nullptr));
    EXPECT_FALSE(Object::AreNotEqual(first, nullptr));
    EXPECT_FALSE(Object::Exists(first));
    EXPECT_NE(first.GetObject(), nullptr); // no null reference
    // The id was nonzero while the object lived and reads 0 once it is dead.
    EXPECT_EQ(first->ReadInstanceId(), 0);
    EXPECT_TRUE(first->Equals(nullptr));
    // Dead counts as equal to null, not to a live object of another type.
    EXPECT_FALSE(first->Equals(Ref<System::String>(System::String::New("x"))));
    EXPECT_FALSE(Object::AreEqual(first, second)); // two dead wrappers stay distinct
    EXPECT_TRUE(Object::AreEqual(first, first));
    // C++ reference comparison follows the same rule.
    EXPECT_TRUE(first == nullptr);
    EXPECT_TRUE(first == Ref<Object>());
    EXPECT_TRUE(Ref<Object>() == first);
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(first == first);
}

// What the fake below answers, kept in a managed reference; the test sets it before each lookup.
Ref<System::Object> s_FastPathAnswer;

// slotEnd is one pointer past the answer: with 8-byte pointers the write lands 8 bytes before it.
void NativeGetComponentFastPathForTest(VeltoEngine::GameObject*, System::Type*, void* slotEnd)
{
    // The out-slot shape: the answer goes into the pointer just before the address.
    static_cast<System::Object**>(slotEnd)[-1] = s_FastPathAnswer.GetObject();
}

TEST_F(ObjectWrapperTest, GetComponentReturnsWhatTheFastPathWroteBeforeTheAddress)
{
    ::MonoBehaviour* behaviour = AddScript<GameScripts::Recorder>(*m_Host);
    s_FastPathAnswer = Ref<System::Object>::FromObject(behaviour->GetInstance());
    // Registered with its parameter list this time; this form binds as well.
    RegisterInternalCall("VeltoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",
                         reinterpret_cast<const void*>(&NativeGetComponentFastPathForTest));
    // A bare wrapper is enough, because the fake ignores the object it is called on.
    Ref<VeltoEngine::GameObject> gameObject =
        Ref<VeltoEngine::GameObject>::FromObject(NewScriptObject(ambrel::ClassOf<VeltoEngine::GameObject>()));
    Ref<GameScripts::Recorder> found = gameObject->GetComponent<GameScripts::Recorder>();
    EXPECT_EQ(found.GetObject(), behaviour->GetInstance());
    s_FastPathAnswer = nullptr;
    // A null answer must come back as a null reference, not as the component found before.
    EXPECT_EQ(gameObject->GetComponent<GameScripts::Recorder>().GetObject(), nullptr);
}
} // namespace
