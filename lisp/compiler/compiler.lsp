;;; The compiler: Lisp source to byte code, through the assembler.  Loading
;;; this file loads its parts from the folder it is in; the assembler
;;; (lisp/bytecode/assembler.lsp) must be loaded first.
;;;
;;;   (compile NAME)                 compiles the function or macro NAME holds
;;;   (compile NAME DEFINITION)      compiles DEFINITION and stores it in NAME
;;;   (compile LAMBDA-EXPRESSION)    answers the compiled function
;;;   (compile-file SOURCE [OUTPUT [KEY]])
;;;                                  writes the compiled file, answers its name

(let ((dir (filename-directory *load-filename*)))
  (mapc (function (lambda (part) (load (strcat dir "/" part ".lsp"))))
        (quote ("state" "scope" "forms" "calls" "functions" "defs" "file"))))
