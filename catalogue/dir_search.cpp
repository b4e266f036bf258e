// The directory-search family over the host's DOS directory services. The
// search record is a private find data block; each search service makes it
// the transfer area, runs, and puts the caller's transfer area back.
#include "catalogue/dir_search.h"

#include <cstring>
#include <string_view>

#include "host/dos_paths.h"
#include "host/dos_search.h"

namespace dir_search {
namespace {

// A current directory of up to 63 characters and its NUL.
constexpr int kDirBufferSize = 64;
constexpr int kDriveCount = 26;
constexpr char kNul = '\0';

uint8_t g_search_record[kFindDataSize] = {};

// A text up to its first NUL, which the caller appends for DOS.
std::string_view BeforeNul(const Text& text) {
  std::string_view view(text);
  return view.substr(0, view.find(kNul));
}

uint16_t RecordWord(int at) {
  return static_cast<uint16_t>(g_search_record[at] | g_search_record[at + 1] << 8);
}

}  // namespace

void StartFileSearch(const Text& pattern, int16_t attr_mask, int16_t& result) {
  std::string_view dos_pattern = BeforeNul(pattern);
  if (dos_pattern.empty()) {
    result = -1;
    return;
  }
  uint8_t* caller_area = SetTransferArea(g_search_record);
  result = static_cast<int16_t>(FindFirst(dos_pattern, static_cast<uint8_t>(attr_mask)));
  SetTransferArea(caller_area);
}

void ContinueFileSearch(int16_t& result) {
  uint8_t* caller_area = SetTransferArea(g_search_record);
  result = static_cast<int16_t>(FindNext());
  SetTransferArea(caller_area);
}

void ReadFoundName(Text& buffer, int16_t& length) {
  if (buffer.size() < kFindNameMax) {
    length = -1;
    return;
  }
  int n = 0;
  while (n < kFindNameMax && g_search_record[kFindNameAt + n] != 0) {
    buffer[n] = static_cast<char>(g_search_record[kFindNameAt + n]);
    ++n;
  }
  length = static_cast<int16_t>(n);
}

void ReadCurrentDrive(Text& drive) {
  if (drive.empty()) return;
  drive[0] = static_cast<char>('A' + CurrentDrive());
}

void ReadCurrentDir(Text& buffer, int16_t& length) {
  if (buffer.size() < kDirBufferSize) {
    length = -1;
    return;
  }
  std::string dir = CurrentDirectory(CurrentDrive());
  if (dir.size() > kDirBufferSize - 1) dir.resize(kDirBufferSize - 1);
  std::memcpy(buffer.data(), dir.data(), dir.size());
  buffer[dir.size()] = kNul;
  auto nul = std::string_view(buffer).substr(0, kDirBufferSize).find(kNul);
  length = static_cast<int16_t>(nul == std::string_view::npos ? kDirBufferSize - 1 : nul);
}

void ChangeDirectory(const Text& path, int16_t& result) {
  std::string_view dos_path = BeforeNul(path);
  // DOS refuses an empty path.
  if (dos_path.empty()) {
    result = 1;
    return;
  }
  result = ::ChangeDirectory(dos_path) == DosError::kNone ? 0 : 1;
}

void SelectDrive(const Text& drive) {
  if (drive.empty()) return;
  int number = (static_cast<uint8_t>(drive[0]) & 31) - 1;
  if (number < 0 || number >= kDriveCount) return;
  SelectDriveNumber(number);
}

void ReadFoundAttribute(int16_t& attribute) { attribute = g_search_record[kFindAttributeAt]; }

void ReadFoundSize(int32_t& size) {
  size = static_cast<int32_t>(static_cast<uint32_t>(RecordWord(kFindSizeAt)) |
                              static_cast<uint32_t>(RecordWord(kFindSizeAt + 2)) << 16);
}

void ReadFoundTime(int16_t& time) { time = static_cast<int16_t>(RecordWord(kFindTimeAt)); }

void ReadFoundDate(int16_t& date) { date = static_cast<int16_t>(RecordWord(kFindDateAt)); }

}  // namespace dir_search
