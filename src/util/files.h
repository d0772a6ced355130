// Whole-file reads and writes. Writes go to a temporary file in the same folder that is then
// renamed over the target, so a crash leaves the old file or the new one, never half of one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace morvane {

// Reads a regular file of at most `max_bytes`. Anything else (a folder, a pipe, a device, a link
// to one) is refused without a blocking read, and so is a longer file.
inline constexpr size_t kDefaultReadLimit = size_t{1} << 30;
Result<std::string> read_file_bytes(const std::filesystem::path& path,
                                    size_t max_bytes = kDefaultReadLimit);
// The temporary is "<target>.tmp-<random number>" beside the target.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Claims the first free set of names in `folder`: "<stem><ext>" for every extension, else
// "<stem>-2<ext>", "<stem>-3<ext>", ... Each name is created as an empty file only where no file
// of that name is (O_EXCL), so nothing already there is ever replaced, also when another writer
// races for the same name. The paths, in the order of the extensions; an error when the folder
// cannot be written. The caller fills the files (write_file_atomic replaces them) and removes
// them when it cannot.
Result<std::vector<std::filesystem::path>> claim_free_names(
    const std::filesystem::path& folder, std::string_view stem,
    const std::vector<std::string>& extensions);

// Whether a file name has the form of a temporary of write_file_atomic.
bool is_atomic_write_temporary(std::string_view name);
// Removes the regular files of `folder` (not below it) that are temporaries of write_file_atomic
// left by a process that ended mid-write; only safe while nothing writes into the folder.
// Returns how many were removed.
size_t remove_stale_temporaries(const std::filesystem::path& folder);

// Makes a folder only its owner may enter (mode 0700), with its missing parents; a folder of
// ours that is already there loses the group's and others' access.
Status make_private_folder(const std::filesystem::path& folder);

}  // namespace morvane
