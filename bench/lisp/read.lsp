; Reads every form of readprint.data.
(setq eof (make-symbol "eof"))
(setq in (open "readprint.data" :INPUT))
(while (not (eq (read in nil eof) eof)))
