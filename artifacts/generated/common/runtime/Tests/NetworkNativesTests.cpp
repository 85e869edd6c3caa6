// A script component's state through OnSerializeNetworkView: the script on
// the sending side writes into the BitStream the engine binds to the view's
// state packer, a script on the receiving side reads the same calls back,
// unchanged values cost a bit each against the last state, and a stream the
// script keeps past its call raises instead of reaching a finished packer.
#include <gtest/gtest.h>

#include <string>

#include "Platform/raknet/BitStream.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/networking/NetworkScriptState.h"
#include "Runtime/networking/StatePacker.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Scripts/VeltoEngine/BitStream.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace NetworkStateScripts
{
// Serialises a health value and a place; notes the direction and the
// message time, and keeps its stream.
class StateSerializer : public VeltoEngine::MonoBehaviour
{
public:
    void OnSerializeNetworkView(Ref<VeltoEngine::BitStream> stream, VeltoEngine::NetworkMessageInfo info)
    {
        reading = stream->get_isReading();
        writing = stream->get_isWriting();
        time = info.m_TimeStamp;
        stream->Serialize(health);
        stream->Serialize(place);
        kept = stream;
        ++calls;
    }

    int32_t health = 0;
    VeltoEngine::Vector3 place;
    bool reading = false;
    bool writing = false;
    double time = 0.0;
    int32_t calls = 0;
    Ref<VeltoEngine::BitStream> kept;
};

// Takes the one-parameter form and raises after writing.
class FailingSerializer : public VeltoEngine::MonoBehaviour
{
public:
    void OnSerializeNetworkView(Ref<VeltoEngine::BitStream> stream)
    {
        int32_t value = 5;
        stream->Serialize(value);
        Raise<System::InvalidOperationException>("state failed");
    }
};

void DescribeStateScripts(ambrel::ImageBuilder& image)
{
    image.Add<StateSerializer>("NetworkStateScripts", "StateSerializer",
                               [](ambrel::ClassBuilder<StateSerializer>& c)
                               {
                                   c.Parent<VeltoEngine::MonoBehaviour>()
                                       .VELTO_FIELD(StateSerializer, kept)
                                       .Method<&StateSerializer::OnSerializeNetworkView>("OnSerializeNetworkView",
                                                                                         ambrel::kMethodPrivate);
                               });
    image.Add<FailingSerializer>(
        "NetworkStateScripts", "FailingSerializer",
        [](ambrel::ClassBuilder<FailingSerializer>& c)
        {
            c.Parent<VeltoEngine::MonoBehaviour>().Method<&FailingSerializer::OnSerializeNetworkView>(
                "OnSerializeNetworkView", ambrel::kMethodPrivate);
        });
}
} // namespace NetworkStateScripts

namespace
{
using NetworkStateScripts::StateSerializer;

const bool s_NetworkStateScriptsAdded =
    VeltoEngine::AddVeltoEngineImageExtension(&NetworkStateScripts::DescribeStateScripts);

class NetworkScriptStateTest : public testing::Test
{
protected:
    void SetUp() override { EnsureIcallWorld(); }
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyScriptTestObject(object);
    }

    template <typename T>
    ::MonoBehaviour& Add(const char* name)
    {
        GameObject* object = NewScriptTestObject(name);
        m_Objects.push_back(object);
        return *AddScript<T>(*object);
    }
    template <typename T>
    static T& ScriptOf(::MonoBehaviour& behaviour)
    {
        return *static_cast<T*>(behaviour.GetInstance());
    }

    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(NetworkScriptStateTest, TheSendersStateReachesTheReceiversScriptAndUnchangedValuesCostABit)
{
    ::MonoBehaviour& sender = Add<StateSerializer>("Sender");
    ::MonoBehaviour& receiver = Add<StateSerializer>("Receiver");
    ScriptOf<StateSerializer>(sender).health = 42;
    ScriptOf<StateSerializer>(sender).place = VeltoEngine::Vector3(1.0f, 2.0f, 3.0f);

    // The initial state against an empty base: every value with its change bit.
    const StatePacker::StateBuffer empty;
    raknet::BitStream initial;
    StatePacker writer(initial, &empty, false);
    NetworkMessageInfo info;
    info.timestamp = 2.5;
    ASSERT_TRUE(SerializeScriptState(sender, writer, info));
    EXPECT_TRUE(ScriptOf<StateSerializer>(sender).writing);
    EXPECT_FALSE(ScriptOf<StateSerializer>(sender).reading);
    EXPECT_TRUE(writer.HasChanged());
    const StatePacker::StateBuffer sent = writer.GetNewState();

    StatePacker reader(initial, &empty, true);
    ASSERT_TRUE(SerializeScriptState(receiver, reader, info));
    StateSerializer& received = ScriptOf<StateSerializer>(receiver);
    EXPECT_TRUE(received.reading);
    EXPECT_EQ(received.time, 2.5);
    EXPECT_TRUE(reader.HasReadSucceeded());
    EXPECT_EQ(received.health, 42);
    EXPECT_EQ(received.place.x, 1.0f);
    EXPECT_EQ(received.place.y, 2.0f);
    EXPECT_EQ(received.place.z, 3.0f);

    // Against the state sent, nothing changed: one bit per number (the health
    // and the place's three), no change.
    raknet::BitStream delta;
    StatePacker again(delta, &sent, false);
    ASSERT_TRUE(SerializeScriptState(sender, again, info));
    EXPECT_FALSE(again.HasChanged());
    EXPECT_EQ(delta.GetNumberOfBitsUsed(), 4u);

    // The stream the script kept is unbound now.
    Ref<VeltoEngine::BitStream> kept = ScriptOf<StateSerializer>(sender).kept;
    ASSERT_TRUE(kept);
    int32_t value = 0;
    EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([&] { kept->Serialize(value); }),
              "The BitStream is only valid during the OnSerializeNetworkView call it was handed to.");
    EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([&] { kept->get_isReading(); }),
              "The BitStream is only valid during the OnSerializeNetworkView call it was handed to.");
}

TEST_F(NetworkScriptStateTest, NothingRunsForAnInactiveObjectOrAClassWithoutTheMethodAndAThrowIsLogged)
{
    ::MonoBehaviour& inactive = Add<StateSerializer>("Inactive");
    inactive.GetGameObject()->SetActive(false);
    raknet::BitStream stream;
    StatePacker writer(stream, nullptr, false);
    const NetworkMessageInfo info;
    EXPECT_FALSE(SerializeScriptState(inactive, writer, info));
    EXPECT_EQ(ScriptOf<StateSerializer>(inactive).calls, 0);
    ::MonoBehaviour& plain = Add<GameScripts::Recorder>("Plain");
    EXPECT_FALSE(SerializeScriptState(plain, writer, info));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);

    ::MonoBehaviour& failing = Add<NetworkStateScripts::FailingSerializer>("Failing");
    ScopedLogCapture log;
    EXPECT_TRUE(SerializeScriptState(failing, writer, info));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 32u) << "what it wrote before raising";
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("state failed"), std::string::npos) << log.Errors()[0];
}
