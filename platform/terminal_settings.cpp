/*
 * Both functions work on a copy, so the settings passed in stay fit for restoring and every flag
 * not named here carries over.
 */
#include "platform/terminal_settings.h"

namespace vinylorn {

termios rawTerminalSettings(const termios& settings) {
  termios raw = settings;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK | IUCLC | IMAXBEL);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // CSIZE is a mask of several bits, so it is cleared before CS8 is set.
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8 | CREAD;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

termios serialLineSettings(const termios& settings) {
  termios line = rawTerminalSettings(settings);
  line.c_iflag |= IXON | IXOFF;
  line.c_cflag |= CRTSCTS | CLOCAL;
  line.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  return line;
}

}  // namespace vinylorn
