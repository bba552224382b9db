; mapcar over 10^6 elements.
(defun range (n) (let ((l nil)) (loop while (> n 0) do (setq n (- n 1)) (setq l (cons n l))) l))
(defvar l (range 1000000))
(length (mapcar (function 1+) l))
