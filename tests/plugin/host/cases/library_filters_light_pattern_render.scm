; Filters of the built-in library applied through the host: each filter of
; the lights and shadows, patterns and textures, and rendering folders at
; its own defaults, on the RGB layer of a small picture of smooth colours;
; the run succeeds, the layer keeps its size and type and its pixels change.

(for-each (lambda (command) (check-filter command RGB-IMAGE 3 (lambda (layer) (fill-waves layer 0))))
          '("nx_bloom" "nx_light_rays" "nx_relief" "nx_bump_map" "nx_drop_shadow" "nx_lens_flare" "nx_spotlight"
            "nx_long_shadow" "nx_light_leak" "nx_caustics" "nx_star_filter" "nx_blinds" "nx_graduated"
            "nx_honeycomb" "nx_voronoi" "nx_noise_texture" "nx_dots" "nx_weave" "nx_bricks" "nx_truchet"
            "nx_tile_seamless" "nx_tile_turn" "nx_moire" "nx_grid" "nx_guilloche" "nx_canvas" "nx_argyle"
            "nx_scales" "nx_linear_gradient" "nx_angular_gradient" "nx_corner_gradient" "nx_newton"
            "nx_sierpinski" "nx_sine_plasma" "nx_text_glow" "nx_text_emboss" "nx_starfield" "nx_rainbow"
            "nx_sunburst" "nx_metaballs"))

(test-end)
