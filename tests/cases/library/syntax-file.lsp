;; The read macros read from a file stream, where the character after a
;; comma is put back by moving the stream's position.
(setq syntax-file-value
      (let ((x 1) (y '(2 3)))
        `(a ,x ,@y ,.y #'car (,x . ,x) `(b ,,x))))
