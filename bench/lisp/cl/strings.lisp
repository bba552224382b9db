; String concatenation and searching on long strings.
(defun grow (n)
  (let ((s ""))
    (loop while (> n 0) do (setq s (concatenate 'string s "abcdefghij")) (setq n (- n 1)))
    s))
(defvar big (concatenate 'string (grow 5000) "needle"))
(defvar i 0)
(loop while (< i 200) do (search "needle" big) (setq i (+ i 1)))
