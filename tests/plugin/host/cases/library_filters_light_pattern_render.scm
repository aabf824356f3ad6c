; Filters of the built-in library applied through the host: each filter of
; the lights and shadows, patterns and textures, and rendering folders at
; its own defaults, on the RGB layer of a small picture of smooth colours;
; the run succeeds, the layer keeps its size and type and its pixels change.

(define (smooth-value x y c)
  (max 0 (min 255 (inexact->exact (round (+ 120 (* 70 (sin (+ (* 0.37 x) (* 0.23 y) (* 2 c))))
                                           (* 30 (cos (* 0.5 (+ x y c))))))))))

(define (fill-smooth layer seed)
  (let ((bpp (layer-bpp layer)))
    (for-each
     (lambda (y)
       (for-each
        (lambda (x)
          (gimp-drawable-set-pixel layer x y bpp (list->vector (map (lambda (c) (smooth-value (+ x seed) y c))
                                                                    (range 0 bpp)))))
        (range 0 (layer-width layer))))
     (range 0 (layer-height layer)))
    (gimp-drawable-update layer 0 0 (layer-width layer) (layer-height layer))))

(define (apply-filter command)
  (let* ((img (new-image 24 16 RGB))
         (layer (add-layer img 24 16 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
    (fill-smooth layer 0)
    (let ((before (layer-pixels layer)))
      (check-equal (string-append command ": status") (nuxa img layer 1 0 command) 'ok)
      (let ((layers (image-layers img)))
        (check-equal (string-append command ": layers") (length layers) 1)
        (check-equal (string-append command ": size and type")
                     (list (layer-width (car layers)) (layer-height (car layers)) (layer-bpp (car layers)))
                     (list 24 16 3))
        (check (string-append command ": pixels changed") (not (equal? (layer-pixels (car layers)) before)))))
    (gimp-image-delete img)))

(for-each apply-filter
          '("nx_bloom" "nx_light_rays" "nx_relief" "nx_bump_map" "nx_drop_shadow" "nx_lens_flare" "nx_spotlight"
            "nx_long_shadow" "nx_light_leak" "nx_caustics" "nx_star_filter" "nx_blinds" "nx_graduated"
            "nx_honeycomb" "nx_voronoi" "nx_noise_texture" "nx_dots" "nx_weave" "nx_bricks" "nx_truchet"
            "nx_tile_seamless" "nx_tile_turn" "nx_moire" "nx_grid" "nx_guilloche" "nx_canvas" "nx_argyle"
            "nx_scales" "nx_linear_gradient" "nx_angular_gradient" "nx_corner_gradient" "nx_newton"
            "nx_sierpinski" "nx_sine_plasma" "nx_text_glow" "nx_text_emboss" "nx_starfield" "nx_rainbow"
            "nx_sunburst" "nx_metaballs"))

(test-end)
