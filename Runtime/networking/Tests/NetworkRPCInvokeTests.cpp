// Arriving remote calls invoked on script components: the arguments read by
// the receiving method's declared parameters, the message info built from the
// call, and the calls that do not match refused before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/raknet/StringCompressor.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/networking/NetworkRPCInvoke.h"
#include "Runtime/networking/StatePacker.h"

namespace
{
using GameScripts::RPCReceiver;

// Returns the log itself, not a copy, so Calls().clear() empties the list that the receivers
// append to. It outlives each fixture, so a test must clear it before counting entries.
std::vector<std::string>& Calls()
{
    return GameScripts::ScriptLog();
}

// Searches the class's own method list by exact name and returns the first match, or null when the
// class has no such method.
ScriptingMethodPtr MethodNamed(const char* name)
{
    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    ClassMethods(ambrel::ClassOf<RPCReceiver>(), methods);
    for (ScriptingMethodPtr method : methods)
        if (std::string(MethodName(method)) == name)
            return method;
    return nullptr;
}

class NetworkRPCInvokeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureScriptComponentWorld();
        Calls().clear();
        m_Object = NewScriptTestObject("Receiver");
        m_Behaviour = AddScript<RPCReceiver>(*m_Object);
        ASSERT_NE(m_Behaviour, nullptr);
        // These three values come back as the last fields of a receiver's log line: 12.500000, 3
        // and 7.
        m_Info.timestamp = 12.5;
        m_Info.sender = 3;
        m_Info.viewID = NetworkViewID::Allocated(7);
    }
    void TearDown() override { DestroyScriptTestObject(m_Object); }

    // Passes m_Info along with the call. The view argument matters only to refusals, whose log
    // entry carries it as the instance ID.
    bool Invoke(const char* method, raknet::BitStream& parameters, InstanceID view = 0)
    {
        ScriptingMethodPtr found = MethodNamed(method);
        EXPECT_NE(found, nullptr) << method;
        return InvokeNetworkRPC(*m_Behaviour, found, parameters, m_Info, view);
    }

    GameObject* m_Object = nullptr;
    ::MonoBehaviour* m_Behaviour = nullptr;
    NetworkMessageInfo m_Info;
};

TEST_F(NetworkRPCInvokeTest, ArgumentsAreReadInTheDeclaredOrderAndTheInfoComesFromTheCall)
{
    raknet::BitStream stream;
    {
        StatePacker packer(stream, nullptr, false);
        int32_t value = -42;
        packer.Serialize(value);
    }
    // Bits the method does not declare stay unread.
    stream.WriteUInt32(0xdeadbeef);
    EXPECT_TRUE(Invoke("TakeIntAndInfo", stream));
    // The stream held 64 bits and the int used 32. The message info is taken from m_Info and reads
    // nothing, so the marker's 32 bits are left.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 32u) << "an int and the info take exactly 32 bits";
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0], "TakeIntAndInfo -42 12.500000 3 7");

    raknet::BitStream all;
    {
        StatePacker packer(all, nullptr, false);
        bool flag = true;
        int32_t number = 9;
        float scale = 0.25f;
        packer.Serialize(flag);
        packer.Serialize(number);
        packer.Serialize(scale, 0.0f);
        // The string goes into the same stream between two packer calls, so its place in the write
        // order must match its place in the parameter list.
        raknet::StringCompressor::Instance().EncodeString("hello", 4096, all);
        int32_t player = 5;
        packer.Serialize(player);
        NetworkViewID view = NetworkViewID::Scene(2, 11);
        packer.Serialize(view);
        Vector3f position(1.0f, 2.0f, 3.0f);
        packer.Serialize(position, 0.0f);
        Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
        packer.Serialize(rotation, 0.0f);
    }
    Calls().clear();
    EXPECT_TRUE(Invoke("TakeEverything", all));
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0], "TakeEverything 1 9 0.250000 hello 5 2/11/1 2.000000 1.000000");
    // Zero bits left means that each parameter consumed exactly what was written for it; one read
    // too short would leave bits here.
    EXPECT_EQ(all.GetNumberOfUnreadBits(), 0u);
}

