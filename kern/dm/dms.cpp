// String memory: the string type, and the bodies of dynamic strings packed
// in "DM Str" pages with no per-body header.
//
// Bodies are cut from the current page with a bump pointer.  A freed body
// at the bump gives its room back; any other leaves a hole that only
// compaction reclaims.  A body too long for one page gets a run of pages of
// its own.  Compaction slides the live bodies, in address order, towards
// the start of the pages already visited and releases the rest.
#include "dms.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "../io/print.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "dmnew.h"
#include "gc.h"

namespace {

// ---- string pages ------------------------------------------------------------

// Header of a string page; the bodies follow from offset 18.
struct StringPage {
  std::uint32_t bump;  // where the next body goes
  std::uint32_t end;   // page + 1024; 0 for a run holding one long body
  std::uint32_t next;
  std::uint32_t prev;
  std::uint16_t count;  // live bodies
};
constexpr std::uint32_t BODIES_AT = 18;
constexpr std::uint32_t PAGE_ROOM = PAGE_SIZE - BODIES_AT;  // 1006

StringPage* spage(std::uint32_t page) { return cage::at<StringPage>(page); }
bool long_run(std::uint32_t page) { return spage(page)->end == 0; }
std::uint32_t room(std::uint32_t page) { return long_run(page) ? 0 : spage(page)->end - spage(page)->bump; }

// String memory.  The pages form one list; current is the page bodies are
// cut from (it may be a long run after its successor was released, and
// then takes no bodies).
struct StringMemory {
  std::uint32_t first = 0;
  std::uint32_t current = 0;
  // Bytes, in 64 bits: the bodies may fill most of the 4 GiB cage.
  std::int64_t in_use = 0;
  std::int64_t holes = 0;
  std::int16_t state = 0;  // 0 clean, 1 holes exist, 2 an allocation failed
  std::int32_t long_runs = 0;
  std::int32_t compactions = 0;
  std::int32_t max_dynamic = 0;
};
StringMemory sm;

enum : std::int16_t { STATE_CLEAN = 0, STATE_HOLES = 1, STATE_FAILED = 2 };

// Static string nodes in existence.
std::int32_t static_strings = 0;

void link_after(std::uint32_t& first, std::uint32_t after, std::uint32_t page) {
  StringPage* p = spage(page);
  p->prev = after;
  p->next = after != 0 ? spage(after)->next : first;
  if (p->next != 0) spage(p->next)->prev = page;
  if (after != 0) spage(after)->next = page;
  else first = page;
}

void link_before(std::uint32_t& first, std::uint32_t before, std::uint32_t page) {
  link_after(first, before != 0 ? spage(before)->prev : 0, page);
}

void unlink(std::uint32_t& first, std::uint32_t page) {
  StringPage* p = spage(page);
  if (p->prev != 0) spage(p->prev)->next = p->next;
  else first = p->next;
  if (p->next != 0) spage(p->next)->prev = p->prev;
  p->next = p->prev = 0;
}

// Gives a page (or run) back to "DM Str"; answers the pages released.
int release_page(std::uint32_t page) {
  int n = static_cast<int>(dmstr_area.run_pages(page));
  if (long_run(page)) --sm.long_runs;
  dmstr_area.free(page);
  return n;
}

// ---- string nodes --------------------------------------------------------------

LispObject string_symbol = NIL;

// A 1-byte NUL in the cage: the characters of every empty static string.
std::uint32_t empty_chars() {
  static std::uint32_t chars = 0;
  if (chars == 0) {
    chars = new_bytes(1);
    *cage::ptr(chars) = 0;
  }
  return chars;
}

void set_static(LispObject s, std::uint32_t chars, std::int32_t len) {
  node_of(s)->cls = 0;
  node_word(s, 2) = chars;
  node_word(s, 3) = (static_cast<std::uint32_t>(len) << 1) | 1u;
  ++static_strings;
}

LispObject new_static(std::uint32_t chars, std::int32_t len) {
  LispObject s = string_pool.alloc();
  set_static(s, chars, len);
  return s;
}

void print_string(LispObject s, Printer& p) {
  if (!p.escape()) {
    p.write_string(s);
    return;
  }
  GcProtect gp(s);
  p.write_char('"');
  p.write_escaped_string(s);
  p.write_char('"');
}

bool equal_string(LispObject a, LispObject b) {
  std::int32_t n = string_length(a);
  return n == string_length(b) && std::memcmp(string_chars(a), string_chars(b), static_cast<std::size_t>(n)) == 0;
}

// The collector frees a string node: a dynamic one gives its body back.
int free_string(LispObject s) {
  node_of(s)->cls = 0;
  if (static_string_p(s))
    --static_strings;
  else
    string_body_free(string_chars_off(s), static_cast<std::uint32_t>(string_length(s)) + 1);
  return 1;
}

LispObject the_empty_string = NIL;
GC_PROTECT_STATIC(the_empty_string);

void make_empty_string() { empty_string(); }
INIT_HOOK(1, make_empty_string);

}  // namespace

