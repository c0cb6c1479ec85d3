// Line settings the door puts on a caller's terminal or serial line. Pure:
// the ports apply them with tcsetattr and put the saved ones back.
#pragma once

#include <termios.h>

namespace vinylorn {

// Every byte passes as typed and as sent: no echo, no line editing, no
// signal keys, 8 bits, no output processing. Reads return once a byte is
// there. The line speed stays.
termios rawTerminalSettings(const termios& settings);

// Raw as above, with RTS/CTS and XON/XOFF flow control both ways, modem
// status lines left to the port (it reads the carrier itself) and no
// hang-up when the line is closed, because the board takes the call back.
termios serialLineSettings(const termios& settings);

}  // namespace vinylorn
