; Reads every form of readprint.data.
(with-temp-buffer
  (insert-file-contents "readprint.data")
  (goto-char (point-min))
  (condition-case nil
      (while t (read (current-buffer)))
    (end-of-file nil)))
