;;; trace and untrace: entry and result lines for the calls of named
;;; functions, through the kernel's traced flag and trace switch.
;;;
;;;   (trace NAME...)     marks the functions; answers every traced name
;;;   (untrace NAME...)   unmarks them; with no name, every traced one
;;;
;;; The trace switch costs a frame on the trace stack for every call: trace
;;; turns it on when it is off, and untrace turns it off again once no
;;; function is traced, unless it was on before trace turned it on.  The
;;; lines go to *trace-output*.

(defvar *traced-functions* nil)

;;; The symbol flag that asks for entry and result lines.
(defvar %traced-flag% 8)

;;; True while the switch is on because trace turned it on.
(defvar %trace-switched-on% nil)

(defmacro trace (&rest names) `(trace-functions ',names))
(defmacro untrace (&rest names) `(untrace-functions ',names))

(defun trace-functions (names)
  (dolist (name names)
    (unless (and (symbolp name) name) (_bat-err "symbolp" name))
    (_symbol-flags-add name %traced-flag%)
    (pushnew name *traced-functions*))
  (when (and *traced-functions* (not (_sys-trace t)))
    (setq %trace-switched-on% t))
  *traced-functions*)

(defun untrace-functions (names)
  (let ((gone (or names *traced-functions*)))
    (dolist (name gone)
      (unless (and (symbolp name) name) (_bat-err "symbolp" name))
      (_symbol-flags-clear name %traced-flag%)
      (setq *traced-functions* (remq name *traced-functions*)))
    (when (and %trace-switched-on% (not *traced-functions*))
      (_sys-trace nil)
      (setq %trace-switched-on% nil))
    gone))
