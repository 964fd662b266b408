/*
 * Brings the program up in a fixed order: the application location is stored first, because the
 * plug-in folder and the program's own translation and font files are looked up from it, then
 * QApplication is created, the language and font are set, and last the window is built and the
 * event loop run. The results of both translation steps are ignored, so a missing catalogue leaves
 * texts untranslated but does not stop the start.
 */
#include "app/startup.h"

#include "app/main_window.h"
#include "app/stop_signals.h"
#include "core/app_paths.h"
#include "core/crash_cleanup.h"
#include "core/language.h"
#include "core/image/image_library.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QScreen>
#include <QSettings>
#include <QTranslator>

#include <cstdlib>
#include <iostream>

namespace tabulon {

void set_packaged_plugin_paths() {
  if (!application_location().packaged) return;
  const std::string plugins = qt_plugin_path();
  qputenv("QT_PLUGIN_PATH", QByteArray::fromStdString(plugins));
  qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QByteArray::fromStdString(plugins));
}

bool install_translation(QTranslator& translator, const QString& language, std::ostream& out) {
  if (language != QLatin1String("ja")) return false;
  const QString path = QString::fromStdString(translation_path("japanese.qm"));
  if (translator.load(path)) {
    QCoreApplication::installTranslator(&translator);
    out << "Translation loaded successfully." << std::endl;
    return true;
  }
  out << "Failed to load translation from: " << path.toStdString() << std::endl;
  out << "Error: "
      << "Unknown error" << std::endl;
  return false;
}

bool install_qt_translation(QTranslator& translator, const QString& language) {
  if (language != QLatin1String("ja")) return false;
  if (!translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  QCoreApplication::installTranslator(&translator);
  return true;
}

std::optional<QFont> choose_application_font(std::ostream& out) {
#if defined(Q_OS_WIN)
  (void)out;
  QFont font(QStringLiteral("Meiryo"));
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferQuality));
  return font;
#else
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(load_font_path(APP_FONT_FILENAME)));
  if (id == -1) {
    out << "Failed to load M PLUS Rounded 1c font." << std::endl;
    return std::nullopt;
  }
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) return std::nullopt;
  QFont font(families.first());
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferQuality));
  return font;
#endif
}

int run_tabulon(int argc, char** argv) {
  set_application_location(locate_application_dir(executable_dir(argc > 0 ? argv[0] : nullptr)));
  set_packaged_plugin_paths();
  install_crash_cleanup();

  QApplication app(argc, argv);
  // Installing a translator does not hand over ownership, so both must live until exec() returns.
  // There are two because loading a catalogue discards the one a translator already holds.
  QTranslator translator;
  QTranslator qt_translator;
  init_image_library();

  const QString language = stored_language();
  install_translation(translator, language, std::cout);
  install_qt_translation(qt_translator, language);

  if (const std::optional<QFont> font = choose_application_font(std::cout)) {
    QApplication::setFont(*font);
  } else {
    std::cout << "Failed to load any font, using system default" << std::endl;
  }

  MainWindow window;
  // Comes before the command line is opened: a box shown there runs its own event loop, and a
  // signal must be able to end that one too.
  handle_stop_signals(window);
  // The start size, within the screen: a laptop's is smaller.
  QSize start_size(1800, 1000);
  // Width and height are limited separately: an available area of 1920 x 900 gives a window of
  // 1800 x 900.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    start_size = start_size.boundedTo(screen->availableGeometry().size());
  window.resize(start_size);
  window.restore_view();
  window.show();
  // QApplication has already taken out the options it recognises; mid(1) drops the program name.
  window.open_command_line(QCoreApplication::arguments().mid(1));
  return app.exec();
}

}  // namespace tabulon
