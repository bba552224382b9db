; The start-up library that the build packs into revazaz.arx as the
; container entry "REVAZAZ" (kind 1212), which the module loads when the
; host starts it.  The compiled run-time library takes its place once the
; compiler exists; until then this text is loaded as it is.
(setq *startup-library* "revazaz.lsp")
