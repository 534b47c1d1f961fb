// Lists and text lists.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "core/iface.h"
#include "support/testutil.h"

namespace {

// Writable arrays so they can be stored as list data; the tests compare the returned pointers, so
// each item is known by its address, not its text.
char A[] = "A", B[] = "B", C[] = "C", D[] = "D";

// Comparator for list_find that matches by content, so the literal "A" finds the array A even
// though the two pointers differ.
int compare_text(const void* data, const void* key) {
  return std::strcmp(static_cast<const char*>(data), static_cast<const char*>(key));
}

// Callback for list_filter that answers 1 only for text equal to "B"; the filtered list keeps A
// and C, so items for which it answers nonzero are left out.
int not_b(void* data, void*) { return std::strcmp(static_cast<char*>(data), "B") == 0 ? 1 : 0; }

// Incremented once by each call of count_release, which list_free_items gets as its release
// callback.
int released = 0;
void count_release(void*) { released++; }

}  // namespace

TEST(List, NewListIsEmpty) {
  LIST* list = list_new();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list_first(list), nullptr);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list_pop_front(list), nullptr);
  EXPECT_EQ(list_pop_back(list), nullptr);
  EXPECT_EQ(list_remove_current(list), nullptr);
  EXPECT_EQ(list->count, 0);
  list_dispose(list);
}

// The walk passes through the sentinel: after C, list_next answers NULL once and then starts again
// at A. list_nth answers NULL when the index is below 0 or at least count.
TEST(List, WalkIsCircularThroughTheSentinel) {
  LIST* list = list_new();
  list_append(list, B);
  list_append(list, C);
  list_push_front(list, A);
  EXPECT_EQ(list->count, 3);
  EXPECT_EQ(list_first(list), A);
  EXPECT_EQ(list_next(list), B);
  EXPECT_EQ(list_next(list), C);
  EXPECT_EQ(list_next(list), nullptr);
  EXPECT_EQ(list_next(list), A);
  EXPECT_EQ(list_last(list), C);
  EXPECT_EQ(list_prev(list), B);
  EXPECT_EQ(list_nth(list, 0), A);
  EXPECT_EQ(list_nth(list, 2), C);
  EXPECT_EQ(list_nth(list, 3), nullptr);
  EXPECT_EQ(list_nth(list, -1), nullptr);
  list_free_items(list, count_release);
  list_dispose(list);
}

// Removing the item under the cursor moves the cursor back to the item before it. Removing from an
// empty list answers NULL and leaves count at 0.
TEST(List, RemovalMovesTheCursorBackAndCountsOnlyRemovedItems) {
  LIST* list = list_new();
  list_append(list, A);
  list_append(list, B);
  list_append(list, C);
  list_nth(list, 1);
  EXPECT_EQ(list_remove_current(list), B);
  EXPECT_EQ(list->count, 2);
  EXPECT_EQ(list_next(list), C);  // the cursor went back to A
  EXPECT_EQ(list_pop_back(list), C);
  EXPECT_EQ(list_pop_front(list), A);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list_pop_front(list), nullptr);
  EXPECT_EQ(list_remove_current(list), nullptr);  // the cursor is on the sentinel
  EXPECT_EQ(list->count, 0);
  list_dispose(list);
}

