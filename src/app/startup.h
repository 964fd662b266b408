// The program's start-up steps, split out so each can be tested on its own.
#pragma once

#include <QFont>
#include <QString>

#include <optional>
#include <ostream>

class QTranslator;

namespace tabulon {

// Packaged programs point Qt at their own plug-in folder; must run before QApplication exists.
void set_packaged_plugin_paths();

// Loads and installs the Japanese catalogue when `language` is "ja", printing the outcome.
// Returns true when a catalogue was installed.
bool install_translation(QTranslator& translator, const QString& language, std::ostream& out);

// Installs Qt's own Japanese catalogue (file dialogs, standard buttons, edit menus) when
// `language` is "ja" and the system has one; silent either way. Returns true when installed.
bool install_qt_translation(QTranslator& translator, const QString& language);

// The application font: "Meiryo" on Windows, else the shipped M PLUS Rounded 1c.
std::optional<QFont> choose_application_font(std::ostream& out);

// The whole start-up: builds the application and the window and runs the event loop.
int run_tabulon(int argc, char** argv);

}  // namespace tabulon
