; Helpers of the host test cases: result lines, images with layers of a
; known pattern, the pixels of a layer, calls of plug-in-nuxa-gtk and the
; host's data store.

(define test-port (open-output-file test-results))

(define (test-out . items)
  (for-each (lambda (x) (display x test-port)) items)
  (newline test-port))

(define (check name ok . details)
  (if ok
      (test-out "PASS " name)
      (begin
        (display "FAIL " test-port)
        (display name test-port)
        (for-each (lambda (d) (display " " test-port) (write d test-port)) details)
        (newline test-port))))

(define (check-equal name got expected)
  (check name (equal? got expected) 'got got 'expected expected))

; Texts expected in the output, one result line each: line breaks written
; as \n and backslashes as \\ (the driver reads them back).
(define (one-line text)
  (list->string
   (apply append
          (map (lambda (c)
                 (cond ((char=? c #\newline) (list #\\ #\n))
                       ((char=? c #\\) (list #\\ #\\))
                       (else (list c))))
               (string->list text)))))
(define (expect-log text) (test-out "LOG " (one-line text)))
(define (expect-no-log text) (test-out "NOLOG " (one-line text)))
(define (expect-message text) (test-out "MESSAGE " (one-line text)))
(define (test-end) (test-out "END"))
(define (test-finish) (close-output-port test-port))

; A list of the integers from a to b - 1.
(define (range a b) (if (>= a b) '() (cons a (range (+ a 1) b))))

;--- Images and layers --------------------------------------------------------

(define (new-image w h type) (car (gimp-image-new w h type)))

; A layer of the image at the position of the layer stack (0: top), with
; name, opacity, mode and offsets.
(define (add-layer img w h type name opacity mode x y position)
  (let ((layer (car (gimp-layer-new img w h type name opacity mode))))
    (gimp-image-insert-layer img layer 0 position)
    (gimp-layer-set-offsets layer x y)
    layer))

(define (layer-bpp layer) (car (gimp-drawable-bpp layer)))
(define (layer-width layer) (car (gimp-drawable-width layer)))
(define (layer-height layer) (car (gimp-drawable-height layer)))

; The value of channel c at (x, y) of the test pattern, seeded by s.
(define (pattern s x y c) (modulo (+ (* x 16) (* y 40) (* c 60) (* s 7) 5) 256))

; Fills every pixel of the layer with the pattern of seed s.
(define (fill-pattern layer s)
  (let ((bpp (layer-bpp layer)))
    (for-each
     (lambda (y)
       (for-each
        (lambda (x)
          (gimp-drawable-set-pixel layer x y bpp
                                   (list->vector (map (lambda (c) (pattern s x y c)) (range 0 bpp)))))
        (range 0 (layer-width layer))))
     (range 0 (layer-height layer)))
    (gimp-drawable-update layer 0 0 (layer-width layer) (layer-height layer))))

; The layer's pixels: one list of channel values per pixel, row by row.
(define (layer-pixels layer)
  (apply append
         (map (lambda (y)
                (map (lambda (x) (vector->list (cadr (gimp-drawable-get-pixel layer x y))))
                     (range 0 (layer-width layer))))
              (range 0 (layer-height layer)))))

; The pixels of a w x h x bpp block whose channel c at (x, y) is f(x, y, c).
(define (expected-pixels w h bpp f)
  (apply append
         (map (lambda (y) (map (lambda (x) (map (lambda (c) (f x y c)) (range 0 bpp))) (range 0 w)))
              (range 0 h))))

(define (image-layers img) (vector->list (cadr (gimp-image-get-layers img))))
(define (layer-name layer) (car (gimp-item-get-name layer)))
(define (layer-names img) (map layer-name (image-layers img)))
(define (layer-mode layer) (car (gimp-layer-get-mode layer)))
(define (layer-opacity layer) (car (gimp-layer-get-opacity layer)))
(define (layer-offsets layer) (gimp-drawable-offsets layer))
(define (active-layer img) (car (gimp-image-get-active-layer img)))
(define (image-ids) (vector->list (cadr (gimp-image-list))))

; An RGB image of w x h with one layer "L" filled with the pattern of seed
; s, as the list (image layer); and the pixels of that layer.
(define (pattern-scene w h s)
  (let* ((img (new-image w h RGB))
         (layer (add-layer img w h RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
    (fill-pattern layer s)
    (list img layer)))
(define (pattern-pixels w h s) (expected-pixels w h 3 (lambda (x y c) (pattern s x y c))))

;--- Layers of the other precisions ----------------------------------------------

; The little-endian bytes of an integer of n bytes, and of an IEEE float
; of e bits of exponent and f bits of fraction (normal values, the fraction
; rounded), and the values such bytes hold.
(define (integer-bytes v n) (map (lambda (k) (modulo (quotient v (expt 256 k)) 256)) (range 0 n)))
(define (bytes-integer b) (if (null? b) 0 (+ (car b) (* 256 (bytes-integer (cdr b))))))
(define (ieee-bytes v e f)
  (let ((n (quotient (+ 1 e f) 8)) (bias (- (expt 2 (- e 1)) 1)))
    (if (= v 0)
        (integer-bytes 0 n)
        (let loop ((m (abs v)) (k 0))
          (cond ((>= m 2) (loop (/ m 2) (+ k 1)))
                ((< m 1) (loop (* m 2) (- k 1)))
                (else (integer-bytes (+ (if (< v 0) (expt 2 (+ e f)) 0) (* (+ k bias) (expt 2 f))
                                        (inexact->exact (round (* (- m 1) (expt 2 f)))))
                                     n)))))))
(define (bytes-ieee b e f)
  (let* ((bits (bytes-integer b)) (bias (- (expt 2 (- e 1)) 1))
         (k (modulo (quotient bits (expt 2 f)) (expt 2 e)))
         (v (if (= k 0) 0 (* (+ 1 (/ (modulo bits (expt 2 f)) (expt 2.0 f))) (expt 2.0 (- k bias))))))
    (if (>= bits (expt 2 (+ e f))) (- v) v)))

; A codec of a precision: the bytes of a value, and back.
(define u8-codec (list 1 (lambda (v) (list v)) car))
(define u16-codec (list 2 (lambda (v) (integer-bytes v 2)) bytes-integer))
(define half-codec (list 2 (lambda (v) (ieee-bytes v 5 10)) (lambda (b) (bytes-ieee b 5 10))))
(define float-codec (list 4 (lambda (v) (ieee-bytes v 8 23)) (lambda (b) (bytes-ieee b 8 23))))

; Fills every pixel of a layer of channels channels with f(x, y, c),
; encoded by the codec.
(define (fill-values layer channels codec f)
  (let ((size (car codec)) (encode (cadr codec)))
    (for-each
     (lambda (y)
       (for-each
        (lambda (x)
          (gimp-drawable-set-pixel
           layer x y (* size channels)
           (list->vector (apply append (map (lambda (c) (encode (f x y c))) (range 0 channels))))))
        (range 0 (layer-width layer))))
     (range 0 (layer-height layer)))
    (gimp-drawable-update layer 0 0 (layer-width layer) (layer-height layer))))

; The values of the layer's pixels, decoded by the codec: one list per
; pixel, row by row.
(define (layer-values layer codec)
  (let ((size (car codec)) (decode (caddr codec)))
    (map (lambda (bytes)
           (let split ((b bytes))
             (if (null? b) '() (cons (decode (list-head b size)) (split (list-tail b size))))))
         (layer-pixels layer))))

; Do the values match the expected ones within tolerance? A list of the
; pixels that do not (with their index), empty when all do.
(define (values-off got expected tolerance)
  (let loop ((g got) (e expected) (i 0) (off '()))
    (cond ((or (null? g) (null? e))
           (reverse (if (and (null? g) (null? e)) off (cons (list 'lengths (length got) (length expected)) off))))
          ((let pixel ((a (car g)) (b (car e)))
             (cond ((and (null? a) (null? b)) #t)
                   ((or (null? a) (null? b)) #f)
                   ((> (abs (- (car a) (car b))) (tolerance (car b))) #f)
                   (else (pixel (cdr a) (cdr b)))))
           (loop (cdr g) (cdr e) (+ i 1) off))
          (else (loop (cdr g) (cdr e) (+ i 1) (if (< (length off) 4) (cons (list i (car g) (car e)) off) off))))))

;--- Calls of the plug-in -------------------------------------------------------

; 'ok when the procedure succeeded, 'failed when it returned an error.
(define (nuxa img layer input output command)
  (catch 'failed
    (begin (plug-in-nuxa-gtk RUN-NONINTERACTIVE img layer input output command) 'ok)))

(define (nuxa-last-values img layer)
  (catch 'failed
    (begin (plug-in-nuxa-gtk RUN-WITH-LAST-VALS img layer 0 0 "") 'ok)))

(define (nuxa-interactive img layer)
  (catch 'failed
    (begin (plug-in-nuxa-gtk RUN-INTERACTIVE img layer 0 0 "") 'ok)))

;--- The host's data store -------------------------------------------------------

(define (store-int key value)
  (gimp-procedural-db-set-data key 4 (vector (modulo value 256) (modulo (quotient value 256) 256) 0 0)))

(define (store-text key text)
  (let ((bytes (append (map char->integer (string->list text)) '(0))))
    (gimp-procedural-db-set-data key (length bytes) (list->vector bytes))))

(define (stored-bytes key)
  (catch '() (vector->list (cadr (gimp-procedural-db-get-data key)))))

(define (stored-text key)
  (let ((bytes (stored-bytes key)))
    (list->string (map integer->char (filter-zero bytes)))))

(define (filter-zero bytes)
  (cond ((null? bytes) '())
        ((= (car bytes) 0) '())
        (else (cons (car bytes) (filter-zero (cdr bytes))))))

(define (file-exists path) (> (car (file-glob path 0)) 0))

; The elements of b that are not in a.
(define (filter-out a b)
  (cond ((null? b) '())
        ((member (car b) a) (filter-out a (cdr b)))
        (else (cons (car b) (filter-out a (cdr b))))))

(define (list-head l n) (if (or (= n 0) (null? l)) '() (cons (car l) (list-head (cdr l) (- n 1)))))

; A part of the case that cannot run yet: noted, the test still passes.
(define (skip reason) (test-out "NOTE skipped: " reason))
; The purpose of the case cannot be tested yet: the test is skipped.
(define (skip-case reason) (test-out "SKIP " reason))

; The number of catalogue entries at the last reading of the definitions
; (after any run of the plug-in).
(define (catalogue-size)
  (let ((bytes (stored-bytes "nuxa_nbfilters")))
    (if (null? bytes) 0 (+ (car bytes) (* 256 (cadr bytes))))))

; Small pictures for the library's filters. A photograph-like one: smooth
; colours, a little noise, a dark speck and a light scratch (opaque alpha).
(define (photo-value x y c)
  (let ((v (+ (* 60 (sin (+ (* 0.31 x) (* 0.17 y) c))) 120 (- (modulo (+ (* x 37) (* y 91) (* c 53)) 13) 6))))
    (cond ((and (<= 4 x 6) (<= 4 y 6)) 20)
          ((= x 18) 230)
          (else (max 0 (min 255 (inexact->exact (round v))))))))

; Smooth waves, shifted along x by 'seed' (every channel, alpha too).
(define (wave-value x y c)
  (max 0 (min 255 (inexact->exact (round (+ 120 (* 70 (sin (+ (* 0.37 x) (* 0.23 y) (* 2 c))))
                                           (* 30 (cos (* 0.5 (+ x y c))))))))))

(define (fill-with layer f)
  (let ((bpp (layer-bpp layer)))
    (for-each
     (lambda (y)
       (for-each (lambda (x) (gimp-drawable-set-pixel layer x y bpp (list->vector (map (lambda (c) (f x y c))
                                                                                       (range 0 bpp)))))
                 (range 0 (layer-width layer))))
     (range 0 (layer-height layer)))
    (gimp-drawable-update layer 0 0 (layer-width layer) (layer-height layer))))

; A damaged photograph, for the repair filters: gentle colours with a little
; noise, the 8 x 8 blocks of a strong compression (each a few levels off), a
; dark speck, a light scratch, two dead pixels, and on the right a flat strip
; banded in steps of 3 levels.
(define (damaged-photo-value x y c)
  (let ((v (+ (* 30 (sin (+ (* 0.15 x) (* 0.1 y) c))) 120 (- (modulo (+ (* x 37) (* y 91) (* c 53)) 7) 3)
              (- (modulo (+ (* 7 (quotient x 8)) (* 3 (quotient y 8))) 9) 4))))
    (cond ((and (<= 4 x 6) (<= 4 y 6)) 20)
          ((= x 17) 230)
          ((or (and (= x 10) (= y 12)) (and (= x 13) (= y 3))) 0)
          ((>= x 20) (+ 150 (* 3 (quotient y 4))))
          (else (max 0 (min 255 (inexact->exact (round v))))))))

(define (fill-photo layer) (fill-with layer (lambda (x y c) (if (= c 3) 255 (photo-value x y c)))))
(define (fill-damaged-photo layer) (fill-with layer (lambda (x y c) (if (= c 3) 255 (damaged-photo-value x y c)))))
(define (fill-waves layer seed) (fill-with layer (lambda (x y c) (wave-value (+ x seed) y c))))

; A filter of the library at its defaults on one 24 x 16 layer of the given
; type, filled by 'fill': the run succeeds, the layer keeps its size and
; type, and its pixels change.
(define (check-filter command type bpp fill)
  (let* ((img (new-image 24 16 RGB))
         (layer (add-layer img 24 16 type "L" 100 LAYER-MODE-NORMAL 0 0 0)))
    (fill layer)
    (let ((before (layer-pixels layer)))
      (check-equal (string-append command ": status") (nuxa img layer 1 0 command) 'ok)
      (let ((layers (image-layers img)))
        (check-equal (string-append command ": layers") (length layers) 1)
        (check-equal (string-append command ": size and type")
                     (list (layer-width (car layers)) (layer-height (car layers)) (layer-bpp (car layers)))
                     (list 24 16 bpp))
        (check (string-append command ": pixels changed") (not (equal? (layer-pixels (car layers)) before)))))
    (gimp-image-delete img)))
