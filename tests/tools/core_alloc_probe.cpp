// Runs list, text-list, input and directory-stack operations with an iAlloc
// that fails on a chosen call, and prints what each operation answered and
// what state it left. The program links its own iAlloc/iRealloc/iFree in
// place of the default bodies.
//
// Usage: core_alloc_probe <scenario>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "core/iface.h"

namespace {
// Number of further allocations that succeed; -1: all succeed.
int successes_left = -1;
}  // namespace

void* iAlloc(size_t size) {
  if (successes_left == 0) return nullptr;
  if (successes_left > 0) successes_left--;
  return std::calloc(1, size ? size : 1);
}

void* iRealloc(void* block, size_t size) { return std::realloc(block, size ? size : 1); }

void iFree(void* block) { std::free(block); }

namespace {

void print_list(LIST* list) {
  std::printf("count %d:", (int)list->count);
  list->now = list->root;
  while (const char* item = static_cast<const char*>(list_next(list))) std::printf(" %s", item);
  std::printf("\n");
}

int lists() {
  LIST* list = list_new();
  char a[] = "A", b[] = "B", c[] = "C";
  list_append(list, a);
  list_append(list, b);
  successes_left = 0;
  std::printf("append %d\n", list_append(list, c));
  std::printf("push_front %d\n", list_push_front(list, c));
  list_first(list);
  std::printf("insert_after %d\n", list_insert_after(list, c));
  successes_left = -1;
  print_list(list);
  while (list_pop_front(list)) {
  }
  list_dispose(list);
  successes_left = 0;
  std::printf("list_new %s\n", list_new() ? "list" : "NULL");
  successes_left = 1;  // the record, not its sentinel
  std::printf("list_new %s\n", list_new() ? "list" : "NULL");
  return 0;
}

int text_lists() {
  TEXT_LIST* lines = text_list_new();
  text_list_add(lines, 0, "one", 0);
  successes_left = 0;  // the copy of the line fails
  std::printf("add %d\n", text_list_add(lines, 0, "two", 0));
  successes_left = 1;  // the copy succeeds, its node fails
  std::printf("add %d\n", text_list_add(lines, 0, "three", 0));
  successes_left = -1;
  print_list(lines->list);
  text_list_free(lines);
  successes_left = 2;  // handle and list record, not the sentinel
  std::printf("text_list_new %s\n", text_list_new() ? "list" : "NULL");
  return 0;
}

int next_input() {
  auto* node = static_cast<name_node*>(std::calloc(1, sizeof(name_node)));
  node->name = strdup("/");
  settings.cd_list = node;
  int32_t cancelled = 5;
  char prompt[8] = "";
  successes_left = 0;
  FILE_SPEC* spec =
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, "A.TOC", "toc");
  std::printf("spec %s cancelled %d\n", spec ? "made" : "NULL", (int)cancelled);
  std::free(node->name);
  std::free(node);
  return 0;
}

int push_dir() {
  char here[4096];
  if (!getcwd(here, sizeof here)) return 1;
  FILE_SPEC out{};
  successes_left = 0;  // no record
  iPushDir("..", &out);
  std::printf("pushed %s\n", dir_tree_last ? "yes" : "no");
  successes_left = 1;  // the record, not the stack entry
  iPushDir("..", &out);
  std::printf("pushed %s\n", dir_tree_last ? "yes" : "no");
  successes_left = -1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "lists") return lists();
  if (scenario == "text_lists") return text_lists();
  if (scenario == "next_input") return next_input();
  if (scenario == "push_dir") return push_dir();
  std::fprintf(stderr, "usage: core_alloc_probe lists|text_lists|next_input|push_dir\n");
  return 2;
}
