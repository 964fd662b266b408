// A signal handler may do next to nothing, so it only writes the signal's number to a pipe; the
// event loop reads it and does the stopping with the window's own means.
#include "app/stop_signals.h"

#include "app/main_window.h"
#include "app/progress_dialog.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tabulon {

namespace {

int signal_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

// Stops the jobs that write files, waits for them to end, keeps the unsaved work and quits.
void stop(MainWindow& window, int signal_number) {
  // Cancel on every job's dialog: the job stops after its current photo and removes its
  // unfinished file; a dialog closes only once its job has ended.
  for (ProgressDialog* dialog : window.findChildren<ProgressDialog*>()) dialog->reject();
  auto* waiting = new QTimer(&window);
  waiting->setInterval(20);
  QObject::connect(waiting, &QTimer::timeout, &window, [&window, signal_number, kept = false]() mutable {
    if (!kept) {
      for (ProgressDialog* dialog : window.findChildren<ProgressDialog*>())
        if (!dialog->finished_work()) {
          dialog->reject();
          return;
        }
      // Nobody is there to answer the unsaved-changes question: the work goes where a language
      // switch puts it, and the next start loads it.
      if (window.model().modified()) window.keep_work_for_next_start();
      kept = true;
    }
    // Ends the loops running now. Asked again on every tick: a box shown before the main loop
    // started (a project from the command line naming missing photos) runs the only loop there
    // is, and the main loop, started once the box is gone, must end too.
    QCoreApplication::exit(128 + signal_number);
  });
  waiting->start();
}

}  // namespace

void handle_stop_signals(MainWindow& window) {
  if (signal_pipe[0] >= 0) return;
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    static bool stopping = false;
    unsigned char byte = 0;
    int signal_number = 0;
    while (::read(signal_pipe[0], &byte, 1) == 1) signal_number = byte;
    // A second signal while stopping changes nothing: the stop is under way.
    if (signal_number == 0 || stopping) return;
    stopping = true;
    stop(window, signal_number);
  });
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Restarted system calls: a write cut short by a signal would read as a failed export.
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

}  // namespace tabulon
