;;; The host's requests and the external functions.
;;;
;;; The request loop applies a request symbol to its argument; this file
;;; gives each one its function:
;;;
;;;   (ARQ-XLOAD! nil)   declares every external function to the host, then
;;;                      runs *xload-hooks*
;;;   (ARQ-SUBR! CODE)   calls the external function of CODE
;;;   (ARQ-XUNLD! nil)   runs *xunload-hooks*
;;;   (ARQ-SAVE! nil)    runs *save-hooks*
;;;   (ARQ-END! nil)     runs *end-hooks*
;;;   (ARQ-QUIT! nil)    runs *quit-hooks*
;;;   (ARQ-ERROR! MSG)   signals MSG (a request Lisp code may post itself)
;;;
;;; A hook list holds functions of no arguments, run in order; an error in
;;; one is reported and the next one still runs.
;;;
;;; External functions: the table from code to function.  The host knows a
;;; function by a name and a code (ads-defun); when it calls one, the
;;; request ARQ-SUBR! brings the code back.
;;;
;;;   (extern-define NAME FUNCTION [CALLER])  => CODE
;;;       NAME is a string or a symbol (its name is used); a name defined
;;;       before (compared without regard to case) keeps its code and gets
;;;       the new function.  CALLER, when given, is how the function is
;;;       called (below).  Declares the function to the host when the host
;;;       link is up.
;;;   (extern-undefine NAME)   => the code it had, or nil; withdraws it from
;;;                               the host
;;;   (extern-code NAME)       => its code, or nil
;;;   (extern-function CODE)   => its function, or nil
;;;   (extern-entries)         => ((CODE NAME FUNCTION) ...), by code
;;;   (extern-declare-all)     declares every one to the host
;;;   (extern-invoke CODE)     what ARQ-SUBR! does
;;;   (defun-external NAME PARAMETERS BODY...)  => NAME
;;;       defines the function NAME and makes it the external function of
;;;       that name (its code found through the name, so that a later
;;;       redefinition of the function is what the host calls)
;;;
;;; A caller is a function of two arguments, the function and its name:
;;; it fetches the invocation's arguments, calls the function and gives the
;;; host its answer.  Without one, *extern-caller* is used; its default,
;;; extern-call-host, applies the function to the host's arguments
;;; (lads-getargs, when the host provides it) and leaves the answer to the
;;; function (the ads-ret... primitives).  A layer with its own calling
;;; convention passes its own caller to extern-define.
;;;
;;; While the function runs, a cancelled host call (_%RTCAN-hook%) ends the
;;; invocation quietly: extern-invoke then answers nil.  The output streams
;;; are flushed when the invocation ends.

(defvar *xload-hooks* nil)
(defvar *xunload-hooks* nil)
(defvar *save-hooks* nil)
(defvar *end-hooks* nil)
(defvar *quit-hooks* nil)

(defvar *extern-caller* 'extern-call-host)

;;; The table: slot CODE holds nil or the entry (NAME FUNCTION CALLER).
(defvar %extern-table% (make-vector 32))
(defvar %extern-next-code% 0)

;;; ---- requests -----------------------------------------------------------------

(defun ARQ-XLOAD! (arg)
  (extern-declare-all)
  (run-request-hooks *xload-hooks*))

(defun ARQ-SUBR! (code) (extern-invoke code))
(defun ARQ-XUNLD! (arg) (run-request-hooks *xunload-hooks*))
(defun ARQ-SAVE! (arg) (run-request-hooks *save-hooks*))
(defun ARQ-END! (arg) (run-request-hooks *end-hooks*))
(defun ARQ-QUIT! (arg) (run-request-hooks *quit-hooks*))

(defun ARQ-ERROR! (message)
  (if (stringp message) (error message) (error "request error:" message)))

;;; The parameter names keep clear of the names the hooks' code may use:
;;; interpreted, the hooks see every binding made here.
(defun run-request-hooks (%hooks)
  (dolist (%hook %hooks)
    (_protected-apply nil %hook nil))
  ;; What the hooks wrote reaches the host before the host goes on (a save
  ;; message's hooks write before the drawing is saved).
  (resetio)
  nil)

;;; ---- the table ----------------------------------------------------------------

(defun extern-name (name)
  (cond ((stringp name) name)
        ((and (symbolp name) name) (symbol-name name))
        (t (_bat-err "(or stringp symbolp):" name))))

(defun extern-entry (code)
  (and (fixnump code) (<= 0 code) (< code (vector-length %extern-table%))
       (vector-elt %extern-table% code)))

(defun extern-code (name)
  (let ((label (extern-name name))
        (code 0)
        (found nil))
    (while (and (not found) (< code %extern-next-code%))
      (let ((entry (vector-elt %extern-table% code)))
        (if (and entry (string-equal (car entry) label))
            (setq found code)
          (setq code (1+ code)))))
    found))

(defun extern-function (code)
  (cadr (extern-entry code)))

(defun extern-entries ()
  (let ((code (1- %extern-next-code%))
        (entries nil))
    (while (>= code 0)
      (let ((entry (vector-elt %extern-table% code)))
        (when entry (push (list code (car entry) (cadr entry)) entries)))
      (setq code (1- code)))
    entries))

(defun extern-new-code ()
  (let ((code %extern-next-code%))
    (when (>= code (vector-length %extern-table%))
      (setq %extern-table%
            (vector-append %extern-table% (make-vector (vector-length %extern-table%)))))
    (setq %extern-next-code% (1+ code))
    code))

(defun extern-define (name handler &optional caller)
  (let* ((label (extern-name name))
         (code (or (extern-code label) (extern-new-code))))
    (vector-elt<- %extern-table% (list label handler caller) code)
    (extern-declare label code)
    code))

(defmacro defun-external (name parameters &rest body)
  (list 'progn
        (cons 'defun (cons name (cons parameters body)))
        (list 'extern-define (list 'quote name) (list 'quote name))
        (list 'quote name)))

(defun extern-undefine (name)
  (let* ((label (extern-name name))
         (code (extern-code label)))
    (when code
      (when (host-linked-p 'ads-undef) (ads-undef (car (extern-entry code)) code))
      (vector-elt<- %extern-table% nil code))
    code))

(defun extern-declare-all ()
  (dolist (entry (extern-entries))
    (extern-declare (cadr entry) (car entry))))

;;; The host's status answer (nil for success), or nil when there is no
;;; host link to declare to.
(defun extern-declare (label code)
  (when (host-linked-p 'ads-defun) (ads-defun label code)))

;;; True when the host primitive named exists and the host link is up.
(defun host-linked-p (primitive)
  (and (callable-p primitive)
       (callable-p 'in-ads-check)
       (in-ads-check)))

;;; ---- invocation ---------------------------------------------------------------

(defun extern-invoke (%code)
  (let ((%entry (extern-entry %code)))
    (unless %entry (error "no external function for code:" %code))
    ;; What the function wrote reaches the host before the host goes on,
    ;; however the invocation ends.
    (unwind-protect
        (let ((%extern-cancel-tag% (list 'cancel)))
          (catch %extern-cancel-tag%
            (funcall (or (caddr %entry) *extern-caller*) (cadr %entry) (car %entry))))
      (resetio))))

(defun extern-call-host (%function %name)
  (apply %function (if (callable-p 'lads-getargs) (lads-getargs) nil)))
