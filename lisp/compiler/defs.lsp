;;; Definition forms, and the non-local exits that run through the kernel's
;;; context functions.
;;;
;;; A compiled definition stores its value as the interpreted form does:
;;; through the redefinition check, with the same flags afterwards, and
;;; answers the defined symbol.

;;; Forms the compiler leaves to the interpreter at run time: the form
;;; itself, evaluated where it stands (it holds no variables).
(defun cmp-eval-at-run-time (x fn tail)
  (cmp-emit fn (list (quote pushlit) (list (quote quote) x)))
  (cmp-emit fn (quote (linkcall 1 eval 1)))
  (cmp-finish fn tail))

(defun cmp-flags-call (sym flags function fn)
  (cmp-emit fn (list (quote pushlit) (list (quote quote) sym)))
  (cmp-constant flags fn)
  (cmp-emit fn (list (quote callsymdrop) 2 (list (quote quote) function))))

;;; (defun name params body...) and (defmacro ...): the function (for a
;;; macro (macro . function)) stored into name, which is left protected and
;;; not declared, as defun leaves it.
(defun cmp-definition (x fn env tail macro)
  (let ((name (cadr x)))
    (cond ((consp name) (cmp-eval-at-run-time x fn tail))
          ((not (and name (symbolp name))) (cmp-error "bad function/macro name:" name))
          (t (if (not (consp (cddr x))) (cmp-error "invalid argument list:" x))
             (if (not (cdddr x)) (cmp-error "too few arguments" x))
             (if macro (cmp-emit fn (quote (pushlit (quote macro)))))
             (cmp-push-named-function (cons (quote lambda) (cons name (cddr x))) fn env name
                                      (if macro nil name))
             (if macro (cmp-emit fn (quote (cons))))
             (cmp-emit fn (list (quote defconst) (list (quote quote) name)))
             (cmp-flags-call name 2 (quote _symbol-flags-clear) fn)
             (cmp-constant name fn)
             (cmp-finish fn tail)))))

(cmp-define-form (quote defun)
  (function (lambda (x fn env tail) (cmp-definition x fn env tail nil))))

(cmp-define-form (quote defmacro)
  (function (lambda (x fn env tail) (cmp-definition x fn env tail t))))

;;; (defvar s [value [doc]]), defparameter, defconstant: the value, when
;;; given, is stored whether or not s had one; s becomes declared, and
;;; protected unless by defvar.  From here on the file binds s dynamically.
(defun cmp-variable-definition (x fn env tail protected)
  (let ((sym (cmp-check-variable (cadr x)))
        (rest (cddr x)))
    (cmp-check-list rest "variable definition")
    (if (and (cdr rest) (not (stringp (cadr rest)))) (cmp-error "bad argument type: stringp" (cadr rest)))
    (if (cddr rest) (cmp-error "too many arguments" x))
    (cmp-declare-special sym)
    (if rest
        (progn (cmp-form (car rest) fn env nil)
               (cmp-emit fn (list (if protected (quote defconst) (quote defvar)) (list (quote quote) sym))))
      (cmp-flags-call sym (if protected 3 2) (quote _symbol-flags-add) fn)
      (if (not protected) (cmp-flags-call sym 1 (quote _symbol-flags-clear) fn)))
    (cmp-constant sym fn)
    (cmp-finish fn tail)))

(cmp-define-form (quote defvar)
  (function (lambda (x fn env tail) (cmp-variable-definition x fn env tail nil))))

(cmp-define-form (quote defparameter)
  (function (lambda (x fn env tail) (cmp-variable-definition x fn env tail t))))

(cmp-define-form (quote defconstant)
  (function (lambda (x fn env tail)
    (if (not (cddr x)) (cmp-error "too few arguments" x))
    (cmp-variable-definition x fn env tail t))))

(cmp-define-form (quote deftype)
  (function (lambda (x fn env tail) (cmp-eval-at-run-time x fn tail))))

;;; ---- non-local exits ---------------------------------------------------------

;;; Pushes the closure of (lambda () body...).
(defun cmp-push-body-function (body fn env)
  (cmp-push-function (cons (quote lambda) (cons nil body)) fn env nil))

;;; (catch tag body...): the body runs in a catch context of the tag.
(cmp-define-form (quote catch)
  (function (lambda (x fn env tail)
    (if (not (cdr x)) (cmp-error "wrong number of operands:" x))
    (cmp-form (cadr x) fn env nil)
    (cmp-push-body-function (cddr x) fn env)
    (cmp-emit fn (quote (pushnil)))
    (cmp-emit fn (quote (linkcall 3 _catched-apply 1)))
    (cmp-finish fn tail))))

;;; (unwind-protect form cleanup...): the cleanup runs however form is left.
(cmp-define-form (quote unwind-protect)
  (function (lambda (x fn env tail)
    (if (not (cdr x)) (cmp-error "wrong number of operands:" x))
    (cmp-push-body-function (cddr x) fn env)
    (cmp-push-body-function (list (cadr x)) fn env)
    (cmp-emit fn (quote (pushnil)))
    (cmp-emit fn (quote (linkcall 3 _unwinded-apply 1)))
    (cmp-finish fn tail))))
