// The implementation headers of the outside-program family, for its
// instantiation units.
#pragma once

#include "kelm/io/formats/other_impl.h"  // first: the other headers call its members

#include "kelm/io/formats/camera_raw_impl.h"
#include "kelm/io/formats/dicom_impl.h"
#include "kelm/io/formats/exr_impl.h"
#include "kelm/io/formats/gif_impl.h"
#include "kelm/io/formats/gzip_impl.h"
#include "kelm/io/formats/jpeg_impl.h"
#include "kelm/io/formats/minc_impl.h"
#include "kelm/io/formats/tiff_impl.h"
#include "kelm/io/formats/video_impl.h"
#include "kelm/io/inst/external_inst.h"
