;;; eglot_client.el --- drives `tessaly lsp' from Emacs's eglot, in batch mode  -*- lexical-binding: t -*-
;; The environment says what to do: TESSALY (the program), LSP_LIB (the library path), LSP_FILE
;; (the file to open), LSP_ARG (the title of the code action to apply at "TStringList"), LSP_OUT
;; (where the titles offered go). The file is saved with the action applied.
(require 'eglot)
(require 'cl-lib)

(defvar tessaly-ready nil "Set once the server says its identifier index is read.")
(cl-defmethod eglot-handle-notification :after
  (_server (_method (eql window/logMessage)) &key _type _message)
  (setq tessaly-ready t))

(setq eglot-server-programs
      `((pascal-mode . (,(getenv "TESSALY") "lsp"
                        :initializationOptions (:libraryPath ,(getenv "LSP_LIB"))))))
(setq eglot-sync-connect t)

(find-file (getenv "LSP_FILE"))
(pascal-mode)
(apply #'eglot (eglot--guess-contact))
(let ((waited 0))
  (while (and (not (eglot-current-server)) (< waited 300))
    (accept-process-output nil 0.1)
    (setq waited (1+ waited))))
(let ((server (or (eglot-current-server) (error "no server")))
      (waited 0))
  (while (and (not tessaly-ready) (< waited 300))
    (accept-process-output nil 0.1)
    (setq waited (1+ waited)))
  (goto-char (point-min))
  (search-forward "TStringList")
  (backward-char 2)
  (let* ((pos (eglot--pos-to-lsp-position))
         (actions (jsonrpc-request server :textDocument/codeAction
                                   `(:textDocument ,(eglot--TextDocumentIdentifier)
                                     :range (:start ,pos :end ,pos)
                                     :context (:diagnostics [])))))
    (with-temp-file (getenv "LSP_OUT")
      (mapc (lambda (a) (insert (plist-get a :title) "\n")) actions))
    (mapc (lambda (a)
            (when (equal (plist-get a :title) (getenv "LSP_ARG"))
              (eglot--apply-workspace-edit (plist-get a :edit))))
          actions))
  (save-buffer)
  (eglot-shutdown server))
(kill-emacs 0)
