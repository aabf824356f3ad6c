; The filters that read the layer below, on a greyscale image (input layers
; "active & below", output in place): a 32 x 24 grey layer over a mask layer
; (grey, or grey with alpha) holding a white disc around (22, 12) on black.
; Inpaint by mask fills the disc of the active layer and leaves its left part
; alone (farther from the disc than the grown mask and the seam blending);
; the other filters run; every run but the blend of the two layers (one
; layer, by design) leaves the two layers, the one below as it was.

(define (disc-value x y c)
  (cond ((= c 1) 255)
        ((< (+ (* (- x 22) (- x 22)) (* (- y 12) (- y 12))) 16) 255)
        (else 0)))

(define (left-part pixels)
  (apply append (map (lambda (y) (list-head (list-tail pixels (* y 32)) 4)) (range 0 24))))

(for-each
 (lambda (row)
   (let* ((command (car row)) (top-type (cadr row)) (mask-type (caddr row))
          (name (string-append command (if (= top-type GRAYA-IMAGE) ", grey and alpha" ", grey")
                               (if (= mask-type GRAYA-IMAGE) " over grey and alpha" " over grey")))
          (img (new-image 32 24 GRAY))
          (top (add-layer img 32 24 top-type "top" 100 LAYER-MODE-NORMAL 0 0 0))
          (below (add-layer img 32 24 mask-type "mask" 100 LAYER-MODE-NORMAL 0 0 1)))
     (fill-with top (lambda (x y c) (if (= c 1) 255 (photo-value x y 0))))
     (fill-with below disc-value)
     (gimp-image-set-active-layer img top)
     (let ((before (layer-pixels top)) (mask (layer-pixels below)))
       (check-equal (string-append name ": status") (nuxa img top 3 0 command) 'ok)
       (let ((layers (image-layers img)) (merges (equal? command "nx_layers_blend 3,80")))
         (check-equal (string-append name ": layers") (length layers) (if merges 1 2))
         (check (string-append name ": the active layer changed") (not (equal? (layer-pixels (car layers)) before)))
         (if (equal? command "nx_inpaint_mask 1")
             (check-equal (string-append name ": the left part kept") (left-part (layer-pixels (car layers)))
                          (left-part before)))
         (if (not merges)
             (check-equal (string-append name ": the layer below kept") (layer-pixels (cadr layers)) mask))))
     (gimp-image-delete img)))
 (list (list "nx_inpaint_mask 1" GRAY-IMAGE GRAY-IMAGE)
       (list "nx_inpaint_mask 1" GRAY-IMAGE GRAYA-IMAGE)
       (list "nx_inpaint_mask 1" GRAYA-IMAGE GRAY-IMAGE)
       (list "nx_displace 1" GRAY-IMAGE GRAY-IMAGE)
       (list "nx_bump_map 1" GRAY-IMAGE GRAYA-IMAGE)
       (list "nx_colour_transfer 0" GRAY-IMAGE GRAY-IMAGE)
       (list "nx_layers_blend 3,80" GRAY-IMAGE GRAYA-IMAGE)))

(test-end)
