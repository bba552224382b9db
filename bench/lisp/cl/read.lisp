; Reads every form of readprint.data.
(defvar eof (make-symbol "eof"))
(with-open-file (in "readprint.data")
  (loop until (eq (read in nil eof) eof)))
