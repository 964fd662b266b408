// A ModalUi for tests: every modal interaction takes the next scripted answer and is recorded,
// so tests drive each branch without a person or a timer.
#pragma once

#include "app/modal_ui.h"
#include "app/progress_dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tabulon::testing {

// What a message box looked like when it was shown.
struct ShownBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList button_texts;     // in the order the box lists them
  QString default_button_text;  // empty when there is none
  QString escape_button_text;
};

struct FileDialogCall {
  QString kind;  // "open_many", "open_one", "save" or "folder"
  QString title;
  QString dir;
  QString filter;
};

class ScriptedModalUi : public ModalUi {
 public:
  // Answers, taken front first. A call with no answer left fails the test by throwing.
  std::deque<QStringList> open_file_names_answers;
  std::deque<QString> open_file_name_answers;
  std::deque<QString> save_file_name_answers;
  std::deque<QString> directory_answers;
  // Chooses the button that closes a box; nullptr means the box was closed with Escape.
  std::deque<std::function<QAbstractButton*(QMessageBox&)>> message_box_answers;
  std::deque<std::function<int(QDialog&)>> dialog_answers;
  // Progress dialogs of background jobs. Without an answer the job runs to its end; an answer
  // may press Cancel and should end with wait_until_finished.
  std::deque<std::function<int(ProgressDialog&)>> progress_answers;
  bool open_url_result = true;

  std::vector<FileDialogCall> file_dialogs;
  std::vector<ShownBox> boxes;
  std::vector<QString> dialog_titles;
  std::vector<QString> progress_titles;
  std::vector<QUrl> opened_urls;

  // Convenience answers for message boxes.
  static std::function<QAbstractButton*(QMessageBox&)> press(QMessageBox::StandardButton button) {
    return [button](QMessageBox& box) { return box.button(button); };
  }
  static std::function<QAbstractButton*(QMessageBox&)> press_text(const QString& text) {
    return [text](QMessageBox& box) -> QAbstractButton* {
      for (QAbstractButton* b : box.buttons())
        if (b->text() == text) return b;
      throw std::runtime_error("no button " + text.toStdString());
    };
  }
  static std::function<QAbstractButton*(QMessageBox&)> press_default() {
    return [](QMessageBox& box) -> QAbstractButton* { return box.defaultButton(); };
  }
  static std::function<QAbstractButton*(QMessageBox&)> press_escape() {
    return [](QMessageBox& box) -> QAbstractButton* { return box.escapeButton(); };
  }

  QStringList get_open_file_names(QWidget*, const QString& title, const QString& dir, const QString& filter) override {
    file_dialogs.push_back({"open_many", title, dir, filter});
    return take(open_file_names_answers, "get_open_file_names");
  }
  QString get_open_file_name(QWidget*, const QString& title, const QString& dir, const QString& filter) override {
    file_dialogs.push_back({"open_one", title, dir, filter});
    return take(open_file_name_answers, "get_open_file_name");
  }
  QString get_save_file_name(QWidget*, const QString& title, const QString& dir, const QString& filter) override {
    file_dialogs.push_back({"save", title, dir, filter});
    return take(save_file_name_answers, "get_save_file_name");
  }

  QString get_existing_directory(QWidget*, const QString& title, const QString& dir) override {
    file_dialogs.push_back({"folder", title, dir, QString()});
    return take(directory_answers, "get_existing_directory");
  }

  QAbstractButton* run_message_box(QMessageBox& box) override {
    ShownBox shown;
    shown.title = box.windowTitle();
    shown.text = box.text();
    shown.icon = box.icon();
    for (QAbstractButton* b : box.buttons()) shown.button_texts << b->text();
    if (box.defaultButton()) shown.default_button_text = box.defaultButton()->text();
    // An escape button is only settled when the box runs; mirror Qt's choice for the common case.
    QAbstractButton* escape = box.escapeButton();
    if (!escape) {
      for (QAbstractButton* b : box.buttons()) {
        const auto role = box.buttonRole(b);
        if (role == QMessageBox::RejectRole || role == QMessageBox::NoRole) escape = b;
      }
      if (!escape && box.buttons().size() == 1) escape = box.buttons().first();
    }
    if (escape) shown.escape_button_text = escape->text();
    boxes.push_back(shown);
    auto answer = take(message_box_answers, "run_message_box (" + shown.title.toStdString() + ")");
    QAbstractButton* chosen = answer(box);
    return chosen ? chosen : escape;
  }

  int run_dialog(QDialog& dialog) override {
    dialog_titles.push_back(dialog.windowTitle());
    auto answer = take(dialog_answers, "run_dialog (" + dialog.windowTitle().toStdString() + ")");
    return answer(dialog);
  }

  int run_progress_dialog(ProgressDialog& dialog) override {
    progress_titles.push_back(dialog.windowTitle());
    if (progress_answers.empty()) return wait_until_finished(dialog);
    auto answer = take(progress_answers, "run_progress_dialog");
    return answer(dialog);
  }

  // Spins the event loop until the dialog's job has ended; returns the dialog's result.
  static int wait_until_finished(ProgressDialog& dialog) {
    if (!dialog.finished_work()) {
      QEventLoop loop;
      QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return dialog.result();
  }

  bool open_url(const QUrl& url) override {
    opened_urls.push_back(url);
    return open_url_result;
  }

 private:
  template <typename T>
  static T take(std::deque<T>& answers, const std::string& what) {
    if (answers.empty()) throw std::runtime_error("unexpected modal call: " + what);
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

}  // namespace tabulon::testing
