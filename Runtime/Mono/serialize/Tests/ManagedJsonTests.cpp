// The JSON kinds: script objects written as JSON members and read back by
// name, with the arrays, lists, nested objects and references they hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/Tests/ManagedTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/serialize/JsonWriteTransfer.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
using IntList = System::Collections::Generic::List<int32_t>;

// The class comes from ClassOf<T>, so the object has the layout T describes and a test can set and
// check its fields directly through the Ref.
template <typename T>
Ref<T> NewJsonScript()
{
    return Ref<T>::FromObject(NewScriptObject(ambrel::ClassOf<T>()));
}

// Write and Read are the two halves of a round trip. Both take the class from the object itself
// and find their commands by key, so a test passes only an instance, and the text one gives can go
// straight into the other.
class ManagedJsonTest : public testing::Test
{
protected:
    // The callback log is shared between tests. Unless it is emptied here, entries from an earlier
    // test would break the exact comparisons made below.
    void SetUp() override
    {
        EnsureManagedTestWorld();
        FieldScripts::FieldLog().clear();
    }

    // Through the tables the script manager registered at start.
    static std::string Write(ScriptingObjectPtr object, TransferOptions options = kTransferNoOptions)
    {
        JsonWriteTransfer transfer(options);
        TransferScriptInstance(&transfer, kManagedKeyJsonWrite, object, scripting::ClassOf(object), nullptr);
        core::string text;
        transfer.OutputToString(text, 0);
        // Built from pointer and length, so the result does not depend on where the first zero
        // byte lies.
        return std::string(text.c_str(), text.size());
    }

    // Fills an object that already exists instead of returning a new one. That lets a test set
    // fields first and see which of them the text changes.
    static void Read(const std::string& text, ScriptingObjectPtr object, TransferOptions options = kTransferNoOptions)
    {
        JsonReadTransfer transfer(text.c_str(), options, kMemDefault, false);
        TransferScriptInstance(&transfer, kManagedKeyJsonRead, object, scripting::ClassOf(object), nullptr);
    }
};

TEST_F(ManagedJsonTest, NullStringAndArrayWriteAsEmptyAndTheFieldsStayNull)
{
    Ref<FieldScripts::JsonBasics> object = NewJsonScript<FieldScripts::JsonBasics>();
    object->number = 5;
    // The whole text is compared, so this also fixes the order of the members and the lack of
    // spaces between them.
    EXPECT_EQ(Write(object.Get()), R"({"number":5,"text":"","values":[],"plain":{"a":0}})");
    // Writing must not alter its source: "" and [] stand for the null fields in the text alone.
    EXPECT_EQ(object->text.Get(), nullptr);
    EXPECT_EQ(object->values.Get(), nullptr);
    // A nested class is made to be written, and kept.
    EXPECT_NE(object->plain.Get(), nullptr);
}

