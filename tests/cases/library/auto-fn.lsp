(defun auto-double (x) (* 2 x))
