// The program's own start-up in a process of its own, stopped by TERM while the box about missing
// photos is open: the box of a project named on the command line, shown before the main loop runs.
// Prints "box shown" when it sends the signal. Usage: startup_stop_probe PROJECT
#include "app/startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <iostream>

#include <signal.h>
#include <unistd.h>

namespace {

// Runs as the application is made, before the window: watches for the box.
void signal_once_the_box_is_shown() {
  auto* watch = new QTimer(QCoreApplication::instance());
  QObject::connect(watch, &QTimer::timeout, watch, [watch] {
    if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
    watch->stop();
    std::cout << "box shown" << std::endl;
    ::kill(::getpid(), SIGTERM);
  });
  watch->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(signal_once_the_box_is_shown)

int main(int argc, char** argv) { return tabulon::run_tabulon(argc, argv); }
