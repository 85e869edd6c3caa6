// Copying script records to native memory through the class library's
// Marshal entry points: the records that hold references are refused with the
// text the runtime's one rule derives from their fields, in both directions,
// and releasing a copy does nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/Metadata.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/UI/Controls/Selectable.h"
#include "Scripts/UI/Controls/Tweens.h"
#include "Scripts/UI/EventSystem/UIEventData.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/SocialPlatforms.h"
#include "Scripts/VeltoEngine/TextGenerator.h"

namespace UITests
{
namespace
{
// What one Marshal call left behind. Callers judge success by exceptionClass alone, because an
// exception can also carry an empty message.
struct MarshalOutcome
{
    std::string exceptionClass; // empty: no exception
    std::string message;
};

// Finds a Marshal method by name and parameter count. The result is null when either the class or
// the method is not found, and the three wrappers below hand it straight to the invoke.
ambrel::Method* MarshalMethod(const char* name, int32_t parameterCount)
{
    ambrel::Class* marshal =
        RuntimeApiClassFromName(RuntimeApiGetCorlib(), "System.Runtime.InteropServices", "Marshal");
    return marshal != nullptr ? RuntimeApiClassGetMethodFromName(marshal, name, parameterCount) : nullptr;
}

// Turns the exception object an invoke hands back into plain strings, so the tests compare text.
// The class name is the bare one, without its namespace.
MarshalOutcome Outcome(System::Object* exception)
{
    if (exception == nullptr)
        return {};
    ambrel::Class* klass = RuntimeApiObjectGetClass(exception);
    Ref<System::String> message = static_cast<System::Exception*>(exception)->get_Message();
    // A null message string becomes an empty one, since ToUtf8 would otherwise be called on no
    // object.
    return {RuntimeApiClassGetName(klass), message.GetObject() != nullptr ? message->ToUtf8() : std::string()};
}

// A zeroed record of the class: boxed for value types, unconstructed for classes.
System::Object* NewRecord(ambrel::Class* klass)
{
    // Comes before the class is asked for its kind and its size.
    ambrel::EnsureDescribed(klass);
    if (!RuntimeApiClassIsValueType(klass))
        return RuntimeApiObjectNew(klass);
    // Zero bytes leave each reference field null, so a refusal of such a record follows from the
    // declared field types and not from anything the fields hold.
    std::vector<unsigned char> zero(size_t(RuntimeApiClassValueSize(klass)), 0);
    return RuntimeApiValueBox(klass, zero.data());
}

// Copies a record to the address through StructureToPtr. A null record or address is passed on as
// it is, so the call itself has to report it.
MarshalOutcome ToNative(System::Object* record, void* address)
{
    bool deleteOld = false;
    // Invoke arguments follow the runtime's convention: an object reference goes in directly,
    // while the pointer value and the bool go in by address. The method is static, hence the null
    // instance.
    void* args[] = {record, &address, &deleteOld};
    System::Object* exception = nullptr;
    RuntimeApiInvoke(MarshalMethod("StructureToPtr", 3), nullptr, args, &exception);
    return Outcome(exception);
}

// The opposite direction, through PtrToStructure: the class travels as its reflection type object.
// The returned object is stored in result whatever the outcome, so check the outcome before using
// it.
MarshalOutcome FromNative(ambrel::Class* klass, void* address, System::Object** result = nullptr)
{
    void* args[] = {&address, RuntimeApiTypeGetObject(RuntimeApiClassGetType(klass))};
    System::Object* exception = nullptr;
    System::Object* value = RuntimeApiInvoke(MarshalMethod("PtrToStructure", 2), nullptr, args, &exception);
    if (result != nullptr)
        *result = value;
    return Outcome(exception);
}

MarshalOutcome Release(ambrel::Class* klass, void* address)
{
    void* args[] = {&address, RuntimeApiTypeGetObject(RuntimeApiClassGetType(klass))};
    System::Object* exception = nullptr;
    RuntimeApiInvoke(MarshalMethod("DestroyStructure", 2), nullptr, args, &exception);
    return Outcome(exception);
}

// The long form of the refusal, for a field of reference type: Refused("font",
// "TextGenerationSettings") gives "Cannot marshal field 'font' of type 'TextGenerationSettings':
// Reference type field marshaling is not supported."
std::string Refused(const char* field, const char* type)
{
    return std::string("Cannot marshal field '") + field + "' of type '" + type +
           "': Reference type field marshaling is not supported.";
}
} // namespace

using RecordMarshalTest = UIWorldTest;

// Each row is tried in both directions against one expected message, then released without an
// exception, although nothing was copied.
TEST_F(RecordMarshalTest, RecordsHoldingReferencesAreRefusedBothWaysNamingTheirFirstUnmarshalledField)
{
    namespace GameCenter = VeltoEngine::SocialPlatforms::GameCenter;
    struct Row
    {
        ambrel::Class* klass;
        std::string message;
    };
    const Row rows[] = {
        // A text field before the texture passes; the texture is refused.
        {ambrel::ClassOf<VeltoEngine::GUIContent>(), Refused("m_Image", "GUIContent")},
        // The engine-object parameter (a sequentially laid-out class) passes;
        // the animation state after it is refused.
        {ambrel::ClassOf<VeltoEngine::AnimationEvent>(), Refused("m_StateSender", "AnimationEvent")},
        {ambrel::ClassOf<VeltoEngine::TextGenerationSettings>(), Refused("font", "TextGenerationSettings")},
        // A value-type field that cannot marshal gives the short form.
        {ambrel::ClassOf<VeltoEngine::TextGenerator>(),
         "Cannot marshal field 'm_LastSettings' of type 'TextGenerator'."},
        {ambrel::ClassOf<GameCenter::GcUserProfileData>(), Refused("image", "GcUserProfileData")},
        {ambrel::ClassOf<GameCenter::GcAchievementDescriptionData>(),
         Refused("m_Image", "GcAchievementDescriptionData")},
        {ambrel::ClassOf<VeltoEngine::RaycastHit>(), Refused("m_Collider", "RaycastHit")},
        {ambrel::ClassOf<VeltoEngine::RaycastHit2D>(), Refused("m_Collider", "RaycastHit2D")},
        {ambrel::ClassOf<VeltoEngine::Collision>(), Refused("m_Rigidbody", "Collision")},
        {ambrel::ClassOf<VeltoEngine::ControllerColliderHit>(), Refused("m_Controller", "ControllerColliderHit")},
        {ambrel::ClassOf<VeltoEngine::UI::ColorTween>(), Refused("m_Target", "ColorTween")},
        {ambrel::ClassOf<VeltoEngine::UI::RaycastResult>(), Refused("m_GameObject", "RaycastResult")},
        {ambrel::ClassOf<VeltoEngine::UI::SpriteState>(), Refused("m_HighlightedSprite", "SpriteState")},
        {ambrel::ClassOf<VeltoEngine::UI::Navigation>(), Refused("m_SelectOnUp", "Navigation")},
    };
    // Stops the test here if the lookup fails, before the loop invokes the method for each row.
    ASSERT_NE(MarshalMethod("StructureToPtr", 3), nullptr);
    unsigned char native[512] = {};
    for (const Row& row : rows)
    {
        // The expectations do not end the loop, so the class name tells which row a failure
        // belongs to.
        SCOPED_TRACE(RuntimeApiClassGetName(row.klass));
        const MarshalOutcome to = ToNative(NewRecord(row.klass), native);
        EXPECT_EQ(to.exceptionClass, "MarshalDirectiveException");
        EXPECT_EQ(to.message, row.message);
        // Reads from the same buffer the refused copy was given; the text must match because it
        // depends on the class, not on the bytes.
        const MarshalOutcome from = FromNative(row.klass, native);
        EXPECT_EQ(from.exceptionClass, "MarshalDirectiveException");
        EXPECT_EQ(from.message, row.message);
        EXPECT_EQ(Release(row.klass, native).exceptionClass, "");
    }
}

TEST_F(RecordMarshalTest, PlainValueRecordsCopyBothWaysAndTextRecordsAreNotConvertedSilently)
{
    // Each component is an exact binary fraction, so the copies can be compared bit for bit.
    const VeltoEngine::Color colour{0.25f, 0.5f, 0.75f, 1.0f};
    ambrel::Class* colourClass = ambrel::ClassOf<VeltoEngine::Color>();
    float native[4] = {};
    EXPECT_EQ(ToNative(RuntimeApiValueBox(colourClass, &colour), native).exceptionClass, "");
    EXPECT_EQ(std::memcmp(native, &colour, sizeof(native)), 0);
    // Changes green from 0.5 to 0.125 in native memory only, so reading 0.125 back proves that the
    // new record was filled from there and not from the original.
    native[1] = 0.125f;
    System::Object* back = nullptr;
    EXPECT_EQ(FromNative(colourClass, native, &back).exceptionClass, "");
    // Unboxing needs an object, so a null result ends the test first.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<VeltoEngine::Color*>(RuntimeApiObjectUnbox(back))->g, 0.125f);

    // A record of plain values and text passes the rule, but copying its text
    // is not built: the call says so rather than copying half of it.
    ambrel::Class* scores = ambrel::ClassOf<VeltoEngine::SocialPlatforms::GameCenter::GcScoreData>();
    unsigned char buffer[256] = {};
    const MarshalOutcome text = ToNative(NewRecord(scores), buffer);
    EXPECT_EQ(text.exceptionClass, "NotSupportedException");
    // Looks only for the quoted class name, leaving the rest of the wording free.
    EXPECT_NE(text.message.find("'GcScoreData'"), std::string::npos) << text.message;

    // A null address with a valid record, then a null record with a valid address: both must give
    // the same exception class.
    EXPECT_EQ(ToNative(RuntimeApiValueBox(colourClass, &colour), nullptr).exceptionClass, "ArgumentNullException");
    EXPECT_EQ(ToNative(nullptr, native).exceptionClass, "ArgumentNullException");
}
} // namespace UITests
