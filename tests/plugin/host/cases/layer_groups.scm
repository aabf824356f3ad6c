; Layer groups hold no pixels of their own: the input modes choose among
; the plain layers, those inside groups at their group's place (a layer is
; visible when it and its groups are), and a run whose only input is a
; group is refused with a message that says to choose one of its layers.
; The image: group G (A visible, B invisible), C visible, D invisible, and
; the invisible group H (E, visible itself); 6 x 4 RGB layers.

(define (make-scene)
  (let* ((img (new-image 6 4 RGB))
         (g (car (gimp-layer-group-new img)))
         (h (car (gimp-layer-group-new img)))
         (named '()))
    (gimp-image-insert-layer img g 0 0)
    (gimp-item-set-name g "G")
    (define (layer name parent position visible seed)
      (let ((l (car (gimp-layer-new img 6 4 RGB-IMAGE name 100 LAYER-MODE-NORMAL))))
        (gimp-image-insert-layer img l parent position)
        (gimp-item-set-visible l visible)
        (fill-pattern l seed)
        (set! named (cons (cons name l) named))))
    (layer "A" g 0 TRUE 1)
    (layer "B" g 1 FALSE 2)
    (layer "C" 0 1 TRUE 3)
    (layer "D" 0 2 FALSE 4)
    (gimp-image-insert-layer img h 0 3)
    (gimp-item-set-name h "H")
    (gimp-item-set-visible h FALSE)
    (layer "E" h 0 TRUE 5)
    (cons img (append (list (cons "G" g) (cons "H" h)) named))))

(define (item scene name) (cdr (assoc name (cdr scene))))
(define top-level '("G" "C" "D" "H"))
(define group-message "The active layer is a layer group, which has no pixels of its own: choose one of its layers.")

; Each row: the input mode, the active item, and the layers that come back
; as new layers on top, in the order of the inputs.
(for-each
 (lambda (row)
   (let* ((scene (make-scene)) (img (car scene)) (mode (car row))
          (label (string-append "input mode " (number->string mode) ", " (cadr row) " active: ")))
     (gimp-image-set-active-layer img (item scene (cadr row)))
     (check-equal (string-append label "status") (nuxa img (item scene "A") mode 1 "") 'ok)
     (check-equal (string-append label "layers") (layer-names img)
                  (append (map (lambda (name) (string-append name " #1")) (cddr row)) top-level))
     (gimp-image-delete img)))
 '((2 "A" "A" "B" "C" "D" "E") (9 "A" "E" "D" "C" "B" "A") (5 "A" "A" "C") (7 "A" "C" "A") (6 "A" "B" "D" "E")
   (8 "A" "E" "D" "B") (1 "A" "A") (3 "A" "A" "B") (3 "B" "B" "C") (4 "C" "C" "B") (2 "G" "A" "B" "C" "D" "E")))

; A group active with the modes of the active layer: refused, nothing
; changes.
(for-each
 (lambda (mode)
   (let* ((scene (make-scene)) (img (car scene))
          (label (string-append "group active, input mode " (number->string mode) ": ")))
     (gimp-image-set-active-layer img (item scene "G"))
     (check-equal (string-append label "status") (nuxa img (item scene "A") mode 1 "") 'failed)
     (check-equal (string-append label "layers") (layer-names img) top-level)
     (gimp-image-delete img)))
 '(1 3 4))
(expect-message group-message)

; All layers in place with a group on top: every plain layer is filtered,
; the groups stay.
(let* ((scene (make-scene)) (img (car scene)))
  (check-equal "all in place: status" (nuxa img (item scene "C") 2 0 "nx_negative") 'ok)
  (check-equal "all in place: layers" (layer-names img) top-level)
  (for-each
   (lambda (name seed)
     (check-equal (string-append "all in place: pixels of " name) (layer-pixels (item scene name))
                  (expected-pixels 6 4 3 (lambda (x y c) (- 255 (pattern seed x y c))))))
   '("A" "B" "C" "D" "E") '(1 2 3 4 5))
  (gimp-image-delete img))

; A layer of a group replaced by one of another size stays in its group,
; at its place.
(let* ((scene (make-scene)) (img (car scene)) (g (item scene "G")))
  (gimp-image-set-active-layer img (item scene "A"))
  (check-equal "resized in a group: status" (nuxa img (item scene "A") 1 0 "nx_resize 50") 'ok)
  (let ((children (vector->list (cadr (gimp-item-get-children g)))))
    (check-equal "resized in a group: its layers" (map layer-name children) '("A" "B"))
    (check-equal "resized in a group: size" (list (layer-width (car children)) (layer-height (car children))) '(3 2))
    (check-equal "resized in a group: top level" (layer-names img) top-level))
  (gimp-image-delete img))

(test-end)
