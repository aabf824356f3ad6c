; Non-interactive runs: the pixels of the results for a table of command
; lines, on RGB, RGBA, grey and grey-alpha layers, in place and as new
; layers of a selection.

; Each row: a command line and the value it gives channel c at (x, y) of a
; w x h layer whose values are (in x y c).
(define (neighbourhood op in w h x y c)
  (apply op (apply append
                   (map (lambda (dy)
                          (map (lambda (dx) (in (max 0 (min (- w 1) (+ x dx))) (max 0 (min (- h 1) (+ y dy))) c))
                               '(-1 0 1)))
                        '(-1 0 1)))))

(define pixel-commands
  (list (list "" (lambda (in w h x y c) (in x y c)))
        (list "a=1 b=$a" (lambda (in w h x y c) (in x y c)))
        (list "repeat 3 a=1 done if 1 b=2 fi" (lambda (in w h x y c) (in x y c)))
        (list "dilate 3" (lambda (in w h x y c) (neighbourhood max in w h x y c)))
        (list "erode 3" (lambda (in w h x y c) (neighbourhood min in w h x y c)))
        (list "mirror x" (lambda (in w h x y c) (in (- w 1 x) y c)))
        (list "mul -1 add 255" (lambda (in w h x y c) (- 255 (in x y c))))
        ; Results beyond 0..255 are clamped, not wrapped.
        (list "add 100" (lambda (in w h x y c) (min 255 (+ (in x y c) 100))))
        (list "sub 100" (lambda (in w h x y c) (max 0 (- (in x y c) 100))))
        (list "add 300" (lambda (in w h x y c) 255))))

; Commands of the user's command file, once it is read as a definitions
; source (its filter then counts in the catalogue).
(define user-commands
  (list (list "keep_images" (lambda (in w h x y c) (in x y c)))))

; The definitions are read at every run.
(define all-commands
  (let ((img (new-image 2 2 RGB)))
    (nuxa img (add-layer img 2 2 RGB-IMAGE "R" 100 LAYER-MODE-NORMAL 0 0 0) 1 0 "")
    (gimp-image-delete img)
    (if (< (catalogue-size) 2)
        (begin (skip "commands of the user's command file (gui_filter_sources does not run yet)") pixel-commands)
        (append pixel-commands user-commands))))

(define layer-types
  (list (list RGB RGB-IMAGE 3 "rgb") (list RGB RGBA-IMAGE 4 "rgba")
        (list GRAY GRAY-IMAGE 1 "grey") (list GRAY GRAYA-IMAGE 2 "grey-alpha")))

(for-each
 (lambda (type)
   (for-each
    (lambda (row)
      (let* ((img (new-image 5 4 (car type)))
             (layer (add-layer img 5 4 (cadr type) "L" 100 LAYER-MODE-NORMAL 0 0 0))
             (name (string-append (cadddr type) " '" (car row) "'")))
        (fill-pattern layer 1)
        (check-equal (string-append name ": status") (nuxa img layer 1 0 (car row)) 'ok)
        (check-equal (string-append name ": layers") (length (image-layers img)) 1)
        (check-equal (string-append name ": bytes per pixel") (layer-bpp layer) (caddr type))
        (check-equal (string-append name ": pixels") (layer-pixels layer)
                     (expected-pixels 5 4 (caddr type)
                                      (lambda (x y c) ((cadr row) (lambda (x y c) (pattern 1 x y c)) 5 4 x y c))))
        (gimp-image-delete img)))
    all-commands))
 layer-types)

; A selection: the new layer holds the selection's bounding box, placed at
; its corner.
(let* ((img (new-image 6 5 RGB))
       (layer (add-layer img 6 5 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
  (fill-pattern layer 2)
  (gimp-image-select-rectangle img CHANNEL-OP-REPLACE 2 1 3 2)
  (check-equal "selection: status" (nuxa img layer 1 1 "") 'ok)
  (let ((new (car (image-layers img))))
    (check-equal "selection: layers" (length (image-layers img)) 2)
    (check-equal "selection: new layer size" (list (layer-width new) (layer-height new)) '(3 2))
    (check-equal "selection: new layer offsets" (layer-offsets new) '(2 1))
    (check-equal "selection: new layer has alpha" (layer-bpp new) 4)
    (check-equal "selection: new layer pixels" (layer-pixels new)
                 (expected-pixels 3 2 4 (lambda (x y c) (if (= c 3) 255 (pattern 2 (+ x 2) (+ y 1) c))))))
  (check-equal "selection: source unchanged" (layer-pixels layer)
               (expected-pixels 6 5 3 (lambda (x y c) (pattern 2 x y c))))
  (gimp-image-delete img))

; In place with a selection: only the selection's bounding box is given to
; the command and written back.
(let* ((img (new-image 6 5 RGB))
       (layer (add-layer img 6 5 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
  (fill-pattern layer 3)
  (gimp-image-select-rectangle img CHANNEL-OP-REPLACE 2 1 3 2)
  (check-equal "selection in place: status" (nuxa img layer 1 0 "dilate 3") 'ok)
  (check-equal "selection in place: pixels" (layer-pixels layer)
               (expected-pixels 6 5 3
                                (lambda (x y c)
                                  (if (and (>= x 2) (< x 5) (>= y 1) (< y 3))
                                      (neighbourhood max (lambda (x y c) (pattern 3 (+ x 2) (+ y 1) c)) 3 2
                                                     (- x 2) (- y 1) c)
                                      (pattern 3 x y c)))))
  (gimp-image-delete img))

;; Layers over several tiles of the host (64 x 64 pixels): a selection that
;; covers some tiles whole and others in part, in place (the parts outside
;; the selection keep their values), and a new layer over whole tiles and
;; the narrower tiles of the right and bottom edges.
(let* ((img (new-image 140 70 RGB))
       (layer (add-layer img 140 70 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
  (fill-pattern layer 4)
  (gimp-image-select-rectangle img CHANNEL-OP-REPLACE 5 0 130 70)
  (check-equal "tiles in place: status" (nuxa img layer 1 0 "mirror x") 'ok)
  (check-equal "tiles in place: pixels" (layer-pixels layer)
               (expected-pixels 140 70 3
                                (lambda (x y c) (if (and (>= x 5) (< x 135)) (pattern 4 (- 139 x) y c) (pattern 4 x y c)))))
  (gimp-selection-none img)
  (check-equal "tiles new layer: status" (nuxa img layer 1 1 "") 'ok)
  (let ((new (car (image-layers img))))
    (check-equal "tiles new layer: pixels" (layer-pixels new) (layer-pixels layer)))
  (gimp-image-delete img))

;; A layer wide enough for the plug-in to convert tiles on a helper thread
;; while it trades the next ones with the host (2000 pixels: a tile cache
;; of 64 tiles), filled by GIMP's plasma and compared with GIMP's own
;; results through a difference layer: no channel of the difference may
;; be above 0. In place as a whole (GIMP's flip as the reference), as a
;; new layer, and in place over a selection that cuts tiles (mirrored
;; twice: the layer as it was).
(define (differs a b)
  (let* ((img (car (gimp-item-get-image a)))
         (under (car (gimp-layer-copy a FALSE)))
         (top (car (gimp-layer-copy b FALSE))))
    (gimp-image-insert-layer img under 0 0)
    (gimp-image-insert-layer img top 0 0)
    (gimp-item-set-visible under TRUE)
    (gimp-item-set-visible top TRUE)
    (gimp-layer-set-mode top LAYER-MODE-DIFFERENCE-LEGACY)
    (let* ((merged (car (gimp-image-merge-down img top CLIP-TO-BOTTOM-LAYER)))
           (count (apply + (map (lambda (channel) (list-ref (gimp-drawable-histogram merged channel (/ 1 255) 1.0) 4))
                                (list HISTOGRAM-RED HISTOGRAM-GREEN HISTOGRAM-BLUE)))))
      (gimp-image-remove-layer img merged)
      (inexact->exact count))))

(let* ((img (new-image 2000 150 RGB))
       (layer (add-layer img 2000 150 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
  (plug-in-plasma RUN-NONINTERACTIVE img layer 7 4.0)
  (let ((flipped (car (gimp-layer-copy layer FALSE))))
    (gimp-image-insert-layer img flipped 0 -1)
    (gimp-item-set-visible flipped FALSE)
    (gimp-item-transform-flip-simple flipped ORIENTATION-HORIZONTAL TRUE 0)
    (check "wide layer: the difference layer sees the flip" (> (differs layer flipped) 0))
    (gimp-image-set-active-layer img layer)
    (check-equal "wide layer in place: status" (nuxa img layer 1 0 "mirror x") 'ok)
    (check-equal "wide layer in place: pixels differing from GIMP's flip" (differs layer flipped) 0)
    (check-equal "wide layer new layer: status" (nuxa img layer 1 1 "") 'ok)
    (check-equal "wide layer new layer: pixels differing" (differs (car (image-layers img)) layer) 0)
    (gimp-image-select-rectangle img CHANNEL-OP-REPLACE 37 21 1901 100)
    (gimp-image-set-active-layer img layer)
    (check-equal "wide layer selection: status" (nuxa img layer 1 0 "mirror x mirror x") 'ok)
    (gimp-selection-none img)
    (check-equal "wide layer selection: pixels differing" (differs layer flipped) 0))
  (gimp-image-delete img))

(test-end)
