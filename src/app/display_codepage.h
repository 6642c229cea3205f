// The display's 8-bit code page: the poll puts the texts into its bytes, the
// send writes them as they are, and the board preview and the emulator read
// them back. A display built for another character set (Central European,
// Cyrillic, an old DOS page) is fed in its own bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hollmere {

inline constexpr int32_t kDefaultCodePage = 1252;

// The code pages a display may use: 8-bit pages only, since a field is six
// bytes wide and the display counts one byte as one character.
const std::vector<int32_t>& DisplayCodePages();
// "1250 Central European", for the window's list and the help.
std::string DisplayCodePageName(int32_t number);

class DisplayCodePage {
 public:
  // The page `number`, or nothing when it is not one of DisplayCodePages()
  // or the C library's iconv does not know it.
  static std::optional<DisplayCodePage> Open(int32_t number);
  // Windows-1252, the page of earlier versions: its bytes are exactly those
  // of xls::WideToAnsi.
  static const DisplayCodePage& Windows1252();

  int32_t Number() const { return number_; }
  // Each character as its byte; one the page lacks as '?' (a surrogate pair
  // is one character, one '?').
  std::string FromWide(std::u16string_view text) const;
  // Text in Windows-1252 bytes (8-bit texts of the model) to this page.
  std::string FromWindows1252(std::string_view bytes) const;
  // Bytes of this page as UTF-8.
  std::string ToUtf8(std::string_view bytes) const;

 private:
  struct Tables {
    std::array<char16_t, 256> decode{};
    std::unordered_map<char16_t, char> encode;
  };
  DisplayCodePage(int32_t number, std::shared_ptr<const Tables> tables)
      : number_(number), tables_(std::move(tables)) {}

  int32_t number_;
  std::shared_ptr<const Tables> tables_;  // null for Windows-1252
};

}  // namespace hollmere
