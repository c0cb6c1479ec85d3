// Colour sequences and colour-code text: the inline markers of prompts
// ("[^Q^]uit", "~stretch~") become ANSI colour changes in the coloured copy
// and disappear from the plain copy. Pure functions, no door state.
#pragma once

#include <string>
#include <string_view>

namespace vinylorn {

// The two pieces of one 10-character SGR sequence, e.g. ESC "[1;33;" + "44m".
struct AnsiColourPieces {
  std::string foreground;
  std::string background;
  std::string sequence() const { return foreground + background; }
};

// The PC palette as ANSI: foreground 0..15 (others bright white), background
// 0..7 (others black). Without colourMode every sequence is bright white on black.
AnsiColourPieces AnsiColour(int foreground, int background, bool colourMode, std::string_view escapeChar = "\x1b");

// Makes a built colour sequence (and the text behind it) blink: a dark
// foreground has its "0" turned into "5"; a bright one gets the sequence
// repeated with "5" in the copy, so bright and blink both hold.
std::string putBlink(std::string coloured, int foreground);

// What PrintText sends: the coloured copy (colour sequence + text) and the
// plain copy (the visible text).
struct ColourCopies {
  std::string coloured;
  std::string plain;
};

// The copies of a text before any colour codes are read: the base sequence
// of the colours (blinking when asked) in front of the text, and the text.
ColourCopies baseCopies(std::string_view text, int foreground, int background, bool blink, bool colourMode,
                        std::string_view escapeChar = "\x1b");

// Interprets the colour codes of copies made by baseCopies. Pairs of marker
// characters colour the stretch between them; "*" before the opening marker
// darkens it, "%" makes it blink. Unpaired marks stay as text.
ColourCopies transformColourCodes(ColourCopies copies, int foreground, int background, bool blink, bool colourMode,
                                  std::string_view escapeChar = "\x1b");

}  // namespace vinylorn
