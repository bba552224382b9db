; Real arithmetic in a loop.
(setq x 0.0)
(setq i 0)
(while (< i 1000000) (setq x (+ (* x 0.5) 1.25)) (setq i (+ i 1)))
x
