; Reads every form of readprint.data and prints it to /dev/null.
(setq eof (make-symbol "eof"))
(setq in (open "readprint.data" :INPUT))
(setq out (open "/dev/null" :OUTPUT))
(while (not (eq (setq x (read in nil eof)) eof)) (prin1 x out))
(close out)
