/*
 * Looks play-state codes up in one fixed table by linear search; a code missing from it gives
 * "unknown", rate 0 or false.
 */
#include "search_command.h"

namespace vyx::dvrsim {
namespace {

struct PlayState {
  int cmd;
  int rate;
  const char* name;
};

// Codes 6 and 7 have no row, so knownPlayState rejects them; negative rates rewind.
constexpr PlayState kStates[] = {
    {0, 0, "same-play"}, {1, 1, "play"},      {2, -1, "rew-x1"},   {3, 1, "ff-x1"},
    {4, 0, "step+"},     {5, 0, "step-"},     {8, -2, "rew-x2"},   {9, -4, "rew-x4"},
    {10, -8, "rew-x8"},  {11, 2, "ff-x2"},    {12, 4, "ff-x4"},    {13, 8, "ff-x8"},
    {14, -16, "rew-x16"}, {15, 16, "ff-x16"}, {16, 0, "pause"},    {17, -32, "rew-x32"},
};

const PlayState* find(int cmd) {
  for (const auto& s : kStates)
    if (s.cmd == cmd) return &s;
  return nullptr;
}

}  // namespace

const char* playStateName(int cmd) {
  const PlayState* s = find(cmd);
  return s ? s->name : "unknown";
}

int playRate(int cmd) {
  const PlayState* s = find(cmd);
  return s ? s->rate : 0;
}

bool knownPlayState(int cmd) {
  return find(cmd) != nullptr;
}

}  // namespace vyx::dvrsim
