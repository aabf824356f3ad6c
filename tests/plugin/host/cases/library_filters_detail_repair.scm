; Filters of the built-in library applied through the host: each filter of
; the contours, details, degradations and repair folders at its own defaults,
; on an RGBA layer of a small picture with smooth colours, a little noise, a
; dark speck and a light scratch (the filters that remove defects: of a
; damaged one, which holds theirs); the run succeeds, the layer keeps its
; size and type, and its pixels change.

(for-each (lambda (command) (check-filter command RGBA-IMAGE 4 fill-photo))
          '("nx_edges_gradient" "nx_edges_laplacian" "nx_edges_hysteresis" "nx_edges_dog" "nx_isophotes"
            "nx_morpho_outline" "nx_neon_edges" "nx_region_outlines" "nx_ridges" "nx_corners" "nx_local_contrast"
            "nx_detail_anisotropic" "nx_sharpen_shock" "nx_sharpen_edges" "nx_detail_equalizer" "nx_local_normalize"
            "nx_dehaze" "nx_shadows_highlights" "nx_soft_skin" "nx_film_grain" "nx_jpeg_blocks"
            "nx_chromatic_aberration" "nx_lens_blur" "nx_old_lens" "nx_crt" "nx_motion_blur" "nx_radial_blur"
            "nx_old_film" "nx_sensor_noise" "nx_glitch" "nx_vhs" "nx_frosted_glass" "nx_fog" "nx_tilt_shift"
            "nx_denoise_patch" "nx_denoise_anisotropic" "nx_denoise_wavelet" "nx_chroma_denoise" "nx_deblur"))

(for-each (lambda (command) (check-filter command RGBA-IMAGE 4 fill-damaged-photo))
          '("nx_despeckle" "nx_deblock" "nx_remove_spots" "nx_remove_scratches" "nx_deband" "nx_heal_defects"
            "nx_inpaint_mask"))

(test-end)
