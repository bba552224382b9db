;;; Unit formatting through the host: 10^5 distances written with RTOS in
;;; each of the five modes in turn and read back with DISTOF; (run) answers
;;; the sum of what was read as text, the one line fesk -e prints.  No
;;; twins: the other systems have no RTOS.

(defun units-work (n / i total mode)
  (setq i 0 total 0.0)
  (repeat n
    (setq mode (1+ (rem i 5)))
    (setq total (+ total (distof (rtos (* i 0.37) mode 4) mode)))
    (setq i (1+ i)))
  total)

(defun run () (rtos (units-work 100000) 2 2))
