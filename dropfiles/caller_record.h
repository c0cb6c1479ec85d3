// Everything the door knows about the caller, the call and the board: filled
// by a drop-file reader (or preset for a local run), kept current by the
// framework, written back by the writer of the same format.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vinylorn {

// Internal codes of the drop-file formats; 0 when none was read.
enum class DropFileType : std::int16_t {
  None = 0,
  PcboardSys = 1,
  UsersSys = 2,
  DoorSys = 3,
  CallinfoBbs = 4,
  DorinfoDef = 6,
  SfdoorsDat = 7,
  UserinfoDat = 8,
  GtuserBbs = 9,
  TribbsSys = 10,
  Door32Sys = 11,
};

struct CallerRecord;

// A text the board wrote with control characters: the door holds it cleaned,
// and the writer gives the board its own bytes back unless the door changed
// the text.
struct BoardText {
  std::string CallerRecord::*field;
  std::string asWritten;
  std::string cleaned;
};

struct CallerRecord {
  // Identity of the caller.
  std::string callerName;
  std::string firstName;
  std::string lastName;
  std::string alias;
  std::string city;
  std::string homePhone;
  std::string dataPhone;
  std::string password;  // kept only to be written back; never shown or logged
  std::string birthDate;
  std::int16_t userRecordNumber = 0;
  std::string comment;

  // Access and time. Minutes after midnight run 0..1439.
  std::int32_t securityLevel = 0;
  std::int16_t timesOn = 0;
  std::int16_t minutesLeftOnEntry = 0;
  std::int16_t minutesAllowed = 0;
  std::string logonTime;  // hh:mm
  std::int16_t logonMinute = 0;
  std::int16_t doorStartMinute = 0;
  std::int16_t sysopTimeAdjust = 0;  // minutes taken by the sysop; negative when given
  std::int16_t minutesUsed = 0;
  std::int16_t minutesLeft = 0;
  std::int16_t elapsedMinutesToday = 0;
  std::string lastCallDate;  // mm-dd-yy
  std::string lastCallTime;
  std::string lastScanDate;
  std::string expirationDate;

  // Connection and terminal.
  std::string connectSpeed;  // "LOCAL" when nobody is on the line
  std::string portSpeed;
  std::int16_t comPort = 0;
  std::string comPortText;
  std::int16_t nodeNumber = 0;
  bool localMode = false;
  bool errorCorrected = false;
  bool ansiMode = false;
  bool colourMode = false;
  std::string graphicsText;
  std::int16_t pageLength = 0;
  std::string expertMode;
  std::string defaultProtocol;
  std::int16_t dataBits = 0;

  // Board toggles and conference data.
  bool localDisplay = false;
  bool printerOn = false;
  bool pageBell = false;
  bool callerAlarm = false;
  std::string sysopNextFlag;  // "", " ", "N" or "X"
  std::string nodeChatStatus;
  std::string languageExt;
  std::string conference;
  std::string conferencesJoined;
  std::int16_t lastConference = 0;

  // Statistics.
  std::int32_t uploads = 0;
  std::int32_t downloads = 0;
  std::int32_t downloadKToday = 0;
  std::int32_t downloadKLimit = 0;
  std::int32_t filesToday = 0;
  std::int32_t filesPerDayLimit = 0;
  std::int32_t uploadKTotal = 0;
  std::int32_t downloadKTotal = 0;
  std::int16_t doorsOpened = 0;
  std::int32_t messagesLeft = 0;
  std::int32_t messagesRead = 0;
  std::int32_t downloadBytesAllowed = 0;
  std::int32_t downloadBytesToday = 0;
  std::int32_t downloadBytesTotal = 0;
  std::int32_t uploadBytesTotal = 0;
  std::int16_t timeCredits = 0;
  std::int16_t defaultColor = 0;
  std::int16_t deleteFlag = 0;
  std::int16_t usersSysVersion = 0;

  // Board, sysop and door.
  std::string bbsName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::string sysopName;
  std::string doorTitle;
  std::string doorVersion;
  std::string dropFilePath;  // as the configuration gives it, in its own letter case
  DropFileType dropFileType = DropFileType::None;
  std::string usersFilePath;

  // DOOR32.SYS: what the board says about the connection.
  std::int16_t door32CommType = 0;
  std::int32_t door32Handle = 0;

  // Kept data, written back unchanged by the format that read it.
  std::map<int, std::string> keptLines;  // by line number
  std::map<int, double> keptNumbers;     // number lines held as numbers, by line number
  // A board's own arrangement of a text format's lines: entry i is the line
  // of the format's table that line i + 1 of the file holds, 0 for a line of
  // the board's own, kept in ownLines by its line of the file. Empty when the
  // file is arranged as the table says.
  std::vector<int> lineLayout;
  std::map<int, std::string> ownLines;
  std::string pcboardSysImage;  // 128 bytes as read
  std::string pcboardSysTail;   // bytes after the first 128, kept as read
  std::string userRecordImage;  // 400 bytes as read
  std::string usersSysImage;    // 258 or 285 bytes as read
  std::vector<BoardText> boardTexts;
  std::string lineEnd = "\r\n";  // a text drop file's, as the board wrote it
};

// A field of the record, for the tables that say which field a line or a
// byte range of a drop file holds; monostate: none.
using FieldRef = std::variant<std::monostate, std::string CallerRecord::*, std::int16_t CallerRecord::*,
                              std::int32_t CallerRecord::*, bool CallerRecord::*>;

// The time accounting: minutesUsed and minutesLeft for the minute of the day
// now (hours * 60 + minutes), across midnight.
void updateTimeAccounting(CallerRecord& caller, int minuteOfDayNow);

// The most minutes a caller may have left: the minutes fields of every drop
// file hold 16 bits.
inline constexpr int mostMinutesLeft = 32767;

// The sysop gives the caller minutes (takes them when negative). The
// adjustment stops where the minutes left on entry less the adjustment
// leave 0 to mostMinutesLeft, so neither it nor the time left can wrap.
void giveSysopMinutes(CallerRecord& caller, int minutes);

// Minutes after midnight of a text that starts hh:mm (number values of its
// first two characters and of its characters 4 and 5).
std::int16_t minuteOfDay(std::string_view timeText);

// logonMinute of an hh:mm text: the number values of its first two and of its
// last two characters.
std::int16_t logonMinuteOf(std::string_view timeText);

}  // namespace vinylorn