TEST_F(NetworkRPCInvokeTest, ArraysTakeTheirCountAndTheBytesAsTheyLieInMemory)
{
    raknet::BitStream stream;
    {
        StatePacker packer(stream, nullptr, false);
        int32_t count = 3;
        packer.Serialize(count);
        int32_t values[3] = {1, -2, 300000};
        // The three values go out as 12 raw bytes after the count. The negative one and 300000,
        // which needs more than two bytes, show that whole elements are copied back.
        packer.SerializeBytes(reinterpret_cast<uint8_t*>(values), sizeof values);
    }
    EXPECT_TRUE(Invoke("TakeInts", stream));
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0], "TakeInts 1 -2 300000");
}

// A peer's call that does not fit the method runs nothing and says which
// method of which class refused it, with the view's instance ID.
TEST_F(NetworkRPCInvokeTest, CallsThatDoNotMatchTheDeclarationRunNothing)
{
    struct Case
    {
        const char* name;
        const char* method;
        void (*fill)(raknet::BitStream&);
    };
    const Case cases[] = {
        {"a double never matches", "TakeDouble", [](raknet::BitStream& s) { s.WriteDouble(1.0); }},
        // Refused before an array is made: a peer's count alone must not
        // make this side allocate 2 GiB.
        {"an array count past the bytes left", "TakeInts",
         [](raknet::BitStream& s)
         {
             // 0x20000000 elements of 4 bytes are 2^31 bytes, while only the 8 bytes of the next
             // write follow.
             s.WriteInt32(0x20000000);
             s.WriteUInt64(0);
         }},
        {"a negative array count", "TakeInts",
         [](raknet::BitStream& s)
         {
             // A negative count is smaller than any number of bytes left, so a check against the
             // remaining length alone would let it through.
             s.WriteInt32(-1000);
             s.WriteUInt64(0);
         }},
        {"an int with fewer than 32 bits left", "TakeIntAndInfo", [](raknet::BitStream& s) { s.WriteUInt16(1); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        raknet::BitStream stream;
        c.fill(stream);
        Calls().clear();
        // The capture starts after the stream is filled, so the single entry expected below can
        // only come from the refused call.
        ScopedLogCapture log;
        EXPECT_FALSE(Invoke(c.method, stream, m_Object->GetInstanceID()));
        EXPECT_TRUE(Calls().empty());
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, std::string("Failed to invoke arriving RPC method because the parameters didn't "
                                                  "match the function declaration. '") +
                                          c.method + "' of 'RPCReceiver'.");
        EXPECT_EQ(entries[0].instanceID, m_Object->GetInstanceID());
    }
}

TEST_F(NetworkRPCInvokeTest, AThrowingReceiverIsLoggedWithItsComponentAndNeverEndsTheProcess)
{
    raknet::BitStream stream;
    stream.WriteInt32(1);
    ScopedLogCapture log;
    // As in the player, where a script exception that reaches engine code
    // ends the process: a peer's call must not be able to end it.
    SetScriptExceptionsAreFatalForTests(true);
    const bool invoked = Invoke("Throws", stream, m_Object->GetInstanceID());
    // The setting is process-wide, so it is put back before the first expectation, and a failure
    // cannot carry it into later tests.
    SetScriptExceptionsAreFatalForTests(false);
    EXPECT_FALSE(invoked);
    // The receiver did run: here false means that it threw, unlike the refusals above, where the
    // script log stays empty.
    EXPECT_EQ(Calls(), std::vector<std::string>{"Throws"});
    bool logged = false;
    // Other entries may be logged too, so one match is enough. It must name the component, not the
    // game object whose ID was passed as the view.
    for (const CapturedLogEntry& entry : log.Entries())
        logged = logged || (entry.message.find("the receiver refuses") != std::string::npos &&
                            entry.instanceID == m_Behaviour->GetInstanceID());
    EXPECT_TRUE(logged);
}
} // namespace