TypeDescriptor string_type(&string_symbol, "string", nullptr, type_of_registered, print_string, equal_string,
                           free_string, TID_STRING);
FixedPool string_pool(16, &string_type, 40, 80);

// ---- bodies ------------------------------------------------------------------

std::uint32_t string_body_alloc(std::uint32_t n) {
  std::uint32_t cur = sm.current;
  if (cur != 0 && room(cur) >= n) {
    std::uint32_t body = spage(cur)->bump;
    spage(cur)->bump += n;
    ++spage(cur)->count;
    sm.in_use += n;
    return body;
  }
  std::size_t got = 0;
  std::uint32_t page = dmstr_area.allocate(std::size_t(n) + BODIES_AT, &got);
  if (page == 0) {
    sm.state = STATE_FAILED;
    return 0;
  }
  StringPage* p = spage(page);
  if (got > PAGE_SIZE) {
    // A long body: its own run, in front of the current page, never current.
    p->end = 0;
    ++sm.long_runs;
    if (cur != 0) link_before(sm.first, cur, page);
    else link_after(sm.first, 0, page);
  } else {
    p->end = page + PAGE_SIZE;
    link_after(sm.first, cur, page);
    // Keep the current page when it has more room than the new one will.
    if (cur == 0 || room(cur) <= PAGE_ROOM - n) sm.current = page;
  }
  p->bump = page + BODIES_AT + n;
  p->count = 1;
  sm.in_use += n;
  return page + BODIES_AT;
}

void string_body_free(std::uint32_t body, std::uint32_t n) {
  std::uint32_t page = page_beg(body);
  StringPage* p = spage(page);
  sm.in_use -= n;
  if (--p->count != 0) {
    if (body + n == p->bump) {
      p->bump = body;
    } else {
      sm.state = STATE_HOLES;
      sm.holes += n;
    }
    return;
  }
  if (page == sm.current) sm.current = p->prev;
  unlink(sm.first, page);
  // Keep an emptied page as the current one when there is no page to cut
  // bodies from.
  if (!long_run(page) && (sm.current == 0 || long_run(sm.current))) {
    link_after(sm.first, sm.current, page);
    sm.current = page;
    p->bump = page + BODIES_AT;
    sm.state = STATE_CLEAN;
    return;
  }
  release_page(page);
}

// ---- making strings ------------------------------------------------------------

LispObject make_static_string(const char* chars, std::int32_t len) {
  if (len == 0) return new_static(empty_chars(), 0);
  std::uint32_t copy = new_bytes(static_cast<std::size_t>(len) + 1);
  std::memcpy(cage::ptr(copy), chars, static_cast<std::size_t>(len));
  *cage::ptr(copy + static_cast<std::uint32_t>(len)) = 0;
  return new_static(copy, len);
}

LispObject make_static_string(const char* chars) {
  return make_static_string(chars, static_cast<std::int32_t>(std::strlen(chars)));
}

// A string of length 0 has no characters to own: it is made static, over
// the shared empty characters, however it comes about.
LispObject make_dynamic_string(std::int32_t len) {
  if (len < 0) lisp_error("no memory for string body:", make_fixnum(len));
  if (len == 0) return new_static(empty_chars(), 0);
  LispObject s = string_pool.alloc();
  std::uint32_t n = static_cast<std::uint32_t>(len) + 1;
  std::uint32_t body = string_body_alloc(n);
  if (body == 0) {
    // The node must be a valid string while the collector sees it.
    set_static(s, empty_chars(), 0);
    gc_protect_once(&s);
    collect("string body");
    body = string_body_alloc(n);
    if (body == 0) lisp_error("no memory for string body:", make_fixnum(len));
    --static_strings;
  }
  std::memset(cage::ptr(body), 0, n);
  node_of(s)->cls = 0;
  node_word(s, 2) = body;
  node_word(s, 3) = static_cast<std::uint32_t>(len) << 1;
  return s;
}

LispObject make_string_copy(const char* chars, std::int32_t len) {
  // Characters inside the cage may be another string's body, which a
  // collection during the allocation can move: copy them out first.
  std::string held;
  if (cage::contains(chars)) {
    held.assign(chars, static_cast<std::size_t>(len));
    chars = held.data();
  }
  LispObject s = make_dynamic_string(len);
  std::memcpy(string_chars(s), chars, static_cast<std::size_t>(len));
  return s;
}

LispObject make_string_copy(const char* chars) {
  return make_string_copy(chars, static_cast<std::int32_t>(std::strlen(chars)));
}

