// Writing and reading a job's plan.
#include "core/batch/render_plan.h"

#include "core/batch/render_job.h"
#include "core/render/geometry.h"
#include "core/safe_open.h"
#include "core/strings/utf8.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <optional>
#include <streambuf>
#include <vector>

namespace tabulon {

// Turns a job into a JSON plan and reads such a plan back as a list of photos. Writing builds the
// whole document in memory; reading streams the file through a small buffer into a SAX parser,
// whose callbacks share the nesting depth, the last key and the list they are in. Header keys may
// come in any order, so the callbacks only record what they meet. read_plan_photos judges that
// record once the parse has ended, and passes on the missing photos only when every check has
// held.
std::string photo_order_name(PhotoOrder order) {
  switch (order) {
    case PhotoOrder::natural:
      return "natural";
    case PhotoOrder::name:
      return "name";
    case PhotoOrder::date:
      return "date";
    case PhotoOrder::taken:
      return "taken";
    case PhotoOrder::given:
      // Differs from its enumerator: the photos are not sorted in this order, so the job and its
      // plan say "none".
      return "none";
  }
  return "natural";
}

nlohmann::ordered_json make_plan(const RenderJob& job) {
  const int per_page = images_per_page(job.project);
  const PathList& paths = job.project.image_paths;
  nlohmann::ordered_json photos = nlohmann::ordered_json::array();
  // Pages count from 1 and fill in list order: at 24 photos a page, index 23 gives 23 / 24 + 1 = 1
  // and index 24 gives page 2. PlanReader::end_photo does the same sum on reading, so the two must
  // change together.
  for (std::size_t i = 0; i < paths.size(); ++i)
    photos.push_back({{"path", paths[i]}, {"page", static_cast<long long>(i / per_page) + 1}});
  // The ordered JSON type keeps the keys as listed. "pages" and "photos_per_page" must stay ahead
  // of "photos" for the reader to reserve room before the first photo arrives.
  nlohmann::ordered_json plan = {
      {"tabulon_plan", kPlanVersion},
      {"pages", page_count(paths.size(), per_page)},
      {"photos_per_page", per_page},
      {"order", job.order},
      {"photos", std::move(photos)},
      {"missing", job.missing},
  };
  try {
    // Checked here, where the cause is known, rather than when the caller prints it.
    static_cast<void>(plan.dump());
  } catch (const nlohmann::json::exception&) {
    throw RenderJobError("cannot make a plan: a photo's path is not UTF-8 text, which JSON cannot hold");
  }
  return plan;
}

// Filters both lists in place and keeps their order. It has to run before make_plan, which numbers
// pages by position: the photos after a dropped one move up a place. A dropped path is not added
// to `missing`; the warning is its only trace.
void leave_out_paths_a_plan_cannot_hold(PathList& paths, PathList& missing, std::vector<std::string>& warnings) {
  for (PathList* list : {&paths, &missing}) {
    PathList kept;
    for (std::string& path : *list) {
      if (is_valid_utf8(path))
        kept.push_back(std::move(path));
      else
        warnings.push_back("a plan holds only UTF-8 text, left out: " + path);
    }
    *list = std::move(kept);
  }
}

namespace {

// A plan file read a buffer at a time, so a plan of millions of photos is never held whole.
class PlanFileBuffer : public std::streambuf {
 public:
  explicit PlanFileBuffer(FileDescriptor file) : file_(std::move(file)) {}

 protected:
  // Called when the buffer is used up; each refill overwrites the last one. A read broken off by a
  // signal is tried again, and any other failure throws, so that a half-read plan does not pass
  // for the end of the file.
  int_type underflow() override {
    for (;;) {
      const auto got = ::read(file_.get(), buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw OpenError(std::strerror(errno));
      if (got == 0) return traits_type::eof();
      setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
      // to_int_type keeps a byte of 0xFF apart from eof(), which a plain char conversion could
      // confuse.
      return traits_type::to_int_type(buffer_[0]);
    }
  }

 private:
  FileDescriptor file_;
  std::array<char, 64 * 1024> buffer_{};
};

// A JSON number equal to `wanted`, as the plan's numbers were compared when plans were read whole.
class PlanNumber {
 public:
  void set_integer(long long value) {
    integer_ = value;
    is_integer_ = true;
    is_number_ = true;
  }
  void set_float(double value) {
    value_ = value;
    is_integer_ = false;
    is_number_ = true;
  }
  void set_other() { is_number_ = false; }
  // Integers compare exactly and floats as doubles, so 24 and 24.0 both equal 24, while 24.5 or a
  // string does not.
  bool equals(long long wanted) const {
    if (!is_number_) return false;
    return is_integer_ ? integer_ == wanted : value_ == static_cast<double>(wanted);
  }
  // Stricter than equals: 24.0 gives nothing. It only serves to reserve room, so an empty result
  // costs no more than that.
  std::optional<long long> whole() const {
    if (is_number_ && is_integer_) return integer_;
    return std::nullopt;
  }

