// The texts a board supplies, as the door shows and stores them: without
// control characters, which would act on a caller's or the sysop's terminal
// instead of showing. The board gets its own bytes back in the drop file.
#pragma once

#include "dropfiles/caller_record.h"

namespace vinylorn {

// Reads the caller's texts that are UTF-8 as code page 437, replaces their
// control characters and keeps the board's bytes of every text it changes.
void cleanBoardTexts(CallerRecord& caller);

// The record as the board wrote its texts: each text the door did not change
// since cleanBoardTexts in the board's own bytes.
CallerRecord withBoardTexts(const CallerRecord& caller);

}  // namespace vinylorn
