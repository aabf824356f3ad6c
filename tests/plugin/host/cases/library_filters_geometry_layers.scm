; Filters of the built-in library applied through the host: each filter of
; the deformations, frames and borders, and layers folders at its own
; defaults. A filter of one layer runs on the RGB layer of a small picture
; of smooth colours; it succeeds, the layer keeps its size and type and its
; pixels change. A layer filter runs on two layers, "Top" (18 x 12 at 3, 2,
; active) over "Base", with the input layers "Active & below": the two give
; one layer of the top one's size, place and name, other than the top one.
; A mixing filter given one layer says so.

(define (apply-layer-filter command)
  (let* ((img (new-image 24 16 RGB))
         (base (add-layer img 24 16 RGB-IMAGE "Base" 100 LAYER-MODE-NORMAL 0 0 0))
         (top (add-layer img 18 12 RGB-IMAGE "Top" 100 LAYER-MODE-NORMAL 3 2 0)))
    (fill-waves base 0)
    (fill-waves top 7)
    (gimp-image-set-active-layer img top)
    (let ((before (layer-pixels top)))
      (check-equal (string-append command ": status") (nuxa img top 3 0 command) 'ok)
      (let* ((layers (image-layers img)) (result (car layers)))
        (check-equal (string-append command ": layers") (layer-names img) '("Top"))
        (check-equal (string-append command ": size, type and place")
                     (list (layer-width result) (layer-height result) (layer-bpp result) (layer-offsets result))
                     (list 18 12 3 '(3 2)))
        (check (string-append command ": pixels changed") (not (equal? (layer-pixels result) before)))))
    (gimp-image-delete img)))

(for-each (lambda (command) (check-filter command RGB-IMAGE 3 (lambda (layer) (fill-waves layer 0))))
          '("nx_twirl" "nx_ripple" "nx_fisheye" "nx_pinch" "nx_polar" "nx_polar_inverse" "nx_perspective"
            "nx_kaleidoscope" "nx_warp_expression" "nx_turbulence" "nx_displace" "nx_glass_tiles" "nx_droste"
            "nx_cylinder" "nx_reflection" "nx_tunnel" "nx_frame_rounded" "nx_frame_blurred" "nx_frame_rough"
            "nx_frame_bevel" "nx_frame_mat" "nx_frame_polaroid" "nx_frame_film" "nx_frame_stamp" "nx_frame_oval"
            "nx_frame_pattern"))

(for-each apply-layer-filter
          '("nx_layers_blend" "nx_layers_difference" "nx_layers_stack" "nx_layers_gradient"
            "nx_layers_luminance_mask" "nx_layers_exposure_fusion" "nx_layers_focus_stack" "nx_layers_interleave"
            "nx_layers_sheet" "nx_layers_anaglyph" "nx_layers_channels"))

; A filter that mixes layers, given the active layer alone: the run fails
; with the message that names the input layers to choose, the layer as it
; was.
(let* ((img (new-image 24 16 RGB))
       (layer (add-layer img 24 16 RGB-IMAGE "Only" 100 LAYER-MODE-NORMAL 0 0 0)))
  (fill-waves layer 3)
  (let ((before (layer-pixels layer)))
    (check-equal "one layer: status" (nuxa img layer 1 0 "nx_layers_blend") 'failed)
    (check-equal "one layer: layers" (layer-names img) '("Only"))
    (check-equal "one layer: pixels" (layer-pixels layer) before))
  (gimp-image-delete img))
(expect-log "Blend layers needs two or more input layers: choose the input layers 'All' or 'Active & below' (input 2 or 3 in scripts).")

(test-end)
