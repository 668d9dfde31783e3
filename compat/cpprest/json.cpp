#include "json.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>

namespace web {
namespace json {
namespace {

void WriteString(const utility::string_t& text, utility::string_t* out) {
  *out += L'"';
  for (wchar_t c : text) {
    switch (c) {
      case L'"': *out += L"\\\""; break;
      case L'\\': *out += L"\\\\"; break;
      case L'\b': *out += L"\\b"; break;
      case L'\t': *out += L"\\t"; break;
      case L'\n': *out += L"\\n"; break;
      case L'\f': *out += L"\\f"; break;
      case L'\r': *out += L"\\r"; break;
      default:
        if (static_cast<unsigned>(c) < 0x20) {
          wchar_t escape[8];
          std::swprintf(escape, 8, L"\\u%04X", static_cast<unsigned>(c));
          *out += escape;
        } else {
          *out += c;
        }
    }
  }
  *out += L'"';
}

}  // namespace

value value::number(int64_t number) {
  value v;
  v.type_ = Number;
  v.number_ = number;
  return v;
}

value value::string(utility::string_t text) {
  value v;
  v.type_ = String;
  v.string_ = std::move(text);
  return v;
}

value& value::operator[](const utility::string_t& key) {
  if (type_ == Null) type_ = Object;
  if (type_ != Object) throw std::invalid_argument("json value is not an object");
  auto at = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const std::pair<utility::string_t, value>& member,
                                const utility::string_t& k) { return member.first < k; });
  if (at == members_.end() || at->first != key) at = members_.emplace(at, key, value());
  return at->second;
}

value& value::operator[](size_t index) {
  if (type_ == Null) type_ = Array;
  if (type_ != Array) throw std::invalid_argument("json value is not an array");
  if (index >= elements_.size()) elements_.resize(index + 1);
  return elements_[index];
}

utility::string_t value::serialize() const {
  utility::string_t out;
  SerializeTo(&out);
  return out;
}

void value::SerializeTo(utility::string_t* out) const {
  switch (type_) {
    case Null:
      *out += L"null";
      break;
    case Number:
      *out += std::to_wstring(number_);
      break;
    case String:
      WriteString(string_, out);
      break;
    case Array:
      *out += L'[';
      for (size_t i = 0; i < elements_.size(); ++i) {
        if (i) *out += L',';
        elements_[i].SerializeTo(out);
      }
      *out += L']';
      break;
    case Object:
      *out += L'{';
      for (size_t i = 0; i < members_.size(); ++i) {
        if (i) *out += L',';
        WriteString(members_[i].first, out);
        *out += L':';
        members_[i].second.SerializeTo(out);
      }
      *out += L'}';
      break;
  }
}

}  // namespace json
}  // namespace web
