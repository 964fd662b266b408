// Pixel operations on plain rasters: bicubic resizing, rotation, cropping and pasting.
//
// Written here rather than taken from libvips on purpose: the renderer works on small in-memory
// rasters (a cell's thumbnail, a caption), where copying into and out of a VImage costs as much as
// the work, and bench/resample_bench shows these loops as fast as or faster than libvips' resize
// and rot on the page's shapes. libvips' upscale also samples a slightly shifted grid, so the
// fill modes would move by a fraction of a pixel. Decoding and shrink-on-load stay with libvips.
#pragma once

#include "core/image/rgb_image.h"

namespace tabulon {

// Bicubic (a = -0.5) resampling to exactly width x height; when shrinking, the kernel widens with
// the factor so every source pixel contributes. Sizes below 1 are taken as 1.
RgbImage resize_bicubic(const RgbImage& image, int width, int height);
GreyImage resize_bicubic(const GreyImage& image, int width, int height);
// crop(resize_bicubic(image, width, height), x, y, window_width, window_height), the same pixels,
// at the cost of the window only: a photo scaled to cover its cell keeps only the cell of it.
RgbImage resize_bicubic_window(const RgbImage& image, int width, int height, int x, int y, int window_width,
                               int window_height);
// Each output pixel the source pixel under its centre: a tenth of the bicubic's time, for a
// picture that is on screen only until its bicubic resample is ready. Sizes below 1 are taken as 1.
RgbImage resize_nearest(const RgbImage& image, int width, int height);

// Turns the image clockwise by `degrees` (any integer; taken modulo 360). Quarter turns move
// pixels exactly; other angles turn about the centre with bilinear sampling onto a canvas just
// large enough for the whole result, its uncovered corners white.
RgbImage rotate_clockwise(const RgbImage& image, int degrees);

// Each `factor` x `factor` block of the image averaged into one pixel (rounded); the last row and
// column of blocks average what pixels they have. A quick look at a large page: the preview's
// drafts are shown at a fraction of their size. A factor below 2 copies the image.
RgbImage shrink_by_blocks(const RgbImage& image, int factor);
// Brings `shrunk`, shrink_by_blocks(image, factor) of the image as it was, up to date where the
// image changed inside the rectangle (clipped to the image): a page whose cells are redrawn one by
// one is shrunk for what those cells cover, not whole each time. Throws std::invalid_argument when
// `shrunk` is not of the shrunk size (or the factor is below 2).
void shrink_area_by_blocks(const RgbImage& image, int factor, int x, int y, int width, int height, RgbImage& shrunk);

// The part of the image inside the rectangle (clipped to the image).
RgbImage crop(const RgbImage& image, int x, int y, int width, int height);
GreyImage crop(const GreyImage& image, int x, int y, int width, int height);

// Copies `source` onto `target` with its top-left corner at (x, y); what falls outside is cut off.
void paste(RgbImage& target, const RgbImage& source, int x, int y);
// Pastes a grey image as (v, v, v).
void paste(RgbImage& target, const GreyImage& source, int x, int y);

}  // namespace tabulon
