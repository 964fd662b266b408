// Building the feedback form's address from its base address.
#include "core/web/feedback_url.h"

#include "core/constants.h"
#include "core/ordered_map.h"
#include "tabulon/build_config.h"

#include <QLocale>
#include <QString>
#include <QSysInfo>

#include <cctype>
#include <vector>

namespace tabulon {
namespace {

// Rebuilds a form address with prefilled answers. The base address is cut into head, query and
// fragment; the query is decoded into ordered fields, the program's values are set among them, and
// everything is encoded again behind the head, with the fragment put back untouched. The values
// come from default_feedback_fields, which asks Qt for the system and locale only if the form has
// entries for them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_escape_at(std::string_view text, std::size_t i) {
  // The bounds test comes first, so a "%" within the last two characters is not an escape and
  // nothing is read past the end.
  return i + 2 < text.size() && text[i] == '%' && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0;
}

// Form decoding: "+" is a space; each run of %XX escapes is one UTF-8 sequence, and bytes that
// are not valid UTF-8 become U+FFFD. A "%" that starts no escape stays as it is.
std::string form_decode(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_escape_at(text, i)) {
      std::string run;
      // Collects the whole run before decoding, since a character may span several escapes:
      // %E3%81%82 is a single one, and its bytes decoded singly would each become U+FFFD.
      while (is_escape_at(text, i)) {
        run.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
        i += 3;
      }
      out += QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size())).toStdString();
    } else {
      // Only a literal "+" becomes a space; an escaped %2B takes the branch above and stays a
      // plus.
      out.push_back(text[i] == '+' ? ' ' : text[i]);
      ++i;
    }
  }
  return out;
}

// Form encoding: space as "+", letters, digits and _ . - ~ kept, every other byte as %XX.
std::string form_encode(std::string_view text) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    // isalnum depends on the C locale, so the second test limits it to ASCII. The unsigned byte is
    // needed because isalnum does not accept negative values.
    if (std::isalnum(byte) && byte < 0x80) {
      out.push_back(ch);
    } else if (ch == '_' || ch == '.' || ch == '-' || ch == '~') {
      out.push_back(ch);
    } else if (ch == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High half first: byte 0xC3 is written as %C3.
      out.push_back(hex_digits[byte >> 4]);
      out.push_back(hex_digits[byte & 0x0F]);
    }
  }
  return out;
}

OrderedMap<std::string, std::string> decode_query(std::string_view query) {
  OrderedMap<std::string, std::string> fields;
  std::size_t start = 0;
  // Uses <= so that a start equal to the size is still handled, as an empty piece; the next start
  // is past the end and stops the loop.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t equals = piece.find('=');
      // Without "=" the position is npos and the whole piece is the name, so "a" is later written
      // as "a=".
      const std::string_view name = piece.substr(0, equals);
      const std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
      fields.set(form_decode(name), form_decode(value));
    }
    start = end + 1;
  }
  return fields;
}

}  // namespace

std::string build_feedback_url(std::string_view base_url, const FeedbackFields& fields) {
  // The fragment starts at the first "#", the query at the first "?" before it.
  const std::size_t hash = base_url.find('#');
  const std::string_view before_fragment = base_url.substr(0, hash);
  // Keeps its "#", so it can be appended as it is.
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : base_url.substr(hash);
  const std::size_t question = before_fragment.find('?');
  const std::string_view head = before_fragment.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : before_fragment.substr(question + 1);

  OrderedMap<std::string, std::string> query_fields = decode_query(query);
  // A "usp" already in the base address is kept.
  if (!query_fields.contains("usp")) query_fields.set("usp", "pp_url");
  // An empty entry name means the form has no such question, and the value is left out.
  if (!fields.app_version_entry.empty()) query_fields.set(fields.app_version_entry, fields.app_version);
  if (!fields.os_version_entry.empty()) query_fields.set(fields.os_version_entry, fields.os_version);
  if (!fields.locale_entry.empty()) query_fields.set(fields.locale_entry, fields.locale);

  std::string result(head);
  result += '?';
  bool first = true;
  for (const auto& [name, value] : query_fields) {
    if (!first) result += '&';
    first = false;
    result += form_encode(name);
    result += '=';
    result += form_encode(value);
  }
  result += fragment;
  return result;
}

FeedbackFields default_feedback_fields() {
  FeedbackFields fields;
  fields.app_version_entry = FEEDBACK_ENTRY_APP_VERSION;
  fields.app_version = TABULON_VERSION;
  fields.os_version_entry = FEEDBACK_ENTRY_OS_VERSION;
  fields.locale_entry = FEEDBACK_ENTRY_LOCALE;
  // Only asked for when the form wants them.
  if (!fields.os_version_entry.empty()) fields.os_version = operating_system_description();
  if (!fields.locale_entry.empty()) fields.locale = default_locale_code();
  return fields;
}

std::string operating_system_description() {
  // The arg call with several values fills all places in one pass, so a "%1" inside a value is not
  // replaced in turn.
  return QStringLiteral("%1 (%2 %3, %4)")
      .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
           QSysInfo::currentCpuArchitecture())
      .toStdString();
}

std::string default_locale_code() {
  const QLocale locale;
  // These stand for no particular language, so an empty code is returned instead of a name such as
  // "C".
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
  return locale.name().toStdString();
}

}  // namespace tabulon
