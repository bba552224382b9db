;;; The AutoLISP command, system variable, geometry, graphics and user
;;; input functions.  The bridge's primitives do the work; the functions
;;; here take AutoLISP's arguments (lists rather than result-buffer
;;; chains) and give AutoLISP's answers.  Nothing is bound when the bridge
;;; is not there.
;;;
;;; What the program printed before a request that lets the host write on
;;; the command line (a prompt, a command's own text) goes out first, so
;;; that the texts keep their order.

;;; The primitives that already take AutoLISP's arguments and give its
;;; answers, each under its AutoLISP name.
(al-bind-natives
 '(("GETVAR" . "GETVAR") ("SETVAR" . "SETVAR") ("TRANS" . "TRANS") ("OSNAP" . "OSNAP")
   ("DISTANCE" . "DISTANCE") ("ANGLE" . "ANGLE") ("POLAR" . "POLAR") ("INTERS" . "INTERS")
   ("CVUNIT" . "CVUNIT") ("REDRAW" . "REDRAW") ("GRDRAW" . "GRDRAW") ("GRTEXT" . "GRTEXT")
   ("INITGET" . "INITGET")))

;;; The bridge's hook for a command item the host refuses, bound around the
;;; items of VL-CMDF: declared here too, so that the file binds it
;;; dynamically wherever it is compiled.
(defvar _%ads-cmd-error-hook%)

;;; PAUSE: the command item that lets the user answer the command itself.
(al-define "PAUSE" "\\")

(if (al-native-p 'ads-cmd)
    (progn
      ;;; (COMMAND item ...): the items sent in order; nil.
      (al-defun "COMMAND" (&rest items)
        (force-output)
        (apply 'ads-cmd items)
        nil)

      ;;; (VL-CMDF item ...): the items are checked before any is sent;
      ;;; T when the host took every one, else nil.
      (al-defun "VL-CMDF" (&rest items)
        (if (member nil (mapcar 'al-command-item-p items))
            nil
          (let ((%al-cmdf-failed% nil))
            (force-output)
            (let ((_%ads-cmd-error-hook% #'(lambda (item) (setq %al-cmdf-failed% t))))
              (apply 'ads-cmd items))
            (not %al-cmdf-failed%))))

      ;;; (GRVECS vectors [matrix]): the colours and end points of the
      ;;; vectors to draw; nil.
      (al-defun "GRVECS" (vectors &optional matrix)
        (if matrix
            (ads-grvecs (reslist->lresb vectors) matrix)
          (ads-grvecs (reslist->lresb vectors))))

      ;;; (TEXTBOX entity-list): the corners of the box around the text.
      (al-defun "TEXTBOX" (data)
        (ads-textbox (entlist->lresb data)))

      (al-defun "MENUCMD" (command)
        (ads-menucmd command))

      ;;; The requests that prompt on the command line.
      (al-defun "GETINT" (&rest args) (force-output) (apply 'GETINT args))
      (al-defun "GETREAL" (&rest args) (force-output) (apply 'GETREAL args))
      (al-defun "GETSTRING" (&rest args) (force-output) (apply 'GETSTRING args))
      (al-defun "GETKWORD" (&rest args) (force-output) (apply 'GETKWORD args))
      (al-defun "GETPOINT" (&rest args) (force-output) (apply 'GETPOINT args))
      (al-defun "GETCORNER" (&rest args) (force-output) (apply 'GETCORNER args))
      (al-defun "GETDIST" (&rest args) (force-output) (apply 'GETDIST args))
      (al-defun "GETANGLE" (&rest args) (force-output) (apply 'GETANGLE args))
      (al-defun "GETORIENT" (&rest args) (force-output) (apply 'GETORIENT args))
      (al-defun "GRREAD" (&rest args) (force-output) (apply 'GRREAD args))))

;;; What a command item may be: what ads-cmd sends.
(defun al-command-item-p (x)
  (or (null x) (numberp x) (stringp x) (consp x)
      (and (lentityp x) (lentity-live-p x)) (and (lselsetp x) (lselset-live-p x))))
