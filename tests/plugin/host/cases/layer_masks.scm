; A layer with a mask (white, with a black ellipse) replaced in place by one
; of half its size keeps a mask of the new size: the ellipse scaled (black
; well inside it, white well outside), the mask's disabled state kept, in
; an 8-bit and in a 16-bit image.

(define width 64)
(define height 42)

; The image of the precision with the layer "L" and its mask; apply is the
; mask's enabled state.
(define (masked-scene precision apply)
  (let* ((img (car (gimp-image-new-with-precision width height RGB precision)))
         (layer (add-layer img width height RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
    (gimp-drawable-fill layer FILL-WHITE)
    (gimp-image-select-ellipse img CHANNEL-OP-REPLACE 16 10 32 21)
    (let ((mask (car (gimp-layer-create-mask layer ADD-MASK-SELECTION))))
      (gimp-layer-add-mask layer mask)
      (gimp-selection-none img)
      (gimp-drawable-invert mask FALSE)
      (gimp-layer-set-apply-mask layer apply)
      (list img layer))))

; The pixels of a mask of w x h whose values (white at top) do not match
; the ellipse scaled to w x h: the count of those well inside that are not
; black, and of those well outside that are not white.
(define (ellipse-misses values w h top)
  (let loop ((v values) (i 0) (inside 0) (outside 0))
    (if (null? v)
        (list inside outside)
        (let* ((x (+ 0.5 (modulo i w))) (y (+ 0.5 (quotient i w)))
               (dx (/ (- (* x (/ width w)) 32) 16)) (dy (/ (- (* y (/ height h)) 20.5) 10.5))
               (r (+ (* dx dx) (* dy dy))) (value (caar v)))
          (loop (cdr v) (+ i 1)
                (+ inside (if (and (< r 0.7) (> value (* 0.04 top))) 1 0))
                (+ outside (if (and (> r 1.4) (< value (* 0.96 top))) 1 0)))))))

(for-each
 (lambda (row)
   (let* ((label (car row)) (codec (caddr row)) (top (cadddr row)) (apply (list-ref row 4))
          (scene (masked-scene (cadr row) apply)) (img (car scene)) (layer (cadr scene)))
     (check-equal (string-append label ": the mask before")
                  (ellipse-misses (layer-values (car (gimp-layer-get-mask layer)) codec) width height top) '(0 0))
     (check-equal (string-append label ": status") (nuxa img layer 1 0 "nx_resize 50") 'ok)
     (let* ((result (car (image-layers img))) (mask (car (gimp-layer-get-mask result))))
       (check-equal (string-append label ": layers") (layer-names img) '("L"))
       (check-equal (string-append label ": layer size") (list (layer-width result) (layer-height result)) '(32 21))
       (check (string-append label ": a mask") (>= mask 0))
       (if (>= mask 0)
           (begin
             (check-equal (string-append label ": mask size") (list (layer-width mask) (layer-height mask)) '(32 21))
             (check-equal (string-append label ": misses of the ellipse")
                          (ellipse-misses (layer-values mask codec) 32 21 top) '(0 0))
             (check-equal (string-append label ": mask applied") (car (gimp-layer-get-apply-mask result)) apply))))
     (gimp-image-delete img)))
 (list (list "8-bit" PRECISION-U8-GAMMA u8-codec 255 TRUE)
       (list "8-bit, mask disabled" PRECISION-U8-GAMMA u8-codec 255 FALSE)
       (list "16-bit" PRECISION-U16-GAMMA u16-codec 65535 TRUE)))

(test-end)
