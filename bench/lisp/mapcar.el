; mapcar over 10^6 elements.
(defun range (n) (let ((l nil)) (while (> n 0) (setq n (- n 1)) (setq l (cons n l))) l))
(setq l (range 1000000))
(length (mapcar (function 1+) l))
