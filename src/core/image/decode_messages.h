// What libvips and GLib log while images are decoded: kept for the image, never a flood.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tabulon {

// Routes GLib's log messages (libvips logs through it) to the decode running on the logging
// thread, if any; other messages are printed once per text, and harmless ones never. Called once
// by init_image_library().
void catch_library_log_messages();
// Messages printed (not kept for a decode) go to `print`, one line each, instead of GLib's own
// form on standard error; null restores GLib's.
void print_library_log_messages_with(void (*print)(const std::string& message));

// While alive, collects the messages logged on this thread (a handful at most, each one line,
// harmless ones left out). Decodes run on the thread that asks for them, so what a decoder
// complains about lands with its own image.
class DecodeMessages {
 public:
  DecodeMessages();
  ~DecodeMessages();
  DecodeMessages(const DecodeMessages&) = delete;
  DecodeMessages& operator=(const DecodeMessages&) = delete;

  const std::vector<std::string>& messages() const { return messages_; }
  // The first message that says the image data is damaged (decoders report some damage only as
  // a warning and go on with grey or black pixels).
  std::optional<std::string> damage() const;
  // An error text with the first collected message added when it tells more.
  std::string explain(const std::string& error) const;

  void add(std::string message);

 private:
  std::vector<std::string> messages_;
  DecodeMessages* outer_;
};

}  // namespace tabulon
