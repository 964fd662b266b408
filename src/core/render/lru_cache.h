// The thumbnail cache: image path -> (thumbnail, capture time), least recently used evicted first.
#pragma once

#include "core/image/exif.h"
#include "core/image/rgb_image.h"

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace tabulon {

struct CacheEntry {
  RgbImage thumbnail;                    // fits inside cell_size x cell_size
  std::optional<std::string> timestamp;  // EXIF DateTimeOriginal as stored, if any
  int cell_size = 0;                     // the image cell the thumbnail was made for
  std::optional<std::string> colour_note = std::nullopt;  // why its colour profile was not applied, if so
  PhotoDetails details = {};                              // camera, lens and exposure for captions
  // The preview's decode of the photo, from which the thumbnail of any cell up to its size is
  // resampled; absent for thumbnails decoded for their cell, as exports make them.
  std::shared_ptr<const RgbImage> source = nullptr;
  int full_width = 0;  // the photo's own size, with the source
  int full_height = 0;
  // False for thumbnails resampled from a source or drawn as drafts: an export decodes afresh.
  bool exact = true;
  // A stand-in (the photo's EXIF preview enlarged, or a placeholder) until the decode ends.
  bool draft = false;
  // A placeholder: a draft with no picture, drawn as a flat grey box of this size (the
  // thumbnail's to come) that takes no memory of its own. 0 x 0 for any other entry.
  int placeholder_width = 0;
  int placeholder_height = 0;
  // A draft's photo is a progressive JPEG: its decode is the slowest, so it starts first, and it
  // drafts itself from its first scan.
  bool progressive = false;
};

// Insertion-ordered map whose order is the order of use: front = least recently used.
// Lookup and store refresh an entry; membership, removal, size and iteration leave the order alone.
// Bounded by the bytes its thumbnails hold: a thumbnail of a whole-page cell weighs as much as a
// hundred of a contact sheet's, so a count of entries bounds nothing.
class LRUCache {
 public:
  // Thumbnails kept by default: a few pages of any grid, well inside the window's memory.
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{128} << 20;
  static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

  // `capacity` bounds the number of entries, `max_bytes` what their thumbnails hold together.
  explicit LRUCache(std::size_t capacity = kUnbounded, std::size_t max_bytes = kDefaultMaxBytes)
      : capacity_(capacity), max_bytes_(max_bytes) {}
  // The index points into the order list, so a copy rebuilds it; moves keep list nodes in place.
  LRUCache(const LRUCache& other)
      : capacity_(other.capacity_), max_bytes_(other.max_bytes_), bytes_(other.bytes_), order_(other.order_) {
    reindex();
  }
  LRUCache& operator=(const LRUCache& other) {
    if (this != &other) {
      capacity_ = other.capacity_;
      max_bytes_ = other.max_bytes_;
      bytes_ = other.bytes_;
      order_ = other.order_;
      reindex();
    }
    return *this;
  }
  LRUCache(LRUCache&&) noexcept = default;
  LRUCache& operator=(LRUCache&&) noexcept = default;

  std::size_t capacity() const { return capacity_; }
  std::size_t max_bytes() const { return max_bytes_; }
  // What the thumbnails held now weigh.
  std::size_t bytes() const { return bytes_; }
  std::size_t size() const { return order_.size(); }
  bool contains(const std::string& path) const { return index_.count(path) != 0; }
  // The entry without touching the order, or nullptr; a membership test that shows the entry.
  const CacheEntry* peek(const std::string& path) const {
    auto it = index_.find(path);
    return it == index_.end() ? nullptr : &it->second->second;
  }

  // Makes the entry the most recently used. Looking up a missing path is an error.
  const CacheEntry& get(const std::string& path) {
    auto it = index_.find(path);
    if (it == index_.end()) throw std::out_of_range("LRUCache: no entry for " + path);
    order_.splice(order_.end(), order_, it->second);
    return it->second->second;
  }

  // A present path first becomes the most recently used; then the entry is set; then the least
  // recently used entries go while the cache holds more entries or bytes than it may. The entry
  // just stored always stays, however large: the renderer draws it next.
  void put(const std::string& path, CacheEntry entry) {
    bytes_ += weight(entry);
    auto it = index_.find(path);
    if (it != index_.end()) {
      order_.splice(order_.end(), order_, it->second);
      bytes_ -= weight(it->second->second);
      it->second->second = std::move(entry);
    } else {
      order_.emplace_back(path, std::move(entry));
      index_.emplace(path, std::prev(order_.end()));
    }
    while (order_.size() > 1 && (order_.size() > capacity_ || bytes_ > max_bytes_)) {
      bytes_ -= weight(order_.front().second);
      index_.erase(order_.front().first);
      order_.pop_front();
    }
  }

  bool remove(const std::string& path) {
    auto it = index_.find(path);
    if (it == index_.end()) return false;
    bytes_ -= weight(it->second->second);
    order_.erase(it->second);
    index_.erase(it);
    return true;
  }

  // What one entry weighs: its pixels, and a little for the rest.
  static std::size_t weight(const CacheEntry& entry) {
    return entry.thumbnail.pixels.size() + (entry.source ? entry.source->pixels.size() : 0) + sizeof(CacheEntry);
  }

  // Iteration in order of use, least recent first; does not change the order.
  using const_iterator = std::list<std::pair<std::string, CacheEntry>>::const_iterator;
  const_iterator begin() const { return order_.begin(); }
  const_iterator end() const { return order_.end(); }

 private:
  void reindex() {
    index_.clear();
    for (auto it = order_.begin(); it != order_.end(); ++it) index_.emplace(it->first, it);
  }

  std::size_t capacity_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::list<std::pair<std::string, CacheEntry>> order_;
  std::unordered_map<std::string, std::list<std::pair<std::string, CacheEntry>>::iterator> index_;
};

}  // namespace tabulon
