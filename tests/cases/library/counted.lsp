;; Counts its loads in library-test-loads.
(setq library-test-loads (1+ library-test-loads))
(defun counted-fn () 'counted)
'counted-loaded
