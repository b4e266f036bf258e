// The interpreter's environment variables and the expansion of a batch line.
//
// Names are case-blind: SET stores them upper-cased, and a look-up finds a
// variable whatever the case it was inherited in ("path" or "PATH"). The
// order is the order of first setting, as SET lists them.
#ifndef QX_SHELL_ENVIRONMENT_H
#define QX_SHELL_ENVIRONMENT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Environment {
 public:
  /// One variable: its name as stored and its value.
  using Entry = std::pair<std::string, std::string>;

  Environment() = default;
  /// The variables of this process ("NAME=value" entries of environ; an
  /// entry without "=" is left out).
  static Environment FromProcess();

  /// The value of `name`, case-blind; nullptr when it is not set.
  const std::string* Find(std::string_view name) const;
  /// Sets `name` (stored upper-cased) to `value`, in place of any variable of
  /// that name in another case; an empty value removes it.
  void Set(std::string_view name, std::string_view value);

  const std::vector<Entry>& entries() const { return entries_; }

  /// The bytes the variables take as DOS counts them: "NAME=value" and the
  /// byte that ends it, for each.
  size_t Size() const;

 private:
  std::vector<Entry> entries_;
};

/// A batch line with its references replaced: "%%" by "%", "%0" to "%9" by
/// the batch arguments (empty when `args` has no such entry), "%NAME%" by the
/// variable's value (empty when it is not set). A "%" that no other "%"
/// follows is dropped, as DOS drops it.
std::string ExpandLine(std::string_view line, const std::vector<std::string>& args,
                       const Environment& env);

#endif  // QX_SHELL_ENVIRONMENT_H
