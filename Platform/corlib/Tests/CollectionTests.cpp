// The non-generic collections as engine code walks them: by the methods'
// names, the hash table's key and value only under the interface's explicit
// names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/corlib/CommonClasses.h"
#include "Platform/corlib/Exceptions.h"

namespace
{
using System::Object;
using System::String;
using System::Collections::ArrayList;
using System::Collections::DictionaryEntry;
using System::Collections::Hashtable;
using System::Collections::HashtableEnumerator;
using System::Collections::IDictionaryEnumerator;
using System::Collections::IEnumerator;

class CollectionTest : public testing::Test
{
protected:
    // Each test makes managed objects, so the runtime has to be up first.
    void SetUp() override { ambrel_test::EnsureTestRuntime(); }

    // Gives the full class name of the managed exception the function threw, so one comparison
    // checks both that it raised and what it raised. Other C++ exceptions are not caught here.
    template <typename F>
    static std::string CollectionRaised(F&& function)
    {
        try
        {
            function();
        }
        catch (const ambrel::ManagedExceptionThrow& thrown)
        {
            return ambrel::ClassFullName(thrown.Exception()->GetClass());
        }
        return "no exception";
    }

    static Ref<Object> CollectionText(const char* text) { return Ref<Object>(String::New(text)); }
    // The cast is unchecked: a value that is not null must be a String.
    static std::string CollectionUtf8(Ref<Object> value)
    {
        return value.Get() == nullptr ? "null" : static_cast<String*>(value.Get())->ToUtf8();
    }
};

TEST_F(CollectionTest, AnArrayListKeepsItsElementsInOrderAndRefusesAChangeWhileWalked)
{
    Ref<ArrayList> list = New<ArrayList>();
    EXPECT_EQ(list->Add(CollectionText("a")), 0);
    // A null element takes a slot like any other, and Add answers the index it went to, here 1.
    EXPECT_EQ(list->Add(Ref<Object>()), 1);
    EXPECT_EQ(list->Add(CollectionText("c")), 2);
    EXPECT_EQ(list->get_Count(), 3);
    EXPECT_EQ(CollectionUtf8(list->get_Item(2)), "c");
    // Index 3 equals the count, so it is the first one past the end.
    EXPECT_EQ(CollectionRaised([&] { list->get_Item(3); }), "System.ArgumentOutOfRangeException");

    Ref<IEnumerator> walk = list->GetEnumerator();
    // A new enumerator stands before the first element, so there is no current one until MoveNext
    // has been called.
    EXPECT_EQ(CollectionRaised([&] { walk->get_Current(); }), "System.InvalidOperationException");
    std::vector<std::string> seen;
    while (walk->MoveNext())
        seen.push_back(CollectionUtf8(walk->get_Current()));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "null", "c"}));
    // Past the end, a further MoveNext answers false again and does not raise.
    EXPECT_FALSE(walk->MoveNext());

    // Made before the Add below, so the change to the list makes its very first step raise.
    Ref<IEnumerator> stale = list->GetEnumerator();
    list->Add(CollectionText("d"));
    EXPECT_EQ(CollectionRaised([&] { stale->MoveNext(); }), "System.InvalidOperationException");
}

TEST_F(CollectionTest, AHashtableAnswersNullForAMissingKeyAndRefusesNullAndRepeatedKeys)
{
    Ref<Hashtable> table = New<Hashtable>();
    table->Add(CollectionText("body"), CollectionText("Hello"));
    // A null value is accepted, unlike a null key. Since get_Item answers null for an absent key,
    // ContainsKey is what shows that this entry exists.
    table->Add(CollectionText("empty"), Ref<Object>());
    EXPECT_EQ(table->get_Count(), 2);
    // Another string of the same text finds the entry.
    EXPECT_EQ(CollectionUtf8(table->get_Item(CollectionText("body"))), "Hello");
    EXPECT_EQ(table->get_Item(CollectionText("absent")).Get(), nullptr);
    EXPECT_TRUE(table->ContainsKey(CollectionText("empty")));
    EXPECT_EQ(CollectionRaised([&] { table->Add(CollectionText("body"), CollectionText("again")); }),
              "System.ArgumentException");
    EXPECT_EQ(CollectionRaised([&] { table->Add(Ref<Object>(), CollectionText("x")); }),
              "System.ArgumentNullException");
    // The two refused calls left the table with the same two entries.
    EXPECT_EQ(table->get_Count(), 2);
}

TEST_F(CollectionTest, AHashtableIsWalkedByNameWithTheExplicitKeyAndValueNames)
{
    Ref<Hashtable> table = New<Hashtable>();
    const char* const keys[] = {"first", "second", "third"};
    for (const char* key : keys)
        table->Add(CollectionText(key), CollectionText((std::string(key) + "!").c_str()));

    ambrel::Class* tableClass = table->GetClass();
    ASSERT_NE(RuntimeApiClassGetMethodFromName(tableClass, "GetEnumerator", 0), nullptr);
    Ref<IEnumerator> walk = table->GetEnumerator();
    // The lookups below need the class of the enumerator object itself, not the IEnumerator
    // interface it is held by.
    ambrel::Class* walkClass = static_cast<HashtableEnumerator*>(walk.GetObject())->GetClass();
    // The plain names are not there; a converter falls back to these.
    EXPECT_EQ(RuntimeApiClassGetMethodFromName(walkClass, "get_Key", 0), nullptr);
    EXPECT_NE(RuntimeApiClassGetMethodFromName(walkClass, "System.Collections.IDictionaryEnumerator.get_Key", 0),
              nullptr);
    EXPECT_NE(RuntimeApiClassGetMethodFromName(walkClass, "System.Collections.IDictionaryEnumerator.get_Value", 0),
              nullptr);
    EXPECT_NE(RuntimeApiClassGetMethodFromName(walkClass, "MoveNext", 0), nullptr);

    // The same object as walk, seen through its own type, so each MoveNext on walk also moves the
    // entry that get_Key and get_Value read.
    auto* entries = static_cast<HashtableEnumerator*>(walk.GetObject());
    std::vector<std::string> seen;
    while (walk->MoveNext())
    {
        seen.push_back(CollectionUtf8(entries->get_Key()) + "=" + CollectionUtf8(entries->get_Value()));
        Ref<Object> current = walk->get_Current();
        // Current is a boxed DictionaryEntry. The class is asserted before the unboxed pointer is
        // read as one, because the cast itself checks nothing.
        ASSERT_EQ(current->GetClass(), ambrel::ClassOf<DictionaryEntry>());
        const auto* entry = static_cast<const DictionaryEntry*>(RuntimeApiObjectUnbox(current.Get()));
        EXPECT_EQ(CollectionUtf8(entry->get_Key()), CollectionUtf8(entries->get_Key()));
    }
    // The comparison includes the order, so these three entries must come out as they were added.
    EXPECT_EQ(seen, (std::vector<std::string>{"first=first!", "second=second!", "third=third!"}));
    // The loop left the enumerator past the last entry, where get_Key raises instead of repeating
    // the third key.
    EXPECT_EQ(CollectionRaised([&] { entries->get_Key(); }), "System.InvalidOperationException");

    Ref<IEnumerator> stale = table->GetEnumerator();
    // Replacing the value of a key already present counts as a change too, even though the number
    // of entries stays at three.
    table->set_Item(CollectionText("first"), CollectionText("changed"));
    EXPECT_EQ(CollectionRaised([&] { stale->MoveNext(); }), "System.InvalidOperationException");
}
} // namespace
