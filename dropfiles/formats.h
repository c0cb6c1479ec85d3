// The reader and writer of each drop-file format, run by ReadDropFile and
// WriteDropFile. A reader stores its format code, fills the fields its format
// supplies and keeps what it must write back; a writer rewrites the file the
// reader read.
#pragma once

#include "dropfiles/caller_record.h"
#include "dropfiles/drop_file.h"

namespace vinylorn {

void readPcboardSys(CallerRecord& caller, const DropFileContext& context);
void writePcboardSys(CallerRecord& caller, const DropFileContext& context);

void readUsersSys(CallerRecord& caller, const DropFileContext& context);
void writeUsersSys(CallerRecord& caller, const DropFileContext& context);

// PCBOARD.DAT beside the PCBoard drop files: usersFilePath and the
// exit-to-DOS setting.
void ReadPcboardDat(CallerRecord& caller, const DropFileContext& context);

void readDoorSys(CallerRecord& caller, const DropFileContext& context);
// The DOOR.SYS of USERINFO.DAT mode: read, never written, and the time left
// comes from USERINFO.DAT, so a short one is taken as it is.
void readDoorSysBesideUserinfo(CallerRecord& caller, const DropFileContext& context);
void writeDoorSys(CallerRecord& caller, const DropFileContext& context);

void readCallinfoBbs(CallerRecord& caller, const DropFileContext& context);
void writeCallinfoBbs(CallerRecord& caller, const DropFileContext& context);

void readDorinfoDef(CallerRecord& caller, const DropFileContext& context);
void writeDorinfoDef(CallerRecord& caller, const DropFileContext& context);

void readSfdoorsDat(CallerRecord& caller, const DropFileContext& context);
void writeSfdoorsDat(CallerRecord& caller, const DropFileContext& context);

// Reads only the USERINFO.DAT itself: ReadDropFile runs the DOOR.SYS reader
// on the DOOR.SYS beside it first.
void readUserinfoDat(CallerRecord& caller, const DropFileContext& context);
void writeUserinfoDat(CallerRecord& caller, const DropFileContext& context);

void readTribbsSys(CallerRecord& caller, const DropFileContext& context);
void writeTribbsSys(CallerRecord& caller, const DropFileContext& context);

// Read only: the board keeps GTUSER.BBS and DOOR32.SYS to itself.
void readGtuserBbs(CallerRecord& caller, const DropFileContext& context);
void readDoor32Sys(CallerRecord& caller, const DropFileContext& context);

}  // namespace vinylorn
