// Pixel operations: exact sizes, flat areas kept flat, exact quarter turns, clipping.
#include "core/image/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace tabulon {
namespace {

RgbImage numbered(int width, int height) {
  RgbImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.row(y) + x * 3;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 7;
    }
  return image;
}

TEST(ResizeBicubic, ExactSizesAndFlatColourStaysFlat) {
  RgbImage flat(37, 23);
  std::fill(flat.pixels.begin(), flat.pixels.end(), 93);
  for (const auto& [w, h] :
       {std::pair{1, 1}, std::pair{5, 3}, std::pair{37, 100}, std::pair{856, 428}, std::pair{0, -3}}) {
    const RgbImage resized = resize_bicubic(flat, w, h);
    EXPECT_EQ(resized.width, std::max(1, w));
    EXPECT_EQ(resized.height, std::max(1, h));
    EXPECT_TRUE(std::all_of(resized.pixels.begin(), resized.pixels.end(), [](std::uint8_t v) { return v == 93; }));
  }
  GreyImage grey(10, 4, 200);
  EXPECT_EQ(resize_bicubic(grey, 5, 2).pixels, std::vector<std::uint8_t>(10, 200));
}

TEST(ResizeBicubic, HalvingAveragesNeighbours) {
  GreyImage stripes(8, 2);
  for (int x = 0; x < 8; ++x) stripes.row(0)[x] = stripes.row(1)[x] = x % 2 ? 0 : 200;
  const GreyImage half = resize_bicubic(stripes, 4, 1);
  for (int x = 1; x < 3; ++x) EXPECT_NEAR(half.row(0)[x], 100, 3);
}

// The rows of an RGB raster are resampled by their own loop (vectorised on x86), the columns by
// another: turned a quarter, resized the other way and turned back, a raster must come out the
// same to the byte. Hard edges make the kernel overshoot, so the clamping is compared too; the
// widths cover enlarging, every tap count of reducing up to more than eight, and rows so short
// that the vectorised loop cannot read ahead.
TEST(ResizeBicubic, RowsAreResampledAsColumnsAre) {
  for (const auto& [in_width, out_width] :
       {std::pair{53, 80}, std::pair{53, 200}, std::pair{750, 427}, std::pair{100, 57}, std::pair{100, 70},
        std::pair{100, 50}, std::pair{100, 33}, std::pair{100, 12}, std::pair{5, 3}, std::pair{3, 7}, std::pair{2, 1},
        std::pair{1, 4}, std::pair{9, 8}}) {
    RgbImage source(in_width, 7);
    for (std::size_t i = 0; i < source.pixels.size(); ++i)
      source.pixels[i] = (i / 3 / 2) % 3 == 0 ? 255 : static_cast<std::uint8_t>(i * 2654435761u >> 26);
    const RgbImage rows = resize_bicubic(source, out_width, source.height);
    const RgbImage columns =
        rotate_clockwise(resize_bicubic(rotate_clockwise(source, 90), source.height, out_width), 270);
    EXPECT_EQ(rows.pixels, columns.pixels) << in_width << " to " << out_width;
  }
}

