; Reads every form of readprint.data and prints it to /dev/null.
(defvar eof (make-symbol "eof"))
(with-open-file (in "readprint.data")
  (with-open-file (out "/dev/null" :direction :output :if-exists :append)
    (loop for x = (read in nil eof) until (eq x eof) do (prin1 x out))))
