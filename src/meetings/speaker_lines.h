// The two recognised tracks of a meeting joined into one time-ordered transcript: a microphone
// line that only repeats what the loudspeakers played (the microphone heard the other side) is
// dropped, and consecutive lines of one speaker with short pauses are joined. Pure functions.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "meetings/meeting.h"
#include "speech/transcript_segment.h"

namespace morvane {

// The distinct words of a text: lower-cased, cut at every character that is not a letter or a
// number, pieces of at least 3 characters.
std::set<std::string> word_set(std::string_view text);

// True when the "me" line stays: no "them" line near it in time (less than 1 s apart) shares more
// than half of the smaller of the two word sets.
bool is_not_echo(const std::vector<Line>& them_lines, const Line& me_line);

// Every computer segment as a "them" line, in order.
std::vector<Line> make_them_lines(const std::vector<TranscriptSegment>& system);
// Every microphone segment that is not an echo of a "them" line, as a "me" line, in order.
std::vector<Line> collect_mic_lines(const std::vector<TranscriptSegment>& mic,
                                    const std::vector<Line>& them_lines);

// The transcript: the kept "me" lines and the "them" lines sorted by start (a "me" line first at
// equal starts), then lines of one speaker less than 1.5 s apart joined with a space while the
// growing line has fewer than 600 characters.
std::vector<Line> build_transcript_lines(const std::vector<TranscriptSegment>& mic,
                                         const std::vector<TranscriptSegment>& system);

}  // namespace morvane
