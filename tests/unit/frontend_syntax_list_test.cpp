// The syntax tree's lists: growth keeps every element, in order, once;
// copies are deep and moves leave the source empty. The nodes' arena hands
// out no piece twice and frees no block while anything in it lives, also
// after the arena itself is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/frontend/syntax_list.h"

namespace {

using vekc::front::syntax::List;
using vekc::front::syntax::makeNode;
using vekc::front::syntax::NodeArena;
using vekc::front::syntax::NodePtr;

struct Node {
    List<long> values;
    std::string text;
};

TEST(SyntaxListTest, GrowsKeepingMoveOnlyElementsInOrder) {
    List<std::unique_ptr<int>> list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    for (int i = 0; i < 1000; ++i) list.push_back(std::make_unique<int>(i));
    ASSERT_EQ(list.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(*list[i], i);
    EXPECT_EQ(*list.front(), 0);
    EXPECT_EQ(*list.back(), 999);
    EXPECT_THROW(list.at(1000), std::out_of_range);

    List<std::unique_ptr<int>> moved = std::move(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(moved.size(), 1000u);
    moved.clear();
    EXPECT_TRUE(moved.empty());
}

TEST(SyntaxListTest, CopiesAreDeep) {
    // Texts past the short-string buffer, so that a shallow copy would
    // share (and free twice) their storage.
    List<std::string> names = {std::string(40, 'a'), std::string(40, 'b')};
    List<std::string> copy = names;
    copy[0] += "x";
    names = copy;
    copy.emplace_back("c");
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], std::string(40, 'a') + "x");
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_EQ(names[1], std::string(40, 'b'));
}

TEST(NodeArenaTest, PiecesStayApartAndOutliveTheArena) {
    std::vector<NodePtr<Node>> kept;
    {
        NodeArena arena;
        NodeArena::Filling filling(arena);
        // Enough for several blocks; every other node is dropped at once, so
        // its outgrown and final list blocks are handed out again.
        for (long i = 0; i < 40000; ++i) {
            NodePtr<Node> node = makeNode<Node>();
            for (long j = 0; j <= i % 9; ++j) node->values.push_back(i * 16 + j);
            node->text = std::to_string(i) + std::string(static_cast<std::size_t>(i % 20), 'x');
            if (i % 2 == 0) kept.push_back(std::move(node));
        }
        // A list larger than any block's share is on the heap.
        kept.push_back(makeNode<Node>());
        for (long j = 0; j < 5000; ++j) kept.back()->values.push_back(j);
    }
    // Freed from the front, as the tree builder does, and checked as it goes.
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
        long i = static_cast<long>(k) * 2;
        ASSERT_EQ(kept[k]->values.size(), static_cast<std::size_t>(i % 9 + 1));
        for (long j = 0; j <= i % 9; ++j) ASSERT_EQ(kept[k]->values[j], i * 16 + j);
        ASSERT_EQ(kept[k]->text,
                  std::to_string(i) + std::string(static_cast<std::size_t>(i % 20), 'x'));
        kept[k].reset();
    }
    EXPECT_EQ(kept.back()->values[4999], 4999);
}

TEST(NodeArenaTest, ListsOutsideAFillingAreOnTheHeap) {
    List<std::string> names;
    {
        NodeArena arena;
        NodeArena::Filling filling(arena);
        names.push_back("made in the arena");
    }
    EXPECT_EQ(NodeArena::filling(), nullptr);
    for (int i = 0; i < 100; ++i) names.push_back(std::string(30, 'n'));
    EXPECT_EQ(names.front(), "made in the arena");
    EXPECT_EQ(names.size(), 101u);
    EXPECT_THROW(makeNode<Node>(), std::logic_error);
}

}  // namespace
