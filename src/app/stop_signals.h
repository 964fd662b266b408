// INT, TERM and HUP end the window as they end tabulon-render: the export or print under way stops
// after the photo being drawn and its unfinished file is removed, files already completed stay,
// unsaved work is kept in the temporary project (loaded again at the next start, as after a
// language switch), and the program exits with 128 + the signal's number.
#pragma once

namespace tabulon {

class MainWindow;

// Installs the handlers; the window must outlive the event loop. Once per process.
void handle_stop_signals(MainWindow& window);

}  // namespace tabulon
