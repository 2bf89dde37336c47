/*
 * Builds a two-channel module in memory, its looped sample computed on the spot, with one pattern
 * for each order.
 */
#include "tools/s3m/test_song.h"

namespace s3m {

Module TestSong(int orders, int rows, uint8_t speed, uint8_t tempo) {
  Module song;
  song.title = "test song";
  song.initial_speed = speed;
  song.initial_tempo = tempo;
  song.channels = {{.pan = 3}, {.pan = 12}};
  std::vector<int8_t> square(64);
  for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 60 : -60;
  song.instruments = {{.name = "square", .pcm = square, .loop = true, .loop_begin = 0, .loop_end = 64}};
  for (int p = 0; p < orders; ++p) {
    Pattern pattern;
    // The pitch wraps after six orders: order 6 plays order 0's note again.
    pattern.at(0, 0) = {.note = Note(4, (p * 2) % 12), .instrument = 1};
    // Effect C ends a short pattern early; with 16 rows it sits on row 15.
    if (rows < RowsPerPattern) pattern.at(rows - 1, 1) = {.effect = 'C', .param = 0};
    song.patterns.push_back(pattern);
    song.orders.push_back(static_cast<uint8_t>(p));
  }
  return song;
}

}  // namespace s3m
