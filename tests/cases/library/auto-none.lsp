;; Defines nothing.
(setq auto-none-loaded t)
