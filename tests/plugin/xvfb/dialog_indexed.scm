; The filter dialog on an indexed image: an interactive call of
; plug-in-nuxa-gtk whose Apply the test's driver presses (the error dialog
; says to convert the image to RGB first) before OK. The run ends with the
; calling-error status and the image as it was. The probe runs on an RGB
; image (an indexed one is refused).

(define (store-flag key value) (gimp-procedural-db-set-data key 1 (vector value)))

(let* ((probe (pattern-scene 4 4 1))
       (img (new-image 40 30 RGB))
       (layer (add-layer img 40 30 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
  (fill-pattern layer 3)
  (gimp-image-convert-indexed img CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 32 FALSE FALSE "")
  (store-flag "nuxa_lock_update" 0)
  (store-flag "nuxa_net_update" 0)
  (store-flag "nuxa_tree_mode" 0)
  (if (not (eq? (nuxa (car probe) (cadr probe) 0 1 "xv_probe") 'ok))
      (test-out "SKIP the test's filters are not in the catalogue (their source could not be read)")
      (let ((before (layer-pixels layer)))
        (check-equal "indexed, interactive: status" (nuxa-interactive img layer) 'failed)
        (check-equal "indexed, interactive: type" (car (gimp-image-base-type img)) INDEXED)
        (check-equal "indexed, interactive: layers" (layer-names img) '("L"))
        (check-equal "indexed, interactive: indices" (layer-pixels layer) before)))
  (gimp-image-delete (car probe))
  (gimp-image-delete img))

(test-end)
