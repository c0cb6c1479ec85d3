/*
 * Pins the byte layout of a music record and checks the file and the scan built on it. The codec
 * tests encode a sample and look at fixed offsets; the file tests put whole or cut files into a
 * temporary folder, then count, read, append and rewrite through MusicFile. MusicScan reads
 * records ahead in blocks, so its tests cover block edges, bytes gone stale after a write and a
 * file shortened after counting. Record numbers start at one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/little_endian.h"
#include "records/music_record.h"
#include "testkit/temp_dir.h"
#include "tests/records/record_fixture.h"

namespace vinylorn::testing {
namespace {

MusicRecord goldenRecord() {
  MusicRecord record = musicRecord("Rumours", "Fleetwood Mac", 1977, "Rock");
  record.runningTime = "39:43";
  record.performers[0] = "STEVIE NICKS\\VOCALS";
  record.songs[0] = "SECOND HAND NEWS";
  // Longer than its 30-byte slot on purpose, and in the last slot, so an uncut title would run
  // into the rating fields right behind it.
  record.songs[19] = "A TITLE LONGER THAN THIRTY CHARACTERS";
  record.ratingCount = 2;
  record.ratingTotal = 9;
  return record;
}

TEST(MusicRecordCodec, FieldsSitAtTheirOffsetsBlankFilled) {
  const std::string bytes = encodeMusicRecord(goldenRecord());
  ASSERT_EQ(bytes.size(), 1018u);
  EXPECT_EQ(bytes.substr(0, 40), "Rumours" + std::string(33, ' '));
  EXPECT_EQ(bytes.substr(40, 40), "Fleetwood Mac" + std::string(27, ' '));
  // 1977 is 0x07B9, stored low byte first.
  EXPECT_EQ(bytes.substr(80, 2), std::string("\xB9\x07", 2));  // 1977
  EXPECT_EQ(bytes.substr(82, 15), "Rock           ");
  EXPECT_EQ(bytes.substr(97, 5), "39:43");
  EXPECT_EQ(bytes.substr(102, 30), "STEVIE NICKS\\VOCALS           ");
  // The nine unused performer slots, 9 * 30 bytes, are blanks and not NULs.
  EXPECT_EQ(bytes.substr(132, 270), std::string(270, ' '));
  EXPECT_EQ(bytes.substr(402, 30), "SECOND HAND NEWS              ");
  // Slot 19 begins at 402 + 570 = 972 and ends at 1002, where the vote count starts.
  EXPECT_EQ(bytes.substr(402 + 19 * 30, 30), "A TITLE LONGER THAN THIRTY CHA");
  // The ratings are little-endian doubles. The length is given because the literal begins with
  // NULs, which would otherwise leave it empty.
  EXPECT_EQ(bytes.substr(1002, 8), std::string("\0\0\0\0\0\0\0\x40", 8));    // 2.0
  EXPECT_EQ(bytes.substr(1010, 8), std::string("\0\0\0\0\0\0\x22\x40", 8));  // 9.0
}

TEST(MusicRecordCodec, DecodeKeepsFillBlanksAndReadsNumbers) {
  const MusicRecord back = decodeMusicRecord(encodeMusicRecord(goldenRecord()));
  EXPECT_EQ(back.title, "Rumours" + std::string(33, ' '));
  EXPECT_EQ(back.releaseYear, 1977);
  EXPECT_EQ(back.genre, "Rock           ");
  EXPECT_EQ(back.songs[1], std::string(30, ' '));
  EXPECT_EQ(back.songs[19], "A TITLE LONGER THAN THIRTY CHA");
  EXPECT_EQ(back.ratingCount, 2);
  EXPECT_EQ(back.ratingTotal, 9);

  std::string negative = encodeMusicRecord(goldenRecord());
  // Patched into the encoded bytes to test decoding by itself: -5 is stored as 0xFFFB, which an
  // unsigned read would turn into 65531.
  le::putInt16(negative, music::releaseYearOffset, -5);
  EXPECT_EQ(decodeMusicRecord(negative).releaseYear, -5);
}

TEST(MusicFileTest, AMissingFileHasNoRecordsAndAppendsGetTheNextNumber) {
  TempDir dir;
  MusicFile file(dir.path());
  EXPECT_EQ(file.recordCount(), 0);
  EXPECT_EQ(file.appendRecord(musicRecord("One", "A", 1990, "Pop")), 1);
  EXPECT_EQ(file.appendRecord(musicRecord("Two", "B", 0, "Jazz")), 2);
  EXPECT_EQ(file.recordCount(), 2);
  EXPECT_EQ(std::filesystem::file_size(dir / music::fileName), 2 * 1018u);
  // Titles come back with their fill blanks, so only the leading letters are compared.
  EXPECT_EQ(file.readRecord(2).title.substr(0, 3), "Two");
  EXPECT_EQ(file.readRecord(2).releaseYear, 0);

  MusicRecord rated = file.readRecord(1);
  rated.ratingCount = 1;
  rated.ratingTotal = 4;
  // Rewriting record 1 must leave its neighbour alone, hence the second look at record 2 below.
  file.writeRecord(1, rated);
  EXPECT_EQ(file.readRecord(1).ratingTotal, 4);
  EXPECT_EQ(file.readRecord(2).title.substr(0, 3), "Two");
}

TEST(MusicFileTest, AFileCutAnywhereCountsOnlyItsWholeRecords) {
  TempDir dir;
  std::string three;
  for (const char* title : {"First", "Second", "Third"}) three += encodeMusicRecord(musicRecord(title, "X", 1, "Y"));

  // Lengths on both sides of each multiple of 1018, and in the middle of a record: 2035 bytes hold
  // one whole record, 2036 hold two.
  const struct {
    std::size_t length;
    std::int32_t records;
  } cuts[] = {{0, 0},    {1, 0},    {509, 0},  {1017, 0}, {1018, 1}, {1019, 1},
              {1527, 1}, {2035, 1}, {2036, 2}, {3053, 2}, {3054, 3}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.length);
    dir.write(music::fileName, three.substr(0, cut.length));
    MusicFile file(dir.path());
    ASSERT_EQ(file.recordCount(), cut.records);
    // The vote count lies in the last 16 bytes of a record, so this read reaches close to the end
    // of each one counted.
    for (std::int32_t k = 1; k <= cut.records; ++k) EXPECT_EQ(file.readRecord(k).ratingCount, 0);
    // The next record goes where the first partial one began, so the file is whole again.
    EXPECT_EQ(file.appendRecord(musicRecord("New", "N", 2, "Z")), cut.records + 1);
    // With 3053 bytes, two records count and the new one starts at 2036, covering the 1017-byte
    // tail and ending at 3054. Appending at the old end would leave the tail in between and
    // misplace the new record.
    EXPECT_EQ(std::filesystem::file_size(dir / music::fileName), (cut.records + 1) * 1018u);
    EXPECT_EQ(file.readRecord(cut.records + 1).title.substr(0, 3), "New");
  }
}

std::string numberedRecords(int count) {
  std::string bytes;
  for (int k = 1; k <= count; ++k) bytes += encodeMusicRecord(musicRecord("Album " + std::to_string(k), "X", 1, "Y"));
  return bytes;
}

// Across block boundaries and into a short last block, each record as stored.
TEST(MusicScanTest, GivesEveryRecordAsStored) {
  TempDir dir;
  // Two full blocks and seven records more, so the last block is short.
  const int count = 2 * MusicScan::blockRecords + 7;
  const std::string stored = numberedRecords(count);
  dir.write(music::fileName, stored);
  const MusicFile file(dir.path());
  MusicScan scan(file, file.recordCount());
  for (std::int32_t k = 1; k <= count; ++k)
    ASSERT_EQ(scan.record(k), std::string_view(stored).substr((k - 1) * music::recordSize, music::recordSize)) << k;
}

TEST(MusicScanTest, RecordsReadAheadAreReadAgainAfterAWait) {
  TempDir dir;
  dir.write(music::fileName, numberedRecords(3));
  MusicFile file(dir.path());
  MusicScan scan(file, 3);
  EXPECT_EQ(decodeMusicRecord(scan.record(1)).title.substr(0, 7), "Album 1");
  // Record 2 was already read ahead together with record 1, so this write reaches the file but not
  // the scan's copy.
  file.writeRecord(2, musicRecord("Changed", "X", 1, "Y"));
  EXPECT_EQ(decodeMusicRecord(scan.record(2)).title.substr(0, 7), "Album 2");  // one read served both
  // Gives up what was read ahead, so the next record() goes back to the file; without this call
  // the scan would go on giving the old title.
  scan.readAfresh();
  EXPECT_EQ(decodeMusicRecord(scan.record(2)).title.substr(0, 7), "Changed");
}

// Another node shortened the file after it was counted: the records still
// there are given, the first one gone is a read past the end.
TEST(MusicScanTest, ARecordCutOffSinceTheCountIsAReadPastTheEnd) {
  TempDir dir;
  const int count = MusicScan::blockRecords + 36;
  dir.write(music::fileName, numberedRecords(count));
  const MusicFile file(dir.path());
  MusicScan scan(file, file.recordCount());
  const int left = MusicScan::blockRecords + 6;
  // Leaves blockRecords + 6 whole records and 500 bytes of the next. The scan still holds the
  // older, larger count, so it asks for a record that is now only partly there.
  dir.write(music::fileName, numberedRecords(left + 1).substr(0, left * music::recordSize + 500));
  for (std::int32_t k = 1; k <= left; ++k) ASSERT_EQ(decodeMusicRecord(scan.record(k)).title.substr(0, 6), "Album ");
  // Caught by hand because the failure's code matters, not just its type.
  try {
    scan.record(left + 1);
    FAIL() << "the record cut off was given";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, code::inputPastEnd);
  }
}

}  // namespace
}  // namespace vinylorn::testing
