// What the build's drawing tools share (KeldoHSDll/res/MakeHSDllArt.cpp,
// KeldoVersion/res/MakeVersionArt.cpp): one picture of w x h pixels,
// transparent at first, painted by draw with cairo and written as a PNG
// file; false, said on stderr with the tool's name, when it cannot be
// written.
#pragma once

#include <cairo.h>

#include <cstdio>
#include <string>

template <class Draw>
bool WritePngArt(const char* tool, const std::string& path, int w, int h, Draw draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return ok;
}
