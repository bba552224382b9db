(setq lowerfeat-loaded t)
