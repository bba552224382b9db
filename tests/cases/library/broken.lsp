;; Loads one definition, then fails.
(defun broken-fn () 'broken)
(car 'broken)
(defun after-broken () 'never)
