;;; The compiler: Lisp source to byte code, through the assembler.  Loading
;;; this file loads the assembler (when it is not loaded yet) and the
;;; compiler's parts from the folders beside and around this file.
;;;
;;;   (compile NAME)                 compiles the function or macro NAME holds,
;;;                                  stores it there and answers NAME
;;;   (compile NAME DEFINITION)      compiles DEFINITION and stores it in NAME
;;;   (compile LAMBDA-EXPRESSION)    answers the compiled function
;;;   (compile-file SOURCE [OUTPUT [KEY]])
;;;                                  writes the compiled file (default: the
;;;                                  source name with ".fsl"), answers its name
;;;   (compile-files SOURCES OUTPUT KEY)
;;;                                  the sources in order into one file

(let ((dir (filename-directory *load-filename*)))
  (if (not (boundp (quote assemble)))
      (load (strcat (filename-directory dir) "/bytecode/assembler.lsp")))
  (mapc (function (lambda (part) (load (strcat dir "/" part ".lsp"))))
        (quote ("state" "scope" "forms" "calls" "functions" "defs" "file"))))
