;;; The macros and small functions a Lisp programmer expects and the kernel
;;; leaves out: conditionals, sequencing, binding, iteration, non-local
;;; exits over the kernel's context functions, and a few list functions.
;;;
;;; Every macro here expands into the kernel's special forms and functions,
;;; so code that uses them runs the same interpreted and compiled.  Names
;;; a macro introduces into the code it writes are gensyms, so that they
;;; never meet a variable of the code around it (interpreted binding is
;;; dynamic: a named helper variable would be seen by every function the
;;; body calls).  For the same reason no variable in the library takes the
;;; name of a function: with one namespace, a parameter named list would
;;; hide the function list from everything called while it is bound.

;;; ---- small functions ---------------------------------------------------------

(defun null (object) (not object))

;;; Numbers of the same type and value are eql; other objects only when eq.
(defun eql (a b) (or (eq a b) (and (numberp a) (equal a b))))

(defun first (list) (car list))
(defun second (list) (car (cdr list)))
(defun third (list) (car (cddr list)))
(defun rest (list) (cdr list))
(defun copy-list (list) (append list nil))

;;; (error MESSAGE OBJECT...) signals MESSAGE followed by the objects, each
;;; after a blank, as the kernel's own errors are composed.
(defun error (message &rest objects)
  (apply _msg-err (cons message objects)))

;;; ---- macro expansion -----------------------------------------------------------

