// The object lookups (their messages and which one wins), the float, byte and
// hash helpers, and the message broadcast through every script component.
#include <string>

#include "Platform/corlib/TextCodec.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/ObjectLookup.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::MessageBroadcast;
using tovanix::ObjectLookup;
using tovanix::Text;

// Counts the two broadcast messages.
class BroadcastListener : public VeltoEngine::MonoBehaviour
{
public:
    // Entries carry the object's name, such as "first Tower", so a test can tell which object was
    // reached.
    void OnBroadcastFirst() { Calls().push_back("first " + get_name()->ToUtf8()); }
    void OnBroadcastSecond() { Calls().push_back("second " + get_name()->ToUtf8()); }
};

// A script component without receivers.
class QuietScript : public VeltoEngine::MonoBehaviour
{
};

// Runs during static initialisation, so both script classes are registered before the tests use
// them.
const bool s_HelperLookupClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<BroadcastListener>(
            "GameTests", "BroadcastListener",
            [](ambrel::ClassBuilder<BroadcastListener>& c)
            {
                // The handlers are registered under the game's own message texts, so a broadcast
                // finds them by those names and not by their C++ names.
                c.Parent<VeltoEngine::MonoBehaviour>()
                    .Method<&BroadcastListener::OnBroadcastFirst>(tovanix::texts::kBroadcastFirstMessage)
                    .Method<&BroadcastListener::OnBroadcastSecond>(tovanix::texts::kBroadcastSecondMessage);
            });
        image.Add<QuietScript>("GameTests", "QuietScript",
                               [](ambrel::ClassBuilder<QuietScript>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); });
    });

// The class name and message of the script exception the callable raises.
template <typename F>
std::pair<std::string, std::string> Raised(F&& callable)
{
    try
    {
        callable();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        // The class name comes without its namespace, for example "ArgumentNullException".
        return {thrown.Exception()->GetClass()->m_Name, thrown.Exception()->get_Message()->ToUtf8()};
    }
    // Two empty strings mean that nothing was raised, so a comparison with an expected name or
    // message fails. Other C++ exceptions are not caught here and reach the test.
    return {"", ""};
}

Ref<Array<uint8_t>> LookupBytes(const std::string& text)
{
    // One byte per character with no terminator: "abc" gives three bytes, and "" gives an array of
    // length zero, which is not null.
    Ref<Array<uint8_t>> bytes(Array<uint8_t>::New(static_cast<int32_t>(text.size())));
    std::copy(text.begin(), text.end(), bytes->begin());
    return bytes;
}

class HelperLookupTest : public MeshEffectsFixture
{
protected:
    void TearDown() override
    {
        // The call log is shared between tests, so entries must not carry over into the next one.
        Calls().clear();
        MeshEffectsFixture::TearDown();
    }
    // A script component on a new object, as the lookups' starting point.
    Ref<VeltoEngine::Component> ScriptOn(GameObject* object) { return Add<BroadcastListener>(object); }
};

TEST(HelperValuesTest, ApproximatelyIsStrictAndBytesEqualNeedsTwoArraysOfEqualContent)
{
    // These tests use no fixture, so they have to make sure the script world exists before
    // creating arrays.
    EnsureGameTestWorld();
    // The difference equals the tolerance exactly, and that does not count as close. All the
    // values are exact in binary, so rounding cannot blur the boundary; 0.25 against 0.5 passes in
    // either argument order.
    EXPECT_FALSE(ObjectLookup::Approximately(1.0f, 1.5f, 0.5f));
    EXPECT_TRUE(ObjectLookup::Approximately(1.0f, 1.25f, 0.5f));
    EXPECT_TRUE(ObjectLookup::Approximately(1.25f, 1.0f, 0.5f));

    EXPECT_TRUE(ObjectLookup::BytesEqual(LookupBytes(""), LookupBytes("")));
    EXPECT_FALSE(ObjectLookup::BytesEqual(LookupBytes(""), nullptr));
    // Two missing arrays are not equal either, unlike two empty ones.
    EXPECT_FALSE(ObjectLookup::BytesEqual(nullptr, nullptr));
    // First a difference in length with a shared prefix, then equal lengths that differ in the
    // last byte.
    EXPECT_FALSE(ObjectLookup::BytesEqual(LookupBytes("ab"), LookupBytes("abc")));
    EXPECT_FALSE(ObjectLookup::BytesEqual(LookupBytes("abd"), LookupBytes("abc")));
    EXPECT_TRUE(ObjectLookup::BytesEqual(LookupBytes("abc"), LookupBytes("abc")));
}

