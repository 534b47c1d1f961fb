// Circular doubly linked lists with a sentinel and a cursor, and text lists.
#include "core/list.h"
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include "core/iface.h"

// The node is not reachable yet: its neighbours still point past it until list_node_link runs.
NODE* list_node_new(NODE* prev, NODE* next, void* data) {
  NODE* node = static_cast<NODE*>(iAlloc(sizeof(NODE)));
  if (!node) {
    iError("Node allocation failed.");
    return nullptr;
  }
  node->prev = prev;
  node->next = next;
  node->data = data;
  return node;
}

// The node's prev and next must already be adjacent. If they were not, the nodes between them
// would drop out of the ring.
void list_node_link(NODE* node) {
  node->prev->next = node;
  node->next->prev = node;
}

// The node keeps its own prev, next and data, so list_remove_node can still read its data after
// this call.
void list_node_unlink(NODE* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
}

LIST* list_new(void) {
  LIST* list = static_cast<LIST*>(iAlloc(sizeof(LIST)));
  if (!list) {
    iError("Allocation of list failed.");
    return nullptr;
  }
  // list_init has already reported the failure through iError, so only the record is freed here.
  if (!list_init(list)) {
    iFree(list);
    return nullptr;
  }
  return list;
}

LIST* list_init(LIST* list) {
  // The sentinel is created with null links and then pointed at itself. An empty list therefore
  // has root->next == root->prev == root, and every walk ends at once.
  NODE* root = list_node_new(nullptr, nullptr, nullptr);
  if (!root) return nullptr;
  root->prev = root;
  root->next = root;
  list->root = root;
  list->now = root;
  list->count = 0;
  return list;
}

void list_dispose(LIST* list) {
  if (!list) return;
  iFree(list->root);
  iFree(list);
}

namespace {

// Links a new item between prev and next; 1, or 0 with the list unchanged.
int16_t insert_between(LIST* list, NODE* prev, NODE* next, void* data) {
  // When appending to an empty list, prev and next are both root, so the new node becomes both
  // root->next and root->prev.
  NODE* node = list_node_new(prev, next, data);
  if (!node) return 0;
  list_node_link(node);
  list->count++;
  return 1;
}

}  // namespace

int16_t list_append(LIST* list, void* data) {
  return insert_between(list, list->root->prev, list->root, data);
}

int16_t list_push_front(LIST* list, void* data) {
  return insert_between(list, list->root, list->root->next, data);
}

int16_t list_insert_after(LIST* list, void* data) {
  // The cursor does not move. With the cursor on the sentinel, this inserts before the first item,
  // just as list_push_front does.
  return insert_between(list, list->now, list->now->next, data);
}

void* list_next(LIST* list) {
  // There is no bounds check. Stepping past the last item lands on the sentinel and answers NULL,
  // and the following call wraps round to the first item.
  list->now = list->now->next;
  return list->now->data;
}

void* list_prev(LIST* list) {
  list->now = list->now->prev;
  return list->now->data;
}

void* list_first(LIST* list) {
  list->now = list->root;
  return list_next(list);
}

void* list_last(LIST* list) {
  list->now = list->root;
  return list_prev(list);
}

// The walk goes forward n steps from the first item. In a three-item list, n = 2 ends on the last
// item, while n = 3 fails the range check.
void* list_nth(LIST* list, int32_t n) {
  if (n < 0 || n >= list->count) return nullptr;
  NODE* node = list->root->next;
  for (int32_t i = 0; i < n; i++) node = node->next;
  list->now = node;
  return node->data;
}

void* list_remove_node(LIST* list, NODE* node) {
  void* data = node->data;
  if (node == list->root) return data;
  // Moving the cursor back keeps a walk going. After the current item is removed, the next
  // list_next lands on the item that followed it.
  if (list->now == node) list->now = node->prev;
  list_node_unlink(node);
  iFree(node);
  if (list->count > 0) list->count--;
  return data;
}

void* list_pop_front(LIST* list) {
  if (list->root->next == list->root) return nullptr;
  return list_remove_node(list, list->root->next);
}

void* list_pop_back(LIST* list) {
  if (list->root->prev == list->root) return nullptr;
  return list_remove_node(list, list->root->prev);
}

void* list_remove_current(LIST* list) {
  if (list->now == list->root) return nullptr;
  return list_remove_node(list, list->now);
}

void* list_replace_current(LIST* list, void* data) {
  // The sentinel's NULL data is what ends every walk: it is never replaced.
  if (list->now == list->root) return nullptr;
  void* old = list->now->data;
  list->now->data = data;
  return old;
}

void list_free_items(LIST* list, list_release_fn release) {
  if (!list) return;
  // Parking the cursor on the sentinel means it never refers to a node that is being freed.
  list->now = list->root;
  while (void* data = list_pop_front(list)) {
    if (release)
      release(data);
    else
      iFree(data);
  }
}

