;;; Reader syntax of the run-time library: the quote character, backquote
;;; with comma and comma-at, and #' for function.
;;;
;;;   'X        reads as (quote X)
;;;   #'X       reads as (function X)
;;;   `X        reads as the code that builds X, where ,Y inside X stands
;;;             for the value of Y and ,@Y (or ,.Y) splices the list value
;;;             of Y into the list around it
;;;
;;; Backquote is expanded when it is read, innermost first: a backquote
;;; nested inside another reads as its construction code, in which the
;;; commas that belong to the outer one are still marked, so the outer
;;; expansion evaluates them.  Code read with backquote therefore needs no
;;; macro at run time, and compiled files do not depend on this file.
;;;
;;; A comma outside every backquote is an error when it is read.  Inside a
;;; backquoted list, the dotted tail (a . ,b) reads as the list
;;; (a unquote b); the expansion takes a list whose tail starts with the
;;; symbol unquote that way, so a literal template (a unquote b) means
;;; (a . ,b) too.
;;;
;;; This file is written without the syntax it defines: it is loaded into a
;;; kernel that has none of it yet.

;;; The number of backquotes around the text being read, less the commas
;;; inside them: a comma read at depth 0 has no backquote to belong to.
(defvar %backquote-depth% 0)

;;; ---- quote and function ---------------------------------------------------

(defun read-quote (stream code)
  (list (quote quote) (read stream t nil t)))

;;; A dispatch macro is called with the count of "#3'" when one is given;
;;; it has no meaning here.
(defun read-function-quote (stream code &optional count)
  (list (quote function) (read stream t nil t)))

;;; ---- backquote and comma --------------------------------------------------

(defun read-backquote (stream code)
  (bq-expand (let ((%backquote-depth% (1+ %backquote-depth%)))
               (read stream t nil t))))

(defun read-comma (stream code)
  (if (<= %backquote-depth% 0) (_msg-err "comma outside backquote on input"))
  (let ((marker (read-comma-kind stream))
        (%backquote-depth% (1- %backquote-depth%)))
    (list marker (read stream t nil t))))

;;; The marker of the comma just read: unquote-splicing after "@" or ".",
;;; which are taken; unquote otherwise, with the character after the comma
;;; left unread (the stream goes back to where it was).
(defun read-comma-kind (stream)
  (let ((start (_istream-position stream))
        (c (read-char stream)))
    (cond ((eq c 64) (quote unquote-splicing))
          ((eq c 46) (quote unquote-splicing))
          (t (if c (_istream-position<- stream start))
             (quote unquote)))))

;;; ---- backquote expansion --------------------------------------------------

;;; True when x is the two-element form (MARKER y).
(defun bq-form-p (x marker)
  (and (consp x) (eq (car x) marker) (consp (cdr x)) (not (cddr x))))

(defun bq-comma-p (x)
  (or (bq-form-p x (quote unquote)) (bq-form-p x (quote unquote-splicing))))

;;; True when nothing in x is evaluated: x is its own expansion.
(defun bq-static-p (x)
  (cond ((vectorp x) (bq-static-p (vector->list x)))
        ((atom x) t)
        ((bq-comma-p x) nil)
        (t (and (bq-static-p (car x)) (bq-static-p (cdr x))))))

(defun bq-constant (x)
  (if (or (not x) (eq x t) (numberp x) (stringp x))
      x
    (list (quote quote) x)))

;;; The code that builds x.
(defun bq-expand (x)
  (cond ((bq-static-p x) (bq-constant x))
        ((vectorp x) (list (quote list->vector) (bq-expand (vector->list x))))
        ((bq-form-p x (quote unquote)) (car (cdr x)))
        ((bq-form-p x (quote unquote-splicing))
         (_msg-err "comma-at not inside a list on input:" (car (cdr x))))
        (t (bq-expand-list x))))

;;; A list is built from segments joined with append: each spliced value
;;; is one, and each run of other elements is a (list ...) of their
;;; expansions.  A tail that is not a list of elements (an atom, or a
;;; comma form in dotted position) ends the last segment.
(defun bq-expand-list (x)
  (let ((segments nil)
        (items nil))
    (while (and (consp x) (not (bq-comma-p x)))
      (if (bq-form-p (car x) (quote unquote-splicing))
          (setq segments (cons (car (cdr (car x))) (bq-flush items segments))
                items nil)
        (setq items (cons (bq-expand (car x)) items)))
      (setq x (cdr x)))
    (bq-combine items segments (if x (bq-expand x)))))

(defun bq-flush (items segments)
  (if items (cons (cons (quote list) (reverse items)) segments) segments))

;;; items: expansions of the last run of elements, last first; segments:
;;; the segments before them, last first; tail: the code of the tail or nil.
(defun bq-combine (items segments tail)
  (let ((final (cond ((not items) tail)
                     ((not tail) (cons (quote list) (reverse items)))
                     (t (cons (quote list*) (reverse (cons tail items)))))))
    (if final (setq segments (cons final segments)))
    (bq-join (car segments) (cdr segments))))

;;; Joins the segments before result (last first) to it: runs of
;;; elements go in front with list*, spliced values with append.
(defun bq-join (result segments)
  (while segments
    (setq result (bq-join-one (car segments) result)
          segments (cdr segments)))
  result)

(defun bq-join-one (segment result)
  (cond ((not (bq-operator-p segment (quote list)))
         (if (bq-operator-p result (quote append))
             (cons (quote append) (cons segment (cdr result)))
           (list (quote append) segment result)))
        ((bq-operator-p result (quote list))
         (cons (quote list) (append (cdr segment) (cdr result))))
        ((bq-operator-p result (quote list*))
         (cons (quote list*) (append (cdr segment) (cdr result))))
        (t (cons (quote list*) (append (cdr segment) (list result))))))

;;; True when x is a call of operator made by this expansion.
(defun bq-operator-p (x operator)
  (and (consp x) (eq (car x) operator)))

;;; ---- installation ---------------------------------------------------------

(eval-when (compile load eval)
  (set-macro-character 39 (quote read-quote))
  (set-macro-character 39 (quote read-function-quote) t)
  (set-macro-character 96 (quote read-backquote))
  (set-macro-character 44 (quote read-comma)))
