// Reading WebVTT and SRT subtitle files into timed segments. Pure functions; what cannot be read
// is skipped, never an error.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "speech/transcript_segment.h"

namespace morvane {

// The cues of the file in file order, as single-line texts without tags, entities or repeated
// white space; a cue repeating the text of the cue before it is left out.
std::vector<TranscriptSegment> parse_subtitle_file(std::string_view text);

// One time stamp ("01:02:03.500", "00:00:01,250", "02:03.5") in seconds; nothing when a part is
// not a finite number ("inf" and "nan" are not), the time overflows, or there is no ":".
std::optional<double> parse_cue_time(std::string_view text);

}  // namespace morvane
