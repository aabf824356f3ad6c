; An interactive run in a host without the filter dialog: the run reports
; that the dialog is missing and fails without touching the image (and
; without hanging); the weekly update is made once per start of the host.

(let* ((img (new-image 4 3 RGB))
       (layer (add-layer img 4 3 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
  (fill-pattern layer 10)
  (check-equal "interactive: status" (nuxa-interactive img layer) 'failed)
  (check-equal "interactive: layers" (layer-names img) '("L"))
  (check-equal "interactive: pixels" (layer-pixels layer)
               (expected-pixels 4 3 3 (lambda (x y c) (pattern 10 x y c))))
  (check "update lock file" (file-exists (string-append test-resources "gui_update.lock")))
  (check-equal "update done for this start of the host" (stored-bytes "nuxa_lock_update") '(0))
  (check-equal "interactive again: status" (nuxa-interactive img layer) 'failed)
  (gimp-image-delete img))

(test-end)
