;;; Variables: which are lexical and which special, and the code that reads
;;; and sets them.
;;;
;;; The scope is a list, innermost first, of entries
;;;   (symbol :lexical fn slot)   a local slot of the function fn
;;;   (symbol :special)           a dynamic binding made in the scope
;;; A symbol without an entry is a global (or special) variable.
;;;
;;; A lexical variable read by a function nested in its own is found in
;;; the environment frames: each function called inside a closure pushes
;;; exactly one frame at its entry, so the depth of a variable is the
;;; number of function levels between the reader and the owner.

;;; Whether binding sym makes a dynamic binding: a symbol declared by
;;; defvar, defparameter or defconstant (or by the file being compiled).
(defun cmp-special-p (sym)
  (or (memq sym *cmp-file-specials*)
      (/= 0 (logand (_symbol-flags sym) 2))))

(defun cmp-declare-special (sym)
  (if (not (memq sym *cmp-file-specials*))
      (setq *cmp-file-specials* (cons sym *cmp-file-specials*))))

(defun cmp-check-variable (sym)
  (if (or (not (symbolp sym)) (null-or-t-p sym) (keywordp sym))
      (cmp-error "not a variable name:" sym))
  sym)

(defun null-or-t-p (sym) (or (eq sym nil) (eq sym t)))

(defun cmp-lexical-entry (sym env)
  (let ((entry (assq sym env)))
    (if (and entry (eq (cadr entry) (quote :lexical))) entry nil)))

;;; A new lexical variable of fn in a new slot: the scope entry.
(defun cmp-lexical (sym fn)
  (list sym (quote :lexical) fn (cmp-new-slot fn)))

;;; The number of function levels from fn out to owner; every function on
;;; the way reads through its closure environment, and owner keeps its
;;; locals in an environment frame.
(defun cmp-depth-to (fn owner)
  (let ((depth 0))
    (while (not (eq fn owner))
      (vector-elt<- fn t 8)
      (setq fn (cmp-fn-parent fn) depth (1+ depth)))
    (vector-elt<- owner t 4)
    depth))

(defun cmp-check-env-index (entry)
  (if (> (cadddr entry) 255)
      (cmp-error "too many local variables for a closure to reach:" (car entry))))

;;; Pushes the value of the variable sym.
(defun cmp-var-ref (sym fn env)
  (let ((entry (cmp-lexical-entry sym env)))
    (cond ((null-entry-p entry)
           (cond ((eq sym nil) (cmp-emit fn (quote (pushnil))))
                 ((eq sym t) (cmp-emit fn (quote (pusht))))
                 (t (cmp-emit fn (list (quote pushgval) (list (quote quote) sym))))))
          ((eq (caddr entry) fn)
           (cmp-emit fn (list (if (> (cadddr entry) 255) (quote pushlocalw) (quote pushlocal))
                              (cadddr entry))))
          (t (cmp-check-env-index entry)
             (cmp-emit fn (list (quote pushevar) (cmp-depth-to fn (caddr entry)) (cadddr entry)))))))

(defun null-entry-p (entry) (not entry))

;;; Pops the top of the stack into the variable sym.
(defun cmp-var-set (sym fn env)
  (let ((entry (cmp-lexical-entry sym env)))
    (cond ((null-entry-p entry)
           (cmp-emit fn (list (quote setgval) (list (quote quote) (cmp-check-variable sym)))))
          ((eq (caddr entry) fn)
           (cmp-emit fn (list (if (> (cadddr entry) 255) (quote setlocalw) (quote setlocal))
                              (cadddr entry))))
          (t (cmp-check-env-index entry)
             (cmp-emit fn (list (quote setevar) (cmp-depth-to fn (caddr entry)) (cadddr entry)))))))

;;; Pushes the location of the variable sym: the symbol for a global or
;;; special variable, a location in the environment frame for a lexical one
;;; (which is then kept in such a frame).
(defun cmp-var-location (sym fn env)
  (let ((entry (cmp-lexical-entry sym env)))
    (if (null-entry-p entry)
        (cmp-emit fn (list (quote pushlit) (list (quote quote) sym)))
      (cmp-check-env-index entry)
      (cmp-emit fn (list (quote pushevarloc) (cmp-depth-to fn (caddr entry)) (cadddr entry))))))
