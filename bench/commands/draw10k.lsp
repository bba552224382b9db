;;; 10,000 lines drawn through COMMAND, then taken back with one UNDO;
;;; prints the number of entities drawn.
(defun draw10k (/ i n)
  (setvar "CMDECHO" 0)
  (command "UNDO" "Mark")
  (setq i 0)
  (repeat 10000
    (command "LINE" (list i 0) (list i 1) "")
    (setq i (1+ i)))
  (setq n (sslength (ssget "X")))
  (command "UNDO" "Back")
  n)
