;;; The host's command line: the external functions through which fesk's
;;; command line reaches Lisp.  fesk invokes them by name with string
;;; arguments; each answers the host a list (STATUS TEXT ERRORS):
;;;
;;;   (0 TEXT "")       done; TEXT is the printed value ("" for none)
;;;   (1 PROMPT MESSAGE) the expression is not complete: PROMPT is the
;;;                     reader's continuation prompt, MESSAGE what the
;;;                     reader says if no more input comes
;;;   (2 "" ERRORS)     an error ended the evaluation
;;;   (3 "" "")         no such command
;;;
;;; ERRORS is what was written on *error-output* meanwhile ("; error:
;;; MESSAGE" and whatever else the error system writes): the host writes it
;;; on its error channel, after the program's own output, which is flushed
;;; before the answer.
;;;
;;;   fesk-eval TEXT          AutoLISP expressions, read by as:read,
;;;                           evaluated in order; the last value printed as
;;;                           AutoLISP prints it
;;;   fesk-eval-kernel TEXT   the same in the kernel's dialect: its reader,
;;;                           prin1
;;;   fesk-command NAME       runs the command NAME (the function of C:NAME)
;;;   fesk-load FILE          AutoLISP's LOAD of FILE
;;;   fesk-compile COMPILER OUTPUT KEY SOURCE...
;;;                           compiles AutoLISP sources (OUTPUT and KEY ""
;;;                           for none), loading the compiler from COMPILER
;;;                           first when it is not loaded
;;;   fesk-cases FILE...      runs AutoLISP case files
;;;
;;; The functions behind them (cmdline-eval ...) answer the list itself, so
;;; that they can be tried without a host.  AutoLISP is evaluated, printed
;;; and its commands run as the AutoLISP layer's command line does
;;; (al-eval, al-value-string, al-command-function).

;;; ---- reading --------------------------------------------------------------------

;;; The AutoLISP reader: as:read; where the bridge has none (the kernel
;;; shell), the kernel's reader interning into the AutoLISP package.
(defun cmdline-autolisp-reader ()
  (if (al-reader-p) 'as:read 'cmdline-kernel-read-autolisp))

(defun cmdline-kernel-read-autolisp (%stream %eof-error %eof)
  (let ((%package (_in-package :autolisp)))
    (unwind-protect (read %stream %eof-error %eof)
      (_in-package %package))))

;;; The forms of text, read with reader: (0 FORMS), (1 PROMPT MESSAGE) when
;;; the text ends inside a form, or (2 MESSAGE) for a malformed text.
(defun cmdline-read-forms (%text %reader)
  (let* ((%stream (make-string-input-stream %text))
         (%eof (list 'eof))
         (%forms nil)
         (%failed (list 'failed))
         (%result (let ((_%sys-error-hook% 'error-keep-quietly))
                    (_protected-apply %failed
                                      #'(lambda ()
                                          (let ((%form nil))
                                            (while (not (eq (setq %form (funcall %reader %stream nil %eof)) %eof))
                                              (push %form %forms))))
                                      nil))))
    (cond ((not (eq %result %failed)) (list 0 (reverse %forms)))
          ((cmdline-open-prompt) (list 1 (cmdline-open-prompt) *last-error*))
          (t (list 2 *last-error*)))))

;;; The continuation prompt after a text that ended inside a form, or nil.
(defun cmdline-open-prompt ()
  (and (callable-p '_as:reader-prompt) (_as:reader-prompt)))

;;; ---- evaluating ----------------------------------------------------------------

;;; Calls thunk with *error-output* collected: (OK VALUE ERRORS), OK nil when
;;; an error ended it.  The error is reported as the error system reports
;;; it (the hook installed, *ERROR* ...), only into the collected text.
(defun cmdline-protected (%thunk)
  (let* ((%errors (make-string-output-stream))
         (%failed (list 'failed))
         (%value (let ((*error-output* %errors))
                   (_protected-apply %failed %thunk nil))))
    (resetio)
    (list (not (eq %value %failed)) %value (get-output-stream-string %errors))))

;;; The answer of an evaluation of forms, each by evaluator, whose last
;;; value printer prints.
(defun cmdline-evaluate (%forms %evaluator %printer)
  (let ((%outcome (cmdline-protected
                   #'(lambda ()
                       (let ((%value nil))
                         (dolist (%form %forms) (setq %value (funcall %evaluator %form)))
                         (funcall %printer %value))))))
    (if (car %outcome)
        (list 0 (cadr %outcome) (caddr %outcome))
      (list 2 "" (caddr %outcome)))))

;;; The answer for a text that does not read: its error reported as an
;;; error of the evaluation.
(defun cmdline-read-failure (%message)
  (list 2 "" (caddr (cmdline-protected #'(lambda () (error %message))))))

(defun cmdline-eval-with (%text %reader %evaluator %printer)
  (let ((%read (cmdline-read-forms %text %reader)))
    (case (car %read)
      (0 (cmdline-evaluate (cadr %read) %evaluator %printer))
      (1 %read)
      (t (cmdline-read-failure (cadr %read))))))

(defun cmdline-eval (text)
  (cmdline-eval-with text (cmdline-autolisp-reader) 'al-eval 'al-value-string))

(defun cmdline-eval-kernel (text)
  (cmdline-eval-with text 'read 'eval 'prin1-to-string))

;;; ---- commands, loading, compiling, cases ---------------------------------------

;;; A command runs as a call of its function, as the command line runs it.
(defun cmdline-run-command (%function) (al-apply-at-top %function nil))

(defun cmdline-command (name)
  (let ((%function (al-command-function name)))
    (if %function
        (cmdline-evaluate (list %function) 'cmdline-run-command 'al-value-string)
      (list 3 "" ""))))

;;; A result without a value to show: (0 "" ERRORS) or (2 "" ERRORS).
(defun cmdline-quietly (%thunk)
  (let ((%outcome (cmdline-protected %thunk)))
    (list (if (car %outcome) 0 2) "" (caddr %outcome))))

(defun cmdline-load (file)
  (cmdline-quietly #'(lambda () (funcall (intern "LOAD" :autolisp) file))))

(defun cmdline-compile (compiler output key &rest sources)
  (cmdline-quietly
   #'(lambda ()
       (unless (callable-p 'compile-command) (load compiler))
       (or (fluid-let ((*cmp-source-reader* 'al-read-lowered))
             (compile-command sources (cmdline-given output) (cmdline-given key)))
           (_protected-context-restore)))))

(defun cmdline-given (text) (if (equal text "") nil text))

(defun cmdline-cases (&rest files)
  (cmdline-quietly
   #'(lambda ()
       (or (_run-case-files files (cmdline-autolisp-reader) 'al-value-string 'al-eval)
           (_protected-context-restore)))))

;;; ---- the external functions ----------------------------------------------------

;;; Calls function with the invocation's arguments and answers its list.
;;; A host call cancelled while it runs (a GET function whose input ended,
;;; Ctrl-C at a prompt) is the error "Function cancelled", which the
;;; program's *ERROR* sees and the command line reports, rather than a
;;; quiet end of the invocation.
(defun cmdline-caller (%function %name)
  (cmdline-answer (let ((%extern-cancel-tag% nil)) (apply %function (lads-getargs)))))

(defun cmdline-answer (%answer)
  (lads-retval (resval->lresb %answer)))

;;; Declared when the host loads the drawing (ARQ-XLOAD!), the first moment
;;; the host can hear of them.
(defun cmdline-declare ()
  (extern-define "fesk-eval" 'cmdline-eval 'cmdline-caller)
  (extern-define "fesk-eval-kernel" 'cmdline-eval-kernel 'cmdline-caller)
  (extern-define "fesk-command" 'cmdline-command 'cmdline-caller)
  (extern-define "fesk-load" 'cmdline-load 'cmdline-caller)
  (extern-define "fesk-compile" 'cmdline-compile 'cmdline-caller)
  (extern-define "fesk-cases" 'cmdline-cases 'cmdline-caller))

(pushnew 'cmdline-declare *xload-hooks*)
