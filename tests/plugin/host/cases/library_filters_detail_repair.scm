; Filters of the built-in library applied through the host: each filter of
; the contours, details, degradations and repair folders at its own defaults,
; on an RGBA layer of a small picture with smooth colours, a little noise, a
; dark speck and a light scratch; the run succeeds, the layer keeps its size
; and type, and its pixels change. The region outlines take regions of 8
; pixels: the picture is smaller than two regions of their default size.

(define (smooth-value x y c)
  (let ((v (+ (* 60 (sin (+ (* 0.31 x) (* 0.17 y) c))) 120 (- (modulo (+ (* x 37) (* y 91) (* c 53)) 13) 6))))
    (cond ((and (<= 4 x 6) (<= 4 y 6)) 20)
          ((= x 18) 230)
          (else (max 0 (min 255 (inexact->exact (round v))))))))

(define (fill-smooth layer)
  (let ((bpp (layer-bpp layer)))
    (for-each
     (lambda (y)
       (for-each
        (lambda (x)
          (gimp-drawable-set-pixel layer x y bpp
                                   (list->vector (map (lambda (c) (if (= c 3) 255 (smooth-value x y c))) (range 0 bpp)))))
        (range 0 (layer-width layer))))
     (range 0 (layer-height layer)))
    (gimp-drawable-update layer 0 0 (layer-width layer) (layer-height layer))))

(define (apply-filter command type bpp)
  (let* ((img (new-image 24 16 RGB))
         (layer (add-layer img 24 16 type "L" 100 LAYER-MODE-NORMAL 0 0 0)))
    (fill-smooth layer)
    (let ((before (layer-pixels layer)))
      (check-equal (string-append command ": status") (nuxa img layer 1 0 command) 'ok)
      (let ((layers (image-layers img)))
        (check-equal (string-append command ": layers") (length layers) 1)
        (check-equal (string-append command ": size and type")
                     (list (layer-width (car layers)) (layer-height (car layers)) (layer-bpp (car layers)))
                     (list 24 16 bpp))
        (check (string-append command ": pixels changed") (not (equal? (layer-pixels (car layers)) before)))))
    (gimp-image-delete img)))

(for-each (lambda (command) (apply-filter command RGBA-IMAGE 4))
          '("nx_edges_gradient" "nx_edges_laplacian" "nx_edges_hysteresis" "nx_edges_dog" "nx_isophotes"
            "nx_morpho_outline" "nx_neon_edges" "nx_region_outlines 8" "nx_ridges" "nx_corners" "nx_local_contrast"
            "nx_detail_anisotropic" "nx_sharpen_shock" "nx_sharpen_edges" "nx_detail_equalizer" "nx_local_normalize"
            "nx_dehaze" "nx_shadows_highlights" "nx_soft_skin" "nx_film_grain" "nx_jpeg_blocks"
            "nx_chromatic_aberration" "nx_lens_blur" "nx_old_lens" "nx_crt" "nx_motion_blur" "nx_radial_blur"
            "nx_old_film" "nx_sensor_noise" "nx_glitch" "nx_vhs" "nx_frosted_glass" "nx_fog" "nx_tilt_shift"
            "nx_denoise_patch" "nx_denoise_anisotropic" "nx_denoise_wavelet" "nx_chroma_denoise" "nx_despeckle"
            "nx_deblur" "nx_deblock" "nx_remove_spots" "nx_remove_scratches" "nx_deband"))

(test-end)
