; Non-interactive runs: the layers each input mode gives, on an image of four
; layers L0 (top) to L3 where L0 and L2 are visible and L1 is active; each
; chosen layer comes back as a new layer on top, in the order of the inputs.

(define (make-layers)
  (let* ((img (new-image 4 4 RGB))
         (layers (map (lambda (k)
                        (add-layer img 4 4 RGBA-IMAGE (string-append "L" (number->string k)) 100
                                   LAYER-MODE-NORMAL 0 0 k))
                      '(0 1 2 3))))
    (for-each (lambda (layer k) (fill-pattern layer k) (gimp-item-set-visible layer (if (even? k) TRUE FALSE)))
              layers '(0 1 2 3))
    (gimp-image-set-active-layer img (cadr layers))
    (cons img layers)))

(define original '("L0" "L1" "L2" "L3"))

(for-each
 (lambda (row)
   (let* ((scene (make-layers)) (img (car scene)) (mode (car row)))
     (check-equal (string-append "input mode " (number->string mode) ": status")
                  (nuxa img (cadr scene) mode 1 "") 'ok)
     (check-equal (string-append "input mode " (number->string mode) ": layers")
                  (layer-names img)
                  (append (map (lambda (name) (string-append name " #1")) (cdr row)) original))
     (gimp-image-delete img)))
 '((0) (1 "L1") (2 "L0" "L1" "L2" "L3") (9 "L3" "L2" "L1" "L0") (3 "L1" "L2") (4 "L1" "L0")
   (5 "L0" "L2") (7 "L2" "L0") (6 "L1" "L3") (8 "L3" "L1")))

; The pixels of every input come back with their layer.
(let* ((scene (make-layers)) (img (car scene)))
  (nuxa img (cadr scene) 9 1 "")
  (for-each
   (lambda (layer k)
     (check-equal (string-append "all (decr.): pixels of L" (number->string k)) (layer-pixels layer)
                  (expected-pixels 4 4 4 (lambda (x y c) (pattern k x y c)))))
   (list-head (image-layers img) 4) '(3 2 1 0))
  (gimp-image-delete img))

; The active layer at the bottom with "active & below", at the top with
; "active & above": that layer alone.
(let* ((scene (make-layers)) (img (car scene)))
  (gimp-image-set-active-layer img (list-ref scene 4))
  (nuxa img (cadr scene) 3 1 "")
  (check-equal "active & below at the bottom" (layer-names img) (cons "L3 #1" original))
  (gimp-image-delete img))
(let* ((scene (make-layers)) (img (car scene)))
  (gimp-image-set-active-layer img (cadr scene))
  (nuxa img (cadr scene) 4 1 "")
  (check-equal "active & above at the top" (layer-names img) (cons "L0 #1" original))
  (gimp-image-delete img))

; Input mode "none" with output "in place": no input, nothing written.
(let* ((scene (make-layers)) (img (car scene)))
  (check-equal "none in place: status" (nuxa img (cadr scene) 0 0 "") 'ok)
  (check-equal "none in place: layers" (layer-names img) original)
  (gimp-image-delete img))

(test-end)