NODE* list_find_from(LIST* list, const void* key, list_compare_fn compare) {
  // The search starts at the cursor itself. With items A B C and the cursor on B, the order is B,
  // C, then A, with the sentinel skipped. Because list_find leaves the cursor on a match,
  // repeating the same find answers the same node again.
  NODE* start = list->now == list->root ? list->root->next : list->now;
  NODE* node = start;
  do {
    if (node != list->root && node->data && compare(node->data, key) == 0) return node;
    node = node->next;
  } while (node != start);
  return list->root;
}

NODE* list_find_data(LIST* list, const void* key) {
  NODE* start = list->now == list->root ? list->root->next : list->now;
  NODE* node = start;
  do {
    if (node != list->root && node->data && node->data == key) return node;
    node = node->next;
  } while (node != start);
  return list->root;
}

void* list_find(LIST* list, const void* key, list_compare_fn compare) {
  // When nothing matches, the cursor ends on the sentinel and the sentinel's NULL is answered.
  NODE* node = compare ? list_find_from(list, key, compare) : list_find_data(list, key);
  list->now = node;
  return node->data;
}

int16_t list_filter_into(LIST* source, LIST* target, void* argument, list_test_fn test) {
  // An item is selected when test answers 0. The walk stops at NULL data as well as at the
  // sentinel.
  for (NODE* node = source->root->next; node != source->root && node->data; node = node->next)
    if (test(node->data, argument) == 0 && !list_append(target, node->data)) return 0;
  return 1;
}

LIST* list_filter(LIST* source, void* argument, list_test_fn test) {
  LIST* target = list_new();
  if (!target) return nullptr;
  if (!list_filter_into(source, target, argument, test)) {
    // Only the nodes are popped. The data pointers are shared with source and stay with its user.
    while (list_pop_front(target)) {
    }
    list_dispose(target);
    return nullptr;
  }
  return target;
}

int16_t list_copy(LIST* target, LIST* source) {
  // target is treated as a fresh record: its earlier fields are overwritten, not read.
  if (!list_init(target)) return 0;
  for (NODE* node = source->root->next; node != source->root && node->data; node = node->next) {
    if (!list_append(target, node->data)) {
      while (list_pop_front(target)) {  // shared data: only the nodes go
      }
      return 0;
    }
  }
  return 1;
}

void list_dump(LIST* list) {
  // Only node addresses are printed, as long integers; no item data is shown.
  std::printf("ROOT: %ld %ld  ", (long)(intptr_t)list->root->prev,
              (long)(intptr_t)list->root->next);
  std::printf("NOW: %ld %ld\n", (long)(intptr_t)list->now->prev, (long)(intptr_t)list->now->next);
}

TEXT_LIST* text_list_new(void) {
  TEXT_LIST* text_list = static_cast<TEXT_LIST*>(iAlloc(sizeof(TEXT_LIST)));
  if (!text_list) {
    iError("Allocation of list failed.");
    return nullptr;
  }
  text_list->list = list_new();
  if (!text_list->list) {
    iFree(text_list);
    return nullptr;
  }
  return text_list;
}

int16_t text_list_add(TEXT_LIST* text_list, int32_t, const char* text, int32_t) {
  if (!text_list || !text_list->list || !text) return 0;
  size_t length = std::strlen(text);
  char* line = static_cast<char*>(iAlloc(length + 5));
  if (!line) {
    iError("Node allocation failed.");
    return 0;
  }
  // The copy includes the terminating NUL. If the append fails, the copy is freed again.
  std::memcpy(line, text, length + 1);
  if (!list_append(text_list->list, line)) {
    iFree(line);
    return 0;
  }
  return 1;
}

void text_list_free(TEXT_LIST* text_list) {
  if (!text_list) return;
  // Passing nullptr makes list_free_items release each line with iFree, which matches the iAlloc
  // in text_list_add.
  list_free_items(text_list->list, nullptr);
  list_dispose(text_list->list);
  iFree(text_list);
}

void text_list_addf(TEXT_LIST* text_list, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list ap2;
  // The first vsnprintf only measures the output and uses up its argument list, so the second
  // call, which writes, needs this copy.
  va_copy(ap2, ap);
  int len = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string line;
  // If formatting fails (a negative len) or produces nothing, an empty line is still added.
  if (len > 0) {
    // One extra byte holds the terminator that vsnprintf writes, and the string is trimmed
    // afterwards. For example, "%d" with 42 gives len 2, a buffer of 3, and a line of 2
    // characters.
    line.resize(static_cast<size_t>(len) + 1);
    std::vsnprintf(&line[0], line.size(), format, ap2);
    line.resize(static_cast<size_t>(len));
  }
  va_end(ap2);
  text_list_add(text_list, 0, line.c_str(), 0);
}
