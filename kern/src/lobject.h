// The object word and the headers every heap page and node carries.
//
// A LispObject is one 32-bit word: 0 is nil, an odd word is a shortnum
// (value = word >> 1, arithmetic), any other word is the cage offset of a
// node inside a 1024-byte page aligned on 1024.
#pragma once
#include <cstdint>

#include "cage.h"

using LispObject = std::uint32_t;
constexpr LispObject NIL = 0;

constexpr std::uint32_t PAGE_SIZE = 1024;
constexpr std::uint32_t PAGE_MASK = ~(PAGE_SIZE - 1);

// Built-in type ids; ids from DINMIN_ID on are handed out at registration.
enum TypeId : std::int16_t {
  TID_NIL = 0,
  TID_SHORTNUM = 1,
  TID_CONS = 2,
  TID_SYMBOL = 3,
  TID_STRING = 4,
  TID_STACK = 5,
  TID_VECTOR = 6,
  TID_FSUBR = 8,
  TID_XSUBR = 10,
  TID_CLOSURE = 11,
  TID_BOX = 12,
  TID_WCONS = 13,
  TID_LOCATION = 14,
  TID_SSUBR = 15,
  TID_NSUBR = 16,
  TID_LONGNUM = 17,
  TID_REAL = 71,
  TID_LENTITY = 72,
  TID_LSELSET = 73,
  TID_LRESB = 74,
  DINMIN_ID = 100,
};

// Page header, 32 bytes common to every page.  Fields that were native
// pointers are 32-bit handles (class, vftab, owner) or cage offsets
// (next, prev).
struct PageHeader {
  std::uint32_t cls;     // page class handle
  std::int16_t nd_tid;   // type id of every node; 0 mixed; -1 user fixed
  std::int16_t nd_siz;   // node size in bytes (fixed pages)
  std::uint32_t vftab;   // TypeDescriptor handle; 0 in mixed pages
  std::uint32_t owner;   // MemoryKind handle
  std::uint32_t next;    // next page of the owner (cage offset)
  std::uint32_t prev;    // previous page of the owner
  std::int32_t gc_age;   // collection number at which the page was taken
  std::uint16_t ucnt;    // nodes in use
  std::uint16_t magic;   // class code of the owner
};
static_assert(sizeof(PageHeader) == 32);

constexpr std::uint16_t MAGIC_DMFL = 1111;
constexpr std::uint16_t MAGIC_DMFU = 2222;
constexpr std::uint16_t MAGIC_DMXL = 3333;
constexpr std::uint16_t MAGIC_DMXU = 4444;

// Two header words at the start of every node.
struct NodeHeader {
  std::uint32_t cls;  // node class handle (streams carry their operations here)
  std::uint32_t gc;   // bit 0 mark, bit 1 free; a free node holds exactly 2
};
constexpr std::uint32_t GC_MARK = 1;
constexpr std::uint32_t GC_FREE = 2;

// Header of a block in a mixed page; the object follows it.
struct MixedBlockHeader {
  std::uint16_t size;   // bytes including this header; bit 0 set when free
  std::uint16_t fill;
  std::uint32_t descr;  // TypeDescriptor handle; 0 for a non-Lisp block
};
static_assert(sizeof(MixedBlockHeader) == 8);

// ---- word tests -----------------------------------------------------------

inline bool shortnump(LispObject o) { return (o & 1u) != 0; }
inline bool heapp(LispObject o) { return o != NIL && (o & 1u) == 0; }

inline std::int32_t shortnum_value(LispObject o) { return static_cast<std::int32_t>(o) >> 1; }
inline bool fits_shortnum(std::int32_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 1) >> 1 == v;
}
inline LispObject make_shortnum(std::int32_t v) { return (static_cast<std::uint32_t>(v) << 1) | 1u; }

// ---- native views of heap words ------------------------------------------

inline std::uint32_t page_beg(std::uint32_t w) { return w & PAGE_MASK; }
inline PageHeader* page_of(LispObject o) { return cage::at<PageHeader>(page_beg(o)); }
inline NodeHeader* node_of(LispObject o) { return cage::at<NodeHeader>(o); }
// Word i (0-based, header words included) of a node.
inline std::uint32_t& node_word(LispObject o, int i) { return cage::at<std::uint32_t>(o)[i]; }

inline bool markedp(LispObject o) { return (node_of(o)->gc & GC_MARK) != 0; }
inline void set_mark(LispObject o) { node_of(o)->gc |= GC_MARK; }
