; Reads every form of readprint.data and prints it into a buffer.
(with-temp-buffer
  (insert-file-contents "readprint.data")
  (goto-char (point-min))
  (let ((out (get-buffer-create "out")))
    (condition-case nil
        (while t (prin1 (read (current-buffer)) out))
      (end-of-file nil))))
