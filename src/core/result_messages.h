// Decode the library's error value and information codes into texts.
#pragma once

#include <cstdint>
#include <string>

namespace Interface_to_ZIVIZ_O6_DLL {

// Writes the text of the error value into `text`; for a value without a
// text, `text` is left unchanged.
void Error_Message(std::int32_t code, std::string& text);

// Writes the text of the information code into `text`: a single space for a
// code without a text of its own (25, and every code outside 1 to 27).
void Info_Message(std::int32_t code, std::string& text);

}  // namespace Interface_to_ZIVIZ_O6_DLL
