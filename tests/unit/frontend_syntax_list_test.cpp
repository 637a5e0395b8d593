// The syntax tree's lists: growth keeps every element, in order, once;
// copies are deep and moves leave the source empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/frontend/syntax_list.h"

namespace {

using vekc::front::syntax::List;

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

}  // namespace
