// Texts as list --search compares them: a sysop who types "beyonce" finds
// "Beyoncé", and "MOTORHEAD" finds "Motörhead".
#pragma once

#include <string>
#include <string_view>

namespace vinylorn::dbtool {

// The CP437 text with every letter in upper case and without its accent
// (é, É and e are all E; ñ is N; æ is Æ); other bytes stay as they are.
std::string foldedForSearch(std::string_view cp437);

}  // namespace vinylorn::dbtool
