;;; Library-level loading over *load-path* and *ext-list*: finding a
;;; library file, loading it, require and autoload.
;;;
;;;   (locate-library NAME)             => the full name of the first file
;;;       NAME with an extension of *ext-list* in a directory of *load-path*
;;;       (the current directory when *load-path* is nil), or nil.  With the
;;;       default extensions ("" ".fsl" ".lsp") a compiled file comes before
;;;       its source.
;;;   (load-library NAME [FAIL])        loads that file: the value of its
;;;       last form.  A file that is not found, or whose load an error
;;;       abandons, gives FAIL when FAIL is given (even nil), else an error.
;;;   (require FEATURE [FILE])          => FEATURE
;;;       Nothing when FEATURE is already provided.  Otherwise, when
;;;       *require-hook* holds a function, it is called with FEATURE and
;;;       FILE; a non-nil answer means it has made the feature available.
;;;       Otherwise the library FILE (default: FEATURE's name, as spelled
;;;       and then in lower case) is loaded.  Either way FEATURE is
;;;       provided afterwards, so a file loads once even when it does not
;;;       provide its feature itself.  A feature required again while its
;;;       own file loads is an error ("circular require:").
;;;   (autoload NAME FILE [MACRO-P])    => NAME
;;;       NAME becomes a stub that loads the library FILE on its first call
;;;       and then calls the definition the file gave NAME; with MACRO-P the
;;;       stub is a macro, expanded again after the load.  A file that
;;;       leaves NAME undefined is an error ("autoload did not define:").

;;; The features whose files are being loaded by require, innermost first.
(defvar %requiring% nil)

;;; The value load-file gives for an abandoned load: no form can give it.
(defvar %load-failed% (list 'load-failed))

;;; The functions that load files name their variables with a "%": the code
;;; they load runs inside their bindings, and would see a plain name.

(defun locate-library (name)
  (unless (stringp name) (_bat-err "stringp" name))
  (find-file name *load-path* *ext-list* t))

(defun load-library (%name &rest %fail)
  (when (cdr %fail) (error "too many arguments"))
  (let* ((%path (locate-library %name))
         (%value (if %path (load-file %path %load-failed%) %load-failed%)))
    (cond ((not (eq %value %load-failed%)) %value)
          (%fail (car %fail))
          (%path (error "library load failed:" %path))
          (t (error "library not found:" %name)))))

;;; ---- require ------------------------------------------------------------------

(defun require (%feature &optional %file)
  (let ((%symbol (feature-symbol %feature)))
    (cond ((providedp %symbol) %symbol)
          ((memq %symbol %requiring%) (error "circular require:" %symbol))
          (t (let ((%requiring% (cons %symbol %requiring%)))
               (unless (and (callable-p *require-hook*) (funcall *require-hook* %symbol %file))
                 (load-library (or %file (require-file-name %symbol)))))
             (provide %symbol)))))

(defun feature-symbol (feature)
  (cond ((and (symbolp feature) feature) feature)
        ((stringp feature) (intern feature))
        (t (_bat-err "(or stringp symbolp):" feature))))

;;; The feature's name as spelled, or in lower case when only that names a
;;; library file.
(defun require-file-name (feature)
  (let ((name (symbol-name feature)))
    (if (locate-library name) name (string-downcase name))))

;;; ---- autoload -----------------------------------------------------------------

(defun autoload (name file &optional macro-p)
  (unless (and (symbolp name) name) (_bat-err "symbolp" name))
  (unless (stringp file) (_bat-err "stringp" file))
  (set name (if macro-p
                `(macro lambda ,name (&rest %autoload-forms%)
                        (autoload-load ',name ,file)
                        (cons ',name %autoload-forms%))
              `(lambda ,name (&rest %autoload-args%)
                 (autoload-load ',name ,file)
                 (apply (symbol-value ',name) %autoload-args%))))
  name)

;;; Loads the file of the stub that name holds, which it must replace.
(defun autoload-load (%name %file)
  (let ((%stub (symbol-value %name)))
    (load-library %file)
    (when (eq (symbol-value %name) %stub) (error "autoload did not define:" %name))))

;;; Linked calls of compiled code become direct calls of the built-ins
;;; they reach, from the library's start on.
(fast-link t)

;;; The library is loaded: code can test for it as for any feature.
(provide 'revazaz)
