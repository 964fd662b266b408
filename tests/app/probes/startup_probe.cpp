// Runs the language steps of start-up in a fresh process, so a test can set the system locale.
#include "app/startup.h"
#include "core/app_paths.h"
#include "core/language.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>

#include <iostream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tabulon::set_application_location({TABULON_TEST_APP_DIR, false});
  QSettings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")).remove(QStringLiteral("language"));
  const QString language = tabulon::stored_language();
  std::cout << "language=" << language.toStdString() << std::endl;
  QTranslator translator;
  tabulon::install_translation(translator, language, std::cout);
  return 0;
}
