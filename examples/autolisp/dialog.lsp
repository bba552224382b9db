;;; A dialog in AutoLISP: LAYERSET asks for a layer's name, linetype,
;;; state and colour in the dialogs of dialog.dcl, keeps the choices
;;; consistent while the user changes them, and prints what was chosen.
;;; With a display fesk shows the dialogs as windows:
;;;     cd examples/autolisp && ../../build/fesk -l dialog.lsp -e "(c:layerset)"

(setq *layers* '("0" "walls" "doors" "windows" "furniture"))
(setq *linetypes* '("Continuous" "Dashed" "Hidden" "Center"))

;;; The colour's swatch and its number, as the slider sets them.
(defun show-colour (colour)
  (set_tile "colour_text" (strcat "Colour " (itoa colour)))
  (start_image "swatch")
  (fill_image 0 0 (dimx_tile "swatch") (dimy_tile "swatch") colour)
  (end_image))

;;; A click on the swatch: the next colour.
(defun next-colour ()
  (setq *colour* (1+ (rem *colour* 255)))
  (set_tile "colour" (itoa *colour*))
  (show-colour *colour*))

;;; Refuses a name already taken, on the error line.
(defun check-name (name)
  (if (member name *layers*)
    (progn (set_tile "error" (strcat "Layer " name " exists already")) nil)
    (progn (set_tile "error" "") t)))

;;; OK: the choices kept, when the name is free.
(defun accept (/ name)
  (setq name (get_tile "name"))
  (if (check-name name)
    (progn
      (setq *choice* (list name (nth (atoi (get_tile "linetype")) *linetypes*) (get_tile "state")
                           *colour* *description*))
      (done_dialog 1))))

(defun describe ()
  (new_dialog "description" *dcl*)
  (set_tile "text" *description*)
  (action_tile "accept" "(setq *description* (get_tile \"text\")) (done_dialog 1)")
  (start_dialog))

(defun c:layerset (/ status)
  (setq *dcl* (load_dialog "dialog.dcl") *description* "" *colour* 1)
  (new_dialog "layer_settings" *dcl*)
  (start_list "layers") (foreach l *layers* (add_list l)) (end_list)
  (start_list "linetype") (foreach l *linetypes* (add_list l)) (end_list)
  (set_tile "linetype" "0")
  (show-colour 1)
  (action_tile "name" "(check-name $value)")
  (action_tile "layers" "(set_tile \"name\" (strcat (nth (atoi $value) *layers*) \"-2\"))")
  (action_tile "colour" "(setq *colour* (atoi $value)) (show-colour *colour*)")
  (action_tile "swatch" "(next-colour)")
  (action_tile "frozen" "(mode_tile \"locked\" (if (= $value \"1\") 1 0))")
  (action_tile "describe" "(describe)")
  (action_tile "accept" "(accept)")
  (setq status (start_dialog))
  (unload_dialog *dcl*)
  (if (= status 1)
    (princ (strcat "\nLayer " (car *choice*) ": " (cadr *choice*) ", " (caddr *choice*)
                   ", colour " (itoa (cadddr *choice*)) ", \"" (last *choice*) "\""))
    (princ "\nCancelled"))
  (princ))
