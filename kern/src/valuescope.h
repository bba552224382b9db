// A variable set for the life of a scope.
#pragma once
#include <type_traits>

// Gives a variable a value for the life of a scope and puts back the value
// it had however the scope is left, also when a jump unwinds through it, so
// that a throw out of the scope leaves the outer setting in force.
//
//   ValueScope level(break_level, break_level + 1);
template <class T>
class ValueScope {
 public:
  ValueScope(T& place, std::type_identity_t<T> value) : place_(place), saved_(place) { place_ = value; }
  ~ValueScope() { place_ = saved_; }
  ValueScope(const ValueScope&) = delete;
  ValueScope& operator=(const ValueScope&) = delete;

 private:
  T& place_;
  T saved_;
};
