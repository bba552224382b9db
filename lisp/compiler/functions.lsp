;;; Functions: lambda lists, the entry and return of a compiled function,
;;; nested functions and closures, the module of a unit, and `compile`.

;;; ---- lambda lists ----------------------------------------------------------------

;;; (required optional rest aux) of a lambda list, each a list of symbols
;;; (rest a list of at most one).
(defun cmp-parse-lambda-list (params)
  (let ((required nil) (optional nil) (rest nil) (aux nil) (section (quote required)) (p params))
    (while (consp p)
      (let ((e (car p)))
        (cond ((eq e (quote &optional)) (setq section (quote optional)))
              ((eq e (quote &rest))
               (if (not (and (consp (cdr p)) (symbolp (cadr p))))
                   (cmp-error "symbol missing after &rest" params))
               (setq section (quote rest)))
              ((eq e (quote &aux)) (setq section (quote aux)))
              (t (cmp-check-variable e)
                 (cond ((eq section (quote required)) (setq required (cons e required)))
                       ((eq section (quote optional)) (setq optional (cons e optional)))
                       ((eq section (quote rest))
                        (if rest (cmp-error "bad tail of lambda formal arguments list:" p))
                        (setq rest (list e)))
                       (t (setq aux (cons e aux)))))))
      (setq p (cdr p)))
    (if p (cmp-error "bad tail of lambda formal arguments list:" p))
    (list (nreverse required) (nreverse optional) rest (nreverse aux))))

;;; ---- one function --------------------------------------------------------------

;;; The parts of (lambda params body...) or (lambda name params body...).
(defun cmp-lambda-name (lam)
  (if (and (consp (cdr lam)) (cadr lam) (symbolp (cadr lam))) (cadr lam) nil))

(defun cmp-lambda-tail (lam)
  (let ((tail (if (cmp-lambda-name lam) (cddr lam) (cdr lam))))
    (if (not (consp tail)) (cmp-error "bad lambda expression:" lam))
    (if (not (listp (car tail))) (cmp-error "bad lambda list:" (car tail)))
    (cmp-check-list (cdr tail) "lambda body")
    tail))

;;; A leading string of a body is its documentation, also when it is the
;;; only form (the body then gives nil), as the interpreter takes it.
(defun cmp-strip-documentation (body)
  (if (stringp (car body)) (cdr body) body))

;;; Compiles the lambda expression lam as a new function of the unit,
;;; nested in parent (nil for none) within the scope env; answers it.
;;; name names the xsubr; self-name, when given, is the global name under
;;; which a tail call may jump back to the start.
(defun cmp-lambda (lam parent env name self-name)
  (let ((tail (cmp-lambda-tail lam))
        (fn (cmp-new-function parent name)))
    (cmp-unit-add fn)
    (let ((params (car tail))
          (body (cmp-strip-documentation (cdr tail))))
      (let ((decls (cmp-body-declarations body)))
        (if (assq (quote dynamic) decls)
            (cmp-dynamic-function fn params (cmp-strip-declarations body) env)
          (cmp-lexical-function fn params (cmp-strip-declarations body) env
                                (cmp-declared-specials decls) self-name))))
    fn))

;;; The usual function: parameters in local slots, special ones then bound
;;; dynamically from their slots.
(defun cmp-lexical-function (fn params body env local-specials self-name)
  (let ((parts (cmp-parse-lambda-list params))
        (entry (list (quote enter) 0 0 0 0))
        (specials nil)
        (scope env))
    (cmp-emit fn (list (quote :entry) (cmp-fn-label fn)))
    (cmp-emit fn entry)
    (vector-elt<- fn entry 5)
    ;; every parameter gets its slot in order: required, optional, rest, aux
    (mapc (function (lambda (sym)
            (let ((entry (cmp-lexical sym fn)))
              (if (or (cmp-special-p sym) (memq sym local-specials))
                  (setq specials (cons entry specials))
                (setq scope (cons entry scope))))))
          (append (car parts) (cadr parts) (caddr parts) (cadddr parts)))
    (mapc (function (lambda (entry)
            (cmp-emit fn (list (quote pushlit) (list (quote quote) (car entry))))
            (cmp-emit fn (list (if (> (cadddr entry) 255) (quote pushlocalw) (quote pushlocal))
                               (cadddr entry)))
            (cmp-emit fn (quote (bind 1)))
            (setq scope (cons (list (car entry) (quote :special)) scope))))
          (reverse specials))
    (setq scope (append (mapcar (function (lambda (s) (list s (quote :special)))) local-specials) scope))
    (if (and self-name (not specials) (not (cadr parts)) (not (caddr parts)) (not (cadddr parts)))
        (let ((start (cmp-new-label)))
          (cmp-emit-label fn start)
          (vector-elt<- fn (cons start (length (car parts))) 7)))
    (if specials
        (progn (cmp-progn body fn scope nil)
               (cmp-emit-unbind fn (length specials))
               (cmp-emit fn (quote (return))))
      (cmp-progn body fn scope t))
    (cmp-complete-entry fn parts)))

;;; ENTER or ENTERENV with the frame's final size, known once the body and
;;; the functions nested in it are compiled.
(defun cmp-complete-entry (fn parts)
  (let ((entry (vector-elt fn 5))
        (nreq (length (car parts)))
        (npos (+ (length (car parts)) (length (cadr parts))))
        (nloc (vector-elt fn 3)))
    (if (> npos 255) (cmp-error "too many parameters:" npos))
    (if (> nloc 32767) (cmp-error "too many local variables:" nloc))
    (rplaca entry (if (cmp-fn-env-p fn) (quote enterenv) (quote enter)))
    (rplacd entry (list (logand nloc 255) nreq npos
                        (logior (lsh (lsh nloc -8) 1) (if (caddr parts) 1 0))))))

