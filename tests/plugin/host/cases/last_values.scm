; Runs with last values: no current filter does nothing; with a current
; filter, its stored command line is replayed (an empty one writes the image
; back), and the filter's own command line is stored for the next replay.
; The data store is seeded as the dialog would leave it.

(define (make-image) (pattern-scene 4 3 8))
(define unchanged (pattern-pixels 4 3 8))

; No filter chosen yet: nothing happens, with success.
(let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
  (check-equal "no current filter: status" (nuxa-last-values img layer) 'ok)
  (check-equal "no current filter: layers" (layer-names img) '("L"))
  (check-equal "no current filter: pixels" (layer-pixels layer) unchanged)
  (gimp-image-delete img))

(if (< (catalogue-size) 2)
    (skip-case "the filter of the user's command file is not in the catalogue (gui_filter_sources does not run yet)")
    (let ((filter 1))
      (store-int "nuxa_current_filter" filter)
      (store-int "nuxa_output_mode" (+ 1 2))  ; new layers: the written image is seen
      ; No stored command line: the empty line runs, the image is written back.
      (let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
        (check-equal "empty line: status" (nuxa-last-values img layer) 'ok)
        (check-equal "empty line: layers" (layer-names img) '("L #1" "L"))
        (check-equal "empty line: pixels" (layer-pixels (car (image-layers img))) unchanged)
        (check-equal "empty line: stored line" (stored-text "nuxa_command_line1") "v -99 last_values_test")
        (gimp-image-delete img))
      ; A stored line is replayed.
      (store-text "nuxa_command_line1" "no_such_command_replayed")
      (let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
        (check-equal "replayed failing line: status" (nuxa-last-values img layer) 'failed)
        (check-equal "replayed failing line: layers" (layer-names img) '("L"))
        (gimp-image-delete img))
      (expect-log "When running command 'no_such_command_replayed'")
      (store-text "nuxa_command_line1" "a=1 b=$a")
      (let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
        (check-equal "replayed line: status" (nuxa-last-values img layer) 'ok)
        (check-equal "replayed line: layers" (layer-names img) '("L #1" "L"))
        (check-equal "replayed line: stored line" (stored-text "nuxa_command_line1") "v -99 last_values_test")
        (gimp-image-delete img))))

(test-end)
