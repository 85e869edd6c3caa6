/*
 * Drives ListElement nodes embedded in ListItem owners and compares their links with a std::list
 * model. A list is a ring: a bare Node is the head, MakeEmptyList prepares it before anything is
 * inserted next to it, and a walk ends on returning to it. The random test changes nodes and model
 * side by side and compares them after each step that is carried out. The two shorter tests cover
 * a node destroyed while listed and a head destroyed after DetachAll.
 */
#include "Runtime/core/Containers/IntrusiveList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
struct ListItem
{
    explicit ListItem(int itemID)
        : id(itemID)
    {
    }

    int id;
    // The node is given its owner's address, which Walk gets back through GetOwner, so the item
    // has to stay at that address while it is listed.
    ListElement<ListItem> node{this};
};

using Node = ListElement<ListItem>;

// The owners' ids from the head forwards; checks on the way that every
// backward link mirrors its forward link.
std::vector<int> Walk(const Node& head)
{
    std::vector<int> ids;
    const Node* previous = &head;
    for (const Node* node = head.GetNext(); node != &head; node = node->GetNext())
    {
        EXPECT_EQ(node->GetPrevious(), previous);
        ids.push_back(node->GetOwner()->id);
        previous = node;
        // Ends the walk when damaged links form a loop that misses the head; the lists here never
        // hold more than 24 items.
        if (ids.size() > 1000)
            break;
    }
    // Closes the ring: the head's backward link must name the last node visited, or the head
    // itself for an empty list, where previous is still &head.
    EXPECT_EQ(head.GetPrevious(), previous);
    return ids;
}

std::vector<int> ToVector(const std::list<int>& list)
{
    return std::vector<int>(list.begin(), list.end());
}

TEST(IntrusiveListTest, RandomOperationsMatchStdList)
{
    constexpr int kItems = 24;
    constexpr int kLists = 3;
    constexpr int kSteps = 20000;
    std::vector<std::unique_ptr<ListItem>> items;
    for (int i = 0; i < kItems; ++i)
        items.push_back(std::make_unique<ListItem>(i));
    Node heads[kLists];
    for (Node& head : heads)
        head.MakeEmptyList();
    std::list<int> model[kLists];
    // The index of the list that holds each item, or -1 for none. It has to change together with
    // model, because remove uses it to pick the list to search.
    std::vector<int> listOf(kItems, -1);

    auto findIn = [&](int list, int id) { return std::find(model[list].begin(), model[list].end(), id); };
    auto remove = [&](int id)
    {
        if (listOf[id] >= 0)
            model[listOf[id]].erase(findIn(listOf[id], id));
        listOf[id] = -1;
        items[id]->node.RemoveFromList();
    };

    // The fixed seed repeats the same run each time, so the step number in a failure message can
    // be reached again.
    std::mt19937 random(7u);
    std::uniform_int_distribution<int> pickItem(0, kItems - 1);
    std::uniform_int_distribution<int> pickList(0, kLists - 1);
    std::uniform_int_distribution<int> pickOperation(0, 99);
    for (int step = 0; step < kSteps; ++step)
    {
        SCOPED_TRACE("step " + std::to_string(step));
        const int id = pickItem(random);
        const int list = pickList(random);
        const int operation = pickOperation(random);
        // Of 100 draws, 25 insert at the back, 15 at the front, 25 beside another item, 25 remove,
        // 8 splice and 2 detach a whole list.
        if (operation < 25)
        {
            // Removing first keeps each id in the model at most once, which findIn depends on.
            remove(id);
            // In a ring the place before the head is the back of the list, hence push_back; the
            // place after it is the front.
            items[id]->node.InsertBefore(heads[list]);
            model[list].push_back(id);
            listOf[id] = list;
        }
        else if (operation < 40)
        {
            remove(id);
            items[id]->node.InsertAfter(heads[list]);
            model[list].push_front(id);
            listOf[id] = list;
        }
        else if (operation < 65)
        {
            // Next to another listed item, before or after it.
            const int other = pickItem(random);
            // An item cannot be its own neighbour, and an unlisted neighbour has no list to join.
            // Nothing has changed yet, so the comparison below can be skipped too.
            if (other == id || listOf[other] < 0)
                continue;
            remove(id);
            const int target = listOf[other];
            auto position = findIn(target, other);
            // With a list of 5, 8 and neighbour 8, an even draw places 3 as 5, 3, 8 and an odd one
            // as 5, 8, 3. std::list inserts before an iterator, so the second case needs
            // std::next.
            if (operation % 2 == 0)
            {
                items[id]->node.InsertBefore(items[other]->node);
                model[target].insert(position, id);
            }
            else
            {
                items[id]->node.InsertAfter(items[other]->node);
                model[target].insert(std::next(position), id);
            }
            listOf[id] = target;
        }
        else if (operation < 90)
        {
            remove(id); // also on items that are in no list
        }
        else if (operation < 98)
        {
            const int source = pickList(random);
            if (source == list)
                continue;
            heads[list].SpliceAllToBack(heads[source]);
            // Runs before the model's splice, which empties model[source] and would leave no ids
            // to update.
            for (int moved : model[source])
                listOf[moved] = list;
            model[list].splice(model[list].end(), model[source]);
        }
        else
        {
            heads[list].DetachAll();
            for (int detached : model[list])
                listOf[detached] = -1;
            model[list].clear();
            // Makes the head an empty ring again before Walk follows its links below.
            heads[list].MakeEmptyList();
        }

        for (int l = 0; l < kLists; ++l)
        {
            ASSERT_EQ(Walk(heads[l]), ToVector(model[l])) << "list " << l;
            ASSERT_EQ(heads[l].IsEmptyList(), model[l].empty());
        }
        for (int i = 0; i < kItems; ++i)
            ASSERT_EQ(items[i]->node.IsInList(), listOf[i] >= 0) << "item " << i;
    }
    // heads is declared after items and so destroyed before them; the nodes are unlinked while the
    // heads still exist.
    for (Node& head : heads)
        head.DetachAll();
}

TEST(IntrusiveListTest, ANodeLeavesItsListWhenDestroyed)
{
    Node head;
    head.MakeEmptyList();
    ListItem first{1};
    first.node.InsertBefore(head);
    {
        ListItem second{2};
        second.node.InsertBefore(head);
        ListItem third{3};
        third.node.InsertBefore(head);
    }
    // third and then second were destroyed at the brace above, and the ring must have closed over
    // both gaps.
    EXPECT_EQ(Walk(head), std::vector<int>{1});
    first.node.RemoveFromList();
    EXPECT_TRUE(head.IsEmptyList());
}

TEST(IntrusiveListTest, DetachAllLeavesNoNodePointingAtTheHead)
{
    auto head = std::make_unique<Node>();
    head->MakeEmptyList();
    ListItem a{1};
    ListItem b{2};
    a.node.InsertBefore(*head);
    b.node.InsertBefore(*head);
    // In the ring head, a, b the two links checked at the end ran between a and b, so DetachAll
    // must clear the links among the nodes as well as those to the head.
    head->DetachAll();
    head.reset();
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_FALSE(b.node.IsInList());
    EXPECT_EQ(a.node.GetNext(), nullptr);
    EXPECT_EQ(b.node.GetPrevious(), nullptr);
}
} // namespace
