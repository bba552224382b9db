;;; AutoLISP's unit and wild-card functions: RTOS, DISTOF, ANGTOS, ANGTOF
;;; and WCMATCH are the bridge's primitives over the host's unit services
;;; (the drawing's units, its zero suppression and angle base), bound under
;;; their AutoLISP names (CVUNIT is bound with the geometry functions, in
;;; al-commands.lsp).  Nothing is bound when the bridge is not there.

(al-bind-natives
 '(("RTOS" . "RTOS") ("DISTOF" . "DISTOF") ("ANGTOS" . "ANGTOS") ("ANGTOF" . "ANGTOF")
   ("WCMATCH" . "WCMATCH")))