;;; A function declared (declare (dynamic)): its parameters, and every
;;; variable its body binds, are bound dynamically, as interpreted code
;;; binds them; it keeps no locals.  A / in the list separates parameters
;;; from variables bound to nil on entry.
(defun cmp-dynamic-function (fn params body env)
  (let ((p params) (count 0) (scope env))
    (while (consp p)
      (if (not (eq (car p) (quote /)))
          (progn (cmp-check-variable (car p))
                 (setq count (1+ count) scope (cons (list (car p) (quote :special)) scope))))
      (setq p (cdr p)))
    (if p (cmp-error "bad tail of lambda formal arguments list:" p))
    (vector-elt<- fn (quote :dynamic) 5)
    (cmp-emit fn (list (quote :entry) (cmp-fn-label fn)))
    (cmp-emit fn (list (quote enterdyn) (list (quote quote) params)))
    (cmp-progn body fn scope nil)
    (cmp-emit-unbind-return fn count)))

(defun cmp-emit-unbind-return (fn n)
  (if (> n 255) (progn (cmp-emit-unbind fn (- n 255)) (setq n 255)))
  (cmp-emit fn (list (quote unbindret) n)))

;;; ---- nested functions ----------------------------------------------------------

;;; Pushes the function of the lambda expression lam defined inside fn: the
;;; xsubr itself, or a closure over the environment when it reads
;;; variables of the functions around it.
(defun cmp-push-function (lam fn env name)
  (cmp-push-named-function lam fn env (or name (cmp-lambda-name lam)) nil))

(defun cmp-push-named-function (lam fn env name self-name)
  (if (cmp-fn-dynamic-p fn) (setq env nil))
  (let ((inner (cmp-lambda lam fn env name self-name)))
    (cmp-emit fn (list (if (cmp-fn-free-p inner) (quote closure) (quote pushlit))
                       (list (quote quote) (cmp-fn-placeholder inner))))))

;;; ---- the unit's module ---------------------------------------------------------

;;; The code of every function of the unit, its first function first.
(defun cmp-unit-code ()
  (let ((code nil))
    (mapc (function (lambda (fn) (setq code (append (reverse (cmp-fn-code fn)) code))))
          *cmp-unit*)
    code))

;;; Compiles (lambda () forms...) as the first function of a new unit,
;;; or the lambda expression lam; answers the unit's functions, first first.
(defun cmp-compile-unit (lam name self-name)
  (fluid-let ((*cmp-unit* nil))
    (cmp-lambda lam nil nil name self-name)
    (reverse *cmp-unit*)))

;;; The module of the unit's functions, with (fn . xsubr) for each; the
;;; literal slots standing for functions hold their xsubrs.
(defun cmp-link-unit (fns)
  (fluid-let ((*cmp-unit* (reverse fns)))
    (let ((pairs (cmp-assemble-unit fns)))
      (let ((m (xsubr-module (cdar pairs))))
        (mapc (function (lambda (pair)
                (let ((slot (cmp-literal-slot m (cmp-fn-placeholder (car pair)))))
                  (if slot (module-lit-elt<- m (cdr pair) slot)))))
              pairs)
        pairs))))

;;; The unit assembled: (fn . xsubr) for each function, the xsubr named
;;; by the function's name.
(defun cmp-assemble-unit (fns)
  (mapcar (function (lambda (fn x) (cons fn (make-xsubr (xsubr-module x) (xsubr-offs x) (cmp-fn-name fn)))))
          fns (assemble-functions (cmp-unit-code))))

;;; The slot of the literal x in module m, or nil.
(defun cmp-literal-slot (m x)
  (vector-position x (module-lit-vector m)))

;;; ---- compile ---------------------------------------------------------------------

;;; (compile name [definition]) compiles the function or macro that name
;;; holds (or definition, then stored in name) and answers name;
;;; (compile lambda-expression) answers the compiled function.
(defun compile (x &optional definition)
  (fluid-let ((*compile-time* t))
    (cond ((and (consp x) (eq (car x) (quote lambda)))
           (cmp-compile-lambda x (cmp-lambda-name x) nil))
          ((and x (symbolp x))
           (let ((def (or definition (if (boundp x) (symbol-value x) nil))))
             (cond ((and (consp def) (eq (car def) (quote lambda)))
                    (cmp-store-definition x (cmp-compile-lambda def x x)))
                   ((and (consp def) (eq (car def) (quote macro)) (consp (cdr def))
                         (eq (cadr def) (quote lambda)))
                    (cmp-store-definition x (cons (quote macro) (cmp-compile-lambda (cdr def) x nil))))
                   ((or (xsubrp def) (and (consp def) (eq (car def) (quote macro)) (xsubrp (cdr def))))
                    (if definition (cmp-store-definition x def))
                    x)
                   (t (cmp-error "no lambda expression to compile:" x)))))
          (t (cmp-error "bad function name:" x)))))

(defun cmp-compile-lambda (lam name self-name)
  (cdar (cmp-link-unit (cmp-compile-unit lam name self-name))))

;;; Stores a compiled definition as defun does: name protected afterwards.
(defun cmp-store-definition (name value)
  (_unprotect name)
  (set name value)
  (_protect name)
  name)
