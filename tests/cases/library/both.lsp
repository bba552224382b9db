(setq which-file "lsp")
