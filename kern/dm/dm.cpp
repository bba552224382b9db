// Page classes and memory kinds (being written).
#include "dm.h"

#include <cstdlib>

PageClass::PageClass() : handle(0) {}
bool PageClass::is_node(std::uint32_t, std::uint32_t) { std::abort(); }
void PageClass::destroy(std::uint32_t) { std::abort(); }
std::int16_t PageClass::node_type_id(LispObject) { std::abort(); }
std::int16_t PageClass::node_size(LispObject) { std::abort(); }
TypeDescriptor* PageClass::node_descriptor(LispObject) { std::abort(); }
void PageClass::free_node(LispObject) { std::abort(); }
PageClass* page_class_by_handle(std::uint32_t) { std::abort(); }
PageHeader* init_page(std::uint32_t, PageClass&, MemoryKind&) { std::abort(); }
MemoryKind::MemoryKind(const char* n, std::int16_t t, std::int16_t s, std::uint16_t m, bool tmp)
    : name(n), type_id(t), node_size(s), area(&dmxx_area), magic(m), temporary(tmp), handle(0) {}
MemoryKind::~MemoryKind() {}
void MemoryKind::add_page(std::uint32_t) { std::abort(); }
void MemoryKind::mark_by_age(bool) { std::abort(); }
MemoryKind* MemoryKind::first() { std::abort(); }
void MemoryKind::unlink_page(std::uint32_t) { std::abort(); }
MemoryKind* kind_by_handle(std::uint32_t) { std::abort(); }
int usage_percent(std::int32_t, std::int32_t) { std::abort(); }
std::int16_t page_node_type_id(LispObject) { std::abort(); }
TypeDescriptor* page_node_descriptor(LispObject) { std::abort(); }