// A window of the resize is the same pixels as the whole resize cut to it, across enlarging,
// reducing, unchanged sides, windows at the edges and windows sticking out.
TEST(ResizeBicubicWindow, IsTheWholeResizeCut) {
  RgbImage source(53, 37);
  for (std::size_t i = 0; i < source.pixels.size(); ++i)
    source.pixels[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  struct Case {
    int width, height, x, y, w, h;
  };
  for (const Case& c : {Case{80, 56, 10, 9, 40, 40}, Case{80, 56, 0, 0, 80, 56}, Case{26, 18, 3, 2, 20, 15},
                        Case{53, 90, 0, 20, 53, 50}, Case{120, 37, 60, 0, 60, 37}, Case{53, 37, 7, 5, 11, 13},
                        Case{17, 150, 0, 140, 17, 30}, Case{200, 9, 190, 3, 40, 40}, Case{1, 1, 0, 0, 1, 1}}) {
    const RgbImage whole = crop(resize_bicubic(source, c.width, c.height), c.x, c.y, c.w, c.h);
    const RgbImage window = resize_bicubic_window(source, c.width, c.height, c.x, c.y, c.w, c.h);
    EXPECT_EQ(window.width, whole.width) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    EXPECT_EQ(window.height, whole.height) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    EXPECT_EQ(window.pixels, whole.pixels) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
  }
}

// numbered(): red is x, green is y, so each output pixel names the source pixel it took: the one
// under its centre, whether shrinking, enlarging or both.
TEST(ResizeNearest, TakesThePixelUnderEachCentre) {
  const RgbImage source = numbered(10, 6);
  struct Case {
    int width, height;
    std::vector<int> xs, ys;  // the source column and row each output column and row takes
  };
  for (const Case& c : {Case{5, 3, {1, 3, 5, 7, 9}, {1, 3, 5}}, Case{4, 4, {1, 3, 6, 8}, {0, 2, 3, 5}},
                        Case{20, 2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9}, {1, 4}},
                        Case{10, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5}}}) {
    const RgbImage resized = resize_nearest(source, c.width, c.height);
    ASSERT_EQ(resized.width, c.width);
    ASSERT_EQ(resized.height, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const std::uint8_t* p = resized.row(y) + x * 3;
        EXPECT_EQ(p[0], c.xs[static_cast<std::size_t>(x)]) << c.width << "x" << c.height << " at " << x << "," << y;
        EXPECT_EQ(p[1], c.ys[static_cast<std::size_t>(y)]) << c.width << "x" << c.height << " at " << x << "," << y;
        EXPECT_EQ(p[2], 7);
      }
  }
  const RgbImage tiny = resize_nearest(source, 0, -2);
  EXPECT_EQ(tiny.width, 1);
  EXPECT_EQ(tiny.height, 1);
}

// numbered(): red is x, green is y. Blocks average exactly; edge blocks average what they hold.
TEST(ShrinkByBlocks, AveragesEachBlockAndTheEdgesWhatTheyHold) {
  const RgbImage image = numbered(7, 5);
  struct Case {
    int factor;
    int width, height;
    int x, y;                        // an output pixel
    std::uint8_t red, green;         // its mean column and row (rounded)
  };
  for (const Case& c : {Case{1, 7, 5, 6, 4, 6, 4}, Case{0, 7, 5, 3, 2, 3, 2}, Case{2, 4, 3, 0, 0, 1, 1},
                        Case{2, 4, 3, 3, 2, 6, 4}, Case{3, 3, 2, 1, 0, 4, 1}, Case{3, 3, 2, 2, 1, 6, 4},
                        Case{10, 1, 1, 0, 0, 3, 2}}) {
    SCOPED_TRACE(c.factor);
    const RgbImage shrunk = shrink_by_blocks(image, c.factor);
    ASSERT_EQ(shrunk.width, c.width);
    ASSERT_EQ(shrunk.height, c.height);
    const std::uint8_t* p = shrunk.row(c.y) + c.x * 3;
    EXPECT_EQ(p[0], c.red);
    EXPECT_EQ(p[1], c.green);
    EXPECT_EQ(p[2], 7);
  }
}

// The fast sums and the division by multiplication give the rounded mean of every block, whatever
// the values (all 255 is the largest sum) and the factor (past 257 rows the sums are 32-bit).
TEST(ShrinkByBlocks, RoundedMeansOfNoisyAndSaturatedImages) {
  RgbImage noisy(611, 301);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : noisy.pixels) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  RgbImage white(1100, 1030, 255);
  for (const RgbImage* image : {&noisy, &white})
    for (const int factor : {2, 3, 4, 7, 258, 300, 1025}) {
      SCOPED_TRACE(factor);
      const RgbImage shrunk = shrink_by_blocks(*image, factor);
      for (int y = 0; y < shrunk.height; ++y)
        for (int x = 0; x < shrunk.width; ++x)
          for (int c = 0; c < 3; ++c) {
            std::uint32_t sum = 0, count = 0;
            for (int sy = y * factor; sy < std::min(image->height, (y + 1) * factor); ++sy)
              for (int sx = x * factor; sx < std::min(image->width, (x + 1) * factor); ++sx, ++count)
                sum += image->row(sy)[sx * 3 + c];
            ASSERT_EQ(shrunk.row(y)[x * 3 + c], (sum + count / 2) / count) << x << "," << y;
          }
    }
}

