; Out of memory: under an address-space limit of the plug-in (about 4 GB,
; set by the driver), commands whose arguments ask for more fail as the
; command's error, in the library's form, and the layer is left as it was;
; `local ... onfail` catches the failure and the run succeeds.

(define (make-image) (pattern-scene 5 3 4))
(define unchanged (pattern-pixels 5 3 4))

; Each command, its error: 20 * 4^13 triangles (a list of 2^31 records of
; 32 bytes and 1342177280 buffers of 12 bytes); rows of 10^9 floats.
(for-each
 (lambda (row)
   (let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)) (command (car row)))
     (check-equal (string-append command ": status") (nuxa img layer 1 0 command) 'failed)
     (check-equal (string-append command ": layers") (layer-names img) '("L"))
     (check-equal (string-append command ": pixels") (layer-pixels layer) unchanged)
     ; The text of the error dialog, and the log line.
     (expect-message (string-append "*** Error in ./ *** " (cadr row)))
     (expect-log (string-append "\n[nuxa_gimp]./error/ When running command '" command
                                "', this error occurred:\n*** Error in ./ *** " (cadr row) "\n"))
     (gimp-image-delete img)))
 '(("sphere3d 1,13"
    "Command 'sphere3d': [instance(0,0,(nil))] KelmList<unsigned int>::assign(): Failed to allocate memory (79.0 Gio) for 1342177280 images.")
   ("isoline3d 'x',0,-1,-1,1,1,1e9,3"
    "Command 'isoline3d': [instance(0,0,0,0,(nil),non-shared)] nuxa<float>::Kelm(): Failed to allocate memory (3.7 Gio) for image (1000000000,1,1,1).")))

; Caught by onfail: the run succeeds and the layer keeps its pixels.
(let* ((scene (make-image)) (img (car scene)) (layer (cadr scene)))
  (check-equal "caught: status" (nuxa img layer 1 0 "local sphere3d 1,13 onfail endlocal") 'ok)
  (check-equal "caught: layers" (layer-names img) '("L"))
  (check-equal "caught: pixels" (layer-pixels layer) unchanged)
  (gimp-image-delete img))

(test-end)
