// Lists and text lists.
//
// LIST is a circular doubly linked list of untyped data pointers with a
// sentinel node and a cursor. The sentinel (data NULL) sits before the first
// and after the last item: root->next is the first item, root->prev the last.
// The cursor (`now`) is on an item or on the sentinel. A NULL data pointer ends
// every walk (it reads like the sentinel), so lists hold no NULL data.
//
// Nodes and list records come from iAlloc; the data belongs to the list's user.
//
// TEXT_LIST is a handle on a LIST whose items are heap copies of text lines.
// A walk over its lines: `t->list->now = t->list->root;` then `list_next`
// until it answers NULL.
#pragma once
#include <cstdint>

struct NODE {
  NODE* prev;
  NODE* next;
  void* data;
};

struct LIST {
  NODE* root;     // the sentinel
  NODE* now;      // the cursor
  int32_t count;  // number of items
};

struct TEXT_LIST {
  LIST* list;
};

// Allocates a node with the three fields set; "Node allocation failed." through
// iError and NULL when memory is exhausted.
NODE* list_node_new(NODE* prev, NODE* next, void* data);
// Links the node between its prev and next.
void list_node_link(NODE* node);
// Joins the node's neighbours to each other (the node itself is not freed).
void list_node_unlink(NODE* node);

// Allocates and initialises a LIST; "Allocation of list failed." and NULL on
// failure.
LIST* list_new(void);
// New sentinel linked to itself, cursor on it, count 0. Answers the list, or
// NULL (after "Node allocation failed.") when the sentinel cannot be made.
LIST* list_init(LIST* list);
// Releases the sentinel and the LIST record itself (NULL is accepted). The
// items must already have been taken off (list_free_items).
void list_dispose(LIST* list);

// The three insertions answer 1, or 0 when the node could not be allocated
// (the list is then unchanged).
int16_t list_append(LIST* list, void* data);        // after the last item
int16_t list_push_front(LIST* list, void* data);    // before the first item
int16_t list_insert_after(LIST* list, void* data);  // after the cursor

void* list_next(LIST* list);   // cursor forward, its data (NULL at the sentinel)
void* list_prev(LIST* list);   // cursor back, its data
void* list_first(LIST* list);  // cursor to the sentinel, then list_next
void* list_last(LIST* list);   // cursor to the sentinel, then list_prev
// Data of the item at 0-based position n (cursor left on it); NULL when n is
// out of range.
void* list_nth(LIST* list, int32_t n);

// Answers the node's data; unless the node is the sentinel, unlinks and frees
// it (moving the cursor back one node when it was on it) and lowers count.
void* list_remove_node(LIST* list, NODE* node);
void* list_pop_front(LIST* list);       // NULL and no change when empty
void* list_pop_back(LIST* list);        // NULL and no change when empty
void* list_remove_current(LIST* list);  // NULL and no change on the sentinel
// Puts `data` under the cursor and answers the data it replaced; on the
// sentinel nothing changes and the answer is NULL.
void* list_replace_current(LIST* list, void* data);

typedef void (*list_release_fn)(void* data);
typedef int (*list_compare_fn)(const void* data, const void* key);
typedef int (*list_test_fn)(void* data, void* argument);

// Pops items from the front until a pop answers NULL, passing each data
// pointer to `release` (iFree when NULL). The LIST and its sentinel stay.
void list_free_items(LIST* list, list_release_fn release);
// Circular search from the cursor (from the first item when the cursor is on
// the sentinel), once around; the first node whose compare(data, key) is 0,
// else the sentinel.
NODE* list_find_from(LIST* list, const void* key, list_compare_fn compare);
// The same search comparing the data pointer itself with `key`.
NODE* list_find_data(LIST* list, const void* key);
// list_find_from (compare given) or list_find_data; the cursor is left on the
// node found; answers its data (NULL when none).
void* list_find(LIST* list, const void* key, list_compare_fn compare);
// Appends to `target`, in order, each data pointer of `source` for which
// test(data, argument) is 0 (shared, not copied). Answers 1, or 0 when an
// append failed.
int16_t list_filter_into(LIST* source, LIST* target, void* argument, list_test_fn test);
// A new list of what list_filter_into selects; NULL on allocation failure.
LIST* list_filter(LIST* source, void* argument, list_test_fn test);
// Initialises `target` and appends every data pointer of `source` (shallow).
// Answers 1, or 0 on allocation failure.
int16_t list_copy(LIST* target, LIST* source);
// Debugging print of the sentinel's and the cursor's neighbour pointers.
void list_dump(LIST* list);

// A new empty text list, or NULL (with a message) when memory is exhausted.
TEXT_LIST* text_list_new(void);
// Appends a heap copy of `text`. The two int32 arguments are not used
// (callers pass 0). Answers 1, or 0 on allocation failure (list unchanged).
int16_t text_list_add(TEXT_LIST* text_list, int32_t unused1, const char* text, int32_t unused2);
// Frees every line, the list and the handle. NULL is accepted.
void text_list_free(TEXT_LIST* text_list);
// Appends one line formatted without a length bound; a line that cannot be
// added is dropped (text_list_add has shown why).
void text_list_addf(TEXT_LIST* text_list, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