 private:
  double value_ = 0;
  long long integer_ = 0;
  bool is_integer_ = false;
  bool is_number_ = false;
};

// Takes the photos out of a plan as it is parsed, keeping nothing else of it: the paths, the
// pages they say they are on, the header's numbers and the missing photos.
class PlanReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Keeps references, so both lists must outlive the reader. `photos_per_page` is a divisor in
  // end_photo and must be at least 1.
  PlanReader(PathList& photos, PathList& missing, int photos_per_page)
      : photos_(photos), missing_(missing), photos_per_page_(photos_per_page) {}

  bool top_is_object = false;
  bool has_version = false;
  PlanNumber version;
  bool has_per_page = false;
  PlanNumber per_page;
  // Only a hint for reserving room; it is not compared with the photos found.
  std::optional<long long> pages;
  bool photos_is_array = false;
  // The first photo without a path or on another page than its place in the job's pages says,
  // counted from 1; 0: none.
  std::size_t faulty_photo = 0;
  bool fault_is_page = false;

  bool null() override { return scalar([](PlanNumber& number) { number.set_other(); }); }
  bool boolean(bool) override { return null(); }
  bool number_integer(number_integer_t value) override {
    return scalar([value](PlanNumber& number) { number.set_integer(value); });
  }
  // The parser reports non-negative integers here. One above the long long range goes on as a
  // double, since the cast would change its value.
  bool number_unsigned(number_unsigned_t value) override {
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<long long>::max()))
      return number_float(static_cast<double>(value), {});
    return number_integer(static_cast<number_integer_t>(value));
  }
  bool number_float(number_float_t value, const string_t&) override {
    return scalar([value](PlanNumber& number) { number.set_float(value); });
  }
  bool binary(binary_t&) override { return null(); }

  bool string(string_t& value) override {
    if (depth_ == 3 && in_photo_ && key_ == "path") {
      photo_path_ = std::move(value);
      photo_has_path_ = true;
      return true;
    }
    if (depth_ == 2 && list_ == List::missing) {
      missing_found_.push_back(std::move(value));
      return true;
    }
    return null();
  }

  // Keys at other depths are passed over, so a "path" nested deeper inside a photo cannot stand in
  // for the photo's own.
  bool key(string_t& value) override {
    if (depth_ == 1 || (depth_ == 3 && in_photo_)) key_ = std::move(value);
    return true;
  }

  bool start_object(std::size_t) override {
    if (depth_ == 0) top_is_object = true;
    if (depth_ == 1) set_header_other();
    if (depth_ == 3) set_photo_other();
    if (depth_ == 2 && list_ == List::photos) {
      in_photo_ = true;
      photo_has_path_ = false;
      photo_page_.reset();
    }
    ++depth_;
    return true;
  }

  bool end_object() override {
    --depth_;
    // The depth is already lowered here: 2 means the photo itself closed, while an object nested
    // in it comes back to 3 or more.
    if (depth_ == 2 && in_photo_) {
      in_photo_ = false;
      end_photo();
    }
    return true;
  }

  bool start_array(std::size_t) override {
    if (depth_ == 1) {
      set_header_other();
      if (key_ == "photos") {
        list_ = List::photos;
        photos_is_array = true;
        // A repeated "photos" key starts afresh, so the last list counts, and so do only its
        // faults.
        photos_.clear();
        faulty_photo = 0;
        // Room for the photos the header announces, when it comes first.
        if (pages && *pages > 0 && has_per_page && per_page.whole() && *per_page.whole() > 0)
          photos_.reserve(static_cast<std::size_t>(std::min(*pages * *per_page.whole(), kMostReserved)));
      } else if (key_ == "missing") {
        list_ = List::missing;
        missing_found_.clear();
      }
    } else if (depth_ == 2 && list_ == List::photos) {
      photo_has_path_ = false;  // a photo that is no object has no path
      photo_page_.reset();
      end_photo();
    } else if (depth_ == 3) {
      set_photo_other();
    }
    ++depth_;
    return true;
  }

  bool end_array() override {
    --depth_;
    if (depth_ == 1) list_ = List::none;
    return true;
  }

  // Returning false ends the parse and makes sax_parse return false.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  // The missing photos of the last "missing" list.
  void hand_over_missing() {
    for (std::string& path : missing_found_) missing_.push_back(std::move(path));
  }

 private:
  enum class List { none, photos, missing };
  // Caps what a header's numbers can reserve at 16,777,216 entries; a longer list still grows as
  // it is read.
  static constexpr long long kMostReserved = 1 << 24;

