// The families of built-in commands, one file each in nuxa/commands/. Each
// function returns the family's static table of names and handlers; the
// dispatcher (dispatch.cpp) collects them through its explicit list.
#pragma once

#include "nuxa/commands/command.h"

namespace nuxa_commands {

Command_family control_flow_commands();        // control_flow.cpp: if, do, repeat, for, break...
Command_family local_environment_commands();   // local_environments.cpp: local, onfail, return, quit, noarg
Command_family message_commands();             // messages.cpp: verbose, echo, error, status, eval...
Command_family display_commands();             // display.cpp: display, print, plot, window...
Command_family filter_commands();              // filters.cpp: blur, boxfilter, convolve, dilate...
Command_family drawing_commands();             // drawing.cpp: text, plasma, mandelbrot, image
Command_family shape_commands();               // shapes.cpp: point, line, polygon, ellipse, flood, graph
Command_family analysis_commands();            // analysis.cpp: distance, dijkstra
Command_family differential_commands();        // differential.cpp: gradient, hessian, structuretensors
Command_family smoothing_commands();           // smoothing.cpp: noise, sharpen, denoise, smooth
Command_family object3d_creation_commands();   // object3d_creation.cpp: elevation3d, isoline3d, sphere3d...
Command_family object3d_operation_commands();  // object3d_operations.cpp: add3d, rotate3d, split3d, check3d...
Command_family object3d_settings_commands();   // object3d_settings.cpp: double3d, focale3d, light3d, mode3d...
Command_family object3d_drawing_commands();    // object3d_drawing.cpp: object3d

Command_family arithmetic_commands();          // arithmetic.cpp: add, sub, mul, ..., mmul, mdiv, atan2
Command_family function_commands();            // functions.cpp: abs, cos, exp, log, sign, sqrt...
Command_family value_commands();               // values.cpp: fill, set, rand, round, cut, normalize...
Command_family histogram_commands();           // histogram.cpp: index, map, equalize, histogram, label...
Command_family matrix_commands();              // matrix.cpp: invert, solve, trisolve, svd, eigen
Command_family fourier_commands();             // fourier.cpp: fft, ifft
Command_family geometry_commands();            // geometry.cpp: crop, mirror, rotate, shift, warp, split, append...
Command_family resize_commands();              // resize.cpp: resize
Command_family list_commands();                // list_commands.cpp: keep, remove, move, reverse, name, shared
Command_family input_commands();               // input.cpp: input (fallback for items that are nothing else)
Command_family store_commands();               // store_commands.cpp: command, uncommand
Command_family serialization_commands();       // serialization.cpp: serialize, unserialize, endian
Command_family system_commands();              // system_commands.cpp: files, exec
Command_family parallel_commands();            // parallel.cpp: parallel, mutex
Command_family output_commands();              // output.cpp: output

}  // namespace nuxa_commands