TEST_F(ManagedJsonTest, EveryKindOfFieldReadsBackAsWritten)
{
    GameObject* gameObject = NewTransformObject("json target");
    ScriptingObjectPtr wrapper = ScriptObjectForInstanceID(gameObject->GetInstanceID(), false);
    ASSERT_NE(wrapper, nullptr);

    Ref<FieldScripts::JsonValues> source = NewJsonScript<FieldScripts::JsonValues>();
    source->flag = true;
    source->tiny = -5;
    // 200 is too large for a signed byte, 60000 for a signed short and 4000000000 for a signed
    // int. Handled as signed, 200 would be written as -56 and the text search below would miss it.
    source->small = 200;
    source->shortValue = -300;
    source->ushortValue = 60000;
    source->letter = u'\u00e9';
    source->unsignedValue = 4000000000u;
    // The low 32 bits of -(2^40) are all 0, so a cut to 32 bits would give 0. 2^63 is one more
    // than the largest int64_t, so it has to be handled as unsigned.
    source->wide = -(int64_t(1) << 40);
    source->unsignedWide = uint64_t(1) << 63;
    source->single = 1.5f;
    // 0.1 has no exact binary form. The exact comparison after the read therefore holds only if
    // the text carries enough digits to give back the same double.
    source->precise = 0.1;
    source->v2 = {1, 2};
    source->v3 = {3, 4, 5};
    source->v4 = {6, 7, 8, 9};
    source->rotation = {0, 0, 0.5f, 1};
    source->color = {0.25f, 0.5f, 0.75f, 1};
    source->color32 = {1, 2, 3, 4};
    source->rect = {10, 20, 30, 40};
    source->bounds = {{1, 2, 3}, {4, 5, 6}};
    // The mirror elements m10 and m03 stay 0, so swapped rows and columns would show: 7.0 would
    // turn up under e10 instead of e01.
    source->matrix.m01 = 7.0f; // row 0, column 1
    source->matrix.m30 = 8.0f;
    source->mask.m_Mask = 5;
    source->property.id = 77;
    // Holds a letter outside ASCII and quotes, which JSON must escape, so both the encoding and
    // the escaping have to survive the round trip.
    source->text = System::String::New("h\u00e9llo \"quoted\"");
    // Element 1 stays null. It is written as "" and so comes back as an empty string, not as null.
    source->texts = Array<System::String>::New(2);
    source->texts->begin()[0] = System::String::New("first");
    source->points = Array<VeltoEngine::Vector3>::New(2);
    source->points->begin()[1] = {1, 1, 2};
    source->point = {3, 0.5f};
    source->structs = Array<FieldScripts::JsonPoint>::New(1);
    source->structs->begin()[0] = {9, 9.5f};
    source->plain = New<FieldScripts::PlainNested>();
    source->plain->a = 11;
    source->plains = New<System::Collections::Generic::List<FieldScripts::PlainNested>>();
    source->plains->Add(New<FieldScripts::PlainNested>());
    source->plains->Add(Ref<FieldScripts::PlainNested>()); // written as a default instance
    source->plains->begin()[0]->a = 21;
    source->target = Ref<VeltoEngine::Object>::FromObject(wrapper);
    // Element 0 stays null. It is written with both IDs 0 and still takes its place in the array,
    // so the wrapper stays at index 1.
    source->targets = Array<VeltoEngine::Object>::New(2);
    source->targets->begin()[1] = Ref<VeltoEngine::Object>::FromObject(wrapper);

    const std::string text = Write(source.Get());
    EXPECT_EQ(FieldScripts::FieldLog(), std::vector<std::string>{"JsonValues.OnBeforeSerialize"});
    const std::string id = std::to_string(gameObject->GetInstanceID());
    // Only parts of the text are searched for. Where a part ends in a comma or bracket, that also
    // fixes the end of the number: without it "small":200 would match 2000 too. The letter é
    // appears as its code, 233, and whole floats keep a decimal, as in 10.0.
    for (const std::string& part :
         {std::string(R"("flag":true,"tiny":-5,"small":200,)"), std::string(R"("letter":233,)"),
          std::string(R"("mask":{"serializedVersion":"2","m_Bits":5},"property":{"id":77},)"),
          std::string(R"("rect":{"serializedVersion":"2","x":10.0,"y":20.0,"width":30.0,"height":40.0})"),
          std::string(R"("e00":0.0,"e01":7.0,)"), std::string(R"("e30":8.0,)"), std::string(R"("texts":["first",""])"),
          std::string(R"("point":{"x":3,"y":0.5})"), std::string(R"("plains":[{"a":21},{"a":0}])"),
          R"("target":{"m_FileID":)" + id + R"(,"m_PathID":0},"targets":[{"m_FileID":0,"m_PathID":0},{"m_FileID":)" +
              id + R"(,"m_PathID":0}])"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;

    // Drops the entry left by the write, so that the next comparison sees the read's callbacks
    // alone.
    FieldScripts::FieldLog().clear();
    Ref<FieldScripts::JsonValues> copy = NewJsonScript<FieldScripts::JsonValues>();
    Read(text, copy.Get());
    EXPECT_EQ(FieldScripts::FieldLog(), std::vector<std::string>{"JsonValues.OnAfterDeserialize"});
    EXPECT_TRUE(copy->flag);
    EXPECT_EQ(copy->tiny, -5);
    EXPECT_EQ(copy->small, 200);
    EXPECT_EQ(copy->shortValue, -300);
    EXPECT_EQ(copy->ushortValue, 60000);
    EXPECT_EQ(copy->letter, u'\u00e9');
    EXPECT_EQ(copy->unsignedValue, 4000000000u);
    EXPECT_EQ(copy->wide, source->wide);
    EXPECT_EQ(copy->unsignedWide, source->unsignedWide);
    EXPECT_EQ(copy->single, 1.5f);
    EXPECT_EQ(copy->precise, 0.1);
    // Comparing the bytes covers every component at once and allows no rounding.
    EXPECT_EQ(std::memcmp(&copy->v2, &source->v2, sizeof(copy->v2)), 0);
    EXPECT_EQ(std::memcmp(&copy->v3, &source->v3, sizeof(copy->v3)), 0);
    EXPECT_EQ(std::memcmp(&copy->v4, &source->v4, sizeof(copy->v4)), 0);
    EXPECT_EQ(std::memcmp(&copy->rotation, &source->rotation, sizeof(copy->rotation)), 0);
    EXPECT_EQ(std::memcmp(&copy->color, &source->color, sizeof(copy->color)), 0);
    EXPECT_EQ(std::memcmp(&copy->color32, &source->color32, sizeof(copy->color32)), 0);
    EXPECT_EQ(std::memcmp(&copy->rect, &source->rect, sizeof(copy->rect)), 0);
    EXPECT_EQ(std::memcmp(&copy->bounds, &source->bounds, sizeof(copy->bounds)), 0);
    EXPECT_EQ(std::memcmp(&copy->matrix, &source->matrix, sizeof(copy->matrix)), 0);
    EXPECT_EQ(copy->mask.m_Mask, 5);
    EXPECT_EQ(copy->property.id, 77);
    // The copy has a string object of its own, so the contents are compared and not the pointers.
    EXPECT_EQ(Utf8OfScriptString(copy->text.Get()), Utf8OfScriptString(source->text.Get()));
    ASSERT_NE(copy->texts.Get(), nullptr);
    ASSERT_EQ(copy->texts->Count(), 2);
    EXPECT_EQ(Utf8OfScriptString(copy->texts->begin()[0].Get()), "first");
    EXPECT_EQ(Utf8OfScriptString(copy->texts->begin()[1].Get()), "");
    ASSERT_NE(copy->points.Get(), nullptr);
    ASSERT_EQ(copy->points->Count(), 2);
    EXPECT_EQ(copy->points->begin()[1].z, 2.0f);
    EXPECT_EQ(copy->point.x, 3);
    EXPECT_EQ(copy->point.y, 0.5f);
    ASSERT_NE(copy->structs.Get(), nullptr);
    ASSERT_EQ(copy->structs->Count(), 1);
    EXPECT_EQ(copy->structs->begin()[0].x, 9);
    EXPECT_EQ(copy->structs->begin()[0].y, 9.5f);
    ASSERT_NE(copy->plain.Get(), nullptr);
    EXPECT_EQ(copy->plain->a, 11);
    ASSERT_NE(copy->plains.Get(), nullptr);
    ASSERT_EQ(copy->plains->Count(), 2);
    EXPECT_EQ(copy->plains->begin()[0]->a, 21);
    // References are the opposite case: the text holds only an ID, and it must lead back to the
    // very wrapper the source used, not to a copy of the object.
    EXPECT_EQ(copy->target.Get(), wrapper);
    ASSERT_NE(copy->targets.Get(), nullptr);
    ASSERT_EQ(copy->targets->Count(), 2);
    EXPECT_EQ(copy->targets->begin()[0].Get(), nullptr);
    EXPECT_EQ(copy->targets->begin()[1].Get(), wrapper);

    // Without callbacks neither runs.
    FieldScripts::FieldLog().clear();
    // The write is complete before the read into the same object starts. Both calls get the
    // option, so the empty log speaks for both directions.
    Read(Write(copy.Get(), kTransferNoSerializationCallbacks), copy.Get(), kTransferNoSerializationCallbacks);
    EXPECT_TRUE(FieldScripts::FieldLog().empty());
    // Destroyed only now, because the reads above resolve its ID and need it alive.
    DestroyObject(gameObject);
}

TEST_F(ManagedJsonTest, ListIsReplacedOnlyWhenTheLengthChanges)
{
    Ref<FieldScripts::Lists> object = NewJsonScript<FieldScripts::Lists>();
    object->values = New<IntList>();
    for (int32_t value : {9, 9, 9, 9})
        object->values->Add(value);
    // Points into the list's storage, so comparing it after a read tells whether the items were
    // overwritten or moved. It is only compared, never read through, since that storage may be
    // gone by then.
    int32_t* const fourItems = object->values->begin();
    Read(R"({"values":[1,2,3]})", object.Get());
    ASSERT_EQ(object->values->Count(), 3);
    EXPECT_NE(object->values->begin(), fourItems);
    // Three items would have fitted into the storage for four, yet new storage of exactly three is
    // expected.
    EXPECT_EQ(object->values->get_Capacity(), 3);
    EXPECT_EQ(std::vector<int32_t>(object->values->begin(), object->values->begin() + 3),
              (std::vector<int32_t>{1, 2, 3}));

    int32_t* const threeItems = object->values->begin();
    Read(R"({"values":[4,5,6]})", object.Get());
    ASSERT_EQ(object->values->Count(), 3);
    EXPECT_EQ(object->values->begin(), threeItems) << "overwritten in place";
    EXPECT_EQ(std::vector<int32_t>(threeItems, threeItems + 3), (std::vector<int32_t>{4, 5, 6}));

    // A null list is made for the read.
    object->values = Ref<IntList>();
    Read(R"({"values":[7]})", object.Get());
    ASSERT_NE(object->values.Get(), nullptr);
    EXPECT_EQ(object->values->Count(), 1);
}

TEST_F(ManagedJsonTest, AbsentMembersLeaveFieldsAsTheyWereYetANullNestedClassGetsAnInstance)
{
    Ref<FieldScripts::JsonBasics> object = NewJsonScript<FieldScripts::JsonBasics>();
    object->number = 9;
    object->text = System::String::New("kept");
    object->values = Array<int32_t>::New(1);
    // Kept to show that the same array survives the read, not merely one with equal contents.
    Array<int32_t>* const values = object->values.Get();
    // The only member here is one the class does not have. It is skipped, and no field of the
    // class is named.
    Read(R"({"other":1})", object.Get());
    EXPECT_EQ(object->number, 9);
    EXPECT_EQ(Utf8OfScriptString(object->text.Get()), "kept");
    EXPECT_EQ(object->values.Get(), values);
    EXPECT_NE(object->plain.Get(), nullptr);

    // null for a string reads as "", for arrays as empty ones.
    Read(R"({"text":null,"values":null,"plain":{"a":4}})", object.Get());
    EXPECT_EQ(Utf8OfScriptString(object->text.Get()), "");
    ASSERT_NE(object->values.Get(), nullptr);
    EXPECT_EQ(object->values->Count(), 0);
    EXPECT_EQ(object->plain->a, 4);
}

// A bool member written as a number (hand-edited or damaged text) reads as
// true for anything but 0: a script bool holds 0 or 1.
TEST_F(ManagedJsonTest, ABoolMemberGivenAsANumberReadsAsTrueUnlessZero)
{
    const std::pair<const char*, uint8_t> cases[] = {{"0", 0}, {"1", 1}, {"2", 1}, {"255", 1}, {"true", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        Ref<FieldScripts::JsonValues> object = NewJsonScript<FieldScripts::JsonValues>();
        ScopedLogCapture log;
        Read(std::string(R"({"flag":)") + c.first + "}", object.Get());
        // The start value is neither 0 nor 1, so it cannot pass for a result. The field is copied
        // out as a byte because testing it as a bool would not tell a stored 2 or 255 from 1.
        uint8_t byte = 0xAA;
        std::memcpy(&byte, &object->flag, 1);
        EXPECT_EQ(byte, c.second);
    }
}

TEST_F(ManagedJsonTest, MembersOfTheWrongKindAreReportedAndGiveEmptyOrUnchangedArrays)
{
    Ref<FieldScripts::JsonValues> object = NewJsonScript<FieldScripts::JsonValues>();
    // Both fields start with elements, so that an emptied array can be told from one left alone.
    object->points = Array<VeltoEngine::Vector3>::New(2);
    object->plains = New<System::Collections::Generic::List<FieldScripts::PlainNested>>();
    object->plains->Add(New<FieldScripts::PlainNested>());
    ScopedLogCapture log;
    Read(R"({"points":5,"plains":"text","structs":null})", object.Get());
    // A value array takes the member as read: empty.
    ASSERT_NE(object->points.Get(), nullptr);
    EXPECT_EQ(object->points->Count(), 0);
    // An array of nested objects is left as it was; null gives an empty one.
    EXPECT_EQ(object->plains->Count(), 1);
    ASSERT_NE(object->structs.Get(), nullptr);
    EXPECT_EQ(object->structs->Count(), 0);
    // Two reports for three members: the number given for points and the text given for plains.
    // The null for structs is accepted without one.
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Unexpected node type.", "Unexpected node type."}));
}

TEST_F(ManagedJsonTest, ReferencesResolveOnlyToLiveObjectsOfTheFieldsClass)
{
    GameObject* gameObject = NewTransformObject("json reference");
    const std::string id = std::to_string(gameObject->GetInstanceID());
    Ref<FieldScripts::Refs> object = NewJsonScript<FieldScripts::Refs>();
    // Both members carry the game object's instance ID as m_FileID. The second leaves out
    // m_PathID.
    Read(R"({"anything":{"m_FileID":)" + id + R"(,"m_PathID":0},"transform":{"m_FileID":)" + id + "}}", object.Get());
    ASSERT_NE(object->anything.Get(), nullptr);
    // Compared by instance ID, as this test never asked for the wrapper itself and has no pointer
    // to compare with.
    EXPECT_EQ(InstanceIDOfScriptObject(object->anything.Get()), gameObject->GetInstanceID());
    // A game object is no Transform.
    EXPECT_EQ(object->transform.Get(), nullptr);

    // The field still holds the game object from the read above, so null shows that an ID leading
    // to no object clears the old reference instead of leaving it.
    Read(R"({"anything":{"m_FileID":987655,"m_PathID":0}})", object.Get(), kTransferLoadingThread);
    EXPECT_EQ(object->anything.Get(), nullptr);
    DestroyObject(gameObject);
}
} // namespace
