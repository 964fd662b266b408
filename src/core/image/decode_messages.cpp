// Catching GLib/libvips log messages per decode; printing the rest once per text.
#include "core/image/decode_messages.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <string_view>

namespace tabulon {

namespace {

thread_local DecodeMessages* current = nullptr;
std::atomic<void (*)(const std::string&)> printer{nullptr};

constexpr std::size_t kKeptPerImage = 4;
constexpr std::size_t kMaxMessageLength = 160;
constexpr std::size_t kMaxDistinctPrinted = 64;

// Said about images that are fine: a resolution unit nobody uses, colour data libvips leaves
// aside, a tile error that only echoes the error reported with it.
constexpr std::array<std::string_view, 5> kHarmless{
    "unknown EXIF resolution unit", "ignoring nclx profile", "known incorrect sRGB profile", "error in tile",
    "iCCP:"};

// How libjpeg, libpng and libvips word damaged image data that they decode anyway.
constexpr std::array<std::string_view, 6> kDamage{"Corrupt JPEG data", "Premature end", "Not enough image data",
                                                  "CRC error",         "truncated",     "Read Error"};

bool contains_any(std::string_view text, const auto& needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [text](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

std::string one_short_line(std::string_view text) {
  std::string line(text.substr(0, kMaxMessageLength));
  std::replace(line.begin(), line.end(), '\n', ' ');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  // Debug and info messages stay hidden unless asked for with G_MESSAGES_DEBUG, as GLib does.
  if (level & (G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_INFO)) {
    g_log_default_handler(domain, level, message, nullptr);
    return;
  }
  const std::string_view text = message ? message : "";
  if (contains_any(text, kHarmless)) return;
  if (current) {
    current->add(one_short_line(text));
    return;
  }
  static std::mutex mutex;
  static std::set<std::string> printed;
  {
    std::lock_guard lock(mutex);
    if (printed.size() >= kMaxDistinctPrinted || !printed.insert(std::string(text)).second) return;
  }
  if (const auto print = printer.load()) {
    print(one_short_line(text));
    return;
  }
  g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

void catch_library_log_messages() { g_log_set_default_handler(&handle, nullptr); }

void print_library_log_messages_with(void (*print)(const std::string& message)) { printer = print; }

DecodeMessages::DecodeMessages() : outer_(current) { current = this; }

DecodeMessages::~DecodeMessages() { current = outer_; }

void DecodeMessages::add(std::string message) {
  if (messages_.size() < kKeptPerImage && std::find(messages_.begin(), messages_.end(), message) == messages_.end())
    messages_.push_back(std::move(message));
}

std::optional<std::string> DecodeMessages::damage() const {
  for (const std::string& message : messages_)
    if (contains_any(message, kDamage)) return message;
  return std::nullopt;
}

std::string DecodeMessages::explain(const std::string& error) const {
  if (messages_.empty() || error.find(messages_.front()) != std::string::npos) return error;
  return error + " (" + messages_.front() + ")";
}

}  // namespace tabulon
