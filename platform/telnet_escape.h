// Escaping of data toward a telnet client: IAC (255) doubled and, outside
// binary mode, a CR that no LF follows sent as CR NUL.
#pragma once

#include <cstddef>

namespace vinylorn {

// Most bytes escaping can make of size bytes of text, plus room that the
// escape may write past its end and never counts.
constexpr std::size_t escapedRoom(std::size_t size) { return 2 * size + 16; }

// How many bytes of text the escape looks at a time; all give the same bytes.
enum class EscapeStep { oneByte, sixteenBytes, thirtyTwoBytes };
bool processorHas(EscapeStep step);
// The widest step this processor has, to be chosen once and kept.
EscapeStep widestEscapeStep();

// Writes [in, end) escaped to out, which holds escapedRoom(end - in) bytes,
// a step at a time (one the processor has), and returns the end of what it
// wrote. A CR that ends the text is written and sets waitingCr: the next
// text tells CR LF from CR NUL.
char* escapeTelnet(EscapeStep step, const char* in, const char* end, char* out, bool binary, bool& waitingCr);

}  // namespace vinylorn
