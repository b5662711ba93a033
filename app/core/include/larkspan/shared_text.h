#pragma once
// An item's text, held once and shared by every copy of the item: a listing copies the
// items under the history's lock (ids, times and handles, not the texts) and searches
// them after releasing it, and a save does the same before encoding. The text itself
// never changes once made.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace larkspan {

class SharedText {
 public:
  SharedText() : text_(empty_text()) {}
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }
  operator std::string_view() const { return *text_; }

  std::size_t size() const { return text_->size(); }
  bool empty() const { return text_->empty(); }
  const char* data() const { return text_->data(); }
  std::string::const_iterator begin() const { return text_->begin(); }
  std::string::const_iterator end() const { return text_->end(); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.text_ == b.text_ || *a.text_ == *b.text_;
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return *a.text_ == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return *a.text_ == b; }
  friend bool operator==(const SharedText& a, const char* b) { return *a.text_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << *t.text_; }

 private:
  static const std::shared_ptr<const std::string>& empty_text() {
    static const auto empty = std::make_shared<const std::string>();
    return empty;
  }
  std::shared_ptr<const std::string> text_;
};

}  // namespace larkspan
