; The filter dialog for real: an interactive call of plug-in-nuxa-gtk, which
; the test's driver operates with clicks and key presses (it picks filters,
; makes a fave, sets a parameter, moves the preview and presses OK). The
; network update is disabled in the data store and the tree starts with its
; folders closed. A first, non-interactive call tells whether the test's
; filters were read. The failing filter is applied once, so the run ends
; with the calling-error status.

(define (store-flag key value) (gimp-procedural-db-set-data key 1 (vector value)))

(let* ((img (new-image 40 30 RGB))
       (layer (add-layer img 40 30 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
  (fill-pattern layer 3)
  (store-flag "nuxa_lock_update" 0)
  (store-flag "nuxa_net_update" 0)
  (store-flag "nuxa_tree_mode" 0)
  (if (not (eq? (catch 'failed (begin (plug-in-nuxa-gtk RUN-NONINTERACTIVE img layer 0 1 "xv_probe") 'ok)) 'ok))
      (test-out "SKIP the test's filters are not in the catalogue (their source could not be read)")
      (begin
  (check-equal "interactive: status after a failed Apply" (nuxa-interactive img layer) 'failed)
  (check-equal "interactive: layers" (layer-names img) '("L"))
  (check-equal "interactive: a brightening by 50 was applied" (layer-pixels layer)
               (expected-pixels 40 30 3 (lambda (x y c) (min 255 (+ 50 (pattern 3 x y c))))))
  (check "dialog settings file" (file-exists (string-append test-resources "gui_dialog_params")))
  (check "faves file" (file-exists (string-append test-resources "gui_faves")))))
  (gimp-image-delete img))

(test-end)
