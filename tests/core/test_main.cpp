// GoogleTest entry for the core tests: the image library is started once, and resource lookups
// point at the build tree.
#include "core/app_paths.h"
#include "core/image/image_library.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tabulon::set_application_location({TABULON_TEST_APP_DIR, false});
  tabulon::init_image_library();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
