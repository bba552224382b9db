// Dynamic protection frames: the native code's way of keeping the Lisp
// objects it holds alive across an allocation, which may collect.  A frame
// lives in a native stack frame and links itself into the chain that the
// collector marks; it unlinks itself however the scope ends, jumps included.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lobject.h"

//   GcProtect gp(a, b);   // a and b survive any allocation in this scope
struct GcFrameBase {
  GcFrameBase* link;
  std::int16_t count;
  LispObject* const* slots;
};
extern GcFrameBase* gc_frames;  // the innermost frame

template <std::size_t N>
class GcProtect {
 public:
  template <class... A>
  explicit GcProtect(A&... vars) : slots_{&vars...} {
    frame_.link = gc_frames;
    frame_.count = static_cast<std::int16_t>(N);
    frame_.slots = slots_;
    gc_frames = &frame_;
  }
  ~GcProtect() { gc_frames = frame_.link; }
  GcProtect(const GcProtect&) = delete;
  GcProtect& operator=(const GcProtect&) = delete;

 private:
  GcFrameBase frame_;
  LispObject* slots_[N];
};
template <class... A> GcProtect(A&...) -> GcProtect<sizeof...(A)>;

// Protects one variable from the first arm() to the end of the scope, for
// loops whose steps mostly cannot allocate: the frame is linked only once a
// step that can is reached.
class GcProtectLater {
 public:
  explicit GcProtectLater(LispObject& var) : slot_(&var) { frame_.link = gc_frames; }
  void arm() {
    if (armed_) return;
    frame_.count = 1;
    frame_.slots = &slot_;
    gc_frames = &frame_;
    armed_ = true;
  }
  // Frames nest, so the chain is back to its state at construction whether
  // or not this one was linked.
  ~GcProtectLater() { gc_frames = frame_.link; }
  GcProtectLater(const GcProtectLater&) = delete;
  GcProtectLater& operator=(const GcProtectLater&) = delete;

 private:
  GcFrameBase frame_;
  LispObject* slot_;
  bool armed_ = false;
};
