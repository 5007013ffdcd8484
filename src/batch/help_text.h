// Lays out the batch commands' help for reading on a terminal: paragraphs
// wrapped to the terminal's width, and each option's explanation beside its
// names, continuing in the same column, as GNU programs lay out theirs.
#pragma once

#include <string>
#include <string_view>

namespace fsf::batch {

// The width help is wrapped to when the standard output is not a terminal (a
// pipe, a file, a manual page being generated from it).
inline constexpr unsigned kHelpWidth = 80;
// Narrower terminals still get this width, so that the explanations beside
// the options keep a usable column.
inline constexpr unsigned kNarrowestHelp = 40;

// Wraps `text` into lines of at most `width` characters. The first line
// begins with `lead`; if that leaves room before `column`, the text starts
// at `column` on the same line, otherwise on the next line. Every further
// line is indented to `column`. A word longer than a line gets a line of its
// own, unbroken. Every line ends with a line break.
std::string hanging(std::string_view lead, std::string_view text, unsigned width, unsigned column);

}  // namespace fsf::batch
