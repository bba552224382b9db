; Real arithmetic in a loop (double floats, as the other programs have).
(defvar x 0d0)
(defvar i 0)
(loop while (< i 1000000) do (setq x (+ (* x 0.5d0) 1.25d0)) (setq i (+ i 1)))
x
