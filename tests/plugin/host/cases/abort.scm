; Abort: a run with last values replays a long command line on a worker
; thread; the plug-in of this test asks the job to stop at the first poll
; (as Cancel does). The run ends quietly and the image is left as it was.

(let* ((img (new-image 4 3 RGB))
       (layer (add-layer img 4 3 RGB-IMAGE "L" 100 LAYER-MODE-NORMAL 0 0 0)))
  (fill-pattern layer 9)
  (nuxa img layer 1 0 "")  ; reads the definitions
  (if (< (catalogue-size) 2)
      (skip-case "the filter of the user's command file is not in the catalogue (gui_filter_sources does not run yet)")
      (begin
        (store-int "nuxa_current_filter" 1)
        (store-int "nuxa_output_mode" (+ 1 2))  ; a finished run would add a layer
        ; About a thousand seconds when it is not stopped.
        (store-text "nuxa_command_line1" "repeat 1000000000 a=1 done")
        (check-equal "aborted run: status" (nuxa-last-values img layer) 'ok)
        (check-equal "aborted run: layers" (layer-names img) '("L"))
        (check-equal "aborted run: pixels" (layer-pixels layer)
                     (expected-pixels 4 3 3 (lambda (x y c) (pattern 9 x y c))))
        (expect-log "\n[nuxa_gimp]./test/ abort requested\n")
        (expect-no-log "./error/")))
  (gimp-image-delete img))

(test-end)
