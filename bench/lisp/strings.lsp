; String concatenation and searching on long strings.
(defun grow (n)
  (let ((s ""))
    (while (> n 0) (setq s (strcat s "abcdefghij")) (setq n (- n 1)))
    s))
(setq big (strcat (grow 5000) "needle"))
(setq i 0)
(while (< i 200) (string-search "needle" big) (setq i (+ i 1)))
