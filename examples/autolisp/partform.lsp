;;; A dialog in AutoLISP: PARTFORM asks for a part's name and size in a
;;; form (partform.dcl, found on the support path) with an edit box, a
;;; list and OK/Cancel, and prints what the user chose.  OK checks the
;;; form and keeps the dialog open, with a message on its error line,
;;; until both are given.

(setq *sizes* '("M4" "M5" "M6" "M8" "M10" "M12"))

;;; The size of the list's value ("3"), or nil for none chosen.
(defun size-of (value)
  (if (and value (/= value "")) (nth (atoi value) *sizes*)))

(defun show-choice ()
  (set_tile "chosen" (strcat "Chosen: " (if (size-of (get_tile "sizes")) (size-of (get_tile "sizes")) "no size yet"))))

;;; OK: the form's values kept, or the dialog left open with the reason.
(defun accept-form ()
  (setq part-name (get_tile "name") part-size (size-of (get_tile "sizes")))
  (cond ((= part-name "") (set_tile "error" "Give the part a name."))
        ((null part-size) (set_tile "error" "Choose a size."))
        (t (done_dialog 1))))

(defun c:partform (/ id status part-name part-size)
  (if (< (setq id (load_dialog "partform")) 0)
    (princ "\npartform.dcl not found on the support path.")
    (progn
      (new_dialog "partform" id)
      (start_list "sizes")
      (mapcar 'add_list *sizes*)
      (end_list)
      (set_tile "name" "hex bolt")
      (show-choice)
      (action_tile "sizes" "(show-choice) (set_tile \"error\" \"\") (if (= $reason 4) (accept-form))")
      (action_tile "name" "(set_tile \"error\" \"\")")
      (action_tile "accept" "(accept-form)")
      (action_tile "help" "(set_tile \"error\" \"Type a name, pick a size, then OK.\")")
      (setq status (start_dialog))
      (unload_dialog id)
      (if (= status 1)
        (princ (strcat "\nOrdered: " part-name ", size " part-size "."))
        (princ "\nNothing ordered."))))
  (princ))
