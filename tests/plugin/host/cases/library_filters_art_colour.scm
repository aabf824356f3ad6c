; Filters of the built-in library applied through the host: each filter of
; the artistic, black and white and colours folders at its own defaults, on
; an RGB layer of a small picture with smooth colours, a little noise, a dark
; speck and a light scratch; the run succeeds, the layer keeps its size and
; type, and its pixels change. Also the colour transfer from the layer below.

(for-each (lambda (command) (check-filter command RGB-IMAGE 3 fill-photo))
          '("nx_oil_painting" "nx_kuwahara" "nx_watercolour" "nx_pencil" "nx_colour_pencil" "nx_charcoal" "nx_hatching"
            "nx_cartoon" "nx_engraving" "nx_woodcut" "nx_paper_cutout" "nx_mosaic" "nx_stained_glass" "nx_halftone"
            "nx_pointillism" "nx_bw_lens_filter" "nx_bw_hue_mixer" "nx_bw_film" "nx_infrared" "nx_split_toning"
            "nx_dither_ordered" "nx_dither_diffusion" "nx_adaptive_threshold" "nx_colour_splash" "nx_old_print"
            "nx_bw_key" "nx_curves_rgb" "nx_channel_expression" "nx_curve_points" "nx_colour_transfer"
            "nx_tone_mapping" "nx_filmic" "nx_white_balance_auto" "nx_white_balance" "nx_lift_gamma_gain"
            "nx_film_look" "nx_vibrance" "nx_hue_range" "nx_lab_adjust" "nx_palette_adaptive" "nx_retro_palette"))

; Colour transfer from the layer below (input layers "active & below"): the
; active layer changes, the layer below stays as it was.
(let* ((img (new-image 24 16 RGB))
       (top (add-layer img 24 16 RGB-IMAGE "top" 100 LAYER-MODE-NORMAL 0 0 0))
       (below (add-layer img 24 16 RGB-IMAGE "below" 100 LAYER-MODE-NORMAL 0 0 1)))
  (fill-photo top)
  (fill-pattern below 3)
  (gimp-image-set-active-layer img top)
  (let ((before (layer-pixels top)))
    (check-equal "colour transfer from below: status" (nuxa img top 3 0 "nx_colour_transfer 0,100,0") 'ok)
    (check-equal "colour transfer from below: layers" (length (image-layers img)) 2)
    (check "colour transfer from below: the active layer changed" (not (equal? (layer-pixels (car (image-layers img))) before)))
    (check-equal "colour transfer from below: the layer below is kept" (layer-pixels (cadr (image-layers img)))
                 (expected-pixels 24 16 3 (lambda (x y c) (pattern 3 x y c)))))
  (gimp-image-delete img))

(test-end)