LispObject empty_string() {
  if (the_empty_string == NIL) the_empty_string = new_static(empty_chars(), 0);
  return the_empty_string;
}

bool long_string_p(LispObject s) {
  return !static_string_p(s) && long_run(page_beg(string_chars_off(s)));
}

void check_string_mutable(LispObject s) {
  if (static_string_p(s) && string_length(s) > 0) lisp_error("static string can't be changed:", s);
}

// ---- compaction --------------------------------------------------------------

bool string_compaction_needed() {
  if (sm.state == STATE_FAILED) return true;
  return sm.state == STATE_HOLES && sm.holes > 1005 &&
         (sm.holes >= sm.in_use || dmstr_area.pages_free() == 0);
}

namespace {

// Calls f on every string node that is not free, old pages included.
template <class F> void each_string_node(F&& f) {
  for (std::uint32_t list : {string_pool.pages, string_pool.old_pages})
    for (std::uint32_t page = list; page != 0; page = page_of(page)->next)
      for (std::uint32_t i = 0; i < string_pool.nodes_per_page; ++i) {
        LispObject s = page + FIXED_PAGE_NODES_AT + i * static_cast<std::uint32_t>(string_pool.node_size);
        if ((node_of(s)->gc & GC_FREE) == 0) f(s);
      }
}

std::uint32_t body_of(LispObject s) { return string_chars_off(s); }

void heap_sort_by_body(LispObject* a, std::size_t n) {
  auto before = [](LispObject x, LispObject y) { return body_of(x) < body_of(y); };
  std::make_heap(a, a + n, before);
  std::sort_heap(a, a + n, before);
}

// Moves the sorted bodies into a new page list built from the pages they
// visit; the pages left in the old list hold no live body.
void slide_bodies(LispObject* strings, std::size_t n, std::uint32_t& old_first) {
  std::uint32_t new_first = 0, last = 0, cur = 0;
  auto take = [&](std::uint32_t page) {
    unlink(old_first, page);
    link_after(new_first, last, page);
    last = page;
  };
  for (std::size_t i = 0; i < n; ++i) {
    LispObject s = strings[i];
    std::uint32_t b = static_cast<std::uint32_t>(string_length(s)) + 1;
    std::uint32_t page = page_beg(body_of(s));
    sm.in_use += b;
    if (long_run(page)) {
      take(page);
      continue;
    }
    if (cur == 0 || room(cur) < b) {
      // Every body of this page lies above the bodies already moved, so
      // the page is still in the old list and can be reused from its start.
      take(page);
      cur = page;
      spage(cur)->bump = cur + BODIES_AT;
      spage(cur)->count = 0;
    }
    std::uint32_t to = spage(cur)->bump;
    if (to != body_of(s)) std::memmove(cage::ptr(to), cage::ptr(body_of(s)), b);
    node_word(s, 2) = to;
    ++spage(cur)->count;
    spage(cur)->bump += b;
  }
  sm.first = new_first;
  sm.current = cur;
}

}  // namespace

int string_compact(bool quiet) {
  ++sm.compactions;
  // Count the dynamic strings by walking the pool: the pool's used count
  // leaves out the nodes of pages the age rule holds back.
  std::size_t n = 0;
  each_string_node([&](LispObject s) {
    if (!static_string_p(s)) ++n;
  });
  if (n == 0) return 0;
  sm.max_dynamic = std::max(sm.max_dynamic, static_cast<std::int32_t>(n));
  std::uint32_t array = try_new_bytes(n * sizeof(LispObject));
  if (array == 0) {
    if (quiet) return -1;
    lisp_error("no ::new memory to compact strings");
  }
  auto* strings = cage::at<LispObject>(array);
  std::size_t k = 0;
  each_string_node([&](LispObject s) {
    if (!static_string_p(s)) strings[k++] = s;
  });
  heap_sort_by_body(strings, n);

  std::uint32_t old_first = sm.first;
  sm.in_use = 0;
  slide_bodies(strings, n, old_first);
  sm.state = STATE_CLEAN;
  sm.holes = 0;
  int released = 0;
  while (old_first != 0) {
    std::uint32_t page = old_first;
    unlink(old_first, page);
    released += release_page(page);
  }
  free_bytes(array);
  return released;
}

StringMemoryStats string_memory_stats() {
  StringMemoryStats st{};
  st.in_use = sm.in_use;
  st.holes = sm.holes;
  st.state = sm.state;
  st.static_strings = static_strings;
  st.compactions = sm.compactions;
  st.max_dynamic = sm.max_dynamic;
  st.long_runs = sm.long_runs;
  st.current_room = sm.current != 0 ? static_cast<std::int32_t>(room(sm.current)) : 0;
  return st;
}
