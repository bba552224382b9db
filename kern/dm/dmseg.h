// Segment areas: page sources that cut segments (32 KB or more, taken from
// the cage's block allocator) into pages of one power-of-two size.
#pragma once
#include <cstddef>
#include <cstdint>

// Lives in cage memory: inside its own block or in the "::new" area.
struct SegmentDescriptor {
  std::uint32_t first;  // first page (aligned on psz)
  std::uint32_t block;  // the block from the allocator
  std::uint32_t next;   // next segment of the area (cage offset)
  std::uint32_t size;   // block size in bytes
  std::uint32_t pnum;   // pages in the segment
  std::uint32_t used;   // pages in use
  std::uint8_t inside;  // 1: the descriptor lies inside its own block
  std::uint8_t map[1];  // pnum bytes: 0 free, 1 first page, 0x11 continuation
};
constexpr std::size_t SEGDESC_HEAD = 25;  // bytes before the map
constexpr std::uint32_t SEGMENT_SIZE = 32768;
constexpr std::uint8_t MAP_FIRST = 0x01;
constexpr std::uint8_t MAP_CONT = 0x11;

// The process allocator an area takes its segments from.  Every area of
// the system uses the cage's block allocator; a test may give an area a
// source of its own to control where blocks fall.
struct BlockSource {
  std::uint32_t (*alloc)(std::size_t n);
  void (*free)(std::uint32_t block);
};
extern const BlockSource process_allocator;  // cage::alloc_block / cage::free_block

// What the pages of an area hold.  The pages of bodies (string, stack and
// module bodies, the blocks of "::new") count towards the collector's
// trigger: their garbage may be large while its nodes are few.  The pages
// of nodes do not: their pools collect by their own policies.
enum class AreaHolds : std::uint8_t { Nodes, Bodies };

class SegmentArea {
 public:
  SegmentArea(const char* name, std::uint16_t psz, const BlockSource* source = &process_allocator,
              AreaHolds holds = AreaHolds::Nodes);
  // Unlinks the area from the global list; its pages must be freed first.
  ~SegmentArea();
  SegmentArea(const SegmentArea&) = delete;
  SegmentArea& operator=(const SegmentArea&) = delete;

  // A page-aligned run of ceil(size / psz) pages, or 0.  out_size receives
  // the rounded size (0 on failure).
  std::uint32_t allocate(std::size_t size, std::size_t* out_size = nullptr);
  std::uint32_t reallocate(std::uint32_t p, std::size_t size, std::size_t* out_size = nullptr);
  void free(std::uint32_t p);
  // Pages of the allocation that starts at p (0 when p starts none).
  std::uint32_t run_pages(std::uint32_t p) const;

  // Statistics.
  int segment_count() const;
  int pages_used() const;
  int pages_free() const;
  int longest_free_run() const;

  static SegmentArea* first();

  std::uint32_t segments = 0;  // head segment descriptor (cage offset)
  const char* name;
  std::uint16_t psz;
  std::int32_t mask;
  std::int16_t bump = 0;
  SegmentArea* next;
  const BlockSource* source;
  AreaHolds holds;

 private:
  struct Placement {
    std::uint32_t desc;  // where the descriptor goes
    std::uint8_t inside;
  };
  std::uint32_t pages_for(std::size_t size) const;
  std::uint32_t page_at(const SegmentDescriptor* s, std::uint32_t i) const;
  std::uint32_t take_pages(std::uint32_t np, std::size_t size);
  void count_taken(std::uint32_t pages) const;
  SegmentDescriptor* first_fit(std::uint32_t np, std::uint32_t& start) const;
  std::uint32_t new_segment(std::size_t size);
  std::uint32_t pages_between(std::uint32_t first, std::uint64_t end) const;
  Placement place_descriptor(std::uint32_t block, std::uint32_t bsize, std::uint32_t& first, std::uint32_t& n);
  std::uint32_t fill_segment(Placement d, std::uint32_t block, std::uint32_t bsize, std::uint32_t first,
                             std::uint32_t n);
  SegmentDescriptor* segment_holding(std::uint32_t p, SegmentDescriptor** prev) const;
  std::uint32_t resize_run(SegmentDescriptor* s, std::uint32_t i, std::uint32_t b, std::uint32_t c,
                           std::size_t size);
  void release_segment(SegmentDescriptor* s, SegmentDescriptor* prev);
  void recompute_bump();
};

// Released 32 KB blocks of the process allocator kept for reuse (at most three).
int free_segment_cache_size();

extern SegmentArea dmxx_area;      // "DMxx memory", 1024
extern SegmentArea cons_area;      // "CONS memory", 1024
extern SegmentArea dmstr_area;     // "DM Str", 1024
extern SegmentArea stacks_area;    // "lisp stacks", 512
extern SegmentArea bytecode_area;  // "bytecode area", 256
extern SegmentArea new_area;       // "::new", 32