// A shrunk copy kept up to date area by area matches the image shrunk whole, for areas inside,
// across block edges, on the ragged last blocks and partly off the image; a copy of another size
// is refused.
TEST(ShrinkByBlocks, AreasRedrawnMatchTheWholeShrink) {
  RgbImage image(103, 71, 40);
  std::uint32_t state = 99;
  const auto paint = [&](int x, int y, int width, int height) {
    for (int row = std::max(0, y); row < std::min(image.height, y + height); ++row)
      for (int column = std::max(0, x); column < std::min(image.width, x + width); ++column)
        for (int c = 0; c < 3; ++c)
          image.row(row)[column * 3 + c] = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  };
  struct Area {
    int x, y, width, height;
  };
  for (const int factor : {2, 4, 5}) {
    SCOPED_TRACE(factor);
    RgbImage shrunk = shrink_by_blocks(image, factor);
    for (const Area& area : {Area{10, 10, 20, 15}, Area{3, 7, 1, 1}, Area{98, 66, 5, 5}, Area{-4, 60, 30, 40},
                             Area{0, 0, 103, 71}, Area{50, 20, 0, 9}}) {
      paint(area.x, area.y, area.width, area.height);
      shrink_area_by_blocks(image, factor, area.x, area.y, area.width, area.height, shrunk);
      ASSERT_EQ(shrunk.pixels, shrink_by_blocks(image, factor).pixels) << area.x << "," << area.y;
    }
  }
  RgbImage wrong(10, 10);
  EXPECT_THROW(shrink_area_by_blocks(image, 4, 0, 0, 5, 5, wrong), std::invalid_argument);
}

TEST(RotateClockwise, QuarterTurnsMovePixelsExactly) {
  const RgbImage image = numbered(4, 3);
  const RgbImage quarter = rotate_clockwise(image, 90);
  ASSERT_EQ(quarter.width, 3);
  ASSERT_EQ(quarter.height, 4);
  // The bottom-left source pixel (0, 2) becomes the top-left.
  EXPECT_EQ(quarter.row(0)[0], 0);
  EXPECT_EQ(quarter.row(0)[1], 2);
  // The top-left (0, 0) goes to the top-right.
  EXPECT_EQ(quarter.row(0)[2 * 3 + 1], 0);
  EXPECT_EQ(rotate_clockwise(image, -90).pixels, rotate_clockwise(image, 270).pixels);
  EXPECT_EQ(rotate_clockwise(quarter, 270).pixels, image.pixels);
  EXPECT_EQ(rotate_clockwise(rotate_clockwise(image, 180), 180).pixels, image.pixels);
  EXPECT_EQ(rotate_clockwise(image, 720).pixels, image.pixels);
}

TEST(RotateClockwise, OtherAnglesEnlargeTheCanvas) {
  const RgbImage square(100, 100, 0);
  const RgbImage turned = rotate_clockwise(square, 45);
  EXPECT_EQ(turned.width, 142);
  EXPECT_EQ(turned.height, 142);
  EXPECT_EQ(turned.row(71)[71 * 3], 0);
  EXPECT_EQ(turned.row(2)[2 * 3], 255);  // uncovered corner
  const RgbImage wide(200, 50, 0);
  const RgbImage slight = rotate_clockwise(wide, 10);
  EXPECT_EQ(slight.width, 206);  // 200 cos 10 + 50 sin 10 = 205.6
  EXPECT_EQ(slight.height, 84);  // 200 sin 10 + 50 cos 10 = 83.97
}

TEST(CropAndPaste, ClipToTheImage) {
  const RgbImage image = numbered(10, 10);
  const RgbImage part = crop(image, 8, -2, 5, 5);
  EXPECT_EQ(part.width, 2);
  EXPECT_EQ(part.height, 3);
  EXPECT_EQ(part.row(0)[0], 8);

  RgbImage page(6, 6);
  paste(page, image, -8, 4);  // only columns 8 and 9, rows 0 and 1 land
  EXPECT_EQ(page.row(4)[0], 8);
  EXPECT_EQ(page.row(5)[3 + 1], 1);
  EXPECT_EQ(page.row(3)[0], 255);
  EXPECT_EQ(page.row(4)[2 * 3], 255);
  GreyImage grey(3, 1, 40);
  paste(page, grey, 4, 0);
  EXPECT_EQ(page.row(0)[4 * 3 + 2], 40);
  EXPECT_EQ(page.row(0)[5 * 3 + 2], 40);
}

}  // namespace
}  // namespace tabulon
