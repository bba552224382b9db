; A counting loop of 10^7 steps: the interpreter's loop overhead.
(defun count-to (n) (let ((i 0)) (while (< i n) (setq i (1+ i))) i))
(count-to 10000000)