;;; The macro that the operator of form names, or nil.
(defun macro-function (name)
  (and (symbolp name) name
       (let ((definition (symbol-value name)))
         (and (consp definition) (eq (car definition) 'macro) definition))))

(defun macroexpand-1 (form)
  (let ((macro (and (consp form) (macro-function (car form)))))
    (if macro (apply (cdr macro) (cdr form)) form)))

(defun macroexpand (form)
  (let ((expansion (macroexpand-1 form)))
    (while (not (eq expansion form))
      (setq form expansion
            expansion (macroexpand-1 form)))
    expansion))

;;; ---- conditionals and sequencing -------------------------------------------------

(defmacro when (test &rest body)
  `(if ,test (progn ,@body)))

(defmacro unless (test &rest body)
  `(if ,test nil ,@body))

;;; Declarations at the head of a body: the compiler reads and removes
;;; them; interpreted, where every binding is dynamic anyway, they are
;;; evaluated as forms and must do nothing.
(defmacro declare (&rest forms) nil)

(defmacro prog1 (form &rest forms)
  (let ((value (gensym)))
    `(let ((,value ,form)) ,@forms ,value)))

(defmacro prog2 (form1 form2 &rest forms)
  `(progn ,form1 (prog1 ,form2 ,@forms)))

;;; (case KEY (KEYS FORM...)... [(t FORM...)]): KEYS is one key or a list of
;;; keys, compared with eql; t or otherwise in the last clause matches any
;;; key.  A clause without forms gives nil.
(defmacro case (key &rest clauses)
  (let ((value (gensym)))
    `(let ((,value ,key))
       (cond ,@(mapcar #'(lambda (clause) (case-clause value clause)) clauses)))))

(defun case-clause (value clause)
  (unless (consp clause) (error "bad case clause:" clause))
  (let ((keys (car clause))
        (body (or (cdr clause) '(nil))))
    (cond ((memq keys '(t otherwise)) `(t ,@body))
          ((not keys) `(nil))
          ((atom keys) `(,(case-key-test value keys) ,@body))
          (t `((or ,@(mapcar #'(lambda (k) (case-key-test value k)) keys)) ,@body)))))

;;; Symbols and small integers compare with eq; other keys need eql.
(defun case-key-test (value key)
  (if (or (symbolp key) (shortnump key))
      `(eq ,value ',key)
    `(eql ,value ',key)))

;;; ---- binding ---------------------------------------------------------------------

(defmacro let* (bindings &rest body)
  (if (and (consp bindings) (cdr bindings))
      `(let (,(car bindings)) (let* ,(cdr bindings) ,@body))
    `(let ,bindings ,@body)))

;;; (psetq VAR FORM ...) evaluates every FORM before it assigns any VAR.
(defmacro psetq (&rest pairs)
  (let ((temps nil)
        (stores nil))
    (while pairs
      (unless (cdr pairs) (error "odd number of arguments to psetq:" (car pairs)))
      (let ((temp (gensym)))
        (setq temps (cons (list temp (cadr pairs)) temps)
              stores (cons temp (cons (car pairs) stores))))
      (setq pairs (cddr pairs)))
    `(let ,(reverse temps) (setq ,@(reverse stores)) nil)))

;;; ---- iteration ---------------------------------------------------------------------

;;; (dolist (VAR LIST [RESULT]) BODY...): BODY for each element of LIST
;;; with VAR bound to it; then RESULT, with VAR bound to nil.
(defmacro dolist (clause &rest body)
  (iteration-clause-check 'dolist clause)
  (let ((tail (gensym))
        (var (car clause)))
    `(let ((,tail ,(cadr clause)) (,var nil))
       (while ,tail
         (setq ,var (car ,tail))
         ,@body
         (setq ,tail (cdr ,tail)))
       ,@(when (cddr clause) `((setq ,var nil) ,@(cddr clause))))))

;;; (dotimes (VAR COUNT [RESULT]) BODY...): BODY with VAR bound to 0, 1, ...
;;; COUNT - 1; then RESULT, with VAR bound to COUNT.
(defmacro dotimes (clause &rest body)
  (iteration-clause-check 'dotimes clause)
  (let ((limit (gensym))
        (var (car clause)))
    `(let ((,limit ,(cadr clause)) (,var 0))
       (while (< ,var ,limit)
         ,@body
         (setq ,var (1+ ,var)))
       ,@(cddr clause))))

(defun iteration-clause-check (name clause)
  (unless (and (consp clause) (symbolp (car clause)) (car clause) (consp (cdr clause)))
    (error "bad iteration clause:" (list name clause))))

;;; (do ((VAR INIT [STEP])...) (END-TEST RESULT...) BODY...): the variables
;;; are bound in parallel and stepped in parallel after each run of BODY;
;;; the loop ends when END-TEST gives non-nil, with the value of RESULT.
(defmacro do (vars end &rest body)
  (unless (consp end) (error "bad do end clause:" end))
  `(let ,(mapcar #'do-binding vars)
     (while (not ,(car end))
       ,@body
       (psetq ,@(do-steps vars)))
     ,@(cdr end)))

(defun do-binding (var)
  (if (consp var) (list (car var) (cadr var)) var))

(defun do-steps (vars)
  (mapcan #'(lambda (var) (if (and (consp var) (cddr var)) (list (car var) (caddr var)))) vars))

;;; ---- non-local exits ---------------------------------------------------------------

;;; (catch TAG BODY...): BODY's value, or the value thrown to TAG.
(defmacro catch (tag &rest body)
  `(_catched-apply ,tag #'(lambda () ,@body) nil))

;;; (unwind-protect FORM CLEANUP...): FORM's value; CLEANUP runs however
;;; FORM is left.
(defmacro unwind-protect (form &rest cleanup)
  `(_unwinded-apply #'(lambda () ,@cleanup) #'(lambda () ,form) nil))

;;; (ignore-errors BODY...): BODY's value, or nil when an error ends it.
;;; The error is not reported; its message is kept in *last-error*.
(defmacro ignore-errors (&rest body)
  `(let ((_%sys-error-hook% 'error-keep-quietly))
     (_protected-apply nil #'(lambda () ,@body) nil)))

;;; The message of the last error the library's hooks saw.
(defvar *last-error* nil)

(defun error-keep-quietly (message)
  (setq *last-error* message)
  nil)
