; Indexed images are refused before anything runs, whatever the input and
; output modes: an error status, the message that says to convert the image
; to RGB (and its log line), and the image as it was (its type, its layers
; and their indices).

(define message "Indexed layers cannot be filtered: convert the image to RGB first (Image > Mode > RGB).")

(for-each
 (lambda (modes)
   (let* ((scene (pattern-scene 12 8 4)) (img (car scene)) (layer (cadr scene))
          (label (string-append "indexed, input " (number->string (car modes)) ", output "
                                (number->string (cadr modes)) ": ")))
     (gimp-image-convert-indexed img CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 32 FALSE FALSE "")
     (let ((before (layer-pixels layer)))
       (check-equal (string-append label "status") (nuxa img layer (car modes) (cadr modes) "nx_negative") 'failed)
       (check-equal (string-append label "type") (car (gimp-image-base-type img)) INDEXED)
       (check-equal (string-append label "layers") (layer-names img) '("L"))
       (check-equal (string-append label "indices") (layer-pixels layer) before))
     (gimp-image-delete img)))
 '((1 0) (2 0) (1 1) (0 1)))
(expect-message message)
(expect-log (string-append "\n[nuxa_gimp]./error/ When running command 'nx_negative', this error occurred:\n"
                           message "\n"))

(test-end)
