// Raw memory access from Lisp: page dumps, node sizes, type ids and
// addresses, reads and writes of bytes, 16-bit and 32-bit words, object
// slots by byte offset, addresses turned back into objects, and walks that
// call a function on every live object of a fixed pool or of the LISP
// mixed kind.
//
// Addresses are cage offsets.  Every raw read or write goes through
// cage::checked_ptr, so an address outside the committed cage is refused
// with an error instead of touching native memory.  Pages are only looked
// at once a memory kind's page list holds them.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "../io/print.h"
#include "../io/stream.h"
#include "../src/err.h"
#include "../src/eval.h"
#include "../src/inisym.h"
#include "../src/location.h"
#include "../src/symbol.h"
#include "dm.h"
#include "dms.h"
#include "dmx.h"
#include "../src/gcprotect.h"

namespace {

// ---- arguments -------------------------------------------------------------------

// An address designator: a heap object designates its own node (a longnum
// included), a shortnum the address equal to its value.
std::uint32_t address_arg(LispObject a) {
  if (a == NIL) bad_type("fixnump:", a);
  return shortnump(a) ? static_cast<std::uint32_t>(shortnum_value(a)) : a;
}

// An optional index: nil means 0.
std::int32_t index_arg(LispObject o) { return o == NIL ? 0 : fixnum_arg(o); }

// The low 16 bits of an offset argument.
std::uint32_t offset_arg(LispObject o) { return static_cast<std::uint32_t>(fixnum_arg(o)) & 0xffffu; }

LispObject applicable_arg(LispObject f) {
  if (!functionp(f)) bad_type("applicablep:", f);
  return f;
}

// ---- pages and live objects ------------------------------------------------------

bool list_holds(std::uint32_t head, std::uint32_t page) {
  for (std::uint32_t p = head; p != 0; p = cage::at<PageHeader>(p)->next)
    if (p == page) return true;
  return false;
}

// The kind whose main page list holds the page of addr, or null.  The old
// pages of the age rule and the large and empty pages of a mixed kind are
// on other lists and are not found.
MemoryKind* kind_knowing(std::uint32_t addr) {
  std::uint32_t page = page_beg(addr);
  if (page == 0) return nullptr;
  for (MemoryKind* k = MemoryKind::first(); k != nullptr; k = k->next)
    if (list_holds(k->pages, page)) return k;
  return nullptr;
}

// A known page with an owner whose class code it carries.
bool valid_page(std::uint32_t addr) {
  if (kind_knowing(addr) == nullptr) return false;
  PageHeader* h = page_of(addr);
  MemoryKind* owner = kind_by_handle(h->owner);
  return owner != nullptr && h->magic == owner->magic;
}

// The descriptor of the live Lisp object at w, or null when w is none.
// This is a test, so a handle in the page header that names nothing
// answers null instead of failing.
TypeDescriptor* live_object_type(std::uint32_t w) {
  if (w == NIL || (w & 1u) != 0 || kind_knowing(w) == nullptr) return nullptr;
  PageHeader* h = page_of(w);
  PageClass* cls = page_class_handles.find(h->cls);
  if (cls == nullptr || !cls->is_node(page_beg(w), w)) return nullptr;
  TypeDescriptor* d = h->vftab != 0 ? type_handles.find(h->vftab) : cls->node_descriptor(w);
  if (d == nullptr || node_of(w)->gc > GC_MARK) return nullptr;
  return d;
}

// The node size a page knows: its nd_siz, or for mixed pages the block's.
std::int16_t page_node_size(std::uint32_t addr) {
  std::int16_t size = page_of(addr)->nd_siz;
  return size != 0 ? size : page_class_of(page_beg(addr))->node_size(addr);
}

// ---- page dump, sizes, type ids, addresses ----------------------------------------

void write_page_dump(Printer& p, std::uint32_t page, MemoryKind& k) {
  PageHeader* h = cage::at<PageHeader>(page);
  p.write(";; DM page \"");
  p.write(k.name);
  p.write("\" @");
  p.write_hex8(page);
  p.write(" (1/");
  p.write_int(k.page_count);
  p.write("):\n;\tshort nd_tid = ");
  p.write_int(h->nd_tid);
  p.write("\n;\tshort nd_siz = ");
  p.write_int(h->nd_siz);
  p.write("\n;\tVFTab* vftab = ");
  p.write_hex8(h->vftab);
  p.write("\n;\tlong  gc_age = ");
  p.write_int(h->gc_age);
  p.write("\n;\tushort  ucnt = ");
  p.write_int(h->ucnt);
  p.write("\n;\tushort magic = ");
  p.write_int(h->magic);
  p.write_char('\n');
}

// (_dm-page-info address [stream]): the dump of a valid page; answers the
// owner's name, or nil (writing nothing) for any other address.
LispObject lisp_dm_page_info(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  std::uint32_t addr = address_arg(argv[0]);
  LispObject stream = output_stream_arg(argc > 1 ? argv[1] : NIL);
  if (!valid_page(addr)) return NIL;
  std::uint32_t page = page_beg(addr);
  MemoryKind& owner = *owner_of(page);
  // The name is made first: the dump then shows the header as it is when
  // the function answers.
  LispObject name = make_string_copy(owner.name);
  GcProtect gp(name);
  Printer p(stream);
  write_page_dump(p, page, owner);
  return name;
}
LISP_SUBR("_dm-page-info", lisp_dm_page_info);

LispObject lisp_dm_node_size(LispObject a) {
  std::uint32_t addr = address_arg(a);
  return valid_page(addr) ? make_fixnum(page_node_size(addr)) : NIL;
}
LISP_SUBR("_dm-node-size", lisp_dm_node_size);

LispObject lisp_lisp_size(LispObject o) { return make_fixnum(heapp(o) ? page_node_size(o) : 0); }
LISP_SUBR("_lisp-size", lisp_lisp_size);

LispObject lisp_type_id_of(LispObject o) { return make_fixnum(lisp_type_id(o)); }
LISP_SUBR("_type-id", lisp_type_id_of);

LispObject lisp_addr_of(LispObject o) { return make_fixnum(heapp(o) ? static_cast<std::int32_t>(o) : 0); }
LISP_SUBR("_addr-of", lisp_addr_of);

LispObject lisp_addr_less(LispObject a, LispObject b) { return lisp_bool(a < b); }
LISP_SUBR("_addr<", lisp_addr_less);

// The low 32 bits of the address of a local byte: a figure that follows
// the native stack pointer, not an address Lisp can read.
LispObject lisp_hw_sp() {
  volatile char here = 0;
  auto native = reinterpret_cast<std::uintptr_t>(&here);
  return make_fixnum(static_cast<std::int32_t>(static_cast<std::uint32_t>(native)));
}
LISP_SUBR("_hw-sp", lisp_hw_sp);

// ---- bits of integers ------------------------------------------------------------

std::uint32_t bits_of(LispObject n, int shift, std::uint32_t mask) {
  return (static_cast<std::uint32_t>(fixnum_arg(n)) >> shift) & mask;
}

LispObject lisp_hiword(LispObject n) { return make_fixnum(static_cast<std::int32_t>(bits_of(n, 16, 0xffff))); }
LISP_SUBR("_hiword", lisp_hiword);
LispObject lisp_loword(LispObject n) { return make_fixnum(static_cast<std::int32_t>(bits_of(n, 0, 0xffff))); }
LISP_SUBR("_loword", lisp_loword);
LispObject lisp_hibyte(LispObject n) { return make_fixnum(static_cast<std::int32_t>(bits_of(n, 8, 0xff))); }
LISP_SUBR("_hibyte", lisp_hibyte);
LispObject lisp_lobyte(LispObject n) { return make_fixnum(static_cast<std::int32_t>(bits_of(n, 0, 0xff))); }
LISP_SUBR("_lobyte", lisp_lobyte);

// ---- raw reads and writes ----------------------------------------------------------

// The cage memory of a width-byte item at addr + width * index (modulo
// 2^32, as the 32-bit address arithmetic it stands for).
std::uint8_t* raw_item(std::uint32_t addr, LispObject index, std::uint32_t width) {
  addr += width * static_cast<std::uint32_t>(index_arg(index));
  return cage::checked_ptr(addr, width);
}

// Items are copied bytewise: an address need not be aligned.
template <class T> T raw_read(std::uint32_t addr, LispObject index) {
  T v;
  std::memcpy(&v, raw_item(addr, index, sizeof(T)), sizeof(T));
  return v;
}

template <class T> void raw_write(std::uint32_t addr, LispObject index, T v) {
  std::memcpy(raw_item(addr, index, sizeof(T)), &v, sizeof(T));
}

// The readers: (address [index]).
template <class T> LispObject read_item(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  std::uint32_t addr = address_arg(argv[0]);
  return make_fixnum(static_cast<std::int32_t>(raw_read<T>(addr, argc > 1 ? argv[1] : NIL)));
}

// The writers: (address value [index]); the arguments are checked in order.
template <class T> T write_item(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  std::uint32_t addr = address_arg(argv[0]);
  auto v = static_cast<T>(fixnum_arg(argv[1]));
  raw_write(addr, argc > 2 ? argv[2] : NIL, v);
  return v;
}

LispObject lisp_byte_at(int argc, LispObject* argv) { return read_item<std::uint8_t>(argc, argv); }
LISP_SUBR("_byte@", lisp_byte_at);
LispObject lisp_word_at(int argc, LispObject* argv) { return read_item<std::uint16_t>(argc, argv); }
LISP_SUBR("_word@", lisp_word_at);
LispObject lisp_ptr_at(int argc, LispObject* argv) { return read_item<std::int32_t>(argc, argv); }
LISP_SUBR("_ptr@", lisp_ptr_at);

// The byte and word writers answer the bits they stored, the 32-bit writer
// its value argument.
LispObject lisp_set_byte_at(int argc, LispObject* argv) { return make_fixnum(write_item<std::uint8_t>(argc, argv)); }
LISP_SUBR("_byte@<-", lisp_set_byte_at);
LispObject lisp_set_word_at(int argc, LispObject* argv) { return make_fixnum(write_item<std::uint16_t>(argc, argv)); }
LISP_SUBR("_word@<-", lisp_set_word_at);
LispObject lisp_set_ptr_at(int argc, LispObject* argv) {
  write_item<std::int32_t>(argc, argv);
  return argv[1];
}
LISP_SUBR("_ptr@<-", lisp_set_ptr_at);

// ---- addresses back to objects -----------------------------------------------------

LispObject lisp_lisp_at_p(LispObject a) {
  std::uint32_t addr = address_arg(a);
  TypeDescriptor* d = live_object_type(addr);
  return d != nullptr ? d->type_of(addr) : NIL;
}
LISP_SUBR("_lisp@-p", lisp_lisp_at_p);

LispObject lisp_lisp_at(LispObject a) {
  std::uint32_t addr = address_arg(a);
  if (live_object_type(addr) == nullptr) lisp_error("non lisp object at", a);
  return addr;
}
LISP_SUBR("_lisp@", lisp_lisp_at);

// The word stored at the address, when it is an object: nil, a shortnum or
// a live Lisp object.
LispObject lisp_lisp_at_at(LispObject a) {
  LispObject w = raw_read<std::uint32_t>(address_arg(a), NIL);
  if (heapp(w) && live_object_type(w) == nullptr) lisp_error("non lisp object pointer at", a);
  return w;
}
LISP_SUBR("_lisp@@", lisp_lisp_at_at);

// ---- slots by offset -------------------------------------------------------------------

// The slot at the object's word plus the offset; the object is not checked.
std::uint8_t* slot_at(LispObject object, LispObject offset) {
  return cage::checked_ptr(object + offset_arg(offset), sizeof(LispObject));
}

LispObject lisp_slot_by_offset(LispObject object, LispObject offset) {
  LispObject w;
  std::memcpy(&w, slot_at(object, offset), sizeof w);
  return w;
}
LISP_SUBR("_lisp-slot-by-offset", lisp_slot_by_offset);

// A location refuses a slot outside the cage when used; it is refused here
// already, where the offset is given.
LispObject lisp_slot_by_offset_loc(LispObject object, LispObject offset) {
  slot_at(object, offset);
  return make_location(object, offset_arg(offset));
}
LISP_SUBR("_lisp-slot-by-offset&", lisp_slot_by_offset_loc);

LispObject lisp_set_slot_by_offset(LispObject object, LispObject value, LispObject offset) {
  std::memcpy(slot_at(object, offset), &value, sizeof value);
  return value;
}
LISP_SUBR("_lisp-slot-by-offset<-", lisp_set_slot_by_offset);

// ---- walks over live objects ---------------------------------------------------------------
//
// The function may allocate, collect, free objects and so reshape the page
// lists while the walk runs.  A walk therefore takes the pages from a list
// made before the first call and, after every call, looks again whether the
// page is still the kind's before it reads the next object from it.

std::vector<std::uint32_t> pages_of(std::initializer_list<std::uint32_t> heads) {
  std::vector<std::uint32_t> pages;
  for (std::uint32_t head : heads)
    for (std::uint32_t p = head; p != 0; p = cage::at<PageHeader>(p)->next) pages.push_back(p);
  return pages;
}

// Calls f on the object; false when the walked kind's count grew past u0.
template <class Count> bool visit(LispObject f, LispObject object, std::int32_t u0, Count count) {
  GcProtect gp(object);
  call(f, object);
  return count() <= u0;
}

bool fixed_pool_holds(FixedPool& pool, std::uint32_t page) {
  return list_holds(pool.pages, page) || list_holds(pool.old_pages, page);
}

// (_map-dmf type-symbol function): answers the change of the pool's used
// count, or nil as soon as the calls made nodes of the type.
LispObject lisp_map_dmf(int argc, LispObject* argv) {
  check_argc(argc, 2, 2);
  LispObject type = symbol_arg(argv[0]);
  FixedPool* pool = fixed_pool_for(type);
  if (pool == nullptr) bad_value("DMFL type name:", type);
  LispObject f = applicable_arg(argv[1]);
  GcProtect gp(f);
  std::int32_t u0 = pool->used;
  auto count = [pool] { return pool->used; };
  for (std::uint32_t page : pages_of({pool->pages, pool->old_pages})) {
    if (!fixed_pool_holds(*pool, page)) continue;
    for (std::uint32_t k = 0; k < pool->nodes_per_page; ++k) {
      LispObject node = page + FIXED_PAGE_NODES_AT + k * static_cast<std::uint32_t>(pool->node_size);
      if ((node_of(node)->gc & GC_FREE) != 0) continue;
      if (!visit(f, node, u0, count)) return NIL;
      if (!fixed_pool_holds(*pool, page)) break;
    }
  }
  return make_fixnum(pool->used - u0);
}
LISP_SUBR("_map-dmf", lisp_map_dmf);

bool mixed_kind_holds(MixedKind& k, std::uint32_t page) {
  return list_holds(k.pages, page) || list_holds(k.large_pages, page) || list_holds(k.old_pages, page);
}

// The first block of the page past addr, found by a walk from the page's
// start: a call may have merged or cut blocks behind the last one visited.
std::uint32_t block_after(std::uint32_t page, std::uint32_t addr) {
  for (std::uint32_t b = mixed_next_block(page, 0); b != 0; b = mixed_next_block(page, b))
    if (b > addr) return b;
  return 0;
}

bool live_typed_block(std::uint32_t b) {
  return (mixed_block_size(b) & MIXED_FREE_BIT) == 0 && cage::at<MixedBlockHeader>(b)->descr != 0 &&
         (node_of(b + sizeof(MixedBlockHeader))->gc & GC_FREE) == 0;
}

// (_map-dmx function): the same over the LISP mixed kind's blocks in use.
LispObject lisp_map_dmx(int argc, LispObject* argv) {
  check_argc(argc, 1, 1);
  LispObject f = applicable_arg(argv[0]);
  GcProtect gp(f);
  MixedKind& k = lisp_mixed;
  std::int32_t u0 = k.blocks_in_use();
  auto count = [&k] { return k.blocks_in_use(); };
  for (std::uint32_t page : pages_of({k.pages, k.large_pages, k.old_pages})) {
    if (!mixed_kind_holds(k, page)) continue;
    for (std::uint32_t b = block_after(page, 0); b != 0; b = block_after(page, b)) {
      if (!live_typed_block(b)) continue;
      if (!visit(f, b + sizeof(MixedBlockHeader), u0, count)) return NIL;
      if (!mixed_kind_holds(k, page)) break;
    }
  }
  return make_fixnum(k.blocks_in_use() - u0);
}
LISP_SUBR("_map-dmx", lisp_map_dmx);

}  // namespace
