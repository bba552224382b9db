;;; Places: setf and the macros that update a place (push, pushnew, pop,
;;; incf, decf).
;;;
;;; A place is a variable or a call form (F OBJECT ARG...).  Storing into a
;;; call form calls F's setter, the symbol F<- (make-setter-name), with the
;;; object first, the new value second and the other arguments after it:
;;; the order of the kernel's setters and of (defun (setf F) ...).  A few
;;; getters store through other functions: car and cdr (setcar, setcdr),
;;; the c...r compositions, nth (nth<- takes the value last), symbol-value
;;; (set).  A form whose operator is a macro is expanded first.
;;;
;;; An update macro evaluates each subform of the place once, left to
;;; right, before the new value; a subform that is a symbol or a constant
;;; is used as it is.

;;; The expansion of a place: (TEMPS ACCESS PREFIX SUFFIX), where TEMPS are
;;; let bindings to make first, ACCESS reads the place, and the form
;;; (PREFIX... VALUE SUFFIX...) stores VALUE into it.
(defun place-expand (place)
  (cond ((and (symbolp place) place) (list nil place (list 'setq place) nil))
        ((not (consp place)) (error "bad place:" place))
        ((place-cxr-p (car place)) (place-expand (place-cxr-split place)))
        ((macro-function (car place)) (place-expand (macroexpand-1 place)))
        (t (place-expand-call place))))

(defun place-expand-call (place)
  (unless (consp (cdr place)) (error "bad place:" place))
  (let* ((temps nil)
         (args (mapcar #'(lambda (form)
                           (if (place-simple-p form)
                               form
                             (let ((temp (gensym)))
                               (setq temps (cons (list temp form) temps))
                               temp)))
                       (cdr place)))
         (access (cons (car place) args)))
    (cons (reverse temps) (cons access (place-store (car place) args)))))

;;; (PREFIX SUFFIX) of the store form of a call place with these arguments.
(defun place-store (getter args)
  (case getter
    (car (list (cons 'setcar args) nil))
    (cdr (list (cons 'setcdr args) nil))
    (nth (list (cons 'nth<- args) nil))
    (symbol-value (list (cons 'set args) nil))
    (t (list (list (make-setter-name getter) (car args)) (cdr args)))))

(defun place-simple-p (form)
  (or (atom form) (eq (car form) 'quote)))

;;; c[ad]{2,4}r: the compositions the kernel defines beside car and cdr.
(defun place-cxr-p (name)
  (and (symbolp name)
       (let ((s (symbol-name name)))
         (and (<= 4 (string-length s) 6)
              (string-equal (string-subseq s 0 1) "c")
              (string-equal (string-subseq s (1- (string-length s))) "r")
              (place-ad-p (string-subseq s 1 (1- (string-length s))))))))

(defun place-ad-p (letters)
  (let ((i 0) (good t))
    (while (and good (< i (string-length letters)))
      (setq good (memq (string-elt letters i) '(97 100 65 68))
            i (1+ i)))
    good))

;;; (cadr x) as (car (cdr x)): the first letter is the outermost access.
(defun place-cxr-split (place)
  (let ((s (symbol-name (car place))))
    (list (if (memq (string-elt s 1) '(97 65)) 'car 'cdr)
          (list (intern (string-append "c" (string-subseq s 2))) (cadr place)))))

;;; The form that stores value into the expanded place.
(defun place-store-form (expansion value)
  (append (caddr expansion) (list value) (cadddr expansion)))

;;; The expansion's store of (OPERATOR ACCESS ARG...) wrapped in its temps.
(defun place-update (place operator args)
  (let ((expansion (place-expand place)))
    (place-wrap expansion
                (place-store-form expansion (cons operator (cons (cadr expansion) args))))))

(defun place-wrap (expansion form)
  (if (car expansion) `(let* ,(car expansion) ,form) form))

;;; ---- the macros ---------------------------------------------------------------

;;; (setf PLACE VALUE ...): stores each value in turn; the last value.
(defmacro setf (&rest pairs)
  (let ((stores nil))
    (while pairs
      (unless (cdr pairs) (error "odd number of arguments to setf:" (car pairs)))
      (setq stores (cons (setf-one (car pairs) (cadr pairs)) stores)
            pairs (cddr pairs)))
    (if (cdr stores) `(progn ,@(reverse stores)) (car stores))))

(defun setf-one (place value)
  (let ((expansion (place-expand place)))
    (place-wrap expansion (place-store-form expansion value))))

(defmacro incf (place &optional delta)
  (if delta (place-update place '+ (list delta)) (place-update place '1+ nil)))

(defmacro decf (place &optional delta)
  (if delta (place-update place '- (list delta)) (place-update place '1- nil)))

;;; (push ITEM PLACE): the item is evaluated before the place.
(defmacro push (item place)
  (let ((expansion (place-expand place))
        (value (gensym)))
    `(let* ((,value ,item) ,@(car expansion))
       ,(place-store-form expansion `(cons ,value ,(cadr expansion))))))

;;; (pushnew ITEM PLACE): push unless the item is in the list already (eq).
(defmacro pushnew (item place)
  (let ((expansion (place-expand place))
        (value (gensym)))
    `(let* ((,value ,item) ,@(car expansion))
       ,(place-store-form expansion `(adjoin ,value ,(cadr expansion))))))

;;; (pop PLACE): the first element of the list in the place, which is left
;;; holding the rest.
(defmacro pop (place)
  (let ((expansion (place-expand place))
        (cell (gensym)))
    `(let* (,@(car expansion) (,cell ,(cadr expansion)))
       ,(place-store-form expansion `(cdr ,cell))
       (car ,cell))))

;;; ---- setters of the library's own getters ---------------------------------------

(defun (setf first) (value cell) (setcar cell value))
(defun (setf second) (value cell) (setcar (cdr cell) value))
(defun (setf third) (value cell) (setcar (cddr cell) value))
(defun (setf rest) (value cell) (setcdr cell value))
