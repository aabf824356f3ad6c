; Outputs that GIMP cannot hold: a layer wider than GIMP's largest size is
; an error before any layer is changed or removed, in every output mode; an
; output at the limit is written.

(define (make-image) (pattern-scene 5 3 6))
(define unchanged (pattern-pixels 5 3 6))

(define (image-size img) (list (car (gimp-image-width img)) (car (gimp-image-height img))))

; One output too wide, alone or after one that fits, in place (same and
; changed layout), as new layers and as a new image.
(for-each
 (lambda (row)
   (let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)) (before (image-ids))
          (output (car row)) (command (cadr row))
          (label (string-append command ", output " (number->string output) ": ")))
     (check-equal (string-append label "status") (nuxa img layer 1 output command) 'failed)
     (check-equal (string-append label "layers") (layer-names img) '("L"))
     (check-equal (string-append label "same layer") (car (image-layers img)) layer)
     (check-equal (string-append label "pixels") (layer-pixels layer) unchanged)
     (check-equal (string-append label "image size") (image-size img) '(5 3))
     (check-equal (string-append label "no new image") (filter-out before (image-ids)) '())
     (gimp-image-delete img)))
 '((0 "r 600000,1") (0 "r 5,600000") (0 "+r 600000,1") (1 "r 600000,1") (2 "+r 600000,1") (3 "r 600000,1")
   (3 "+r 1,600000")))
(expect-log "\n[nuxa_gimp]./error/ When running command 'r 600000,1', this error occurred:\nOutput image [0] (600000,1) is larger than GIMP can hold (at most 524288 pixels wide and high); the image is unchanged.")

; At the limit: the layer is written.
(let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
  (check-equal "at the limit: status" (nuxa img layer 1 0 "r 524288,1") 'ok)
  (let ((layers (image-layers img)))
    (check-equal "at the limit: one layer" (length layers) 1)
    (check-equal "at the limit: width" (layer-width (car layers)) 524288))
  (gimp-image-delete img))

(test-end)
