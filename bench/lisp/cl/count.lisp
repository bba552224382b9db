; A counting loop of 10^7 steps.
(defun count-to (n) (let ((i 0)) (loop while (< i n) do (setq i (1+ i))) i))
(count-to 10000000)