  // A value that is no object or array where the parser is.
  template <typename Take>
  bool scalar(Take take) {
    if (depth_ == 1) {
      if (key_ == "tabulon_plan") {
        has_version = true;
        take(version);
      } else if (key_ == "photos_per_page") {
        has_per_page = true;
        take(per_page);
      } else if (key_ == "pages") {
        PlanNumber number;
        take(number);
        pages = number.whole();
      } else if (key_ == "photos") {
        photos_is_array = false;
      }
    } else if (depth_ == 2 && list_ == List::photos) {
      photo_has_path_ = false;
      photo_page_.reset();
      end_photo();
    } else if (depth_ == 3 && in_photo_) {
      if (key_ == "path") photo_has_path_ = false;
      if (key_ == "page") take(photo_page_.emplace());
    }
    return true;
  }

  // An object or array where the header has a number or the photos.
  void set_header_other() {
    if (key_ == "tabulon_plan") {
      has_version = true;
      version.set_other();
    } else if (key_ == "photos_per_page") {
      has_per_page = true;
      per_page.set_other();
    } else if (key_ == "pages") {
      pages.reset();
    } else if (key_ == "photos") {
      photos_is_array = false;
    }
  }

  // An object or array as a photo's path or page.
  void set_photo_other() {
    if (!in_photo_) return;
    if (key_ == "path") photo_has_path_ = false;
    // The page is present but equals nothing, so it is a fault, whereas a photo with no page at
    // all is accepted.
    if (key_ == "page") photo_page_.emplace().set_other();
  }

  // The place comes from the photos stored so far: at 24 a page, the 25th finds 24 stored and
  // expects 24 / 24 + 1 = 2. Only the first fault is kept, and a missing path outranks a wrong
  // page. A photo without a path is stored as an empty string, so later photos keep their places.
  void end_photo() {
    const long long expected = static_cast<long long>(photos_.size() / static_cast<std::size_t>(photos_per_page_)) + 1;
    if (faulty_photo == 0 && (!photo_has_path_ || (photo_page_ && !photo_page_->equals(expected)))) {
      faulty_photo = photos_.size() + 1;
      fault_is_page = photo_has_path_;
    }
    photos_.push_back(photo_has_path_ ? std::move(photo_path_) : std::string());
  }

  PathList& photos_;
  PathList& missing_;
  const int photos_per_page_;
  PathList missing_found_;
  // 0 outside the document, 1 in the top value, 2 in a list such as "photos", 3 in one photo. The
  // start callbacks test it before raising it, the end callbacks after lowering it.
  int depth_ = 0;
  std::string key_;
  List list_ = List::none;
  bool in_photo_ = false;
  bool photo_has_path_ = false;
  std::string photo_path_;
  std::optional<PlanNumber> photo_page_;
};

}  // namespace

PathList read_plan_photos(const std::string& plan_path, int photos_per_page, PathList& missing) {
  const auto fail = [&](const std::string& why) { return RenderJobError("cannot use the plan '" + plan_path + "': " + why); };
  PathList photos;
  PathList found_missing;
  PlanReader reader(photos, found_missing, std::max(1, photos_per_page));
  try {
    PlanFileBuffer buffer(open_regular_file(plan_path));
    std::istream stream(&buffer);
    if (!nlohmann::json::sax_parse(stream, &reader)) throw fail("it is not JSON");
  } catch (const RenderJobError&) {
    // Already worded by `fail`; the last handler would wrap it a second time.
    throw;
  } catch (const nlohmann::json::exception&) {
    throw fail("it is not JSON");
  } catch (const std::exception& error) {
    throw fail(error.what());
  }
  if (!reader.top_is_object || !reader.has_version || !reader.photos_is_array)
    throw fail("it is no plan of tabulon-render");
  if (!reader.version.equals(kPlanVersion)) throw fail("it is a plan of another version");
  // Must come before the photo faults: those were measured with this job's photos per page, so a
  // plan made for another number would be blamed on a photo's page.
  if (!reader.has_per_page || !reader.per_page.equals(photos_per_page))
    throw fail("it was made for another number of photos per page than this job's " + std::to_string(photos_per_page));
  if (reader.faulty_photo != 0) {
    if (!reader.fault_is_page) throw fail("a photo has no path");
    const std::size_t photo = reader.faulty_photo;
    throw fail("photo " + std::to_string(photo) + " is not on page " +
               std::to_string((photo - 1) / static_cast<std::size_t>(photos_per_page) + 1) + " as its place says");
  }
  reader.hand_over_missing();
  // Adds to what the caller already holds. A plan refused above leaves `missing` untouched.
  missing.insert(missing.end(), std::make_move_iterator(found_missing.begin()),
                 std::make_move_iterator(found_missing.end()));
  return photos;
}

}  // namespace tabulon
