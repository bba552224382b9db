;;; The AutoLISP entity, table, dictionary, extended-data and selection-set
;;; functions.  The bridge's primitives do the work; the functions here only
;;; take AutoLISP's arguments (entity lists rather than result-buffer
;;; chains, SSGET's points and filter in any of its forms) and give
;;; AutoLISP's answers.  Nothing is bound when the bridge is not there.

(defun al-bind-natives (names)
  (mapc (function (lambda (name)
                    (let ((sym (find-symbol (car name) :oxa)))
                      (if (and sym (al-native-p sym)) (al-define (cdr name) (symbol-value sym))))))
        names))

;;; The primitives that already take AutoLISP's arguments and give its
;;; answers, each under its AutoLISP name.  SNVALID stays the library's
;;; own, which needs no host.
(al-bind-natives
 '(("ENTGET" . "ENTGET") ("ENTNEXT" . "ENTNEXT") ("ENTLAST" . "ENTLAST") ("ENTDEL" . "ENTDEL")
   ("ENTUPD" . "ENTUPD") ("HANDENT" . "HANDENT") ("ENTSEL" . "ENTSEL") ("NENTSEL" . "NENTSEL")
   ("NENTSELP" . "NENTSELP") ("XDROOM" . "XDROOM") ("XDSIZE" . "XDSIZE")
   ("SSADD" . "SSADD") ("SSDEL" . "SSDEL") ("SSLENGTH" . "SSLENGTH") ("SSMEMB" . "SSMEMB")
   ("SSNAME" . "SSNAME") ("ads-ssgetfirst" . "SSGETFIRST") ("REGAPP" . "REGAPP")
   ("ads-tblnext" . "TBLNEXT") ("ads-tblsearch" . "TBLSEARCH") ("ads-tblobjname" . "TBLOBJNAME")
   ("ads-namedobjdict" . "NAMEDOBJDICT") ("ads-dictsearch" . "DICTSEARCH") ("ads-dictnext" . "DICTNEXT")
   ("ADS-DICTADD" . "DICTADD") ("ADS-DICTREMOVE" . "DICTREMOVE") ("ADS-DICTRENAME" . "DICTRENAME")
   ("ads-getcname" . "GETCNAME") ("ads-help" . "HELP")
   ("ads-setfunhelp" . "SETFUNHELP")))

(if (al-native-p 'ads-ssget)
    (progn
      ;;; (ENTMAKE [list]), (ENTMOD list): the list on success, else nil
      ;;; (ENTMAKE answers a keyword typed while it ran).
      (al-defun "ENTMAKE" (&rest data)
        (if (null data)
            (ads-entmake)
          (let ((answer (ads-entmake (entlist->lresb (car data)))))
            (if (lresbp answer) (car data) answer))))

      (al-defun "ENTMAKEX" (&rest data)
        (if data (ADS-ENTMAKEX (entlist->lresb (car data))) (ADS-ENTMAKEX)))

      (al-defun "ENTMOD" (data)
        (if (ads-entmod (entlist->lresb data)) data))

      ;;; (SSGET [mode] [point1 [point2]] [points] [filter]): the modes
      ;;; that take a list of points take it first; otherwise the first
      ;;; arguments are the points, and a list that is no point is the
      ;;; filter.
      (al-defun "SSGET" (&rest args)
        (let ((mode nil) (point1 nil) (point2 nil) (filter nil))
          (if (stringp (car args)) (setq mode (car args) args (cdr args)))
          (if (and mode (al-ssget-points-mode-p mode))
              (setq point1 (car args) filter (cadr args))
            (mapc (function (lambda (arg)
                              (cond ((and (consp arg) (not (pointp arg))) (setq filter arg))
                                    ((null point1) (setq point1 arg))
                                    (t (setq point2 arg)))))
                  args))
          (ads-ssget mode point1 point2 (if filter (entlist->lresb filter)))))

      ;;; (SSNAMEX set [index]): one list per member, (METHOD ENTITY ...),
      ;;; rebuilt from the host's list brackets.
      (al-defun "SSNAMEX" (set &optional index)
        (al-nest-brackets (ads-ssnamex set index)))

      ;;; (SSSETFIRST gripped [picked]): the two sets on success.  Without
      ;;; any set there is nothing to pass.
      (al-defun "SSSETFIRST" (gripped &optional picked)
        (let ((sets (remove nil (list gripped picked))))
          (if (and sets (apply 'ADS-SSSETFIRST sets)) (list gripped picked))))

      (al-defun "SETVIEW" (view &optional viewport)
        (if (ADS-SETVIEW (entlist->lresb view) (if viewport viewport 0)) view))

      (al-defun "TABLET" (&rest args)
        (ADS-TABLET (reslist->lresb args)))))

;;; A chain result whose lists came as :LB ... :LE keywords, with the
;;; lists made again: (:LB 1 2 :LE :LB 3 :LE) gives ((1 2) (3)).
(defun al-nest-brackets (items)
  (let ((done nil) (outer nil))
    (dolist (item items)
      (cond ((eq item :lb) (setq outer (cons done outer) done nil))
            ((eq item :le) (setq done (cons (reverse done) (car outer)) outer (cdr outer)))
            (t (setq done (cons item done)))))
    (reverse done)))

;;; The modes whose first argument is a list of points.
(defun al-ssget-points-mode-p (mode)
  (member (string-upcase (al-ssget-bare-mode mode)) '("WP" "CP" "F")))

;;; A mode without the leading "_" of an untranslated name.
(defun al-ssget-bare-mode (mode)
  (if (and (> (string-length mode) 0) (= (char mode 0) 95)) (substr mode 1) mode))
