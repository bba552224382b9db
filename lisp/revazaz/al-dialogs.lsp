;;; The AutoLISP dialog functions and the callback manager.
;;;
;;; The bridge's primitives keep the open dialogs and talk to the host;
;;; here they get their AutoLISP names, DIMX_TILE and DIMY_TILE take the
;;; two halves of a tile's packed size, and the callback manager runs a
;;; tile's action when the host reports the user acted on it.
;;;
;;;   (al-dialog-callback PACKET TILE-P)
;;;       PACKET is (KEY VALUE CLIENT-DATA REASON X Y); TILE-P is T for the
;;;       callback of a tile that ACTION_TILE gave an action, nil for the
;;;       dialog's default callback.  The action runs with $KEY, $VALUE,
;;;       $DATA, $REASON, $X and $Y bound to the packet's parts.
;;;
;;; An action is AutoLISP text, read and evaluated expression by expression
;;; as a loaded file is; Lisp code that puts a function in an entry's
;;; action list has it called with no arguments.  The default callback runs
;;; the tile's own action from its DCL ("action" attribute) when it has one,
;;; else the dialog's default action.  An error in an action is reported as
;;; any AutoLISP error; it then ends the dialogs, and START_DIALOG's caller
;;; unwinds.

;;; The entry of the dialog the callback belongs to: the one whose handle
;;; the bridge put into _%ads-dlg-handle%, else the newest.
(defun al-dialog-entry ()
  (let ((%entries _%ads-dlg-info%) (%found nil))
    (while (and (consp %entries) (null %found))
      (let ((%entry (car %entries)))
        (if (and (consp %entry) (consp (car %entry)) (equal (caar %entry) _%ads-dlg-handle%))
            (setq %found %entry)))
      (setq %entries (cdr %entries)))
    (or %found (car _%ads-dlg-info%))))

;;; The action for the tile key: the newest ACTION_TILE pair for a tile's
;;; own callback; the DCL action or the default action for the default one.
(defun al-dialog-action (entry key tile-p)
  (cond ((not (consp entry)) nil)
        (tile-p (cdr (assoc key (nth 2 entry))))
        (t (let ((%own (al-dcl-tile-action key)))
             (if (and (stringp %own) (> (string-length %own) 0)) %own (nth 3 entry))))))

(defun al-dcl-tile-action (key)
  (if (al-native-p 'GET_ATTR) (GET_ATTR key "action")))

(defun al-run-dialog-action (%action)
  (cond ((stringp %action) (al-map-forms (function eval) %action))
        ((callable-p %action) (funcall %action))))

(defun al-dialog-callback (%packet %tile-p)
  (let ((%action (al-dialog-action (al-dialog-entry) (car %packet) %tile-p)))
    (if %action
        (fluid-let ((#@"$KEY" (nth 0 %packet)) (#@"$VALUE" (nth 1 %packet)) (#@"$DATA" (nth 2 %packet))
                    (#@"$REASON" (nth 3 %packet)) (#@"$X" (nth 4 %packet)) (#@"$Y" (nth 5 %packet)))
          (al-run-dialog-action %action)))
    nil))

;;; A tile's size as the bridge packs it: height * 65536 + width, in 32
;;; bits (a height from 32768 up makes it negative).
(defun al-size-width (size) (logand size 65535))
(defun al-size-height (size) (logand (ash size -16) 65535))

(if (al-native-p 'START_DIALOG)
    (progn
      (al-bind-natives
       '(("LOAD_DIALOG" . "LOAD_DIALOG") ("UNLOAD_DIALOG" . "UNLOAD_DIALOG") ("NEW_DIALOG" . "NEW_DIALOG")
         ("START_DIALOG" . "START_DIALOG") ("DONE_DIALOG" . "DONE_DIALOG") ("TERM_DIALOG" . "TERM_DIALOG")
         ("ACTION_TILE" . "ACTION_TILE") ("MODE_TILE" . "MODE_TILE") ("GET_ATTR" . "GET_ATTR")
         ("GET_TILE" . "GET_TILE") ("SET_TILE" . "SET_TILE") ("START_LIST" . "START_LIST")
         ("ADD_LIST" . "ADD_LIST") ("END_LIST" . "END_LIST") ("START_IMAGE" . "START_IMAGE")
         ("VECTOR_IMAGE" . "VECTOR_IMAGE") ("FILL_IMAGE" . "FILL_IMAGE") ("SLIDE_IMAGE" . "SLIDE_IMAGE")
         ("END_IMAGE" . "END_IMAGE") ("CLIENT_DATA_TILE" . "CLIENT_DATA_TILE")))

      (al-defun "DIMX_TILE" (key)
        (let ((size (ads_dimensions_tile key))) (if size (al-size-width size))))
      (al-defun "DIMY_TILE" (key)
        (let ((size (ads_dimensions_tile key))) (if size (al-size-height size))))

      (setq _%ads-dlg-cb-hook% 'al-dialog-callback)))
