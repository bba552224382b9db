; String processing: splitting words, case, counting and substitution.

(defun split-words (s)
  ; The blank-separated words of s, in order.
  (let ((words nil) (start 0) (i 0) (n (strlen s)))
    (while (< i n)
      (if (= (char s i) 32)
          (progn
            (if (> i start) (setq words (cons (substr s start (- i start)) words)))
            (setq start (+ i 1))))
      (setq i (+ i 1)))
    (if (> n start) (setq words (cons (substr s start (- n start)) words)))
    (reverse words)))

(setq text "the quick brown fox jumps over the lazy dog")
(setq words (split-words text))
(print words)
(print (length words))
(print (mapcar (function string-upcase) words))
(print (mapcar (function string-capitalize) words))
(print (string-count (char "o" 0) text))   ; how many times the letter o occurs
(print (string-subst "cat" "dog" text))
(print (string-search "fox" text))
(print (strcat (car words) "-" (car (last words))))
(terpri)
