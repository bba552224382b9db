// Page classes and the memory-kind base: the handle tables that page
// headers refer to, the common page header, and the page lists every kind
// keeps.
#include "dm.h"

#include "../src/err.h"
#include "gc.h"

namespace {

constexpr const char* DM = "KERN\\DM\\DM";

MemoryKind* kind_list = nullptr;  // newest first

}  // namespace

// The handles page headers store for their class and owner.  Kinds come and
// go (temporary pools), so their handles are reused.
HANDLE_TABLE(page_class_handles, DM, PageClasses);
HANDLE_TABLE(kind_handles, DM, Kinds);

// ---- page lists ----------------------------------------------------------------

void page_list_push(std::uint32_t& head, std::uint32_t page) {
  PageHeader* h = cage::at<PageHeader>(page);
  h->next = head;
  h->prev = 0;
  if (head) cage::at<PageHeader>(head)->prev = page;
  head = page;
}

void page_list_concat(std::uint32_t& head, std::uint32_t other) {
  if (!other) return;
  if (!head) {
    head = other;
    return;
  }
  std::uint32_t last = head;
  while (cage::at<PageHeader>(last)->next) last = cage::at<PageHeader>(last)->next;
  cage::at<PageHeader>(last)->next = other;
  cage::at<PageHeader>(other)->prev = last;
}

void page_list_unlink(std::uint32_t& head, std::uint32_t page) {
  PageHeader* h = cage::at<PageHeader>(page);
  if (h->prev) {
    cage::at<PageHeader>(h->prev)->next = h->next;
  } else {
    head = h->next;
  }
  if (h->next) cage::at<PageHeader>(h->next)->prev = h->prev;
  h->next = h->prev = 0;
}

// ---- page classes --------------------------------------------------------------

PageClass::PageClass() : handle(page_class_handles.add(this)) {}

bool PageClass::is_node(std::uint32_t, std::uint32_t) { return false; }

// The page goes back to the area of its owner (a run of pages as a whole).
void PageClass::destroy(std::uint32_t page) { owner_of(page)->area->free(page); }

std::int16_t PageClass::node_type_id(LispObject) { return 0; }
std::int16_t PageClass::node_size(LispObject) { return 0; }
TypeDescriptor* PageClass::node_descriptor(LispObject) { return nullptr; }

void PageClass::free_node(LispObject o) {
  lisp_error_text("pure virtual freenode() call:", owner_of(page_beg(o))->name);
}

PageHeader* init_page(std::uint32_t page, PageClass& cls, MemoryKind& owner) {
  if (page == 0) assert_failed("dml_new_mem != 0", DM, 191);
  PageHeader* h = cage::at<PageHeader>(page);
  h->cls = cls.handle;
  h->nd_tid = owner.type_id;
  h->nd_siz = owner.node_size;
  h->vftab = owner.descriptor ? owner.descriptor->handle : 0;
  h->owner = owner.handle;
  h->next = h->prev = 0;
  h->gc_age = gc_count;
  h->ucnt = 0;
  h->magic = owner.magic;
  owner.add_page(page);
  return h;
}

// Slow paths of the type lookups: pages whose header does not tell the type.
std::int16_t page_node_type_id(LispObject o) { return page_class_of(page_beg(o))->node_type_id(o); }
TypeDescriptor* page_node_descriptor(LispObject o) { return page_class_of(page_beg(o))->node_descriptor(o); }

// ---- memory kinds --------------------------------------------------------------

MemoryKind::MemoryKind(const char* name, std::int16_t type_id, std::int16_t node_size, std::uint16_t magic,
                       bool temporary)
    : name(name), type_id(type_id), node_size(static_cast<std::int16_t>((node_size + 1) & ~1)),
      area(&dmxx_area), magic(magic), temporary(temporary ? 1 : 0) {
  next = kind_list;
  if (kind_list) kind_list->prev = this;
  kind_list = this;
  handle = kind_handles.add(this);
}

// Every kind leaves the list when it goes, so the list never holds a
// destroyed kind, whatever the order of destruction at exit.
MemoryKind::~MemoryKind() {
  if (prev) {
    prev->next = next;
  } else if (kind_list == this) {
    kind_list = next;
  }
  if (next) next->prev = prev;
  if (kind_handles.find(handle) == this) kind_handles.remove(handle);
}

MemoryKind* MemoryKind::first() { return kind_list; }

void MemoryKind::add_page(std::uint32_t page) {
  page_list_push(pages, page);
  ++page_count;
}

void MemoryKind::unlink_page(std::uint32_t page) {
  page_list_unlink(pages, page);
  --page_count;
}

void MemoryKind::mark_by_age(bool) { lisp_error_text("pure virtual mark_by_age() call:", name); }

int usage_percent(std::int64_t used, std::int64_t total) {
  if (used == 0 || total == 0) return 0;
  return static_cast<int>((used * 100 + total - 1) / total);
}

// With nothing counted, any positive low mark asks for shrinking.
bool shrink_wanted(std::int32_t free, std::int32_t used, std::int32_t page_nodes, std::int16_t low) {
  if (free < page_nodes) return false;
  std::int32_t total = free + used;
  if (total == 0 || used == 0) return low > 0;
  return usage_percent(used, total) < low;
}
