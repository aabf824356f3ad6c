; The filter dialog on a small screen: an interactive call of
; plug-in-nuxa-gtk on a picture of 2400 x 1600 pixels with the preview size
; Small stored, which the test's driver operates (the Large preview,
; searches in the tree, the zoom of each filter) until it picks the slow
; filter and presses OK: its brightening by 50 is then applied once, checked
; on a few pixels.

(define (store-flag key value) (gimp-procedural-db-set-data key 1 (vector value)))

(define points '((0 0) (1200 800) (2399 1599) (37 1500) (2000 91)))
(define (pixel layer p) (vector->list (cadr (gimp-drawable-get-pixel layer (car p) (cadr p)))))

(let* ((img (new-image 2400 1600 RGB))
       (layer (add-layer img 2400 1600 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
  (plug-in-plasma RUN-NONINTERACTIVE img layer 7 2.5)
  (store-flag "nuxa_lock_update" 0)
  (store-flag "nuxa_net_update" 0)
  (store-flag "nuxa_tree_mode" 0)
  (store-int "nuxa_preview_size" 3)
  (if (not (eq? (catch 'failed (begin (plug-in-nuxa-gtk RUN-NONINTERACTIVE img layer 0 1 "xv_probe") 'ok)) 'ok))
      (test-out "SKIP the test's filters are not in the catalogue (their source could not be read)")
      (let ((before (map (lambda (p) (pixel layer p)) points)))
        (check-equal "interactive: status" (nuxa-interactive img layer) 'ok)
        (check-equal "interactive: the slow filter's brightening by 50 was applied"
                     (map (lambda (p) (pixel layer p)) points)
                     (map (lambda (values) (map (lambda (v) (min 255 (+ v 50))) values)) before))))
  (gimp-image-delete img))

(test-end)
