; Filters of the built-in library applied through the host: each filter of
; the rendering folder's 3D objects at its own defaults, on an RGBA layer of
; a small picture with smooth colours, a little noise, a dark speck and a
; light scratch; the run succeeds, the layer keeps its size and type, and its
; pixels change. Also the turntable's frames, as the layers of a new image.

(for-each (lambda (command) (check-filter command RGBA-IMAGE 4 fill-photo))
          '("nx_3d_relief" "nx_3d_cube" "nx_3d_globe" "nx_3d_flag" "nx_3d_page_curl" "nx_3d_canvas"
            "nx_3d_blocks" "nx_3d_beads" "nx_3d_bubbles" "nx_3d_text" "nx_3d_contours" "nx_3d_shatter"
            "nx_3d_metal"))

; The turntable in four frames, output mode "new image": one new image of the
; layer's size whose layers are the frames, the first at the bottom, named
; with their duration; the input layer stays as it was.
(let* ((img (new-image 24 16 RGB))
       (layer (add-layer img 24 16 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0))
       (before-images (image-ids)))
  (fill-photo layer)
  (let ((before (layer-pixels layer)))
    (check-equal "turntable: status" (nuxa img layer 1 3 "nx_3d_turntable 0,4,360,1,30,30,36,120") 'ok)
    (check-equal "turntable: input layer kept" (layer-pixels layer) before)
    (let ((new-images (filter-out before-images (image-ids))))
      (check-equal "turntable: new images" (length new-images) 1)
      (if (= (length new-images) 1)
          (let ((result (car new-images)))
            (check-equal "turntable: size" (list (car (gimp-image-width result)) (car (gimp-image-height result)))
                         '(24 16))
            (check-equal "turntable: frames" (layer-names result)
                         '("Frame 4 (120ms)" "Frame 3 (120ms)" "Frame 2 (120ms)" "Frame 1 (120ms)"))
            (check "turntable: the frames differ"
                   (not (equal? (layer-pixels (car (image-layers result))) (layer-pixels (cadr (image-layers result))))))
            (gimp-image-delete result)))))
  (gimp-image-delete img))

(test-end)
