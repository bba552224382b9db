; List processing in the kernel's own dialect: building, searching,
; association lists, sorting and property lists.  Run it with
;   tools/run examples/lists.lsp
; (the kernel alone has no quote character: (quote x) is written out).

(defun range (n)
  ; The list (0 1 ... n-1), built from the end.
  (let ((l nil))
    (while (> n 0) (setq n (- n 1)) (setq l (cons n l)))
    l))

(defun squares (l) (mapcar (function (lambda (x) (* x x))) l))

(defun count-if-odd (l)
  (let ((n 0))
    (while l (if (= (rem (car l) 2) 1) (setq n (+ n 1))) (setq l (cdr l)))
    n))

(setq numbers (range 10))
(print (squares numbers))
(print (count-if-odd numbers))
(print (reverse numbers))
(print (sort (list 5 3 9 1 7) (function <)))

; An association list of words and their lengths.
(setq words (list "alpha" "be" "gamma" "delta" "pi"))
(setq lengths (mapcar (function (lambda (w) (cons w (strlen w)))) words))
(print lengths)
(print (assoc "gamma" lengths))

; Property lists.
(put (quote kernel) (quote language) "Lisp")
(put (quote kernel) (quote size) (length numbers))
(print (symbol-plist (quote kernel)))
(terpri)
