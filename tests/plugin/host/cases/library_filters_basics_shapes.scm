; Filters of the built-in library applied through the host: the first
; folders' filters (adjustments, blurs, colours, geometry, generators,
; frequencies), and those drawn with shapes or filled by patches, each at its
; own defaults on the RGB layer of a small photograph-like picture: the run
; succeeds with one layer, whose pixels or size change. Also the inpainting
; of the transparent pixels, and the blend with an image file that GIMP
; wrote.

(define (check-filter-runs command)
  (let* ((img (new-image 24 16 RGB))
         (layer (add-layer img 24 16 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
    (fill-photo layer)
    (let ((before (layer-pixels layer)))
      (check-equal (string-append command ": status") (nuxa img layer 1 0 command) 'ok)
      (let* ((layers (image-layers img))
             (out (car layers)))
        (check-equal (string-append command ": layers") (length layers) 1)
        (check (string-append command ": pixels or size changed")
               (or (not (= (layer-width out) 24)) (not (= (layer-height out) 16))
                   (not (equal? (layer-pixels out) before))))))
    (gimp-image-delete img)))

(for-each check-filter-runs
          '("nx_bilateral" "nx_blend_file" "nx_bokeh_lights" "nx_box_blur" "nx_brush_strokes" "nx_channel_mixer"
            "nx_checkerboard" "nx_circle_mosaic" "nx_colour_space" "nx_contour_lines" "nx_crop_margins" "nx_curve"
            "nx_duotone" "nx_equalize" "nx_expression" "nx_fft_filter" "nx_fft_sharpen" "nx_fft_spectrum"
            "nx_flood_posterize" "nx_flow_lines" "nx_frame" "nx_gaussian" "nx_glow" "nx_gradient_map" "nx_grey"
            "nx_guided" "nx_high_pass" "nx_histogram_graph" "nx_hue_saturation"
            "nx_leaded_glass" "nx_levels" "nx_low_poly" "nx_mandelbrot" "nx_noise" "nx_normalize" "nx_one_line"
            "nx_opus_mosaic" "nx_palette_swatches" "nx_pen_ink" "nx_pixelate" "nx_plasma" "nx_posterize"
            "nx_profile_graphs" "nx_quantize" "nx_radial_gradient" "nx_resize" "nx_ridgelines" "nx_rotate"
            "nx_sepia" "nx_shift" "nx_sketch_lines" "nx_solarize" "nx_string_art" "nx_stripes" "nx_symmetry"
            "nx_text" "nx_texture" "nx_tile" "nx_tint" "nx_tone" "nx_unsharp" "nx_vectorscope" "nx_vignette"
            "nx_wave"))

; Inpainting of the transparent pixels: a 3 x 3 hole of an RGBA layer is
; filled, opaque, and the layer keeps its size.
(let* ((img (new-image 24 16 RGB))
       (layer (add-layer img 24 16 RGBA-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0))
       (hole (lambda (x y) (and (<= 8 x 10) (<= 6 y 8)))))
  (fill-with layer (lambda (x y c) (if (= c 3) (if (hole x y) 0 255) (photo-value x y c))))
  (check-equal "inpaint the transparent pixels: status" (nuxa img layer 1 0 "nx_inpaint_mask 2") 'ok)
  (let ((out (car (image-layers img))))
    (check-equal "inpaint the transparent pixels: size and type"
                 (list (layer-width out) (layer-height out) (layer-bpp out)) (list 24 16 4))
    (check-equal "inpaint the transparent pixels: every pixel opaque"
                 (map (lambda (p) (list-ref p 3)) (layer-pixels out))
                 (map car (expected-pixels 24 16 1 (lambda (x y c) 255)))))
  (gimp-image-delete img))

; The blend with a PNG file written by GIMP's own saver, normal at 50%: the
; layer becomes the mean of itself and the file's picture (to the rounding).
(let* ((img (new-image 24 16 RGB))
       (layer (add-layer img 24 16 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0))
       (other (new-image 24 16 RGB))
       (other-layer (add-layer other 24 16 RGB-IMAGE "O" 100 LAYER-MODE-NORMAL 0 0 0))
       (path (car (gimp-temp-name "png"))))
  (fill-photo layer)
  (fill-pattern other-layer 2)
  (file-png-save-defaults RUN-NONINTERACTIVE other other-layer path path)
  (check-equal "blend file: status" (nuxa img layer 1 0 (string-append "nx_blend_file \"" path "\",0,50")) 'ok)
  (check "blend file: the mean of the layer and the file"
         (equal? (map (lambda (got want) (map (lambda (g w) (<= (abs (- g w)) 1)) got want))
                      (layer-pixels layer)
                      (expected-pixels 24 16 3 (lambda (x y c) (/ (+ (photo-value x y c) (pattern 2 x y c)) 2))))
                 (expected-pixels 24 16 3 (lambda (x y c) #t))))
  (gimp-image-delete other)
  (gimp-image-delete img))

(test-end)
