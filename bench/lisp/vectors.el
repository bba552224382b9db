; Vector fill and access.
(setq v (make-vector 100000 0))
(setq k 0)
(while (< k 20)
  (fillarray v k)
  (setq i 0)
  (while (< i 100000) (aset v i (+ (aref v i) 1)) (setq i (+ i 1)))
  (setq k (+ k 1)))
