// Shared set-up for the window tests.
#pragma once

#include "core/app_paths.h"
#include "core/image/image_library.h"

#include <QSettings>

namespace tabulon::testing {

// Resource lookups use the build tree, the image library is started, and the settings store
// starts empty.
inline void prepare_test_environment() {
  set_application_location({TABULON_TEST_APP_DIR, false});
  init_image_library();
  QSettings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")).clear();
}

}  // namespace tabulon::testing
