; Vector fill and access.
(setq v (make-vector 100000 0))
(setq k 0)
(while (< k 20)
  (vector-fill v k)
  (setq i 0)
  (while (< i 100000) (vector-elt<- v (+ (vector-elt v i) 1) i) (setq i (+ i 1)))
  (setq k (+ k 1)))
