; Filters of the built-in library applied through the host: each filter of
; the sequences folder at its own defaults, in place on the RGB layer of a
; small picture (the cross-fade on two layers, "Top" over "Base", with the
; input layers "Active & below"): the layer gives way to one layer per
; frame, at its place, the first frame at the bottom, named as the host's
; animations are: "Frame 1 (80ms)" and so on.

(define (prefix? p s) (and (>= (string-length s) (string-length p)) (string=? p (substring s 0 (string-length p)))))

(define (apply-sequence command frames duration two-layers)
  (let* ((img (new-image 24 16 RGB))
         (base (add-layer img 24 16 RGB-IMAGE "Base" 100 LAYER-MODE-NORMAL 0 0 0))
         (top (if two-layers (add-layer img 24 16 RGB-IMAGE "Top" 100 LAYER-MODE-NORMAL 0 0 0) base)))
    (fill-waves base 0)
    (fill-waves top 7)
    (gimp-image-set-active-layer img top)
    (check-equal (string-append command ": status") (nuxa img top (if two-layers 3 1) 0 command) 'ok)
    (let* ((names (layer-names img)) (n (length names)))
      (check-equal (string-append command ": frames") n frames)
      (if (= n frames)
          (begin
            (check-equal (string-append command ": bottom layer") (list-ref names (- n 1))
                         (string-append "Frame 1 (" duration "ms)"))
            (check-equal (string-append command ": top layer") (car names)
                         (string-append "Frame " (number->string frames) " (" duration "ms)"))))
      (for-each (lambda (layer) (check-equal (string-append command ": frame size")
                                             (list (layer-width layer) (layer-height layer)) '(24 16)))
                (image-layers img)))
    (gimp-image-delete img)))

(for-each (lambda (row) (apply-sequence (car row) (cadr row) (caddr row) (cadddr row)))
          '(("nx_seq_zoom" 12 "80" #f) ("nx_seq_spin" 12 "80" #f) ("nx_seq_fade" 10 "80" #f)
            ("nx_seq_crossfade" 12 "80" #t) ("nx_seq_focus" 10 "80" #f) ("nx_seq_ripple" 12 "60" #f)
            ("nx_seq_pan" 16 "80" #f) ("nx_seq_hue" 12 "80" #f) ("nx_seq_reveal" 10 "100" #f)))

(test-end)
