;;; AutoLISP's unit and wild-card functions: RTOS, DISTOF, ANGTOS, ANGTOF,
;;; CVUNIT and WCMATCH are the bridge's primitives over the host's unit
;;; services (the drawing's units, its zero suppression and angle base),
;;; bound under their AutoLISP names.  Nothing is bound when the bridge is
;;; not there.

(al-bind-natives
 '(("RTOS" . "RTOS") ("DISTOF" . "DISTOF") ("ANGTOS" . "ANGTOS") ("ANGTOF" . "ANGTOF")
   ("CVUNIT" . "CVUNIT") ("WCMATCH" . "WCMATCH")))
