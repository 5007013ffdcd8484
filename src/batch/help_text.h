// The help of the batch's commands as a person reads it on a terminal:
// paragraphs filled to the width of the terminal, an option's text beside its
// names and continued under itself, as GNU programs lay out theirs.
#pragma once

#include <string>
#include <string_view>

namespace fsf::batch {

// The width that help is filled to where the standard output is no terminal
// (a pipe, a file, a manual page being made from it).
inline constexpr unsigned kHelpWidth = 80;
// Narrower terminals still get this much, so that the texts beside the
// options keep a column of some use.
inline constexpr unsigned kNarrowestHelp = 40;

// `text` filled into lines of at most `width` characters. The first line
// begins with `lead`: where it leaves room before `column`, the text starts
// there, else on the next line; every further line is indented to `column`.
// A word longer than a line stands on a line of its own, unbroken. Every
// line ends with a line end.
std::string hanging(std::string_view lead, std::string_view text, unsigned width, unsigned column);

}  // namespace fsf::batch
