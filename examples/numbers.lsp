; A little numeric work: integer recursion, reals, and 32-bit wrapping.

(defun fact (n) (if (< n 2) 1 (* n (fact (- n 1)))))
(defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
(defun newton-sqrt (x)
  ; Square root by Newton's method, to a relative error of 1e-12.
  (let ((g (/ x 2.0)))
    (while (> (abs (- (* g g) x)) (* x 1e-12)) (setq g (/ (+ g (/ x g)) 2.0)))
    g))

(print (fact 10))
(print (fib 20))
(print (newton-sqrt 2.0))
(print (SQRT 2.0))
(print (* PI 2))
(print (+ most-positive-fixnum 1))   ; integers wrap at 32 bits
(print (FTOA (/ 1.0 3.0)))
(terpri)
