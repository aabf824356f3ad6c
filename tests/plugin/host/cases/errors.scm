; Failed runs: an interpreter error gives the error status and the log line,
; and leaves the image as it was; calls outside the procedure's ranges are
; calling errors; stored modes come back after a non-interactive run.

(define (make-image) (pattern-scene 5 3 6))
(define unchanged (pattern-pixels 5 3 6))

; An unknown command, in place and as new layers.
(for-each
 (lambda (output)
   (let* ((scene (make-image)) (img (car scene)) (layer (cadr scene))
          (label (string-append "bad command, output " (number->string output) ": ")))
     (check-equal (string-append label "status") (nuxa img layer 1 output "no_such_command_here") 'failed)
     (check-equal (string-append label "layers") (layer-names img) '("L"))
     (check-equal (string-append label "pixels") (layer-pixels layer) unchanged)
     (gimp-image-delete img)))
 '(0 1))
(expect-log "\n[nuxa_gimp]./error/ When running command 'no_such_command_here', this error occurred:\n*** Error in ./ *** Unknown command or filename 'no_such_command_here'")

; An error after a few good items.
(let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
  (check-equal "late error: status" (nuxa img layer 1 0 "a=1 b=2 error stop") 'failed)
  (check-equal "late error: pixels" (layer-pixels layer) unchanged)
  (gimp-image-delete img))

; Parameters outside their ranges.
(for-each
 (lambda (row)
   (let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
     (check-equal (string-append "calling error " (car row))
                  (nuxa img layer (cadr row) (caddr row) "") 'failed)
     (check-equal (string-append "calling error " (car row) ": layers") (layer-names img) '("L"))
     (gimp-image-delete img)))
 '(("input 10" 10 0) ("input -1" -1 0) ("output 4" 1 4) ("output -1" 1 -1)))
(let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
  (check-equal "run mode 3" (catch 'failed (begin (plug-in-nuxa-gtk 3 img layer 1 0 "") 'ok)) 'failed)
  (gimp-image-delete img))

; The stored modes: unset ones become the defaults ("active", "in place"),
; set ones come back.
(let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
  (nuxa img layer 2 1 "")
  (check-equal "stored input mode after a run" (stored-bytes "nuxa_input_mode") '(3 0 0 0))
  (check-equal "stored output mode after a run" (stored-bytes "nuxa_output_mode") '(2 0 0 0))
  (store-int "nuxa_input_mode" 7)
  (store-int "nuxa_output_mode" 4)
  (nuxa img layer 2 1 "no_such_command_here")
  (check-equal "stored input mode after a failed run" (stored-bytes "nuxa_input_mode") '(7 0 0 0))
  (check-equal "stored output mode after a failed run" (stored-bytes "nuxa_output_mode") '(4 0 0 0))
  (gimp-image-delete img))

; Stored blocks larger than the numbers the plug-in reads (a script may
; store anything under its keys) are read up to the number's size.
(let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
  (for-each (lambda (key) (gimp-procedural-db-set-data key 4096 (make-vector 4096 1)))
            '("nuxa_preview_size" "nuxa_verbosity_mode" "nuxa_current_filter" "nuxa_nbfilters" "nuxa_locale"))
  (check-equal "large stored blocks: status" (nuxa img layer 1 0 "") 'ok)
  (check-equal "large stored blocks: pixels" (layer-pixels layer) unchanged)
  (gimp-image-delete img))

(test-end)
