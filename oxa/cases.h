// The Lisp case runner: case files are tables of forms with the printed
// value or the exact error message each must give.
//
//   ;;; topic: lists             a topic heading (any ";;;" line)
//   (car (quote (1 2)))  => 1    the form must print as 1 (prin1)
//   (car 5)  !! bad argument type: listp 5
//                                the form must signal exactly this message
//   ; a comment line
//
// A form may span several lines; its marker comes after the form, where
// the parentheses balance.  Forms run in file order in one kernel, so a
// case may rely on definitions made by the cases before it.
#pragma once

namespace oxa {

// Runs the case files; prints each failure and a final "N passed, N failed"
// line.  Answers the process exit status (0 when every case passed).
int run_case_files(int count, char** paths);

}  // namespace oxa
