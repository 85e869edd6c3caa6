/*
 * Checks List and Dictionary by putting each through the same random operations as a standard
 * vector or map and comparing the two, then by single cases for the exceptions they raise. Both
 * are also called through runtime metadata, where arguments go in as an array of pointers and
 * results come back boxed.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/List.h"

namespace
{
using System::String;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;

class ContainerTest : public testing::Test
{
protected:
    void SetUp() override { ambrel_test::EnsureTestRuntime(); }

    // Gives the class name, a colon and the message of the managed exception thrown, so that a
    // test can compare the whole text. A function that returns normally gives a text that matches
    // none of the expected ones.
    template <typename F>
    static std::string RaisedMessage(F&& function)
    {
        try
        {
            function();
        }
        catch (const ambrel::ManagedExceptionThrow& thrown)
        {
            return ambrel::ClassFullName(thrown.Exception()->GetClass()) + ": " +
                   thrown.Exception()->get_Message()->ToUtf8();
        }
        return "no exception";
    }
};

TEST_F(ContainerTest, ListFollowsAReferenceVectorUnderRandomOperations)
{
    Ref<List<int32_t>> list = New<List<int32_t>>();
    std::vector<int32_t> reference;
    // The fixed seed gives the same sequence of operations on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    for (int step = 0; step < 5000; ++step)
    {
        // Values lie between 0 and 49, so duplicates are common and Remove often finds a match.
        int32_t value = static_cast<int32_t>(random() % 50);
        switch (random() % 5)
        {
        // Two of the five cases append and a third inserts, while the other two remove one element
        // at most, so the list tends to grow.
        case 0:
        case 1:
            list->Add(value);
            reference.push_back(value);
            break;
        case 2:
        {
            // The + 1 lets the index equal the size, which tries an insert at the very end and
            // keeps the modulo from dividing by zero on an empty list.
            int32_t index = static_cast<int32_t>(random() % (reference.size() + 1));
            list->Insert(index, value);
            reference.insert(reference.begin() + index, value);
            break;
        }
        case 3:
        {
            // Both sides must take out the first equal element: removing 4 from 4, 9, 4 has to
            // leave 9, 4.
            auto found = std::find(reference.begin(), reference.end(), value);
            EXPECT_EQ(list->Remove(value), found != reference.end());
            if (found != reference.end())
                reference.erase(found);
            break;
        }
        case 4:
            // An empty list has no index to remove, and the modulo below would divide by zero.
            if (!reference.empty())
            {
                int32_t index = static_cast<int32_t>(random() % reference.size());
                list->RemoveAt(index);
                reference.erase(reference.begin() + index);
            }
            break;
        }
        // Stops at the first difference in size, since indexes are drawn from the reference and
        // would no longer fit the list.
        ASSERT_EQ(list->Count(), static_cast<int32_t>(reference.size()));
    }
    EXPECT_EQ(std::vector<int32_t>(list->begin(), list->end()), reference);
    Ref<Array<int32_t>> copy = list->ToArray();
    EXPECT_EQ(std::vector<int32_t>(copy->begin(), copy->end()), reference);
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ContainerTest, ListIndexErrorsRaiseArgumentOutOfRange)
{
    Ref<List<String>> list = New<List<String>>();
    list->Add(String::New("a"));
    const std::string expected = "System.ArgumentOutOfRangeException: The argument lies outside the accepted range.\n"
                                 "Parameter: index";
    // With one element the only index to read is 0. Insert also takes 1, the end, so its first
    // refused index is 2.
    EXPECT_EQ(RaisedMessage([&] { list->get_Item(1); }), expected);
    EXPECT_EQ(RaisedMessage([&] { list->RemoveAt(-1); }), expected);
    EXPECT_EQ(RaisedMessage([&] { list->Insert(2, nullptr); }), expected);
    EXPECT_TRUE(list->Contains(String::New("a"))); // strings compare by content
    EXPECT_EQ(list->IndexOf(String::New("b")), -1);
}

TEST_F(ContainerTest, ListMethodsAreInvokableThroughMetadata)
{
    Ref<List<int32_t>> list = New<List<int32_t>>();
    ambrel::Class* klass = list->GetClass();
    int32_t value = 31;
    // A value argument is passed as the address of the value, not as a boxed object.
    void* arguments[] = {&value};
    System::Object* exception = nullptr;
    RuntimeApiInvoke(RuntimeApiClassGetMethodFromName(klass, "Add", 1), list.Get(), arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    int32_t index = 0;
    void* getArguments[] = {&index};
    System::Object* item =
        RuntimeApiInvoke(RuntimeApiClassGetMethodFromName(klass, "get_Item", 1), list.Get(), getArguments, &exception);
    EXPECT_EQ(*static_cast<int32_t*>(RuntimeApiObjectUnbox(item)), 31);

    // An object made by the runtime and constructed through metadata works too.
    System::Object* made = RuntimeApiObjectNew(klass);
    // Allocating and constructing are separate steps here; the constructor has to run before Add
    // uses the list.
    RuntimeApiObjectInit(made);
    static_cast<List<int32_t>*>(made)->Add(4);
    EXPECT_EQ(static_cast<List<int32_t>*>(made)->Count(), 1);
}

TEST_F(ContainerTest, DictionaryFollowsAReferenceMapUnderRandomOperations)
{
    Ref<Dictionary<int32_t, int32_t>> dictionary = New<Dictionary<int32_t, int32_t>>();
    std::map<int32_t, int32_t> reference;
    std::mt19937 random(11);
    for (int step = 0; step < 20000; ++step)
    {
        // Keys run from -50 to 249, so negative ones are covered, and 20000 steps over 300 keys
        // overwrite, remove and add again the same keys many times.
        int32_t key = static_cast<int32_t>(random() % 300) - 50;
        switch (random() % 4)
        {
        case 0:
        case 1:
            // The step number serves as the value, so a value left over from an earlier write of
            // the same key would show up as wrong.
            dictionary->set_Item(key, step);
            reference[key] = step;
            break;
        case 2:
            // For a map, erase answers 0 or 1, the number of entries removed.
            EXPECT_EQ(dictionary->Remove(key), reference.erase(key) == 1);
            break;
        case 3:
        {
            int32_t value = -1;
            auto found = reference.find(key);
            ASSERT_EQ(dictionary->TryGetValue(key, value), found != reference.end());
            if (found != reference.end())
            {
                ASSERT_EQ(value, found->second);
            }
            break;
        }
        }
        ASSERT_EQ(dictionary->Count(), static_cast<int32_t>(reference.size()));
    }
    // Collecting the entries in a sorted map leaves the dictionary's own order of iteration out of
    // the comparison.
    std::map<int32_t, int32_t> iterated;
    for (auto entry : *dictionary)
        iterated[entry.key] = entry.value;
    EXPECT_EQ(iterated, reference);
    dictionary->Clear();
    EXPECT_EQ(dictionary->Count(), 0);
    // The reference is not cleared, so its first key is one the dictionary held until Clear.
    EXPECT_FALSE(dictionary->ContainsKey(reference.begin()->first));
}

TEST_F(ContainerTest, DictionaryErrorsRaiseTheClassLibraryExceptions)
{
    Ref<Dictionary<String, int32_t>> dictionary = New<Dictionary<String, int32_t>>();
    dictionary->Add(String::New("wave"), 1);
    EXPECT_EQ(dictionary->get_Item(String::New("wave")), 1); // keys compare by content
    EXPECT_EQ(RaisedMessage([&] { dictionary->Add(String::New("wave"), 2); }),
              "System.ArgumentException: The dictionary already holds this key.");
    EXPECT_EQ(RaisedMessage([&] { dictionary->get_Item(String::New("boss")); }),
              "System.Collections.Generic.KeyNotFoundException: The key is not in the dictionary.");
    // Merely asking for a null key raises as well; it is not answered with false.
    EXPECT_EQ(RaisedMessage([&] { dictionary->ContainsKey(nullptr); }),
              "System.ArgumentNullException: The value must not be null.\nParameter: key");
}

TEST_F(ContainerTest, DictionaryTryGetValueWritesItsOutParameterThroughMetadata)
{
    Ref<Dictionary<String, int32_t>> dictionary = New<Dictionary<String, int32_t>>();
    dictionary->Add(String::New("gold"), 250);
    ambrel::Method* tryGet = RuntimeApiClassGetMethodFromName(dictionary->GetClass(), "TryGetValue", 2);
    ASSERT_NE(tryGet, nullptr);
    EXPECT_TRUE(RuntimeApiTypeIsByRef(RuntimeApiMethodParamType(tryGet, 1)));
    int32_t value = 0;
    // The string goes in as the object pointer itself, the out parameter as the address of value,
    // which the call writes to directly.
    void* arguments[] = {RuntimeApiStringNew("gold"), &value};
    System::Object* found = RuntimeApiInvoke(tryGet, dictionary.Get(), arguments, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(RuntimeApiObjectUnbox(found)));
    EXPECT_EQ(value, 250);
}
} // namespace
