// What every libpng call here needs: a FILE that closes itself, and error callbacks that
// keep libpng's message for the caller and unwind to the call's own setjmp.
#pragma once

#include <png.h>

#include <cstdio>
#include <memory>
#include <string>

struct PngFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using PngFile = std::unique_ptr<std::FILE, PngFileCloser>;

// Created with the caller's std::string as the error pointer. The callback must not
// return: libpng longjmps back to the setjmp of the call that set it up.
inline void OnPngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

inline void OnPngWarning(png_structp, png_const_charp) {}