TEST(HelperValuesTest, ComputeHashIsSha1AndAMissingArrayRaisesTheArgumentException)
{
    EnsureGameTestWorld();
    // Turns the 20 digest bytes into 40 lowercase hex digits.
    const auto hex = [](Ref<Array<uint8_t>> hash)
    { return corlib::HexLower(hash->begin(), static_cast<size_t>(hash->Count())); };
    EXPECT_EQ(hex(ObjectLookup::ComputeHash(LookupBytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Empty input is valid and has a digest of its own; just the null array below raises.
    EXPECT_EQ(hex(ObjectLookup::ComputeHash(LookupBytes(""))), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Raised([] { ObjectLookup::ComputeHash(nullptr); }).first, "ArgumentNullException");
}

TEST_F(HelperLookupTest, TheChildIsRequiredBeforeItsComponentAndEachMessageNamesWhatIsMissing)
{
    GameObject* parent = MakeObject("Tower");
    Ref<VeltoEngine::Component> start = ScriptOn(parent);
    Ref<System::Type> rendererType = TypeOf<VeltoEngine::MeshRenderer>();
    // Neither the child nor the component exists yet, and the message names the child, so the
    // child is checked first.
    EXPECT_EQ(Raised([&] { ObjectLookup::RequireComponentInChild(start, Text("Body"), rendererType); }),
              (std::pair<std::string, std::string>{"NullReferenceException",
                                                   "Required child is missing on Tower, child Body"}));

    GameObject* body = MakeMeshObject("Body");
    body->GetTransform()->SetParent(parent->GetTransform(), kTransformLocalPositionStays);
    Activate(body);
    // The child exists now, so the message moves on to the component. ObjectLookup serves as a
    // type that the child does not carry.
    EXPECT_EQ(
        Raised([&] { ObjectLookup::RequireComponentInChild(start, Text("Body"), TypeOf<tovanix::ObjectLookup>()); })
            .second,
        "Required component ObjectLookup is missing on Tower, child Body");
    Ref<VeltoEngine::Component> found = ObjectLookup::RequireComponentInChild(start, Text("Body"), rendererType);
    // Compares native pointers, which shows that the result is the child's own renderer.
    EXPECT_EQ(static_cast<::MeshRenderer*>(found->NativePointer()), RendererOf(body));

    // Body has a MeshRenderer but Tower does not, so this lookup must not search the children.
    EXPECT_EQ(Raised([&] { ObjectLookup::RequireComponent(start, rendererType); }).second,
              "Required component MeshRenderer is missing on Tower");
    EXPECT_EQ(Raised([] { ObjectLookup::RequireComponent(nullptr, TypeOf<VeltoEngine::MeshRenderer>()); }).first,
              "NullReferenceException");
    EXPECT_EQ(ObjectLookup::RequireComponentOf<BroadcastListener>(start).GetObject(), start.GetObject());
}

TEST_F(HelperLookupTest, ObjectLookupsByNameAndTypeRaiseWhenNothingLiveIsFound)
{
    // A failed lookup by name raises a plain Exception, while the lookup by type raises
    // NullReferenceException, as the last check of this test shows.
    EXPECT_EQ(Raised([] { ObjectLookup::RequireObject(Text("Nowhere")); }),
              (std::pair<std::string, std::string>{"Exception", "Required object is missing: Nowhere"}));
    EXPECT_EQ(Raised([] { ObjectLookup::RequireObjectOfType(TypeOf<BroadcastListener>()); }).second,
              "No object of type BroadcastListener");

    GameObject* object = MakeObject("Keeper");
    Ref<VeltoEngine::Component> listener = ScriptOn(object);
    EXPECT_EQ(ObjectLookup::RequireObjectOfType(TypeOf<BroadcastListener>()).GetObject(), listener.GetObject());
    EXPECT_EQ(ObjectLookup::RequireComponentOfObject(Text("Keeper"), TypeOf<BroadcastListener>()).GetObject(),
              listener.GetObject());
    // The object is found this time, so the message names the component and the object it is
    // missing from.
    EXPECT_EQ(
        Raised([] { ObjectLookup::RequireComponentOfObject(Text("Keeper"), TypeOf<VeltoEngine::MeshRenderer>()); })
            .second,
        "Required component MeshRenderer is missing on Keeper");

    // A destroyed one is missing too.
    DestroyScriptTestObject(object);
    EXPECT_EQ(Raised([] { ObjectLookup::RequireObjectOfType(TypeOf<BroadcastListener>()); }).first,
              "NullReferenceException");
}

TEST_F(HelperLookupTest, ABroadcastReachesEveryScriptComponentOnceAndNothingWithoutReceivers)
{
    // No object has been made in this test yet, so the broadcast must record nothing and raise
    // nothing.
    MessageBroadcast::SendFirst();
    EXPECT_TRUE(Calls().empty());
    // The message goes out through each component to its whole object.
    GameObject* twice = MakeObject("Twice");
    // Twice carries two script components, and each passes the message to the whole object, so its
    // one listener hears it twice. Once has a single component and adds one entry, which makes
    // three in all.
    ScriptOn(twice);
    Add<QuietScript>(twice);
    ScriptOn(MakeObject("Once"));
    MessageBroadcast::SendSecond();
    std::vector<std::string> calls = Calls();
    // Sorting keeps the check independent of the order in which the broadcast visits components.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"second Once", "second Twice", "second Twice"}));
}
} // namespace
} // namespace GameTests
