; Vector fill and access.
(defvar v (make-array 100000 :initial-element 0))
(defvar k 0)
(defvar i 0)
(loop while (< k 20) do
  (fill v k)
  (setq i 0)
  (loop while (< i 100000) do (setf (aref v i) (+ (aref v i) 1)) (setq i (+ i 1)))
  (setq k (+ k 1)))
