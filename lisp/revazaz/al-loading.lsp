;;; Loading AutoLISP programs, and the commands they define.
;;;
;;;   (LOAD NAME [ONFAILURE])  => the value of the file's last expression.
;;;       NAME without an extension is looked for as NAME.fsl (compiled)
;;;       and then NAME.lsp, in the directories of *load-path* (the current
;;;       directory when it is nil), then by the host's file search.  A source is read as AutoLISP text; a
;;;       compiled file is loaded as the compiler wrote it.  With ONFAILURE,
;;;       a file that is not found, or whose load an error ends (quietly),
;;;       gives ONFAILURE, or its value when it is a function; without it,
;;;       a missing file is the error "LOAD failed: NAME" and an error
;;;       inside the file ends the load as any error.
;;;   (AUTOLOAD FILE COMMANDS) => nil.  Each command name of the list
;;;       becomes a command C:NAME that loads FILE when it first runs and
;;;       then runs the definition FILE gave it.
;;;
;;; A function named C:NAME is the command NAME of the command line:
;;;
;;;   (al-command-function NAME) => the function of the command NAME (any
;;;       letter case), or nil
;;;   (al-command-names)         => the names of the defined commands, sorted

(defun al-find-load-file (name)
  (let ((extensions (if (filename-extension name) '("") '(".fsl" ".lsp" ""))))
    (or (find-file name *load-path* extensions t)
        (al-host-find-load-file name extensions))))

;;; A name the load path lacks, found by the host's own file search (the
;;; drawing's directory and the host's support path), with the first
;;; extension that gives a file; nil without a host that searches.
(defun al-host-find-load-file (name extensions)
  (let ((found nil))
    (if (al-native-p 'as:findfile)
        (while (and extensions (not found))
          (setq found (as:findfile (concat name (car extensions)))
                extensions (cdr extensions))))
    found))

(defun al-file-text (name)
  (let ((%in (open name :input)))
    (_unwinded-apply (function (lambda () (close %in)))
                     (function (lambda () (_read-nb (file-size name) %in)))
                     nil)))

;;; The forms of the source file in order, each evaluated as soon as it is
;;; read; the value of the last one.
(defun al-load-source (%path)
  (let ((%value nil))
    (fluid-let ((*load-filename* %path))
      (al-map-forms (function (lambda (%form) (setq %value (eval %form))))
                    (al-file-text %path)))
    %value))

(defun al-compiled-file-p (path)
  (let ((ext (filename-extension path))) (and ext (string-equal ext ".fsl"))))

(defun al-load-file (%path)
  (if (al-compiled-file-p %path) (load %path) (al-load-source %path)))

(al-defun "LOAD" (%name &rest %onfailure)
  (al-check-string %name)
  (if (cdr %onfailure) (_msg-err "too many arguments"))
  (let ((%path (al-find-load-file %name)))
    (cond ((not (and %path (file-readable-p %path)))
           (if %onfailure (al-load-failure (car %onfailure)) (_msg-err "LOAD failed:" %name)))
          ((not %onfailure) (al-load-file %path))
          (t (let* ((%failed (list 'failed))
                    (%value (fluid-let ((_%sys-error-hook% 'error-keep-quietly))
                              (_protected-apply %failed (function al-load-file) (list %path)))))
               (if (eq %value %failed) (al-load-failure (car %onfailure)) %value))))))

;;; The value of a failed load: ONFAILURE, or its value when it is a
;;; function.
(defun al-load-failure (%onfailure)
  (if (and (not (symbolp %onfailure)) (or (callable-p %onfailure) (al-list-function %onfailure)))
      (funcall %onfailure)
    %onfailure))

;;; ---- commands ------------------------------------------------------------------

(defun al-command-symbol (name)
  (find-symbol (strcat "C:" (al-check-string name)) :autolisp))

(defun al-command-function (name)
  (let ((sym (al-command-symbol name)))
    (and sym (boundp sym)
         (let ((f (symbol-value sym)))
           (and (or (callable-p f) (al-list-function f)) f)))))

(defun al-command-names ()
  (let ((names nil))
    (mapatoms (function (lambda (sym)
                (let ((name (symbol-name sym)))
                  (if (and (> (string-length name) 2)
                           (string-equal (substr name 0 2) "C:")
                           (al-command-function (substr name 2)))
                      (setq names (cons (substr name 2) names))))))
              :autolisp)
    (sort names (function string<))))

;;; The stub of a command that AUTOLOAD declared: loads the file, then runs
;;; the command's new definition.
(defun al-autoload-command (%file %name)
  (let* ((%sym (al-symbol (strcat "C:" %name)))
         (%stub (symbol-value %sym)))
    (al-load %file)
    (if (eq (symbol-value %sym) %stub)
        (_msg-err "autoload did not define:" %sym)
      (funcall (symbol-value %sym)))))

(al-defun "AUTOLOAD" (file names)
  (al-check-string file)
  (mapc (function (lambda (name)
          (al-define (strcat "C:" (al-check-string name))
                     (list 'lambda nil (list 'al-autoload-command file name)))))
        (al-check-list names))
  nil)
