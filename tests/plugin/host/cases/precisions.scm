; Layers beyond 8-bit perceptual: their values read and written at the
; layer's own precision and encoding (the filters see 0 to 255, with
; fractions, and above 255 where a float layer holds more than 1), the
; image's precision kept; in place, as a new layer, in a changed layout and
; in a new image. Values set and read back as the layer's own bytes.

; Each row: a label, the precision, base type and layer type, the channels,
; the codec, the values f(x, y, c), what nx_negative gives a value v of
; channel c, and the tolerance of its results.
(define (u16-value x y c) (modulo (+ (* x 2053) (* y 4099) (* c 977) 11) 65536))
(define (u8-value x y c) (modulo (+ (* x 37) (* y 91) (* c 53) 1) 256))
(define (half-value x y c) (/ (+ (* x 3) (* y 5) (* c 7) 1) 64.0))
(define (float-value x y c) (if (= c 3) (/ (+ x 1) 8.0) (+ (* x 0.37) (* y 0.21) (* c 0.5) 0.01)))
(define (exact-to v) 0)
(define rows
  (list (list "16-bit perceptual RGB" PRECISION-U16-GAMMA RGB RGB-IMAGE 3 u16-codec u16-value
              (lambda (v c) (- 65535 v)) (lambda (v) 1))
        (list "16-bit linear RGB" PRECISION-U16-LINEAR RGB RGB-IMAGE 3 u16-codec u16-value
              (lambda (v c) (- 65535 v)) (lambda (v) 1))
        (list "16-bit perceptual grey and alpha" PRECISION-U16-GAMMA GRAY GRAYA-IMAGE 2 u16-codec u16-value
              (lambda (v c) (if (= c 1) v (- 65535 v))) (lambda (v) 1))
        (list "8-bit linear RGB" PRECISION-U8-LINEAR RGB RGB-IMAGE 3 u8-codec u8-value
              (lambda (v c) (- 255 v)) (lambda (v) 0))
        (list "16-bit perceptual float RGB" PRECISION-HALF-GAMMA RGB RGB-IMAGE 3 half-codec half-value
              (lambda (v c) (- 1 v)) (lambda (v) (/ (max 1 (abs v)) 1024)))
        (list "32-bit linear float RGBA" PRECISION-FLOAT-LINEAR RGB RGBA-IMAGE 4 float-codec float-value
              (lambda (v c) (if (= c 3) v (- 1 v))) (lambda (v) (* 1e-6 (max 1 (abs v)))))))

(define width 8)
(define height 4)

; An image of the row's precision with one layer "L" of its values.
(define (row-scene row)
  (let* ((img (car (gimp-image-new-with-precision width height (list-ref row 2) (list-ref row 1))))
         (layer (add-layer img width height (list-ref row 3) "L" 100 LAYER-MODE-NORMAL 0 0 0)))
    (fill-values layer (list-ref row 4) (list-ref row 5) (list-ref row 6))
    (list img layer)))

(define (row-values row g) (expected-pixels width height (list-ref row 4) (lambda (x y c) (g x y c))))

; Runs command on the row's layer with the output mode, checks the status
; and the image's precision, and the values of the result layer (the first
; layer of the image, or of the new image) against expected (x y c).
(define (check-run row command output expected tolerance)
  (let* ((scene (row-scene row)) (img (car scene)) (layer (cadr scene)) (before (image-ids))
         (label (string-append (car row) ", '" command "', output " (number->string output) ": ")))
    (check-equal (string-append label "status") (nuxa img layer 1 output command) 'ok)
    (let* ((made (filter-out before (image-ids)))
           (result (if (null? made) img (car made)))
           (top (car (image-layers result))))
      (check-equal (string-append label "precision") (car (gimp-image-get-precision result)) (list-ref row 1))
      (check-equal (string-append label "size") (list (layer-width top) (layer-height top))
                   (list (* (if (string=? command "resize 200%,100%,100%,100%,1") 2 1) width) height))
      (check-equal (string-append label "values off")
                   (values-off (layer-values top (list-ref row 5)) expected tolerance) '())
      (for-each gimp-image-delete made))
    (gimp-image-delete img)))

(for-each
 (lambda (row)
   (let ((f (list-ref row 6)) (negative (list-ref row 7)))
     ; The empty command keeps every value (float layers to their last bit
     ; but one), nx_negative gives the negative within one step.
     (check-run row "" 0 (row-values row f) (if (eq? (list-ref row 5) float-codec) (list-ref row 8) exact-to))
     (check-run row "nx_negative" 0 (row-values row (lambda (x y c) (negative (f x y c) c))) (list-ref row 8))))
 rows)

; The other outputs, at 16 bits: a new layer, a new image, and a layer of
; twice the width (nearest neighbours: each value twice) in place.
(let* ((row (car rows)) (f (list-ref row 6)))
  (check-run row "" 1 (row-values row f) exact-to)
  (check-run row "" 3 (row-values row f) exact-to)
  (check-run row "resize 200%,100%,100%,100%,1" 0
             (expected-pixels (* 2 width) height 3 (lambda (x y c) (f (quotient x 2) y c))) exact-to))

; Values above 1 in a float layer are not cut: doubled, they are still
; there (alpha stays at most 1).
(let* ((row (list-ref rows 5)) (f (list-ref row 6)))
  (check-run row "* 2" 0 (row-values row (lambda (x y c) (if (= c 3) (min 1 (* 2 (f x y c))) (* 2 (f x y c)))))
             (list-ref row 8)))

(test-end)
