// Environment variables and line expansion.
#include "shell/environment.h"

#include <unistd.h>

#include "host/dos_names.h"

extern char** environ;

Environment Environment::FromProcess() {
  Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    env.entries_.emplace_back(std::string(text.substr(0, equals)),
                              std::string(text.substr(equals + 1)));
  }
  return env;
}

const std::string* Environment::Find(std::string_view name) const {
  // An exact match first: the host may hold "path" and "PATH" both.
  for (const Entry& entry : entries_)
    if (entry.first == name) return &entry.second;
  for (const Entry& entry : entries_)
    if (EqualsCaseBlind(entry.first, name)) return &entry.second;
  return nullptr;
}

void Environment::Set(std::string_view name, std::string_view value) {
  std::string upper = UpperDos(name);
  size_t kept = entries_.size();
  for (size_t i = 0; i < entries_.size();) {
    if (EqualsCaseBlind(entries_[i].first, name)) {
      if (kept == entries_.size() && !value.empty()) {
        kept = i;
        entries_[i] = {upper, std::string(value)};
        ++i;
      } else {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    } else {
      ++i;
    }
  }
  if (kept == entries_.size() && !value.empty()) entries_.emplace_back(upper, std::string(value));
}

size_t Environment::Size() const {
  size_t bytes = 0;
  for (const Entry& entry : entries_) bytes += entry.first.size() + entry.second.size() + 2;
  return bytes;
}

std::string ExpandLine(std::string_view line, const std::vector<std::string>& args,
                       const Environment& env) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i + 1 == line.size()) break;  // a "%" at the end is dropped
    char next = line[i + 1];
    if (next == '%') {
      out.push_back('%');
      ++i;
    } else if (next >= '0' && next <= '9') {
      size_t n = static_cast<size_t>(next - '0');
      if (n < args.size()) out += args[n];
      ++i;
    } else {
      size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) continue;  // a lone "%" is dropped
      const std::string* value = env.Find(line.substr(i + 1, close - i - 1));
      if (value != nullptr) out += *value;
      i = close;
    }
  }
  return out;
}
