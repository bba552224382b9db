// Tables of native records that cage memory names by 32-bit handle.
//
// Cage memory is open to Lisp code (the raw-memory functions write any
// committed offset), so it never holds a native pointer: page headers,
// block headers, nodes and context records hold a handle into one of these
// tables instead.  A handle read back from the cage may have been scribbled
// over, so the lookup checks it first: a handle that names no record is an
// assertion failure, never a read outside the table.  The check is one
// compare on the hot paths (type, entry and class lookups).
//
// Handle 0 names nothing; records get handles from 1 on.  Tables are
// constant-initialised, so static constructors in any module may register.
//
//   HANDLE_TABLE(type_handles, "KERN\\SRC\\LNODE", HandleTable<TypeDescriptor*, 512>);
//   std::uint32_t h = type_handles.add(&descriptor);
//   TypeDescriptor* d = type_handles.at(h);    // asserts on a handle that names none
//   TypeDescriptor* e = type_handles.find(h);  // null instead, for validity tests
#pragma once
#include <cstdint>

// What a failed check reports: the table's name and where it is defined.
struct HandleCheck {
  const char* table;
  const char* full;  // the expression of a failed registration
  const char* source;
  int line;
};

// "Assert failed in file SOURCE, line LINE:" with the expression
// "TABLE.known(H)".
[[noreturn, gnu::cold, gnu::noinline]] void unknown_handle(const HandleCheck& check, std::uint32_t h);
// A registration into a full table: during static initialisation the
// failure is raised by the first link pass, later at once.
[[gnu::cold, gnu::noinline]] void handle_table_full(const HandleCheck& check);

// P is the record pointer type (a class pointer or a function pointer).
// With Reusable, records may leave and their handles are handed out again.
template <class P, std::uint32_t N, bool Reusable = false>
class HandleTable {
 public:
  constexpr explicit HandleTable(HandleCheck check) : check_(check) {}
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // The handle of a new record (the lowest free one when Reusable).  A full
  // table fails the assertion; during static initialisation, when that
  // cannot be signalled yet, the answer is 0.
  std::uint32_t add(P record) {
    std::uint32_t h = count_ + 1;
    if constexpr (Reusable)
      for (std::uint32_t i = 1; i <= count_; ++i)
        if (slots_[i] == nullptr) {
          h = i;
          break;
        }
    if (h >= N) {
      handle_table_full(check_);
      return 0;
    }
    slots_[h] = record;
    if (h > count_) count_ = h;
    return h;
  }

  void remove(std::uint32_t h)
    requires Reusable
  {
    if (h <= count_) slots_[h] = nullptr;
  }

  // The record of h; a handle that names none is an assertion failure.
  P at(std::uint32_t h) const {
    if (h - 1 >= count_) [[unlikely]]
      unknown_handle(check_, h);
    P record = slots_[h];
    if constexpr (Reusable)
      if (record == nullptr) [[unlikely]]
        unknown_handle(check_, h);
    return record;
  }

  // The record of h, or null when h names none.
  P find(std::uint32_t h) const { return h <= count_ ? slots_[h] : nullptr; }
  bool known(std::uint32_t h) const { return find(h) != nullptr; }

  // The handle a record is registered under, 0 when it is not.
  std::uint32_t handle_of(P record) const {
    for (std::uint32_t h = 1; h <= count_; ++h)
      if (slots_[h] == record) return h;
    return 0;
  }

  std::uint32_t count() const { return count_; }  // the highest handle handed out

 private:
  HandleCheck check_;
  std::uint32_t count_ = 0;
  P slots_[N] = {};
};

// Defines a table whose failed checks name it and the line of this
// definition.
#define HANDLE_TABLE(name, source, ...) \
  constinit __VA_ARGS__ name { HandleCheck{#name, #name ".count() < capacity", source, __LINE__} }
