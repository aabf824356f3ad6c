; Filters of the built-in script library applied through the host: the
; negative, the mirror and the per-channel threshold, on RGB and RGBA layers,
; compared value by value.

(define library-filters
  (list (list "nx_negative" (lambda (in w h x y c) (if (= c 3) (in x y c) (- 255 (in x y c)))))
        (list "nx_mirror 0" (lambda (in w h x y c) (in (- w 1 x) y c)))
        (list "nx_threshold 50,1"
              (lambda (in w h x y c) (if (= c 3) (in x y c) (if (>= (in x y c) 128) 255 0))))))

(for-each
 (lambda (type)
   (for-each
    (lambda (row)
      (let* ((img (new-image 5 4 RGB))
             (layer (add-layer img 5 4 (car type) "L" 100 LAYER-MODE-NORMAL 0 0 0))
             (name (string-append (caddr type) " '" (car row) "'")))
        (fill-pattern layer 4)
        (check-equal (string-append name ": status") (nuxa img layer 1 0 (car row)) 'ok)
        (check-equal (string-append name ": layers") (length (image-layers img)) 1)
        (check-equal (string-append name ": pixels") (layer-pixels layer)
                     (expected-pixels 5 4 (cadr type)
                                      (lambda (x y c) ((cadr row) (lambda (x y c) (pattern 4 x y c)) 5 4 x y c))))
        (gimp-image-delete img)))
    library-filters))
 (list (list RGB-IMAGE 3 "rgb") (list RGBA-IMAGE 4 "rgba")))

(test-end)
