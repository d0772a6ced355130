// Link jobs: a web address of a video or audio page becomes a transcript. Each job runs on a
// thread of its own: the downloader tool is found or fetched, the author's subtitles are tried
// first when the user prefers them, otherwise the audio is downloaded (with one update of the
// tool and a retry when the site changed its protection), decoded and recognised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_host.h"
#include "util/result.h"

namespace morvane {

// Whether a token of pasted text is taken for a link.
bool looks_like_link(std::string_view token);
// The link tokens of a pasted text, in order; tokens beginning with "-" are dropped.
std::vector<std::string> link_tokens(std::string_view text);
// Makes a link job for each link without a job in progress, starts their threads and returns
// how many were added. Always sends "media".
size_t add_media_links(MediaHost& host, std::string_view text);

// The whole run of one link job; an error is the job's failure text.
Status run_link_job(MediaHost& host, uint64_t id, bool prefer_author_subs);

}  // namespace morvane
