// The window in a process of its own, exporting, that signals itself once the export's first
// page is done: the test then looks at what the signal left behind.
// Usage: stop_signal_probe PHOTO_FOLDER OUTPUT_FOLDER FORMAT SIGNAL
#include "app/main_window.h"
#include "app/progress_dialog.h"
#include "app/stop_signals.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <cstdlib>

#include <signal.h>
#include <unistd.h>

using namespace tabulon;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The program name and four arguments; any other count ends with code 2 before a window is made.
  if (argc != 5) return 2;
  testing::prepare_test_environment();
  const QDir photos(QString::fromLocal8Bit(argv[1]));
  const QDir out(QString::fromLocal8Bit(argv[2]));
  const QString format = QString::fromLocal8Bit(argv[3]);
  const int signal_number = std::atoi(argv[4]);

  testing::ScriptedModalUi ui;
  MainWindow window(&ui);
  // Installed before the export starts, so the handlers are in place when the process signals
  // itself.
  handle_stop_signals(window);
  QStringList paths;
  // Names run from p001.jpg to p120.jpg, each with its own hue. At four to a page they make 30
  // pages, long enough for the signal to land in the middle of the export.
  for (int i = 1; i <= 120; ++i)
    paths << testing::write_image(photos, QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                                  QColor::fromHsv((i * 3) % 360, 200, 200), 600, 400);
  testing::choose_images(window, ui, paths);
  QComboBox* formats = testing::combo(window, "export_type_combo");
  formats->setCurrentIndex(formats->findText(format));
  QComboBox* layouts = testing::combo(window, "image_layout_combo");
  layouts->setCurrentIndex(layouts->findText(QStringLiteral("2×2")));
  // Lets the work started by choosing the photos finish, so that it does not overlap the export.
  testing::wait_for_background(window);

  ui.save_file_name_answers.push_back(out.filePath(QStringLiteral("prints")));
  ui.progress_answers.push_back([signal_number](ProgressDialog& dialog) {
    QObject::connect(&dialog, &ProgressDialog::pages_done_changed, &dialog, [signal_number](int done) {
      if (done == 2) ::kill(::getpid(), signal_number);
    });
    return testing::ScriptedModalUi::wait_until_finished(dialog);
  });
  // The zero timer fires only once exec() is running, so the export and its progress dialog run
  // inside the main loop, and the exit code is whatever ends that loop.
  QTimer::singleShot(0, &window, [&window] { window.export_files(); });
  return app.exec();
}