TEST(List, InsertReplaceFindFilterCopy) {
  LIST* list = list_new();
  list_append(list, A);
  list_append(list, C);
  list_first(list);
  list_insert_after(list, B);
  EXPECT_EQ(list_nth(list, 1), B);
  EXPECT_EQ(list_replace_current(list, D), B);
  EXPECT_EQ(list_replace_current(list, B), D);
  // With the cursor on the sentinel, list_replace_current answers NULL and stores nothing, so the
  // last item is still C and the walk still ends with NULL.
  list->now = list->root;  // the sentinel keeps its NULL, so walks still end
  EXPECT_EQ(list_replace_current(list, D), nullptr);
  EXPECT_EQ(list_last(list), C);
  EXPECT_EQ(list_next(list), nullptr);
  // Searches start at the cursor and go once around.
  list_nth(list, 2);
  EXPECT_EQ(list_find(list, "A", compare_text), A);
  EXPECT_EQ(list->now->data, A);
  // Without a comparator, the key C still finds the item C.
  EXPECT_EQ(list_find(list, C, nullptr), C);
  EXPECT_EQ(list_find(list, "Z", compare_text), nullptr);
  // A search that fails goes once around and leaves the cursor on the sentinel.
  EXPECT_EQ(list->now, list->root);
  LIST* filtered = list_filter(list, nullptr, not_b);
  ASSERT_NE(filtered, nullptr);
  EXPECT_EQ(filtered->count, 2);
  EXPECT_EQ(list_first(filtered), A);
  EXPECT_EQ(list_next(filtered), C);
  // copy lives on the stack, so only its root is released with iFree, not with list_dispose.
  LIST copy;
  EXPECT_EQ(list_copy(&copy, list), 1);
  EXPECT_EQ(copy.count, 3);
  EXPECT_EQ(list_nth(&copy, 1), B);
  list_free_items(&copy, count_release);
  iFree(copy.root);
  list_free_items(filtered, count_release);
  list_dispose(filtered);
  list_free_items(list, count_release);
  list_dispose(list);
}

// Trace: the list holds 4 items. The first call frees two items, removes the NULL item and stops,
// leaving count 1 with fourth first. The second call empties the list.
TEST(List, FreeItemsStopsAtNullData) {
  LIST* list = list_new();
  list_append(list, iAlloc(4));
  list_append(list, iAlloc(4));
  list_append(list, nullptr);
  void* fourth = iAlloc(4);
  list_append(list, fourth);
  list_free_items(list, nullptr);  // frees the first two; the NULL item ends the walk
  EXPECT_EQ(list->count, 1);
  EXPECT_EQ(list_first(list), fourth);
  list_free_items(list, nullptr);
  EXPECT_EQ(list->count, 0);
  list_dispose(list);
}

TEST(TextList, AddCopiesTheTextAndFreeReleasesEverything) {
  TEXT_LIST* lines = text_list_new();
  ASSERT_NE(lines, nullptr);
  char buffer[32] = "first line";
  // text_list_add answers 1 on success and stores its own copy, so overwriting buffer later does
  // not change the first line.
  EXPECT_EQ(text_list_add(lines, 0, buffer, 0), 1);
  std::strcpy(buffer, "changed");
  EXPECT_EQ(text_list_add(lines, 0, buffer, 0), 1);
  EXPECT_STREQ(static_cast<char*>(list_first(lines->list)), "first line");
  EXPECT_STREQ(static_cast<char*>(list_next(lines->list)), "changed");
  text_list_free(lines);  // the leak checker of the sanitizer build sees the rest
  // A NULL text list is accepted.
  text_list_free(nullptr);
}

// Allocation failures, through a program that links a failing iAlloc.
TEST(List, FailedAllocationsAnswerZeroAndLeaveTheListUnchanged) {
  // Each scenario runs the probe program and expects exit status 0 and exactly this text on its
  // output.
  struct Case {
    const char* scenario;
    const char* output;
  } cases[] = {
      {"lists",
       "\nNode allocation failed.\nappend 0\n\nNode allocation failed.\npush_front 0\n"
       "\nNode allocation failed.\ninsert_after 0\ncount 2: A B\n"
       "\nAllocation of list failed.\nlist_new NULL\n\nNode allocation failed.\nlist_new NULL\n"},
      {"text_lists",
       "\nNode allocation failed.\nadd 0\n\nNode allocation failed.\nadd 0\ncount 1: one\n"
       "\nNode allocation failed.\ntext_list_new NULL\n"},
      {"next_input",
       "\nUnable to allocate memory for the input file specification.\nspec NULL cancelled 0\n"},
      {"push_dir",
       "pushed no\n\niPushDir -- Failed to add path to directory tree list!\npushed no\n"},
  };
  std::string probe = std::string(OSTRAND_BINARY_DIR) + "/tests/core_alloc_probe";
  for (const Case& c : cases) {
    std::string out;
    // The probe path is shell-quoted, so a build directory with spaces still runs.
    EXPECT_EQ(testutil::run_command(testutil::shell_quote(probe) + " " + c.scenario, &out), 0)
        << c.scenario;
    EXPECT_EQ(out, c.output) << c.scenario;
  }
}
