// Counted-argument entries (ssubr) for functions of fixed arity.
#pragma once
#include <cstddef>
#include <utility>

#include "err.h"
#include "lobject.h"

namespace counted_detail {

template <auto F, class Fn>
struct Adaptor;

template <auto F, class... Params>
struct Adaptor<F, LispObject (*)(Params...)> {
  static constexpr int arity = static_cast<int>(sizeof...(Params));

  static LispObject call(int argc, LispObject* argv) {
    check_argc(argc, arity, arity);
    return pass(argv, std::make_index_sequence<sizeof...(Params)>{});
  }

  template <std::size_t... I>
  static LispObject pass(LispObject* argv, std::index_sequence<I...>) {
    return F(argv[I]...);
  }
};

}  // namespace counted_detail

// The entry of a built-in that takes its arguments counted (an ssubr) though
// it has a fixed number of them: checks the count ("too few arguments",
// "too many arguments") and passes the arguments to F.
//
//   LISP_SUBR("member", counted_entry<member>);
template <auto F>
LispObject counted_entry(int argc, LispObject* argv) {
  return counted_detail::Adaptor<F, decltype(F)>::call(argc, argv);
}
