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
;;;   *compiler-sources*             the files of the assembler and the
;;;                                  compiler, in loading order: compiled into
;;;                                  one file, they make the compiled compiler

(defvar *compiler-sources*
  (let ((dir (filename-directory *load-filename*)))
    (cons (strcat (filename-directory dir) "/bytecode/assembler.lsp")
          (mapcar (function (lambda (part) (strcat dir "/" part ".lsp")))
                  (quote ("state" "scope" "forms" "calls" "functions" "defs" "file"))))))

(if (not (boundp (quote assemble))) (load (car *compiler-sources*)))
(mapc (function load) (cdr *compiler-sources*))
